#include "ui/controls/KestDateTimePicker.h"

TKestDateTimePicker::TKestDateTimePicker(QWidget* parent) : QDateTimeEdit(parent) {
    setCalendarPopup(true);
}

TDateTime TKestDateTimePicker::DateValue() const {
    const QDate day = date();
    TDateTime value = 0;
    TryEncodeDate(day.year(), day.month(), day.day(), value);
    return value;
}

void TKestDateTimePicker::SetDateValue(TDateTime Value) {
    const TDateTimeParts p = DecodeDateTime(Value);
    setDate(QDate(p.Year, p.Month, p.Day));
}
