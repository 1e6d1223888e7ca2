/*
 * Paints the bar from one resource picture that the constructor loads once. Each DrawBuffer splits
 * it into colour half and mask half, stretches both to the control's width and blends them into
 * the buffer at its top left corner.
 */
#include "ui/controls/VisualPanelControl.h"

#include "foundation/graphics/GraphicsLibrary.h"

#include <QPainter>

QImage ThreeSliceStretch(const QImage& Source, int width) {
    const int w = Source.width(), h = Source.height();
    if (w <= 0 || h <= 0 || width <= 0)
        return {};
    const int cap = w / 2;
    QImage work(width, h, Source.format());
    QPainter painter(&work);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(0, 0, width, h), Source, QRect(cap, 0, 1, h));
    painter.drawImage(QPoint(0, 0), Source, QRect(0, 0, cap, h));
    // Drawn after the left end, so it wins where the two overlap: with a 25-pixel source and width
    // 20, cap is 12 and this end starts at column 8.
    painter.drawImage(QPoint(width - cap, 0), Source, QRect(cap, 0, cap, h));
    return work;
}

TCustomVisualPanelControl::TCustomVisualPanelControl(QWidget* parent) : TKestCustomControl(parent) {
    backgroundPicture_ = LoadResourceBitmap32(QStringLiteral("VISUAL_PANEL_BACKGROUND"));
}

TCustomVisualPanelControl::~TCustomVisualPanelControl() = default;

void TCustomVisualPanelControl::DrawBuffer(QImage& buffer) {
    if (backgroundPicture_.isNull() || buffer.isNull())
        return;
    CopyBitmapTopHalf(backgroundPicture_, picture_);
    CopyBitmapBottomHalf(backgroundPicture_, mask_);
    const QImage picture = ThreeSliceStretch(picture_, width());
    const QImage mask = ThreeSliceStretch(mask_, width());
    MaskBlendBitmap(buffer, picture, mask, 0, 0);
}
