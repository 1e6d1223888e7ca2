/*
 * Paints gradients, bevels, labels and wrapped text, draws stamps and lines on a TFastDIB, and
 * loads PNG files under its own transparency rules. WrapText supplies the line breaks both for the
 * fit test and for the drawing, so with the same font and width the two break alike. Where a
 * function clips, it narrows the canvas's present clip and restores it afterwards. The PNG loader
 * scans the chunks itself and uses what it finds to decide which of the alpha values decoded by Qt
 * to keep.
 */
#include "ui/controls/DrawingHelpers.h"

#include "foundation/graphics/DIBPainter.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/PackedStrings.h"
#include "platform/base/DateTimeFormat.h"
#include "platform/base/Rounding.h"

#include <QFontMetrics>
#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <algorithm>

namespace {

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// The PNG facts the transparency rules depend on: colour type and the tRNS chunk.
struct TPngTransparency {
    int ColorType = -1;
    QByteArray Trns;
};

// Leaves ColorType at -1 when the signature or a usable IHDR is absent, which the loader takes as
// "not a PNG".
TPngTransparency ReadPngTransparency(const QByteArray& data) {
    TPngTransparency result;
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (data.size() < 8 || !data.startsWith(QByteArray(signature, 8)))
        return result;
    qsizetype at = 8;
    // The walk ends at the first IDAT, because the PNG format puts tRNS before the pixel data.
    while (at + 8 <= data.size()) {
        const quint32 length = qFromBigEndian<quint32>(data.constData() + at);
        const QByteArray type = data.mid(at + 4, 4);
        // A length that runs past the data ends the walk before it is used to cut the body or
        // advance; what was found so far is kept.
        if (length > quint32(data.size() - at - 8))
            break;
        const QByteArray body = data.mid(at + 8, qsizetype(length));
        if (type == "IHDR" && body.size() >= 10)
            result.ColorType = quint8(body[9]);
        else if (type == "tRNS")
            result.Trns = body;
        else if (type == "IDAT" || type == "IEND")
            break;
        // The 12 bytes are the length, type and checksum fields of 4 bytes each. A 13-byte IHDR at
        // offset 8 puts the next chunk at 33.
        at += 12 + qsizetype(length);
    }
    return result;
}

} // namespace

void GradientFillRect(QPainter& Canvas, bool Reverse, const QColor& StartColor, const QColor& EndColor,
                      const TRect& Rect, int Steps) {
    const QColor start = Reverse ? EndColor : StartColor;
    const QColor end = Reverse ? StartColor : EndColor;
    const int h = Rect.Height();
    for (int i = 0; i < Steps; ++i) {
        QColor band = start;
        // A single step has no distance to divide by Steps - 1, so it paints the start colour.
        // With 5 steps, a red going from 0 to 200 takes 0, 50, 100, 150 and 200, so both end
        // colours appear exactly.
        if (Steps >= 2) {
            band = QColor(start.red() + MulDiv(i, end.red() - start.red(), Steps - 1),
                          start.green() + MulDiv(i, end.green() - start.green(), Steps - 1),
                          start.blue() + MulDiv(i, end.blue() - start.blue(), Steps - 1));
        }
        // One band's bottom and the next one's top come from the same expression, so bands neither
        // overlap nor leave gaps. With more steps than rows some bands are empty and are skipped.
        const int top = Rect.Top + MulDiv(i, h, Steps);
        const int bottom = Rect.Top + MulDiv(i + 1, h, Steps);
        if (bottom > top)
            Canvas.fillRect(QRect(Rect.Left, top, Rect.Width(), bottom - top), band);
    }
}

void DrawBevelFrame(QImage& Bitmap, const TRect& Rect, const QColor& OuterTopLeft, const QColor& InnerTopLeft,
                    const QColor& OuterBottomRight, const QColor& InnerBottomRight) {
    QPainter painter(&Bitmap);
    if (!painter.isActive())
        return;
    const int L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
    // Right and bottom are exclusive here; the check drops strips that vanish in a very small
    // rectangle.
    const auto strip = [&](int left, int top, int right, int bottom, const QColor& colour) {
        if (right > left && bottom > top)
            painter.fillRect(QRect(left, top, right - left, bottom - top), colour);
    };
    // The top-left strips stop short of the corners they share with the bottom-right ones. For a
    // 10 by 10 rectangle at 0,0, pixels (9,0) and (0,9) take OuterBottomRight, and (8,1) and (1,8)
    // take InnerBottomRight.
    strip(L, T, R - 1, T + 1, OuterTopLeft);
    strip(L, T, L + 1, B - 1, OuterTopLeft);
    strip(L + 1, T + 1, R - 2, T + 2, InnerTopLeft);
    strip(L + 1, T + 1, L + 2, B - 2, InnerTopLeft);
    strip(L, B - 1, R, B, OuterBottomRight);
    strip(R - 1, T, R, B, OuterBottomRight);
    strip(L + 1, B - 2, R - 1, B - 1, InnerBottomRight);
    strip(R - 2, T + 1, R - 1, B - 1, InnerBottomRight);
}

