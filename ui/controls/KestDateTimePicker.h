// TKestDateTimePicker: the date picker of the program's forms, with a calendar drop-down. It shows
// the day in the program's short date format ("02/03/2026"), whatever the host's locale, without a
// time of day. A click into the text selects the day, month or year under the pointer, so that
// digits typed then replace it (and move on to the next part once it is complete), as in any date
// field; the arrow keys step the part selected.
// A widget of the main thread.
#pragma once

#include "platform/base/DateTime.h"

#include <QDateTimeEdit>

// The program's short date format as a Qt display format ("dd/MM/yyyy").
QString ShortDateDisplayFormat();

class TKestDateTimePicker : public QDateTimeEdit {
public:
    explicit TKestDateTimePicker(QWidget* parent = nullptr);

    // The picked day as a date-time at 00:00; 0 for a day the calendar cannot encode.
    TDateTime DateValue() const;
    // Shows the day of Value; its time of day is dropped.
    void SetDateValue(TDateTime Value);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
