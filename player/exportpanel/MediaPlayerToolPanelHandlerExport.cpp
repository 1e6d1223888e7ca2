/*
 * Connects the Export panel to its player window through callbacks. MakeMediaPlayerToolPanelExport
 * registers a handler under mtExport and returns the part that the window keeps. The handler makes
 * the panel, and BindPanel routes its events either to the window's selection methods or to the
 * exporting control. That control is looked up again at each start or stop, so no pointer to it is
 * held here.
 */
#include "player/exportpanel/MediaPlayerToolPanelHandlerExport.h"

#include "player/exportpanel/AVICompressorChoiceForm.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/window/MediaPlayerWindow.h"

TF_MediaPlayerToolPanelExport* TMediaPlayerToolPanelHandlerExport::NewPanel() {
    auto* panel = new TF_MediaPlayerToolPanelExport();
    panel->ObjectDescriptionType = MediaPlayer().Options().ObjectDescriptionType;
    return panel;
}

void TMediaPlayerToolPanelHandlerExport::BindPanel(TF_MediaPlayerToolPanelExport& Panel) {
    // These callbacks capture this, so the handler must still exist whenever the panel fires one.
    Panel.OnCameraSelection = [this](const TDUID& DUID, const QString& Name, const QString& ServerID,
                                     bool Selected) {
        MediaPlayer().ChangeCameraSelection(DUID, Name, ServerID, Selected);
    };
    Panel.OnTimeSelectionChange = [this](TDateTime InitialTime, TDateTime FinalTime) {
        // True marks the period as the user's choice, which stops the window following the
        // recordings; with false it goes on following.
        MediaPlayer().ChangeTimeSelection(true, InitialTime, FinalTime);
    };
    Panel.OnStartExport = [this](const TExportConfigData& Data) { HandleOnStartExport(Data); };
    Panel.OnStopExport = [this] { StopExporting(true); };
}

void TMediaPlayerToolPanelHandlerExport::HandleOnStartExport(const TExportConfigData& Data) {
    TMediaPlayerPlaybackCameraLinkList links;
    for (const TF_MediaPlayerToolPanelExport::TCameraData& camera : Data.Cameras)
        AddCameraLink(links, camera.DUID, camera.Name, camera.ServerID);
    StartExporting(links, Data.Config);
}

void TMediaPlayerToolPanelHandlerExport::StartExporting(const TMediaPlayerPlaybackCameraLinkList& Cameras,
                                                        const TPlaybackExportConfigData& Config) {
    if (TMediaPlayerExportingControl* control = MediaPlayerExportingControl(MediaPlayer()))
        control->StartExporting(Cameras, Config);
}

void TMediaPlayerToolPanelHandlerExport::StopExporting(bool GracefullyEnded) {
    if (TMediaPlayerExportingControl* control = MediaPlayerExportingControl(MediaPlayer()))
        control->StopExporting(GracefullyEnded);
}

namespace {

// The window's part that stands for the Export tool: the AVI compressor dialog is in place while
// it lives.
class TExportToolPart final : public TMediaPlayerWindowPart {
public:
    // Installing the dialog yields the chooser in force before it, kept for the destructor to put
    // back. The chooser is shared program-wide, so nested parts unwind in reverse order of
    // creation.
    TExportToolPart() : previous_(InstallAVICompressorChoice()) {}
    ~TExportToolPart() override { TGlobalAVIVideoOptions::SetChooser(previous_); }

private:
    TAVICompressorChooser previous_;
};

std::unique_ptr<TMediaPlayerWindowPart> MakeExportTool(TF_MediaPlayer& Window) {
    Window.ToolPanels().SetHandler(mtExport, std::make_unique<TMediaPlayerToolPanelHandlerExport>(&Window));
    return std::make_unique<TExportToolPart>();
}

} // namespace

std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerToolPanelExport(TF_MediaPlayer& Window) {
    return MakeExportTool(Window);
}
