/*
 * Turns button presses into callbacks that another object fills in, and shows the actions it is
 * given in a sorted list. Two states steer it: recording, kept here, and exporting, kept by the
 * export controls and set from outside. A change of the recording state or of the log count is
 * followed by the enabling rule. Log lines point to records owned by a separate vector, so lines
 * must be cleared before records.
 */
#include "player/sequence/MediaPlayerToolPanelSequenceExport.h"

#include "platform/base/DateTimeFormat.h"
#include "player/exporting/ExportPanelControls.h"
#include "player/exporting/MediaPlayerExportProgress.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/KestListView.h"
#include "ui/controls/KestSpinEdit.h"
#include "ui/controls/PanelImage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

TF_MediaPlayerToolPanelSequenceExport::TF_MediaPlayerToolPanelSequenceExport(
    QWidget* AOwner, TTranslationDispatcher* Dispatcher)
    : TF_MediaPlayerToolPanel(AOwner,
                              {QStringLiteral("TF_MediaPlayerToolPanelSequenceExport"),
                               QStringLiteral("TF_MediaPlayerToolPanel")},
                              Dispatcher) {
    setObjectName(QStringLiteral("TF_MediaPlayerToolPanelSequenceExport"));

    btnStartStop = new QPushButton(pnlBackground);
    // The public pointers below are only aliases to controls made by controls_. It must exist
    // before the first ApplyTexts and ApplyEnablingRule, which use it unchecked.
    controls_ = std::make_unique<TExportPanelControls>(*this);
    btnExport = controls_->btnExport;
    cbkLimitMediaSize = controls_->cbkLimitMediaSize;
    lblMediaSize = controls_->lblMediaSize;
    edtMediaSize = controls_->edtMediaSize;

    lvLog = new TKestListView(pnlBackground);
    lvLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvLog->AddColumn(ControlCaption(QStringLiteral("lvLog.column0")), 150);
    lvLog->AddColumn(ControlCaption(QStringLiteral("lvLog.column1")), 150);
    lvLog->AddColumn(ControlCaption(QStringLiteral("lvLog.column2")), 150);
    // Lines in the order of their actions: by time, then by ID. Every line carries its record.
    lvLog->Items().OnCompare = [](TKestListItems*, TKestListItem* A, TKestListItem* B, int& Compare) {
        const auto* a = static_cast<const TLogRecord*>(A->Data);
        const auto* b = static_cast<const TLogRecord*>(B->Data);
        // Time 0 is below any real time, so the start state leads. At equal times the smaller ID
        // goes first: ID 4 against ID 3 gives 1, which lists 3 before 4.
        if (a->Timestamp != b->Timestamp)
            Compare = a->Timestamp < b->Timestamp ? -1 : 1;
        else
            Compare = a->ID < b->ID ? -1 : (a->ID > b->ID ? 1 : 0);
    };
    lvLog->SetSortType(stData);

    connect(btnStartStop, &QPushButton::clicked, this, [this] { btnStartStopClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(cbkLimitMediaSize, &QCheckBox::toggled, this, [this] { ApplyEnablingRule(); });

    tsiLang().SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
    ApplyEnablingRule();
}

// records_ is destroyed right after this body, while the list view is left to its Qt parent;
// uncleared lines would point to freed records.
TF_MediaPlayerToolPanelSequenceExport::~TF_MediaPlayerToolPanelSequenceExport() {
    // The lines refer to the records: they go first.
    lvLog->Clear();
}

// The caption follows recording_, since texts may be applied in the middle of a recording. The
// layout comes last because its widths depend on the new captions.
void TF_MediaPlayerToolPanelSequenceExport::ApplyTexts() {
    btnStartStop->setText(tsiLang().Text(recording_ ? QStringLiteral("IDS_1") : QStringLiteral("IDS_0")));
    controls_->ApplyTexts();
    LayoutControls();
}

void TF_MediaPlayerToolPanelSequenceExport::LayoutControls() {
    // Every text gets the room its font needs; the log takes what is left on the right.
    constexpr int Margin = 8;
    constexpr int Gap = 4;
    constexpr int RowHeight = 20;
    constexpr int ButtonHeight = 24;
    constexpr int ProgressWidth = 393;
    const auto textWidth = [](const QWidget* Widget) { return Widget->sizeHint().width(); };
    const int buttonWidth = std::max({120, textWidth(btnStartStop), textWidth(btnExport)});
    btnStartStop->setGeometry(Margin, Margin, buttonWidth, ButtonHeight);
    btnExport->setGeometry(Margin + buttonWidth + Gap, Margin, buttonWidth, ButtonHeight);

    const int limitTop = Margin + ButtonHeight + 2 * Gap;
    const int limitWidth = textWidth(cbkLimitMediaSize);
    cbkLimitMediaSize->setGeometry(Margin, limitTop, limitWidth, RowHeight);
    const int sizeTop = limitTop + RowHeight + Gap;
    const int labelWidth = textWidth(lblMediaSize);
    lblMediaSize->setGeometry(Margin, sizeTop + 2, labelWidth, 16);
    edtMediaSize->setGeometry(Margin + labelWidth + Gap, sizeTop, 91, RowHeight);

    // Prefers 100 from the top, moves up in a low panel, but stays below the size row, which ends
    // at 84. With a display 40 high, a panel of 200 gives min(100, 159) = 100 and one of 110 gives
    // max(86, 69) = 86.
    const int progressTop =
        std::max(sizeTop + RowHeight + 2, std::min(100, height() - Progress().Height() - 1));
    Progress().SetPosition(progressTop, Margin, ProgressWidth);
    const int logLeft = Margin + ProgressWidth + Margin;
    // The log starts at 8 + 393 + 8 = 409, so a panel 800 wide leaves it 383. The floors keep its
    // size positive in a small panel.
    lvLog->setGeometry(logLeft, 4, std::max(120, width() - logLeft - Margin), std::max(40, height() - 10));
}

void TF_MediaPlayerToolPanelSequenceExport::resizeEvent(QResizeEvent* Event) {
    TF_MediaPlayerToolPanel::resizeEvent(Event);
    LayoutControls();
}

// ---- The log ------------------------------------------------------------------------------------

void TF_MediaPlayerToolPanelSequenceExport::AddLog(int ID, const QString& Action, const QString& Obj,
                                                   TDateTime Timestamp) {
    // The record lives on the heap so that its address, stored in the line, stays valid when
    // records_ grows.
    auto record = std::make_unique<TLogRecord>(TLogRecord{ID, Timestamp});
    lvLog->BeginUpdate();
    TKestListItem* item = lvLog->Items().Add(Timestamp > 0 ? DateTimeToStr(Timestamp)
                                                           : tsiLang().Text(QStringLiteral("IDS_9")));
    item->AddSubItem(Action);
    item->AddSubItem(Obj);
    item->Data = record.get();
    records_.push_back(std::move(record));
    // Sorting waits until Data is set, because the comparison reads both records without a null
    // check.
    lvLog->Items().Sort();
    lvLog->EndUpdate();
    ApplyEnablingRule();
}

void TF_MediaPlayerToolPanelSequenceExport::ClearLog() {
    lvLog->Clear();
    records_.clear();
    ApplyEnablingRule();
}

int TF_MediaPlayerToolPanelSequenceExport::LogCount() const {
    return lvLog->Items().Count();
}

// Index counts the sorted lines from 0 and must be below LogCount(), as the item is used
// unchecked.
QStringList TF_MediaPlayerToolPanelSequenceExport::LogLine(int Index) const {
    TKestListItem* item = lvLog->Items().GetItem(Index);
    return QStringList{item->Caption()} + item->SubItems();
}

// ---- States -------------------------------------------------------------------------------------

void TF_MediaPlayerToolPanelSequenceExport::PlaybackStopped() {
    // The log is emptied first, so the rule applied by btnStartStopClick finds no line and doesn't
    // offer the export in passing.
    ClearLog();
    if (recording_)
        btnStartStopClick();
    if (Exporting() && OnStopExport)
        OnStopExport();
    ApplyEnablingRule();
}

void TF_MediaPlayerToolPanelSequenceExport::SetExporting(bool Value) {
    controls_->SetExporting(Value);
}

bool TF_MediaPlayerToolPanelSequenceExport::Exporting() const {
    return controls_->Exporting();
}

TMediaPlayerExportProgress& TF_MediaPlayerToolPanelSequenceExport::Progress() const {
    return controls_->Progress();
}

void TF_MediaPlayerToolPanelSequenceExport::SetControlsEnabled(bool Value) {
    TF_MediaPlayerToolPanel::SetControlsEnabled(Value);
    ApplyEnablingRule();
}

void TF_MediaPlayerToolPanelSequenceExport::ApplyEnablingRule() {
    // The argument says only whether an export may start; while one runs, controls_ keeps the
    // button usable for stopping it.
    controls_->ApplyEnablingRule(!recording_ && LogCount() > 0);
}

void TF_MediaPlayerToolPanelSequenceExport::btnStartStopClick() {
    // The flag flips before the callback, so lines logged from within OnStartRecording already
    // count as recorded and leave the export disabled.
    recording_ = !recording_;
    ApplyEnablingRule();
    btnStartStop->setText(tsiLang().Text(recording_ ? QStringLiteral("IDS_1") : QStringLiteral("IDS_0")));
    if (recording_) {
        if (OnStartRecording)
            OnStartRecording();
    } else if (OnStopRecording) {
        OnStopRecording();
    }
}

void TF_MediaPlayerToolPanelSequenceExport::btnExportClick() {
    // One button serves both actions. The press changes no state itself; that takes a call of
    // SetExporting from outside.
    if (Exporting()) {
        if (OnStopExport)
            OnStopExport();
        return;
    }
    TPlaybackExportConfigData config;
    config.SetDefaults();
    // Format, size limit and script are set after SetDefaults, so that the defaults can't
    // overwrite them.
    config.MediaFormat = efNative;
    controls_->ReadMediaSize(config);
    config.SaveScript = true;
    if (OnStartExport)
        OnStartExport(config);
}
