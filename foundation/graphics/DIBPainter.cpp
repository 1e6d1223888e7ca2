/*
 * Opens Qt painting on a bitmap's own memory and draws bitmaps through a painter, flipping the y
 * axis where rows are stored bottom-up.
 */
#include "foundation/graphics/DIBPainter.h"

#include <QFont>

TDIBPainter::TDIBPainter(TFastDIB& dib, TDIBAlphaMode alpha) : view_(dib.View(alpha)) {
    if (view_.isNull() || view_.format() == QImage::Format_Indexed8)
        return;
    begin(&view_);
    if (!dib.IsTopDown()) {
        translate(0, dib.AbsHeight());
        scale(1, -1);
    }
    setFont(dib.Font());
}

// Painting must end here: view_ is destroyed before the QPainter base, which would otherwise still
// be active on a dead image.
TDIBPainter::~TDIBPainter() {
    if (isActive())
        end();
}

void DrawDIB(QPainter& painter, const QRectF& target, const TFastDIB& dib, const QRectF& source,
             TDIBAlphaMode alpha) {
    const QImage view = dib.View(alpha);
    if (view.isNull())
        return;
    if (dib.IsTopDown()) {
        painter.drawImage(target, view, source);
        return;
    }
    // The memory of a bottom-up bitmap holds the picture upside down: draw the mirrored source
    // rectangle through a mirrored transform.
    const QRectF mirroredSource(source.left(), dib.AbsHeight() - source.bottom(), source.width(),
                                source.height());
    // The transform maps y to top + bottom - y, so the target lands on itself, flipped: for 10 to
    // 30, 10 becomes 30. Restoring gives the caller its own transform back.
    painter.save();
    painter.translate(0, target.top() + target.bottom());
    painter.scale(1, -1);
    painter.drawImage(target, view, mirroredSource);
    painter.restore();
}
