/*
 * Measures, positions and paints a label whose text has a blurred copy of itself behind it.
 * TShadow's setters store a value and call back into the label, which recomputes the extents,
 * meaning the shadow's reach beyond the text, and resizes, moves or repaints as needed.
 * AdjustBounds and paintEvent must agree on the flags, the text and the test for having a shadow,
 * or the text would not fit the measured size. DrawShadow relies on extents that paintEvent has
 * just refreshed.
 */
#include "ui/controls/ShadowLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>

// Runs while the label that contains it is still being constructed, so it only stores the pointer
// and calls nothing on it.
TShadow::TShadow(TShadowLabel* Control) : control_(Control) {
    TakeComponents();
}

// Caches the components that DrawShadow reads, so it has to run after each change of color_. An
// invalid colour gives black, which is harmless since no shadow is drawn then.
void TShadow::TakeComponents() {
    const QColor rgb = color_.isValid() ? color_.toRgb() : QColor(Qt::black);
    sr = rgb.red();
    sg = rgb.green();
    sb = rgb.blue();
}

void TShadow::SetAlphaValue(std::uint8_t Value) {
    if (alphaValue_ == Value)
        return;
    // Opacity has no part in the extents, so a repaint is enough.
    alphaValue_ = Value;
    control_->update();
}

void TShadow::SetBlurCount(int Value) {
    if (blurCount_ == Value)
        return;
    // Stored first, because UpdatePosition reads the new value back through CurrentShadowData.
    blurCount_ = Value;
    control_->UpdatePosition();
    control_->update();
}

void TShadow::SetColor(const QColor& Value) {
    if (color_ == Value)
        return;
    color_ = Value;
    TakeComponents();
    // Switching between a valid and an invalid colour adds or removes the room for the shadow, so
    // the size may change.
    control_->AdjustBounds();
    control_->update();
}

void TShadow::SetDistance(int Value) {
    if (distance_ == Value)
        return;
    distance_ = Value;
    control_->UpdatePosition();
    control_->update();
}

TShadowLabel::TShadowLabel(QWidget* parent) : QWidget(parent), shadow_(this) {
    // The extents must exist before lastShift_ copies them. With blur 4 and distance 1 they are -3
    // and 5, so the first later change is measured from -3.
    UpdateExtents(CurrentShadowData());
    lastShift_ = extentMin_;
    AdjustBounds();
}

TShadowLabel::~TShadowLabel() = default;

void TShadowLabel::SetText(const QString& Value) {
    if (text_ == Value)
        return;
    text_ = Value;
    AdjustBounds();
    update();
}

void TShadowLabel::SetColor(const QColor& Value) {
    color_ = Value;
    update();
}

void TShadowLabel::SetAlignment(Qt::Alignment Value) {
    // Vertical bits are dropped, as TextFlags adds AlignTop itself.
    alignment_ = Value & Qt::AlignHorizontal_Mask;
    update();
}

void TShadowLabel::SetAutoSize(bool Value) {
    autoSize_ = Value;
    AdjustBounds();
}

void TShadowLabel::SetTransparent(bool Value) {
    transparent_ = Value;
    update();
}

void TShadowLabel::SetShowAccelChar(bool Value) {
    showAccelChar_ = Value;
    // Showing or hiding the mark changes the measured width.
    AdjustBounds();
    update();
}

TShadowData TShadowLabel::CurrentShadowData() const {
    return {shadow_.Color(), shadow_.BlurCount(), shadow_.Distance(), shadow_.AlphaValue()};
}

// Clamped at 0, so a shadow thrown far to one side reserves nothing on the other: distance 5 with
// blur 2 gives 0 and 7.
void TShadowLabel::UpdateExtents(const TShadowData& data) {
    extentMin_ = std::min(data.Offset - data.Blur, 0);
    extentMax_ = std::max(data.Offset + data.Blur, 0);
}

int TShadowLabel::TextFlags() const {
    return int(alignment_) | Qt::AlignTop | (showAccelChar_ ? Qt::TextShowMnemonic : 0);
}

// Used for measuring as well as for drawing, so the two can't differ.
QString TShadowLabel::ShownText() const {
    // An empty text (or a lone accelerator mark) would measure as nothing at all.
    if (text_.isEmpty() || (showAccelChar_ && text_ == QStringLiteral("&")))
        return text_ + u' ';
    return text_;
}

void TShadowLabel::AdjustBounds() {
    // A fixed-size label leaves here with its extents not refreshed, which is why paintEvent
    // computes them again.
    if (!autoSize_)
        return;
    const TShadowData data = CurrentShadowData();
    UpdateExtents(data);
    // Only the size is used, since aligning inside an empty rectangle can shift the origin.
    QSize measured = QFontMetrics(font()).boundingRect(QRect(), TextFlags(), ShownText()).size();
    // The same test as in paintEvent. Extents of -3 and 5 add 8 pixels each way.
    if (data.Color.isValid() && data.Blur != 0)
        measured += QSize(extentMax_ - extentMin_, extentMax_ - extentMin_);
    if (measured == size())
        return;
    // A right-aligned label keeps its right edge.
    const int right = x() + width();
    // The right edge is taken before this call changes width(). At x 100, shrinking from 60 to 56
    // keeps the edge at 160 and moves x to 104.
    resize(measured);
    if (alignment_ & Qt::AlignRight)
        move(right - measured.width(), y());
}

