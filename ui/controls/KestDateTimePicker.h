// TKestDateTimePicker: the date and time picker of the program's forms, with a calendar drop-down.
// A widget of the main thread.
#pragma once

#include <QDateTimeEdit>

class TKestDateTimePicker : public QDateTimeEdit {
public:
    explicit TKestDateTimePicker(QWidget* parent = nullptr);
};
