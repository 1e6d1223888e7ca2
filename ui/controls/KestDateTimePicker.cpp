#include "ui/controls/KestDateTimePicker.h"

#include "platform/base/DateTimeFormat.h"

QString ShortDateDisplayFormat() {
    // The program's patterns name the month with "m"; Qt with "M". Day and year letters agree.
    const TFormatSettings& settings = DefaultFormatSettings();
    QString format;
    for (const QChar c : settings.ShortDateFormat) {
        if (c == u'm' || c == u'M')
            format += u'M';
        else if (c == u'/')
            format += settings.DateSeparator;
        else
            format += c;
    }
    return format;
}

TKestDateTimePicker::TKestDateTimePicker(QWidget* parent) : QDateTimeEdit(parent) {
    setDisplayFormat(ShortDateDisplayFormat());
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
