// TKestDateTimePicker: the date and time picker of the program's forms, with a calendar drop-down.
// A widget of the main thread.
#pragma once

#include "platform/base/DateTime.h"

#include <QDateTimeEdit>

class TKestDateTimePicker : public QDateTimeEdit {
public:
    explicit TKestDateTimePicker(QWidget* parent = nullptr);

    // The picked day as a date-time at 00:00; 0 for a day the calendar cannot encode.
    TDateTime DateValue() const;
    // Shows the day of Value; its time of day is dropped.
    void SetDateValue(TDateTime Value);
};
