// TVisualPTZControlSlider: the horizontal slider of the program's panes (PTZ speed, sound volume),
// painted from two pictures: the empty track and the full track, the full one cut at the value.
//
// Contract:
//  1. A widget of the main thread (see TKestCustomControl), 85 x 14 pixels when created.
//  2. The pictures are the resources "PTZ_CONTROL_SLIDER_EMPTY" and "PTZ_CONTROL_SLIDER_FULL",
//     each with its image in the upper half and its blend mask in the lower half; a picture that
//     does not load is not drawn.
//  3. `SetValue` clamps into Min..Max and fires OnChange whenever the value asked for differs from
//     the current one, even when it clamps back to it. `SetMin` and `SetMax` do not re-clamp the
//     value. The left button sets and drags the value; the right button returns it to 80.
#pragma once

#include "ui/controls/KestCustomControl.h"

#include <functional>

class TVisualPTZControlSlider : public TKestCustomControl {
public:
    static constexpr int kInitialValue = 80;

    explicit TVisualPTZControlSlider(QWidget* parent = nullptr);
    ~TVisualPTZControlSlider() override;

    int Min() const { return min_; }
    void SetMin(int Value);
    int Max() const { return max_; }
    void SetMax(int Value);
    int Value() const { return value_; }
    void SetValue(int V);
    bool Dragging() const { return dragging_; }

    // The value at a pixel column of the control.
    int XToValue(int X) const;
    // Columns of the full track shown at the current value.
    int FilledWidth() const;

    std::function<void(TVisualPTZControlSlider*)> OnChange;

protected:
    void DrawBuffer(QImage& buffer) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage emptyPicture_;
    QImage emptyMask_;
    QImage fullPicture_;
    QImage fullMask_;
    int min_ = 0;
    int max_ = 100;
    int value_ = kInitialValue;
    bool dragging_ = false;
};
