// TF_MediaPlayerToolPanelSequenceExport: the tool panel from which the user records a sequence of
// screen changes while playing (cameras added and removed, the screen style changed) and exports
// it natively with the playback script, so that the exported player replays the same sequence.
// "Iniciar" starts the recording and becomes "Parar"; the log lists the recorded actions;
// "Exportar" starts the export of the recorded period (and becomes "Parar Exportação" while it
// runs). The recording and the export are the handler's work.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent. It owns its log records (one per log
//     line: the action's ID and time, freed with the line) and its progress display.
//  2. Enabling rule: the background and the progress display stay enabled; "Exportar" exactly
//     when not recording and the log holds a line; the media size exactly when its box is ticked
//     and the panel's controls are enabled.
//  3. The log is ordered by the actions' times, earliest first, then by ID; the start state of a
//     recording (time 0) shows "Inicialização" as its time and comes first.
//  4. PlaybackStopped clears the log, ends a running recording (OnStopRecording) and a running
//     export (OnStopExport). Nothing raises.
//  5. The controls' texts come from the translation table ("control.property" keys, a language
//     pack's captions first).
#pragma once

#include "platform/base/DateTime.h"
#include "playback/types/PlaybackLibrary.h"
#include "player/exporting/MediaPlayerExportingControl.h"
#include "ui/controls/MediaPlayerToolPanel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class TExportPanelControls;
class TKestListView;
class TKestSpinEdit;
class TMediaPlayerExportProgress;

class TF_MediaPlayerToolPanelSequenceExport : public TF_MediaPlayerToolPanel, public IMediaPlayerExportPanel {
public:
    // The record each log line carries.
    struct TLogRecord {
        int ID = 0;
        TDateTime Timestamp = 0;
    };

    explicit TF_MediaPlayerToolPanelSequenceExport(QWidget* AOwner = nullptr,
                                                   TTranslationDispatcher* Dispatcher = nullptr);
    ~TF_MediaPlayerToolPanelSequenceExport() override;

    void AddLog(int ID, const QString& Action, const QString& Obj, TDateTime Timestamp);
    void ClearLog();
    int LogCount() const;
    // The texts of a line (time, action, object), in the log's order.
    QStringList LogLine(int Index) const;
    void PlaybackStopped();

    void SetExporting(bool Value) override;
    bool Exporting() const;
    bool Recording() const { return recording_; }
    // A sequence export is always native: the offer changes nothing here.
    void SetNativeOffered(bool) override {}
    TMediaPlayerExportProgress* GetExportProgress() override { return &Progress(); }
    TMediaPlayerExportProgress& Progress() const;

    void SetControlsEnabled(bool Value) override;
    void btnStartStopClick();
    void btnExportClick();

    std::function<void()> OnStartRecording;
    std::function<void()> OnStopRecording;
    std::function<void(const TPlaybackExportConfigData& Config)> OnStartExport;
    std::function<void()> OnStopExport;

    QPushButton* btnStartStop = nullptr;
    TKestListView* lvLog = nullptr;
    QCheckBox* cbkLimitMediaSize = nullptr;
    QLabel* lblMediaSize = nullptr;
    TKestSpinEdit* edtMediaSize = nullptr;
    QPushButton* btnExport = nullptr;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ApplyTexts();
    void LayoutControls();
    void ApplyEnablingRule();

    // The button, the size limit and the progress, with the exporting state.
    std::unique_ptr<TExportPanelControls> controls_;
    bool recording_ = false;
    std::vector<std::unique_ptr<TLogRecord>> records_;
};
