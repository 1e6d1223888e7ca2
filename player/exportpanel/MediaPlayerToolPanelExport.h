// TF_MediaPlayerToolPanelExport: the tool panel from which the user exports recordings: the
// cameras to export (checked in the list of the cameras on the screen), the period, the format
// (native, MP4, AVI or JPEG, with the options of the chosen format) and an optional size limit of
// each media folder. Its button starts an export or stops the running one; while one runs the
// panel shows its progress. The export itself is run by the panel's handler.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent. It owns its camera records, the kept
//     export options and the progress display.
//  2. The native format is offered only once the player files can be copied (SetNativeOffered);
//     the format list then starts with it.
//  3. Events are raised for what the user does, never for what the window sets: `CameraSelection`,
//     `SetInitialTime` and `SetFinalTime` change the controls silently. A time edit reports its
//     time once typed (Enter or leaving it), so typing works as in any time edit. The period's
//     end is shown in whole seconds, rounded up, so an offered end covers its last frame.
//  4. Export while idle: the chosen format's options are asked first (a cancelled dialog ends
//     there); without a checked camera "IDS_1" is shown in an error box and nothing starts;
//     otherwise `OnStartExport` gets the checked cameras in list order and the configuration.
//     Export while exporting: `OnStopExport`.
//  5. While exporting only the button, the background and the progress display stay enabled, so
//     the running export can be stopped. Nothing raises.
//  6. The controls' texts come from the translation table ("control.property" keys: a language
//     pack's captions first, then the built-in table); each control is as wide as its text needs.
#pragma once

#include "playback/types/PlaybackLibrary.h"
#include "player/exporting/MediaPlayerExportingControl.h"
#include "player/panels/MediaPlayerSelectionToolPanel.h"

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TExportPanelControls;
class TKestSpinEdit;
class TMediaPlayerExportProgress;
class TPlaybackExportOptions;
struct TExportConfigData;

// The camera list, the period and their events are the frame's (MediaPlayerSelectionToolPanel.h).
class TF_MediaPlayerToolPanelExport : public TF_MediaPlayerSelectionToolPanel,
                                      public IMediaPlayerExportPanel {
public:
    explicit TF_MediaPlayerToolPanelExport(QWidget* AOwner = nullptr,
                                           TTranslationDispatcher* Dispatcher = nullptr);
    ~TF_MediaPlayerToolPanelExport() override;

    void SetNativeOffered(bool Value) override;
    bool NativeOffered() const { return nativeOffered_; }
    void SetExporting(bool Value) override;
    bool Exporting() const;
    TMediaPlayerExportProgress* GetExportProgress() override { return &Progress(); }

    TPlaybackExportFormat GetExportFormat() const;

    TPlaybackExportOptions& ExportOptions() const { return *exportOptions_; }
    TMediaPlayerExportProgress& Progress() const;

    void SetControlsEnabled(bool Value) override;
    void btnExportClick();

    std::function<void(const TExportConfigData& Data)> OnStartExport;
    std::function<void()> OnStopExport;

    QLabel* lblExportFormat = nullptr;
    QComboBox* cbExportFormat = nullptr;
    QCheckBox* cbkLimitMediaSize = nullptr;
    QLabel* lblMediaSize = nullptr;
    TKestSpinEdit* edtMediaSize = nullptr;
    QPushButton* btnExport = nullptr;

protected:
    void LayoutControls() override;

private:
    void ApplyTexts();
    void ApplyEnablingRule();

    // The button, the size limit and the progress, with the exporting state.
    std::unique_ptr<TExportPanelControls> controls_;
    bool nativeOffered_ = false;
    // Set while the panel changes its own controls, whose change signals are then no user's.
    bool silent_ = false;
    std::unique_ptr<TPlaybackExportOptions> exportOptions_;
};

// What the panel hands its handler to start an export.
struct TExportConfigData {
    std::vector<TF_MediaPlayerToolPanelExport::TCameraData> Cameras;
    TPlaybackExportConfigData Config;
};
