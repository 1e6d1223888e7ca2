/*
 * Paints a panel from a centre picture and four border pictures into the buffer that the base
 * class hands to DrawBuffer. The setters store a picture or flag and ask for a repaint; the
 * drawing itself waits for DrawBuffer, which drops outdated conversions, draws the centre and then
 * lays the borders over it. Converted pictures are kept between drawings in buffers_, while the
 * cut-out image and mask halves are made anew each time.
 */
#include "ui/controls/PanelImage.h"

#include "foundation/graphics/GraphicsLibrary.h"

#include <QPainter>

namespace {

void DrawOpaque(QImage& target, const QRect& area, const QImage& picture) {
    QPainter painter(&target);
    // Source mode replaces the pixels below, alpha included, instead of blending with them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area, picture);
}

} // namespace

TPanelImage::TPanelImage(QWidget* parent) : TKestCustomControl(parent) {}

TPanelImage::~TPanelImage() = default;

void TPanelImage::SetPicture(TPanelPicture Index, const QImage& Value) {
    pictures_[Index] = Value;
    // Marks the converted copies as outdated. DrawBuffer releases them, so several pictures set in
    // a row cost one release.
    picturesChanged_ = true;
    if (Index == ppCenter && autoSize_)
        AdjustSize();
    RepaintControl();
}

void TPanelImage::SetFlag(bool& flag, bool Value) {
    if (flag == Value)
        return;
    flag = Value;
    RepaintControl();
}

void TPanelImage::SetAutoSize(bool Value) {
    SetFlag(autoSize_, Value);
    if (autoSize_)
        AdjustSize();
}

void TPanelImage::SetCenter(bool Value) {
    SetFlag(center_, Value);
}

void TPanelImage::SetStretch(bool Value) {
    SetFlag(stretch_, Value);
}

void TPanelImage::SetMasked(bool Value) {
    SetFlag(masked_, Value);
}

void TPanelImage::SetRepeatX(bool Value) {
    SetFlag(repeatX_, Value);
}

void TPanelImage::SetStretchBorderPictures(bool Value) {
    SetFlag(stretchBorderPictures_, Value);
}

int TPanelImage::ImageHeight(const QImage& picture) const {
    // A masked picture 60 rows high has an image of 30 rows; with an odd height the last row
    // belongs to neither half.
    return masked_ ? picture.height() / 2 : picture.height();
}

void TPanelImage::AdjustSize() {
    const QImage& picture = pictures_[ppCenter];
    const QSize image(picture.width(), ImageHeight(picture));
    // An empty picture leaves the size alone. The comparison with the current size ends the cycle
    // in which resizeEvent calls this method and resize causes another resizeEvent.
    if (image.width() > 0 && image.height() > 0 && size() != image)
        resize(image);
}

void TPanelImage::resizeEvent(QResizeEvent* event) {
    if (autoSize_)
        AdjustSize();
    TKestCustomControl::resizeEvent(event);
}

const QImage& TPanelImage::Converted(TPanelPicture Index) {
    bool buffered = false;
    // Relies on both enums listing the pictures in the same order: ppTopBorder is 3 and so is
    // bbTopBorderPicture. A change to one order needs the same change in the other.
    QImage& slot = buffers_.GetTmpObj(TBitmapBuffer(int(bbPicture) + int(Index)), buffered);
    if (!buffered)
        AssignAsBitmap32(pictures_[Index], slot);
    return slot;
}

void TPanelImage::DrawCentre(QImage& buffer) {
    const QImage& picture = Converted(ppCenter);
    if (picture.isNull())
        return;
    const int w = picture.width();
    const int h = ImageHeight(picture);
    QImage& image = buffers_.GetTmpObj(bbDrawingBuffer);
    image = picture.copy(0, 0, w, h);
    if (masked_) {
        QImage& mask = buffers_.GetTmpObj(bbDrawingMaskBuffer);
        mask = picture.copy(0, h, w, h);
        MaskBlendBitmap(buffer, image, mask, 0, 0);
        // Tiles to the right until a copy starts beyond the panel: with w 100 and width 150 it
        // draws at 100 and 200 and stops at 300. The test of w keeps an empty width from looping
        // forever.
        for (int x = w; repeatX_ && w > 0 && x - w <= width(); x += w)
            MaskBlendBitmap(buffer, image, mask, 0, x);
        return;
    }
    // Tested before stretch_, so Center wins when both are set.
    if (center_) {
        DrawOpaque(buffer, QRect(width() / 2 - w / 2, height() / 2 - h / 2, w, h), image);
        return;
    }
    if (stretch_) {
        DrawOpaque(buffer, buffer.rect(), image);
        return;
    }
    DrawOpaque(buffer, QRect(0, 0, w, h), image);
    for (int x = w; repeatX_ && w > 0 && x - w <= width(); x += w)
        DrawOpaque(buffer, QRect(x, 0, w, h), image);
}

void TPanelImage::DrawBorders(QImage& buffer) {
    const int W = width(), H = height();
    if (stretchBorderPictures_) {
        // Whole pictures, mask half included, stretched along their edges.
        const struct {
            TPanelPicture Index;
            QRect Area;
        } borders[] = {
            {ppLeftBorder, QRect(0, 0, pictures_[ppLeftBorder].width(), H)},
            {ppTopBorder, QRect(0, 0, W, pictures_[ppTopBorder].height())},
            {ppRightBorder,
             QRect(W - pictures_[ppRightBorder].width(), 0, pictures_[ppRightBorder].width(), H)},
            {ppBottomBorder,
             QRect(0, H - pictures_[ppBottomBorder].height(), W, pictures_[ppBottomBorder].height())},
        };
        // The order matters in the corners, where a later border covers an earlier one, the bottom
        // one last.
        for (const auto& border : borders) {
            const QImage& picture = Converted(border.Index);
            if (!picture.isNull())
                DrawOpaque(buffer, border.Area, picture);
        }
        return;
    }
    for (TPanelPicture index : {ppLeftBorder, ppTopBorder, ppRightBorder, ppBottomBorder}) {
        const QImage& picture = Converted(index);
        if (picture.isNull())
            continue;
        const int w = picture.width();
        const int h = ImageHeight(picture);
        // The same two work buffers serve each border in turn, so a border must be drawn before
        // the next one is cut out.
        QImage& image = buffers_.GetTmpObj(bbDrawingBuffer);
        image = picture.copy(0, 0, w, h);
        // Right and bottom borders are placed back from the far edge: height 10 and a picture 2
        // high give y 8.
        const QPoint at = index == ppRightBorder    ? QPoint(W - w, 0)
                          : index == ppBottomBorder ? QPoint(0, H - h)
                                                    : QPoint(0, 0);
        if (!masked_) {
            DrawOpaque(buffer, QRect(at, QSize(w, h)), image);
            continue;
        }
        // What shows through a border's transparent parts is the panel's own background.
        QImage& mask = buffers_.GetTmpObj(bbDrawingMaskBuffer);
        mask = picture.copy(0, h, w, h);
        MaskBlendBitmap(buffer, image, mask, at.y(), at.x());
    }
}

void TPanelImage::DrawBuffer(QImage& buffer) {
    // Comes before the null check, so outdated copies are dropped even when there is nothing to
    // draw on. The flags need no release, because the whole picture is what is kept.
    if (picturesChanged_) {
        buffers_.ReleaseObjects();
        picturesChanged_ = false;
    }
    if (buffer.isNull())
        return;
    DrawCentre(buffer);
    DrawBorders(buffer);
}
