/*
 * Draws a caption over a plate that is cut from one picture and widened to the control. Each
 * repaint splits the picture into colour and mask halves, widens both in the same way so that they
 * still match pixel for pixel, blends them into the buffer and puts the text on top.
 */
#include "player/toolbox/MediaPlayerToolBoxButtonInfo.h"

#include "foundation/graphics/GraphicsLibrary.h"

#include <QPainter>

TMediaPlayerToolBoxButtonInfo::TMediaPlayerToolBoxButtonInfo(QWidget* parent)
    : TKestCustomControl(parent), font_(QStringLiteral("Verdana"), 8) {
    resize(40, 20);
    panel_ = LoadResourceBitmap32(QStringLiteral("MEDIA_PLAYER_TOOLBOX_BUTTON_INFO_PANEL"));
}

TMediaPlayerToolBoxButtonInfo::~TMediaPlayerToolBoxButtonInfo() = default;

void TMediaPlayerToolBoxButtonInfo::SetText(const QString& Value) {
    if (Value == text_)
        return;
    text_ = Value;
    resize(width(), panel_.height() / 2);
    RepaintControl();
}

void TMediaPlayerToolBoxButtonInfo::SetFont(const QFont& Value) {
    font_ = Value;
    RepaintControl();
}

void TMediaPlayerToolBoxButtonInfo::Widen(const QImage& half, int Width, QImage& target) {
    target = CreateBitmap32Sized(Width, half.height());
    // For an odd width the right part gets the extra column: 41 splits into 20 and 21.
    const int side = half.width() / 2;
    QPainter painter(&target);
    painter.drawImage(0, 0, half, 0, 0, side, half.height());
    painter.drawImage(Width - (half.width() - side), 0, half, side, 0, half.width() - side, half.height());
    // A half 40 wide on a plate of 152 puts its ends at 0..19 and 132..151 and fills the 112
    // columns from x = 20. On a plate narrower than the picture the gap is negative, and the right
    // end overlaps the left.
    const int gap = Width - half.width();
    if (gap > 0)
        painter.drawImage(QRect(side, 0, gap, half.height()), half, QRect(side, 0, 1, half.height()));
}

void TMediaPlayerToolBoxButtonInfo::DrawBuffer(QImage& buffer) {
    if (buffer.isNull())
        return;
    // Below two rows there would be no line for each half.
    if (!panel_.isNull() && panel_.height() >= 2) {
        QImage colour;
        QImage mask;
        CopyBitmapTopHalf(panel_, colour);
        CopyBitmapBottomHalf(panel_, mask);
        Widen(colour, width(), colourStrip_);
        Widen(mask, width(), maskStrip_);
        MaskBlendBitmap(buffer, colourStrip_, maskStrip_, 0, 0);
    }
    QPainter painter(&buffer);
    painter.setFont(font_);
    painter.setPen(Qt::white);
    painter.drawText(buffer.rect(), Qt::AlignCenter, text_);
}
