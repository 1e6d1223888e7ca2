// TDIBPainter and DrawDIB: painting on and from a TFastDIB through Qt, without copying pixels.
//
// Contract:
//  1. TDIBPainter paints in picture coordinates ((0, 0) is the top-left pixel) on a 24- or 32-bit
//     bitmap of either orientation; for a bottom-up bitmap it mirrors its coordinate system, so
//     text and shapes land the right way up. It starts with the bitmap's font (SetDIBFont).
//  2. An 8-bit or empty bitmap cannot be painted on: the painter is then not active
//     (`isActive()` false) and every drawing call does nothing.
//  3. The bitmap must not be resized while a painter is open on it.
//  4. DrawDIB draws the `source` rectangle (picture coordinates) of a bitmap of any depth and
//     orientation into `target`, scaled; an empty bitmap draws nothing.
//  5. Same thread rules as the bitmap (FastDIB.h).
#pragma once

#include "foundation/graphics/FastDIB.h"

#include <QImage>
#include <QPainter>
#include <QRect>

class TDIBPainter : public QPainter {
public:
    explicit TDIBPainter(TFastDIB& dib, TDIBAlphaMode alpha = TDIBAlphaMode::amOpaque);
    ~TDIBPainter();
    TDIBPainter(const TDIBPainter&) = delete;
    TDIBPainter& operator=(const TDIBPainter&) = delete;

private:
    QImage view_;
};

void DrawDIB(QPainter& painter, const QRectF& target, const TFastDIB& dib, const QRectF& source,
             TDIBAlphaMode alpha = TDIBAlphaMode::amOpaque);