// Moves the label against the change of its inset. Blur 4 to 2 at distance 1 takes the shift from
// -3 to -1, so a left-aligned label at x 20 goes to 22 and its text stays at 20 + 3 = 22 + 1. A
// right-aligned one moves its right edge 2 to the left, as the room there falls from 5 to 3. A
// centred label isn't moved here.
void TShadowLabel::UpdatePosition() {
    const TShadowData data = CurrentShadowData();
    const int d = data.Offset - data.Blur;
    if (lastShift_ == UnsetShift) {
        lastShift_ = d;
        return;
    }
    if (lastShift_ == d)
        return;
    repositioning_ = true;
    if (lastShift_ <= 0) {
        const int delta = d - lastShift_;
        if (alignment_ & Qt::AlignLeft)
            move(x() + delta, y() + delta);
        else if (alignment_ & Qt::AlignRight)
            move(x() - delta, y() + delta);
    }
    AdjustBounds();
    lastShift_ = d;
    repositioning_ = false;
}

void TShadowLabel::changeEvent(QEvent* event) {
    // The text measures differently in a new font.
    if (event->type() == QEvent::FontChange)
        AdjustBounds();
    QWidget::changeEvent(event);
}

void TShadowLabel::DrawShadow(QPainter& canvas, const QRect& rect, const TShadowData& data, int flags) {
    const int W = std::max(0, rect.width()), H = std::max(0, rect.height());
    if (W == 0 || H == 0)
        return;
    // White text on black serves as a stencil; its colours never reach the label.
    QImage text(W, H, QImage::Format_RGB32);
    text.fill(Qt::black);
    {
        QPainter painter(&text);
        painter.setFont(font());
        painter.setPen(Qt::white);
        // The box of the real text, shifted by the distance and converted to image coordinates.
        // With extents -3 and 5 and distance 1 it starts at 4, one pixel beyond the text at 3.
        const QRect box = QRect(QPoint(rect.left() - extentMin_, rect.top() - extentMin_),
                                QPoint(rect.right() - extentMax_, rect.bottom() - extentMax_))
                              .translated(data.Offset - rect.left(), data.Offset - rect.top());
        painter.drawText(box, flags, ShownText());
    }
    // A border of one pixel on each side lets the smoothing read four neighbours at the edges
    // without leaving the buffer. The border stays 0.
    const int W2 = W + 2, H2 = H + 2;
    const std::size_t needed = 2 * std::size_t(W2) * std::size_t(H2);
    if (maskBuffer_.size() < needed)
        maskBuffer_.resize(needed);
    // The buffer is kept between paints and never shrinks, so the previous mask must be wiped.
    std::memset(maskBuffer_.data(), 0, needed);
    std::uint8_t* mask = maskBuffer_.data();
    // Each pass stamps the text at 255 again before smoothing, which keeps the core strong while
    // the halo spreads outwards. Any non-zero blue counts, so soft glyph edges are stamped in
    // full.
    for (int pass = 0; pass < data.Blur; ++pass) {
        for (int y = 0; y < H; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(text.constScanLine(y));
            for (int x = 0; x < W; ++x) {
                if (qBlue(line[x]) != 0)
                    mask[(y + 1) * W2 + x + 1] = 255;
            }
        }
        // In place: the up and left neighbours are already this pass's values.
        for (int y = 1; y < H2 - 1; ++y) {
            for (int x = 1; x < W2 - 1; ++x) {
                // The pixel itself isn't part of the average. Above a lone text pixel, the result
                // is 255 / 4 = 63. Four full neighbours sum to 1020, which gives 255 and still
                // fits the byte.
                std::uint8_t* m = mask + y * W2 + x;
                *m = std::uint8_t((m[-W2] + m[W2] + m[-1] + m[1]) / 4);
            }
        }
    }
    QImage shadow(W, H, QImage::Format_ARGB32);
    // qRgb sets the top byte to 255; it's cleared so that the alpha can be put there below.
    const QRgb base = qRgb(shadow_.sr, shadow_.sg, shadow_.sb) & 0x00FFFFFFu;
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < W; ++x) {
            // A full mask at opacity 255 gives 65025 / 256 = 254, and opacity 0 gives 0
            // everywhere.
            const int a = mask[(y + 1) * W2 + x + 1] * data.Alpha / 256;
            line[x] = base | (QRgb(a) << 24);
        }
    }
    canvas.drawImage(rect.topLeft(), shadow);
}

void TShadowLabel::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    canvas.setFont(font());
    const QRect rect = this->rect();
    const int flags = TextFlags();
    if (!transparent_)
        canvas.fillRect(rect, palette().window());
    // Embossed look: a light copy one pixel down and right, then the dark text over it. It uses
    // the whole rectangle, without the shadow's inset.
    if (!isEnabled()) {
        canvas.setPen(palette().color(QPalette::Light));
        canvas.drawText(rect.translated(1, 1), flags, ShownText());
        canvas.setPen(palette().color(QPalette::Dark));
        canvas.drawText(rect, flags, ShownText());
        return;
    }
    const TShadowData data = CurrentShadowData();
    UpdateExtents(data);
    canvas.setPen(CurrentFontColor());
    if (!data.Color.isValid() || data.Blur == 0) {
        canvas.drawText(rect, flags, ShownText());
        return;
    }
    // Drawn first so that the text lies on top of it.
    DrawShadow(canvas, rect, data, flags);
    canvas.setPen(CurrentFontColor());
    // The corners are inclusive: with extents -3 and 5 the box runs from 3 to W - 6, which is W -
    // 8 pixels wide.
    canvas.drawText(QRect(QPoint(rect.left() - extentMin_, rect.top() - extentMin_),
                          QPoint(rect.right() - extentMax_, rect.bottom() - extentMax_)),
                    flags, ShownText());
}
