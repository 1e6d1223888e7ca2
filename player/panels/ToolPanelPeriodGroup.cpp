/*
 * Builds two rows of label, date picker and time edit, and turns them into a start and an end time
 * and back. Setters write the controls with silent_ set; user edits and focus moves all end in
 * Changed, which calls OnChange if one is assigned. The period itself is not stored: the getters
 * read it from the controls on each call.
 */
#include "player/panels/ToolPanelPeriodGroup.h"

#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestTimeEdit.h"
#include "ui/timeline/TimelineTimeSelection.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>
#include <tuple>

TToolPanelPeriodGroup::TToolPanelPeriodGroup(QWidget& Parent, bool RoundFinalUp)
    : QObject(&Parent), grpTime(new QGroupBox(&Parent)), roundFinalUp_(RoundFinalUp) {
    // Takes the member pointers by reference and fills them in, so both rows must be built before
    // the loops below use them.
    const auto row = [this](QLabel*& Label, TKestDateTimePicker*& Day, TKestTimeEdit*& Time) {
        Label = new QLabel(grpTime);
        Day = new TKestDateTimePicker(grpTime);
        Time = new TKestTimeEdit(grpTime);
    };
    row(lblInitial, deInitialDate, tpInitialTime);
    row(lblFinal, deFinalDate, tpFinalTime);
    for (TKestDateTimePicker* picker : {deInitialDate, deFinalDate}) {
        // dateChanged also fires when the setters write a date, hence the test of silent_.
        // editingFinished below comes only from the user's typing or leaving, so it needs no test.
        connect(picker, &QDateTimeEdit::dateChanged, this, [this] {
            if (!silent_)
                Changed();
        });
        picker->installEventFilter(this);
    }
    for (TKestTimeEdit* edit : {tpInitialTime, tpFinalTime}) {
        connect(edit, &QLineEdit::editingFinished, this, [this] { Changed(); });
        edit->installEventFilter(this);
    }
}

void TToolPanelPeriodGroup::SetInitialTime(TDateTime Value) {
    silent_ = true;
    deInitialDate->SetDateValue(Value);
    tpInitialTime->SetTime(Value);
    silent_ = false;
}

void TToolPanelPeriodGroup::SetFinalTime(TDateTime Value) {
    TDateTime shown = Value;
    if (roundFinalUp_) {
        const std::int64_t ms = DateTimeToMilliseconds(Value);
        // An end of 10:15:30.250 becomes 10:15:31, while 10:15:30.000 stays. 23:59:59.500 becomes
        // midnight of the next day, which is why the date is also set from shown.
        if (ms % 1000 != 0)
            shown = MillisecondsToDateTime(ms - ms % 1000 + 1000);
    }
    silent_ = true;
    deFinalDate->SetDateValue(shown);
    tpFinalTime->SetTime(shown);
    silent_ = false;
}

TDateTime TToolPanelPeriodGroup::InitialTime() const {
    return CombineDateAndTime(deInitialDate->DateValue(), tpInitialTime->Time());
}

TDateTime TToolPanelPeriodGroup::FinalTime() const {
    return CombineDateAndTime(deFinalDate->DateValue(), tpFinalTime->Time());
}

void TToolPanelPeriodGroup::Layout(int Left, int Top) {
    constexpr int Margin = 8;
    constexpr int Gap = 4;
    constexpr int RowHeight = 20;
    constexpr int DayWidth = 110;
    constexpr int TimeWidth = 84;
    const int labelWidth = std::max(lblInitial->sizeHint().width(), lblFinal->sizeHint().width());
    // With labels 40 pixels wide the rows need 8 + 40 + 4 + 110 + 4 + 84 + 8 = 258 pixels; a
    // longer title widens the group. The rows start at 18 and 40, so the second ends at 60, within
    // the height of 66.
    const int width = std::max(Margin + labelWidth + Gap + DayWidth + Gap + TimeWidth + Margin,
                               grpTime->fontMetrics().horizontalAdvance(grpTime->title()) + 3 * Margin);
    grpTime->setGeometry(Left, Top, width, 66);
    int top = 18;
    for (auto [label, day, time] : {std::tuple{lblInitial, deInitialDate, tpInitialTime},
                                    std::tuple{lblFinal, deFinalDate, tpFinalTime}}) {
        label->setGeometry(Margin, top + 1, labelWidth, RowHeight - 2);
        day->setGeometry(Margin + labelWidth + Gap, top, DayWidth, RowHeight);
        time->setGeometry(Margin + labelWidth + Gap + DayWidth + Gap, top, TimeWidth, RowHeight);
        top += 22;
    }
}

// Only observes: the base class lets the event go on to the control. Leaving a time edit may raise
// OnChange here and again through editingFinished, so its handler must bear repeated calls.
bool TToolPanelPeriodGroup::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut)
        Changed();
    return QObject::eventFilter(Watched, Event);
}

void TToolPanelPeriodGroup::Changed() {
    if (OnChange)
        OnChange();
}
