// TKestTimeEdit: a time-of-day edit that accepts any typing and turns it into a valid time:
// blanks count as zeros, each field is limited to its range (25:61:99 becomes 23:59:59).
//
// Contract:
//  1. A widget of the main thread. The text has the form hh:mm:ss with the locale's time
//     separator, taken once at creation.
//  2. `Time` holds only a time of day (the fraction of a date-time value, 0 at creation). Reading
//     it first validates the text, as leaving the edit does, so the text always ends in the
//     normal form. Setting the value it already holds leaves the text untouched.
#pragma once

#include "platform/base/DateTime.h"

#include <QLineEdit>

class TKestTimeEdit : public QLineEdit {
public:
    explicit TKestTimeEdit(QWidget* parent = nullptr);

    TDateTime Time();
    void SetTime(TDateTime Value);
    QChar TimeSeparator() const { return timeSeparator_; }
    void ValidateEdit();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void UpdateText();

    TDateTime time_ = 0;
    QChar timeSeparator_;
};
