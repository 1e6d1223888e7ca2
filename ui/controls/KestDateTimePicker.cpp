#include "ui/controls/KestDateTimePicker.h"

#include "platform/base/DateTimeFormat.h"

#include <QLineEdit>
#include <QMouseEvent>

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
    lineEdit()->installEventFilter(this);
}

bool TKestDateTimePicker::eventFilter(QObject* Watched, QEvent* Event) {
    // A click leaves only a cursor inside the part it hit, and a digit typed there would make the
    // part longer than it may be: the digit would be refused. The part is selected instead, unless
    // the person dragged a selection of their own.
    if (Watched == lineEdit() && Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText())
        setSelectedSection(currentSection());
    return QDateTimeEdit::eventFilter(Watched, Event);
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
