// TKestSpinEdit: a spin edit that never leaves its text empty: leaving it with a blank text sets
// the minimum. A widget of the main thread.
#pragma once

#include <QSpinBox>

#include <functional>

class TKestSpinEdit : public QSpinBox {
public:
    explicit TKestSpinEdit(QWidget* parent = nullptr);

    // Fired when the edit loses the focus, after the blank text was replaced.
    std::function<void(TKestSpinEdit*)> OnExit;

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
