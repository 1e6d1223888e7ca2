/*
 * Draws the small picture of a screen style and shows it in a widget with a drop shadow. The
 * drawing function marks gaps and panes in a layer, turns that layer into a blend mask and tints
 * the base picture through it. In the widget, each setter that changes a value calls Rebuild,
 * which draws at full size, scales picture and shadow by the same factor and fits the widget to
 * the shadow. DrawBuffer later blends those prepared pictures into the control's buffer.
 */
#include "ui/screens/ScreenStyleMiniature.h"

#include "ui/screens/ScreenStylePositioning.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/ModuleUtils.h"
#include "platform/base/Rounding.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kBaseWidth = 50;
constexpr int kBaseHeight = 37;
constexpr QRgb kTransparent = 0xFFFF00FFu; // fuchsia: the pane layer's "no gap" colour
constexpr QRgb kEdgeGrey = 0xFFDCDCDCu;

// Red sits in the lowest byte of the input: 0x00FF8000 gives red 0, green 128, blue 255. qRgb
// makes the result opaque.
QRgb ToRgb(std::uint32_t color) {
    return qRgb(int(color & 0xFF), int(color >> 8 & 0xFF), int(color >> 16 & 0xFF));
}

// Right and bottom are exclusive. Images must have 32-bit pixels, as rows are written as QRgb.
void FillArea(QImage& image, int left, int top, int right, int bottom, QRgb colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width());
    bottom = std::min(bottom, image.height());
    for (int y = top; y < bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The max turns an inverted span, say 20 to 10, into an empty one instead of a reversed
        // range.
        std::fill(line + left, line + std::max(left, right), colour);
    }
}

// Copies every pixel of Source that is not fuchsia to Dest shifted by (dx, dy), clipped to Dest,
// in `colour`, or in its own colour when `colour` is 0.
void Stamp(QImage& dest, const QImage& source, int dx, int dy, QRgb colour) {
    for (int y = 0; y < source.height(); ++y) {
        const int ty = y + dy;
        if (ty < 0 || ty >= dest.height())
            continue;
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(dest.scanLine(ty));
        for (int x = 0; x < source.width(); ++x) {
            const int tx = x + dx;
            // The top byte is forced to FF before comparing, so that only the three colour
            // channels decide whether a pixel is fuchsia.
            if (tx < 0 || tx >= dest.width() || (from[x] | 0xFF000000u) == kTransparent)
                continue;
            to[tx] = colour != 0 ? colour : from[x];
        }
    }
}

void DrawCaption(QImage& picture, const QString& caption) {
    QPainter painter(&picture);
    // Verdana 7 of the original look; its stand-in is the sans face every machine of ours carries.
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the caption fitting the fixed 50 x 37 picture whatever the screen's
    // resolution.
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QFontMetrics metrics(font);
    const int left = picture.width() / 2 - metrics.horizontalAdvance(caption) / 2;
    // drawText expects the baseline, hence the ascent added to this top edge below.
    const int top = picture.height() / 2 - metrics.height() / 2;
    painter.drawText(QPoint(left, top + metrics.ascent()), caption);
}

// Gives a null image when the resource does not load; the callers test for that.
QImage LoadBitmap32(const QString& name) {
    QImage picture;
    QImage bitmap;
    if (LoadResourceBitmap(name, picture))
        AssignAsBitmap32(picture, bitmap);
    return bitmap;
}

} // namespace

