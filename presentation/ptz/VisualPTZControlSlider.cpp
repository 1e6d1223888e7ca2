/*
 * Draws a horizontal slider from two pictures and turns mouse positions into a value. Presses and
 * drags go through XToValue to SetValue, which clamps, stores, notifies OnChange and repaints.
 * Drawing takes the opposite path: FilledWidth turns the stored value into a pixel width, and
 * DrawBuffer lays that much of the full picture over the empty one.
 */
#include "presentation/ptz/VisualPTZControlSlider.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Rounding.h"
#include "presentation/ptz/PTZPictures.h"

#include <QMouseEvent>

TVisualPTZControlSlider::TVisualPTZControlSlider(QWidget* parent) : TKestCustomControl(parent) {
    resize(85, 14);
    LoadPTZPicture(QStringLiteral("PTZ_CONTROL_SLIDER_EMPTY"), emptyPicture_, emptyMask_);
    LoadPTZPicture(QStringLiteral("PTZ_CONTROL_SLIDER_FULL"), fullPicture_, fullMask_);
}

TVisualPTZControlSlider::~TVisualPTZControlSlider() = default;

void TVisualPTZControlSlider::SetMin(int Value) {
    if (min_ == Value)
        return;
    min_ = Value;
    RepaintControl();
}

void TVisualPTZControlSlider::SetMax(int Value) {
    if (max_ == Value)
        return;
    max_ = Value;
    RepaintControl();
}

// OnChange runs after value_ is stored, so a handler already reads the clamped value; calls from
// code notify it just as the mouse does.
void TVisualPTZControlSlider::SetValue(int V) {
    if (V == value_)
        return;
    value_ = ClampInteger(V, min_, max_);
    if (OnChange)
        OnChange(this);
    RepaintControl();
}

// The last pixel, width() - 1, stands for max_: at width 85 with limits 0 and 100, X = 42 gives 42
// / 84 * 100 = 50. Positions outside the control, which a drag can deliver, give the nearest
// limit.
int TVisualPTZControlSlider::XToValue(int X) const {
    if (X >= width())
        return max_;
    if (X <= 0)
        return min_;
    return int(Round(MapValueToRange(rcCheck, 0, width() - 1, X, min_, max_)));
}

int TVisualPTZControlSlider::FilledWidth() const {
    return int(Round(MapValueToRange(rcCheck, min_, max_, value_, 0, emptyPicture_.width())));
}

void TVisualPTZControlSlider::DrawBuffer(QImage& buffer) {
    if (!emptyPicture_.isNull())
        MaskBlendBitmap(buffer, emptyPicture_, emptyMask_, 0, 0);
    // The cap keeps column filled - 1 inside the full picture; a picture that did not load has
    // width 0, so drawing ends below.
    const int filled = std::min(FilledWidth(), fullPicture_.width());
    if (filled <= 0)
        return;
    // Works on a copy because the loop paints its last column blue to mark the value's edge, and
    // fullPicture_ must stay intact for later repaints.
    QImage picture = fullPicture_.copy(0, 0, filled, fullPicture_.height());
    const QImage mask = fullMask_.copy(0, 0, filled, fullMask_.height());
    for (int y = 0; y < picture.height(); ++y)
        picture.setPixel(filled - 1, y, qRgb(32, 128, 255));
    MaskBlendBitmap(buffer, picture, mask, 0, 0);
}

void TVisualPTZControlSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        SetValue(XToValue(int(event->position().x())));
    } else if (event->button() == Qt::RightButton) {
        SetValue(kInitialValue);
    }
    TKestCustomControl::mousePressEvent(event);
}

void TVisualPTZControlSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        SetValue(XToValue(int(event->position().x())));
        RepaintControl();
    }
    TKestCustomControl::mouseMoveEvent(event);
}

void TVisualPTZControlSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    TKestCustomControl::mouseReleaseEvent(event);
}