// Fills each line greedily and starts a new one when the next word would pass Width. Words are
// never split, so one wider than Width gets a line of its own that is still too wide. Blank text
// gives no lines.
QStringList WrapText(const QFontMetrics& Metrics, const QString& Text, int Width) {
    QStringList words;
    SplitDelimitedString(Text, words, u' ');
    QStringList lines;
    QString current;
    for (const QString& word : words) {
        // While current is empty the joined text begins with a space; it counts in the measurement
        // and is trimmed when the line is stored.
        const QString joined = current + u' ' + word;
        if (Metrics.horizontalAdvance(joined) <= Width) {
            current = joined;
            continue;
        }
        if (!current.trimmed().isEmpty())
            lines.append(current.trimmed());
        current = word;
    }
    if (!current.trimmed().isEmpty())
        lines.append(current.trimmed());
    return lines;
}

bool WrappedTextFits(const QFontMetrics& Metrics, const QString& Text, const TRect& Rect) {
    const QStringList lines = WrapText(Metrics, Text, Rect.Width());
    // Whole lines of the font: glyphs reach above and below the text's tight bounds.
    if (int(lines.size()) * Metrics.height() > Rect.Height())
        return false;
    // The width needs its own check because WrapText can return a line holding one overlong word.
    return std::all_of(lines.begin(), lines.end(),
                       [&](const QString& line) { return Metrics.horizontalAdvance(line) <= Rect.Width(); });
}