bool DrawScreenStyleMiniature(QImage& Target, const QString& LayoutData, TScreenStyleMiniatureKind Kind,
                              std::uint32_t FrameColor, const QImage& BasePicture) {
    TScreenStylePositioning positioning;
    // The bounds are the base picture's own pixels, so pane areas can be filled into the layer
    // without conversion.
    positioning.SetBoundsRect(TRect{0, 0, kBaseWidth, kBaseHeight});
    // The refusal has to come before Target is first written. Automatic and timer kinds skip
    // parsing, so their layout text may be anything.
    if (Kind == smkLayout && !positioning.Load(LayoutData))
        return false;
    const QRgb frame = ToRgb(FrameColor);
    Target = QImage(kBaseWidth + 2, kBaseHeight + 2, QImage::Format_RGB32);
    Target.fill(frame);

    QImage layer(kBaseWidth, kBaseHeight, QImage::Format_RGB32);
    // The layer starts as one solid gap; panes are then cut out in fuchsia, and what keeps the
    // frame colour is the gap.
    layer.fill(frame);
    if (Kind == smkLayout) {
        for (int i = 0; i < positioning.GetCount(); ++i) {
            const TRect& pane = positioning.GetPosition(i)->Area;
            FillArea(layer, pane.Left, pane.Top, pane.Right, pane.Bottom, kTransparent);
        }
    } else {
        layer.fill(kTransparent);
        // 37 / 3 rounds to 12 and 37 / 1.5 to 25; the bottom is exclusive, so rows 12 to 24 are
        // filled.
        FillArea(layer, 0, int(Round(kBaseHeight / 3.0)), kBaseWidth, int(Round(kBaseHeight / 1.5)), frame);
    }

    QImage base;
    AssignAsBitmap32(BasePicture, base);
    if (base.isNull())
        base = CreateBitmap32Sized(kBaseWidth, kBaseHeight);
    // The mask is the base picture's weight per channel, and white keeps the base. With a frame
    // channel of 64 over a base of 200, a gap gives 64 + 136 * 64 / 256 = 98.
    QImage mask(base.size(), QImage::Format_RGB32);
    mask.fill(Qt::white);
    // The grey copy, shifted by one pixel, goes first and the gaps are stamped over it, leaving
    // grey only along their right and lower edges. In the other order grey would cover the inside
    // of wider gaps.
    Stamp(mask, layer, 1, 1, kEdgeGrey);
    Stamp(mask, layer, 0, 0, 0);
    // Only once the mask is built can the layer become plain frame colour; fuchsia left in the
    // panes would bleed into the grey edges.
    layer.fill(frame);
    MaskBlendBitmap(base, layer, mask, 0, 0);

    if (Kind == smkAutomatic)
        DrawCaption(base, QStringLiteral("Auto"));
    else if (Kind == smkTimer)
        DrawCaption(base, QStringLiteral("Timer"));

    QPainter painter(&Target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(1, 1, base);
    return true;
}

TScreenStyleMiniature::TScreenStyleMiniature(QWidget* parent) : TKestCustomControl(parent) {
    Rebuild();
}

TScreenStyleMiniature::~TScreenStyleMiniature() = default;

// A refused text is still stored, so LayoutData() may differ from what the picture shows, and
// setting the same text again does nothing.
void TScreenStyleMiniature::SetLayoutData(const QString& Value) {
    if (Value == layoutData_)
        return;
    layoutData_ = Value;
    Rebuild();
    RepaintControl();
}

void TScreenStyleMiniature::SetKind(TScreenStyleMiniatureKind Value) {
    if (Value == kind_)
        return;
    kind_ = Value;
    Rebuild();
    RepaintControl();
}

void TScreenStyleMiniature::SetFrameColor(std::uint32_t Value) {
    if (Value == frameColor_)
        return;
    frameColor_ = Value;
    Rebuild();
    RepaintControl();
}

void TScreenStyleMiniature::SetScale(float Value) {
    if (Value == scale_)
        return;
    scale_ = Value;
    Rebuild();
    RepaintControl();
}

void TScreenStyleMiniature::Rebuild() {
    // The unscaled picture is kept, so that a refused layout leaves the previous picture as it
    // was rather than scaling an already scaled one again.
    DrawScreenStyleMiniature(unscaledPicture_, layoutData_, kind_, frameColor_,
                             LoadBitmap32(QStringLiteral("SCREENSTYLE_BASE")));
    // Loaded afresh each time so that scaling starts from full size.
    shadowMask_ = LoadBitmap32(QStringLiteral("SCREENSTYLE_SHADOW"));
    // At scale 0.75 the 52 x 39 picture becomes 39 x 29 and the 57 x 44 shadow 43 x 33.
    const auto scaled = [this](int side) { return int(Round(double(side) * double(scale_))); };
    miniaturePicture_ = unscaledPicture_;
    ResizeBitmapInPlace(miniaturePicture_, scaled(miniaturePicture_.width()),
                        scaled(miniaturePicture_.height()), TResampleMode::rmSmooth);
    ResizeBitmapInPlace(shadowMask_, scaled(shadowMask_.width()), scaled(shadowMask_.height()),
                        TResampleMode::rmSmooth);
    AdjustToShadow();
}

// Called from resizeEvent too, so a size imposed from outside is undone. The comparison with
// size() ends the recursion that resize() starts.
void TScreenStyleMiniature::AdjustToShadow() {
    if (shadowMask_.width() >= 1 && shadowMask_.height() >= 1 && size() != shadowMask_.size())
        resize(shadowMask_.size());
}

void TScreenStyleMiniature::DrawBuffer(QImage& buffer) {
    if (buffer.isNull() || shadowMask_.isNull())
        return;
    // Black surrounds the miniature, so a grey mask pixel darkens the background: weight 128 over
    // 200 gives 100.
    work_ = QImage(shadowMask_.size(), QImage::Format_RGB32);
    work_.fill(Qt::black);
    {
        // The block ends the painter before the blend reads the picture.
        QPainter painter(&work_);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, miniaturePicture_);
    }
    MaskBlendBitmap(buffer, work_, shadowMask_, 0, 0);
}

void TScreenStyleMiniature::resizeEvent(QResizeEvent* event) {
    AdjustToShadow();
    TKestCustomControl::resizeEvent(event);
}

void TScreenStyleMiniature::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        leftDown_ = true;
    TKestCustomControl::mousePressEvent(event);
}

void TScreenStyleMiniature::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so the position is checked.
        const bool click = leftDown_ && rect().contains(event->position().toPoint());
        leftDown_ = false;
        // The base class is called after the handler, so the miniature has to outlive its own
        // OnClick.
        if (click && OnClick)
            OnClick(this);
    }
    TKestCustomControl::mouseReleaseEvent(event);
}
