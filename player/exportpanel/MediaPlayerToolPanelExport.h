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

#include "foundation/util/DUID.h"
#include "playback/types/PlaybackLibrary.h"
#include "player/exporting/MediaPlayerExportingControl.h"
#include "player/models/MediaPlayerTypes.h"
#include "player/panels/ToolPanelCameraChecks.h"
#include "player/window/MediaPlayerSelectionPanel.h"
#include "ui/controls/MediaPlayerToolPanel.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TKestDateTimePicker;
class TKestSpinEdit;
class TKestTimeEdit;
class TToolPanelPeriodGroup;
class TMediaPlayerExportProgress;
class TPlaybackExportOptions;
struct TExportConfigData;

class TF_MediaPlayerToolPanelExport : public TF_MediaPlayerToolPanel,
                                      public IMediaPlayerExportPanel,
                                      public IMediaPlayerSelectionPanel {
public:
    // A camera of the list; apart from the camera configuration record of the same name.
    using TCameraData = TToolPanelCheckedCamera;

    explicit TF_MediaPlayerToolPanelExport(QWidget* AOwner = nullptr,
                                           TTranslationDispatcher* Dispatcher = nullptr);
    ~TF_MediaPlayerToolPanelExport() override;

    void SetNativeOffered(bool Value) override;
    bool NativeOffered() const { return nativeOffered_; }
    void SetExporting(bool Value) override;
    bool Exporting() const { return exporting_; }
    TMediaPlayerExportProgress* GetExportProgress() override { return progress_.get(); }

    // Ignored when the camera is listed already (same DUID; name and server without regard to
    // case); otherwise appended unchecked.
    void AddCamera(const TDUID& DUID, const QString& Name, const QString& ServerID,
                   const QString& Description) override;
    int LocateCamera(const TDUID& DUID, const QString& Name, const QString& ServerID) const;
    void CameraSelection(const TDUID& DUID, const QString& Name, const QString& ServerID,
                         bool Selected) override;
    void DeleteCamera(const TDUID& DUID, const QString& Name, const QString& ServerID) override;
    void ClearCameras();
    int CameraCount() const { return cameras_->Count(); }
    const TCameraData& Camera(int Index) const { return cameras_->Item(Index); }

    void SetInitialTime(TDateTime Value) override;
    void SetFinalTime(TDateTime Value) override;
    TDateTime GetInitialTime() const;
    TDateTime GetFinalTime() const;
    TPlaybackExportFormat GetExportFormat() const;

    TPlaybackExportOptions& ExportOptions() const { return *exportOptions_; }
    TMediaPlayerExportProgress& Progress() const { return *progress_; }

    void SetControlsEnabled(bool Value) override;
    void btnExportClick();

    // Copied from the window's options by the handler.
    TMediaPlayerObjectDescriptionType ObjectDescriptionType = modNameAndDescription;

    std::function<void(const TDUID& DUID, const QString& Name, const QString& ServerID, bool Selected)>
        OnCameraSelection;
    std::function<void(TDateTime InitialTime, TDateTime FinalTime)> OnTimeSelectionChange;
    std::function<void(const TExportConfigData& Data)> OnStartExport;
    std::function<void()> OnStopExport;

    QGroupBox* grpCameras = nullptr;
    QListWidget* clbCameras = nullptr;
    QGroupBox* grpTime = nullptr;
    QLabel* lblInitial = nullptr;
    QLabel* lblFinal = nullptr;
    TKestDateTimePicker* deInitialDate = nullptr;
    TKestDateTimePicker* deFinalDate = nullptr;
    TKestTimeEdit* tpInitialTime = nullptr;
    TKestTimeEdit* tpFinalTime = nullptr;
    QLabel* lblExportFormat = nullptr;
    QComboBox* cbExportFormat = nullptr;
    QCheckBox* cbkLimitMediaSize = nullptr;
    QLabel* lblMediaSize = nullptr;
    TKestSpinEdit* edtMediaSize = nullptr;
    QPushButton* btnExport = nullptr;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    // The control's text of the translation table (key "control.property").
    QString Caption(const QString& Key);
    void ApplyTexts();
    void LayoutControls();
    void ApplyEnablingRule();
    void UpdateExportCaption();
    void TimeSelectionChanged();

    std::unique_ptr<TToolPanelCameraChecks> cameras_;
    bool nativeOffered_ = false;
    bool exporting_ = false;
    // Set while the panel changes its own controls, whose change signals are then no user's.
    bool silent_ = false;
    // Owned by the background.
    TToolPanelPeriodGroup* period_ = nullptr;
    std::unique_ptr<TPlaybackExportOptions> exportOptions_;
    std::unique_ptr<TMediaPlayerExportProgress> progress_;
};

// What the panel hands its handler to start an export.
struct TExportConfigData {
    std::vector<TF_MediaPlayerToolPanelExport::TCameraData> Cameras;
    TPlaybackExportConfigData Config;
};
