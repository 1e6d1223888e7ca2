/*
 * A masked line edit for a time of day that lets the user type any digits and corrects them
 * afterwards. The stored time and the text are brought together in two directions: UpdateText
 * writes the time out, and ValidateEdit reads the text back, limits each field and writes it
 * again. Validation runs when the focus leaves and whenever the time is read.
 */
#include "ui/controls/KestTimeEdit.h"

#include "foundation/util/PackedStrings.h"
#include "platform/base/DateTimeFormat.h"
#include "platform/base/Rounding.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The characters an input mask reads as commands rather than literals.
bool IsMaskCommand(QChar c) {
    return QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\").contains(c);
}

QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

TKestTimeEdit::TKestTimeEdit(QWidget* parent)
    : QLineEdit(parent), timeSeparator_(DefaultFormatSettings().TimeSeparator) {
    // A separator that the mask would read as a command gets a backslash to stand for itself; a
    // colon needs none and gives "00:00:00; ".
    const QString separator =
        IsMaskCommand(timeSeparator_) ? u'\\' + QString(timeSeparator_) : QString(timeSeparator_);
    // Three two-digit fields, blanks shown as spaces.
    setInputMask(QStringLiteral("00") + separator + QStringLiteral("00") + separator +
                 QStringLiteral("00; "));
    UpdateText();
}

TDateTime TKestTimeEdit::Time() {
    ValidateEdit();
    return time_;
}

void TKestTimeEdit::SetTime(TDateTime Value) {
    // The time of day of a date-time: its fraction, read without its sign as for dates before
    // 1899-12-30.
    const TDateTime time = std::fabs(Frac(Value));
    if (time == time_)
        return;
    time_ = time;
    UpdateText();
}

void TKestTimeEdit::UpdateText() {
    const TDateTimeParts parts = DecodeDateTime(time_);
    setText(TwoDigits(parts.Hour) + timeSeparator_ + TwoDigits(parts.Minute) + timeSeparator_ +
            TwoDigits(parts.Second));
}

void TKestTimeEdit::ValidateEdit() {
    // displayText keeps the mask's blanks, which text() would drop, so each digit stays in its
    // place: "1 :  :5 " becomes "10:00:50".
    QString text = displayText();
    text.replace(u' ', u'0');
    QStringList parts;
    SplitDelimitedString(text, parts, timeSeparator_);
    if (parts.size() != 3) {
        SetTime(0);
        return;
    }
    const int limits[3] = {23, 59, 59};
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int value = parts[i].toInt(&ok, 10);
        // Each field is limited by itself, without carrying over: 30:75:08 becomes 23:59:08.
        values[i] = std::clamp(ok ? value : 0, 0, limits[i]);
    }
    // Set directly, because SetTime returns early on an unchanged value and would leave the
    // uncorrected text standing.
    time_ = EncodeTime(values[0], values[1], values[2], 0);
    UpdateText();
}

void TKestTimeEdit::focusOutEvent(QFocusEvent* event) {
    // Done before the base class, which emits editingFinished, so that its receivers see the
    // corrected text.
    ValidateEdit();
    QLineEdit::focusOutEvent(event);
}
