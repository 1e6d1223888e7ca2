// TMediaPlayerToolPanelHandlerExport: the go-between of the Export panel and the player window.
// The panel's camera and period choices spread through the window to the timeline and the other
// panels; its start hands the checked cameras, in the panel's order, and the configuration to the
// window's exporting control; its stop ends the running export gracefully (the folder is
// completed and the end question follows).
//
// Contract:
//  1. Main thread only; owned by the window's tool panels (see MediaPlayerToolPanelHandler.h).
//  2. Without an exporting control in the window, start and stop do nothing.
//  3. MakeMediaPlayerToolPanelExport, handed to a main window among its part makers, hands this
//     handler to the window's tool panels as the Export tool, and puts the AVI compressor dialog
//     in place of the export's preset while that window is open.
#pragma once

#include "player/exportpanel/MediaPlayerToolPanelExport.h"
#include "player/panels/MediaPlayerToolPanelHandler.h"

#include <memory>

class TF_MediaPlayer;
class TMediaPlayerWindowPart;

class TMediaPlayerToolPanelHandlerExport
    : public TMediaPlayerToolPanelHandlerOf<TF_MediaPlayerToolPanelExport> {
public:
    using TMediaPlayerToolPanelHandlerOf::TMediaPlayerToolPanelHandlerOf;

protected:
    TF_MediaPlayerToolPanelExport* NewPanel() override;
    void BindPanel(TF_MediaPlayerToolPanelExport& Panel) override;

    // What the panel's commands reach: the window's exporting control.
    virtual void StartExporting(const TMediaPlayerPlaybackCameraLinkList& Cameras,
                                const TPlaybackExportConfigData& Config);
    virtual void StopExporting(bool GracefullyEnded);

private:
    void HandleOnStartExport(const TExportConfigData& Data);
};

// The window's part maker: hand it to a main window among its part makers.
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerToolPanelExport(TF_MediaPlayer& Window);
