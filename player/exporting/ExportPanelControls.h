// TExportPanelControls: what the two export panels (Export and Sequence export) have alike: the
// export button, the size limit of each media folder (a check box, its label and the size in MB,
// 1 to 99999999, 700 at first), the progress display and the exporting state. Each panel places
// the controls itself and decides what its button does.
//
// Contract:
//  1. Main thread only. The controls are children of the panel's background, which owns them, in
//     the order button, check box, label, size; the panel owns this object, which owns the
//     progress display, and must create it after the controls that come before them.
//  2. SetExporting runs the panel's SetControlsEnabled (greying every control of the panel, then
//     the panel's enabling rule), starts the progress display when an export starts and tells it
//     when the export has ended, and names the button "IDS_2" while exporting and "IDS_3"
//     otherwise (the panel's texts).
//  3. ApplyEnablingRule keeps the background and the progress display enabled, enables the button
//     as asked, and the size only while its box is ticked and the panel's controls are enabled.
//  4. Nothing raises.
#pragma once

#include "playback/types/PlaybackLibrary.h"

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class TF_MediaPlayerToolPanel;
class TKestSpinEdit;
class TMediaPlayerExportProgress;

class TExportPanelControls {
public:
    explicit TExportPanelControls(TF_MediaPlayerToolPanel& Panel);
    ~TExportPanelControls();
    TExportPanelControls(const TExportPanelControls&) = delete;
    TExportPanelControls& operator=(const TExportPanelControls&) = delete;

    bool Exporting() const { return exporting_; }
    void SetExporting(bool Value);
    TMediaPlayerExportProgress& Progress() const { return *progress_; }
    // The texts of the limit's controls ("control.property" keys) and of the button.
    void ApplyTexts();
    void ApplyEnablingRule(bool ExportEnabled);
    // The size limit as the controls show it.
    void ReadMediaSize(TPlaybackExportConfigData& Config) const;

    QPushButton* const btnExport;
    QCheckBox* const cbkLimitMediaSize;
    QLabel* const lblMediaSize;
    TKestSpinEdit* const edtMediaSize;

private:
    void UpdateExportCaption();

    TF_MediaPlayerToolPanel& panel_;
    bool exporting_ = false;
    std::unique_ptr<TMediaPlayerExportProgress> progress_;
};
