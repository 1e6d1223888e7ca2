#include "ui/controls/KestDateTimePicker.h"

TKestDateTimePicker::TKestDateTimePicker(QWidget* parent) : QDateTimeEdit(parent) {
    setCalendarPopup(true);
}
