#include "ui/controls/KestSpinEdit.h"

#include <QLineEdit>

TKestSpinEdit::TKestSpinEdit(QWidget* parent) : QSpinBox(parent) {}

void TKestSpinEdit::focusOutEvent(QFocusEvent* event) {
    if (lineEdit()->text().trimmed().isEmpty()) {
        setValue(minimum());
        // setValue leaves the text alone when the value was the minimum already.
        lineEdit()->setText(textFromValue(minimum()));
    }
    QSpinBox::focusOutEvent(event);
    if (OnExit)
        OnExit(this);
}