// Alignment 0 puts lines at the left and centres the block vertically; 1 centres each line and
// starts at the top; other values centre both ways.
void DrawWrappedText(QPainter& Canvas, const QString& Text, const TRect& Rect, int Alignment) {
    const QFontMetrics metrics(Canvas.font());
    const int lineHeight = metrics.boundingRect(Text).height();
    const QStringList lines = WrapText(metrics, Text, Rect.Width());

    int y = Alignment == 1 ? Rect.Top : (Rect.Top + Rect.Bottom) / 2 - (int(lines.size()) * lineHeight) / 2;
    // Text taller than Rect starts at its top, so the clip cuts the end and not the beginning:
    // three 10-pixel lines in rows 0 to 20 would start at -5 and are moved to 0.
    y = std::max(y, Rect.Top);
    Canvas.save();
    Canvas.setClipRect(ToQRect(Rect), Qt::IntersectClip);
    for (const QString& line : lines) {
        const int x =
            Alignment == 0 ? Rect.Left : (Rect.Left + Rect.Right) / 2 - metrics.horizontalAdvance(line) / 2;
        Canvas.drawText(QRect(x, y, metrics.horizontalAdvance(line) + 1, lineHeight),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
        y += lineHeight;
    }
    Canvas.restore();
}

void DrawLabelShape(QPainter& Canvas, const QColor& TopColor, const QColor& BottomColor, const TRect& Rect,
                    int LeftPinX, int RightPinX, int PinHeight, int PinWidth, bool LeftPin, bool RightPin,
                    Qt::Orientation Direction) {
    if (Rect.IsEmpty())
        return;
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    // The lowest PinHeight rows are kept for the pins and stay unpainted where there is none, even
    // when both pins are off.
    shape.addRect(QRectF(Rect.Left, Rect.Top, Rect.Width(), Rect.Height() - PinHeight));
    if (LeftPin) {
        QPolygonF pin;
        // A right triangle with its tip on the bottom edge: for LeftPinX 10, PinWidth 6, PinHeight
        // 8 and Bottom 40 it joins (10,40), (10,32) and (16,32). The right pin mirrors it,
        // widening to the left.
        pin << QPointF(LeftPinX, Rect.Bottom) << QPointF(LeftPinX, Rect.Bottom - PinHeight)
            << QPointF(LeftPinX + PinWidth, Rect.Bottom - PinHeight);
        shape.addPolygon(pin);
        shape.closeSubpath();
    }
    if (RightPin) {
        QPolygonF pin;
        pin << QPointF(RightPinX, Rect.Bottom) << QPointF(RightPinX, Rect.Bottom - PinHeight)
            << QPointF(RightPinX - PinWidth, Rect.Bottom - PinHeight);
        shape.addPolygon(pin);
        shape.closeSubpath();
    }
    // Kept within Rect, as the clipping region of the shape is.
    QPainterPath bounds;
    bounds.addRect(QRectF(ToQRect(Rect)));
    shape = shape.intersected(bounds);

    // The gradient spans all of Rect, pin rows included, so a pin continues the body's colours
    // without a break. When horizontal, TopColor is at the left.
    QLinearGradient gradient = Direction == Qt::Vertical ? QLinearGradient(0, Rect.Top, 0, Rect.Bottom)
                                                         : QLinearGradient(Rect.Left, 0, Rect.Right, 0);
    gradient.setColorAt(0, TopColor);
    gradient.setColorAt(1, BottomColor);
    Canvas.save();
    Canvas.setClipPath(shape, Qt::IntersectClip);
    Canvas.fillRect(ToQRect(Rect), gradient);
    Canvas.restore();
}

void DrawCameraInfoOnImage(TFastDIB& DIB, const QString& Text, TDateTime DateTime) {
    // The stamp's face is drawn with DejaVu Sans, the sans face every machine of ours carries.
    SetDIBFont(DIB, QStringLiteral("DejaVu Sans"), std::max(DIB.Width() / 50, 8), 0,
               TDIBFontQuality::fqAntialiased);
    TDIBPainter painter(DIB);
    if (!painter.isActive())
        return;
    const QFontMetrics metrics(painter.font());
    const auto write = [&](int x, int y, const QString& text, const QColor& colour) {
        painter.setPen(colour);
        // drawText takes the baseline, so adding the ascent makes y the top of the text.
        painter.drawText(QPoint(x, y + metrics.ascent()), text);
    };
    // The black copy, one pixel right and down, must come first so that the white text lies over
    // its shadow and stays legible on light images.
    write(5, 5, Text, Qt::black);
    write(4, 4, Text, Qt::white);
    const int y = 4 + metrics.height();
    const QString stamp = DateToStr(DateTime) + u' ' + TimeToStr(DateTime);
    write(5, y + 1, stamp, Qt::black);
    write(4, y, stamp, Qt::white);
}

void DrawPolyline(TFastDIB& DIB, const QList<QPoint>& Points, const QPen& Pen) {
    if (Points.size() < 2)
        return;
    TDIBPainter painter(DIB);
    if (!painter.isActive())
        return;
    painter.setPen(Pen);
    // Segments are drawn one by one, so the pen's join style does not apply at the corners and a
    // dash pattern restarts at each point.
    for (qsizetype i = 0; i + 1 < Points.size(); ++i)
        painter.drawLine(Points[i], Points[i + 1]);
}

// On failure Bitmap and AlphaUsed keep their values, but the stream has already been read to its
// end.
bool LoadPngToBitmap32(QImage& Bitmap, QIODevice& Stream, bool& AlphaUsed) {
    const QByteArray data = Stream.readAll();
    const TPngTransparency transparency = ReadPngTransparency(data);
    QImage decoded;
    if (transparency.ColorType < 0 || !decoded.loadFromData(data, "PNG"))
        return false;
    QImage result = decoded.convertToFormat(QImage::Format_ARGB32);
    // Types 4 and 6 are grey and RGB with an alpha channel; their decoded alpha is kept as it is.
    const bool alphaChannel = transparency.ColorType == 4 || transparency.ColorType == 6;
    bool oneColour = !transparency.Trns.isEmpty() && !alphaChannel;
    if (oneColour && transparency.ColorType == 3) {
        // A palette holds one transparent colour only when every entry is either see-through or
        // solid; anything in between is partial transparency, which stays opaque here.
        oneColour = std::all_of(transparency.Trns.begin(), transparency.Trns.end(),
                                [](char a) { return quint8(a) == 0 || quint8(a) == 255; });
    }
    // For palette tRNS bytes 0 and 255, pixels of the first entry stay see-through; with 0 and 128
    // oneColour is false and all pixels, the fully transparent ones too, become solid.
    if (!alphaChannel) {
        // Qt has already made the transparent colour see-through; everything else is solid.
        for (int y = 0; y < result.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < result.width(); ++x)
                line[x] =
                    oneColour && qAlpha(line[x]) == 0 ? (line[x] & 0x00FFFFFFu) : (line[x] | 0xFF000000u);
        }
    }
    // When tRNS exists but holds partial transparency neither branch runs, so AlphaUsed keeps the
    // value the caller passed and must be set before the call.
    if (alphaChannel || oneColour)
        AlphaUsed = true;
    else if (transparency.Trns.isEmpty())
        AlphaUsed = false;
    Bitmap = result;
    return true;
}
