// TF_TimelineTimeSelection: the small modal dialog in which the user types the timeline's time
// selection. It opens centred under the pointer, keeps itself inside the monitor's work area
// and refuses a range whose end is not after its start.
//
// Contract:
//  1. Main thread only; ShowTimeSelectionDialog creates, shows modally and frees the dialog.
//  2. The result's OK flag is set only when OK was accepted with a valid range; Cancel or
//     closing the window leaves it false and the times as given.
//  3. The range check and the placement are plain functions, used by the dialog as they stand.
#pragma once

#include "platform/base/DateTime.h"

#include <QDialog>
#include <QPoint>
#include <QRect>

#include <memory>

class QLabel;
class QPushButton;
class TFormTexts;
class TKestDateTimePicker;
class TKestTimeEdit;

struct TTimelineTimeData {
    TDateTime InitialTime = 0;
    TDateTime FinalTime = 0;
};

struct TTimelineTimeResult {
    bool OK = false;
    TTimelineTimeData Data;
};

// The whole days of DatePart plus the time of day of TimePart.
TDateTime CombineDateAndTime(TDateTime DatePart, TDateTime TimePart);
// True when the final time lies after the initial one (in whole seconds).
bool TimeSelectionRangeValid(const TTimelineTimeData& Data);
// The dialog's rectangle centred on Pointer, then moved inside WorkArea: top, bottom, left,
// right, in that order.
QRect PlaceTimeSelectionDialog(QPoint Pointer, QSize Size, const QRect& WorkArea);

class TF_TimelineTimeSelection final : public QDialog {
public:
    TF_TimelineTimeSelection(QWidget* AOwner, const TTimelineTimeData& Data);
    ~TF_TimelineTimeSelection() override;

    // The range as typed.
    TTimelineTimeData Range() const;
    TTimelineTimeResult Result() const { return result_; }
    void btnOKClick();
    void btnCancelClick();

    QLabel* lblInitialTime;
    QLabel* lblFinalTime;
    TKestDateTimePicker* deInitialDate;
    TKestDateTimePicker* deFinalDate;
    TKestTimeEdit* tpInitialTime;
    TKestTimeEdit* tpFinalTime;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    // The dialog's texts: the translation table's, or a language pack's.
    TFormTexts& tsiLang() { return *texts_; }

private:
    // Puts the texts on the dialog, again whenever the language changes.
    void ApplyTexts();

    TTimelineTimeResult result_;
    std::unique_ptr<TFormTexts> texts_;
};

TTimelineTimeResult ShowTimeSelectionDialog(QWidget* Owner, const TTimelineTimeData& Data);
