/*
 * Checks the drawing helpers by painting on small in-memory bitmaps and reading pixels back. A
 * test starts from a known background, calls one helper and compares colours as 24-bit values:
 * exactly for flat shapes, by area or threshold where glyphs are antialiased. Painters on a QImage
 * are ended before its pixels are read, DIB results are read through View(), and the PNG test
 * encodes its pictures in memory and hands the bytes to the loader.
 */
#include "ui/controls/DrawingHelpers.h"

#include "ui/controls/ControlsTestSupport.h"

#include "foundation/graphics/DIBPainter.h"
#include "platform/base/DateTime.h"

#include <QBuffer>
#include <QPainter>

#include <thread>

namespace {

QImage Solid(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Band i starts at row MulDiv(i, 10, 255), rounded to nearest. Bands 0 to 12 all start at row 0
// and band 13 at row 1 (130 / 255 = 0.51), so band 12 is the one with any height there: red 12,
// green 254 - 12 = 242, and blue stays 9.
TEST(GradientFillRect, FillsEachRowOfATenPixelRectangleWithItsBandColour) {
    QImage image = Solid(3, 12, qRgb(1, 2, 3));
    {
        QPainter painter(&image);
        GradientFillRect(painter, false, QColor(0, 254, 9), QColor(254, 0, 9), {0, 1, 3, 11}, 255);
    }
    // Row y shows band i, the last band starting at or above it: i = 12, 38, 63, ..., and with
    // 254 levels over 254 band steps each channel moves by exactly one per band.
    const int bands[10] = {12, 38, 63, 89, 114, 140, 165, 191, 216, 242};
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(Colour(image, 1, y + 1), qRgb(bands[y], 254 - bands[y], 9) & 0xFFFFFF) << "row " << y;
    // Rows 0 and 11 lie just outside the rectangle, whose Bottom of 11 is exclusive.
    EXPECT_EQ(Colour(image, 1, 0), qRgb(1, 2, 3) & 0xFFFFFF);
    EXPECT_EQ(Colour(image, 1, 11), qRgb(1, 2, 3) & 0xFFFFFF);

    // One step: the start colour everywhere; Reverse: the end colour is the start.
    for (bool reverse : {false, true}) {
        QImage one = Solid(2, 10, 0);
        QPainter painter(&one);
        GradientFillRect(painter, reverse, Qt::red, Qt::blue, {0, 0, 2, 10}, 1);
        painter.end();
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(Colour(one, 0, y), reverse ? 0x0000FFu : 0xFF0000u) << y;
    }
}

// The expected rows show which strip wins at a corner. The bottom-right strips come last, so C
// takes the top-right and bottom-left outer corners and D the same two inner ones; another drawing
// order would change these letters.
TEST(DrawBevelFrame, DrawsTheEightStripsInOrder) {
    QImage image = Solid(6, 5, qRgb(0, 0, 0));
    DrawBevelFrame(image, {0, 0, 6, 5}, QColor(0xAA0000), QColor(0x00BB00), QColor(0x0000CC),
                   QColor(0xDDDDDD));
    const char* const expected[] = {"AAAAAC", "ABBBDC", "AB..DC", "ADDDDC", "CCCCCC"};
    const auto colourOf = [](char c) -> QRgb {
        switch (c) {
        case 'A':
            return 0xAA0000;
        case 'B':
            return 0x00BB00;
        case 'C':
            return 0x0000CC;
        case 'D':
            return 0xDDDDDD;
        }
        return 0;
    };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Colour(image, x, y), colourOf(expected[y][x])) << x << ", " << y;
}

// The rows of `image` inside columns [left, right) that hold any pixel other than the background.
QList<int> InkedRows(const QImage& image, QRgb background) {
    // A row is added once, at its first differing pixel, and rows run downwards, so first() and
    // last() are the upper and lower edge of the ink.
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (Colour(image, x, y) != (background & 0xFFFFFF)) {
                rows.append(y);
                break;
            }
        }
    }
    return rows;
}

TEST(DrawWrappedText, WrapsWordsAndCentresTheBlockOrStartsAtTheTop) {
    QImage image = Solid(200, 200, qRgb(255, 255, 255));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.boundingRect(QStringLiteral("WWW WWW WWW")).height();
    // Each word fits, two do not: three lines, centred around row 100.
    const int width = metrics.horizontalAdvance(QStringLiteral("WWW")) + 2;
    DrawWrappedText(painter, QStringLiteral("WWW WWW WWW"), {10, 0, 10 + width, 200}, 2);
    painter.end();
    const QList<int> rows = InkedRows(image, qRgb(255, 255, 255));
    ASSERT_FALSE(rows.isEmpty());
    // With a line height of 14, say, the block is 42 rows high and starts at 100 - 21 = 79, with
    // lines at 79, 93 and 107. Each line is searched for some ink because glyphs need not fill its
    // full height.
    const int top = 100 - 3 * lineHeight / 2;
    EXPECT_GE(rows.first(), top);
    EXPECT_LT(rows.last(), top + 3 * lineHeight);
    for (int line = 0; line < 3; ++line) {
        EXPECT_TRUE(std::any_of(
            rows.begin(), rows.end(),
            [&](int y) { return y >= top + line * lineHeight && y < top + (line + 1) * lineHeight; }))
            << "line " << line;
    }

    // Taller than the rectangle with alignment 1: starts at its top and is clipped at its bottom.
    QImage small = Solid(200, 60, qRgb(255, 255, 255));
    QPainter smallPainter(&small);
    smallPainter.setFont(font);
    smallPainter.setPen(Qt::black);
    // Five words make five lines but the rectangle holds two, so the ink must stop at the bottom
    // edge.
    DrawWrappedText(smallPainter, QStringLiteral("WWW WWW WWW WWW WWW"),
                    {10, 20, 10 + width, 20 + lineHeight * 2}, 1);
    smallPainter.end();
    const QList<int> smallRows = InkedRows(small, qRgb(255, 255, 255));
    ASSERT_FALSE(smallRows.isEmpty());
    EXPECT_LT(smallRows.first(), 20 + lineHeight);
    EXPECT_GE(smallRows.first(), 20);
    EXPECT_LT(smallRows.last(), 20 + lineHeight * 2);
}

// The pins take the lowest 8 of 20 rows, so row 5 is box and row 16 is at pin level. Both gradient
// ends are red, which makes the expected colour the same everywhere in the shape.
TEST(DrawLabelShape, FillsTheBoxAndItsPinsOnly) {
    QImage image = Solid(40, 20, qRgb(255, 255, 255));
    QPainter painter(&image);
    DrawLabelShape(painter, Qt::red, Qt::red, {0, 0, 40, 20}, 0, 40, 8, 6, true, true, Qt::Vertical);
    painter.end();
    EXPECT_EQ(Colour(image, 20, 5), 0xFF0000u);  // box
    EXPECT_EQ(Colour(image, 20, 16), 0xFFFFFFu); // below the box, between the pins
    EXPECT_EQ(Colour(image, 1, 16), 0xFF0000u);  // inside the left pin
    EXPECT_EQ(Colour(image, 38, 16), 0xFF0000u); // inside the right pin
    EXPECT_EQ(Colour(image, 5, 19), 0xFFFFFFu);  // beside the left pin's point
}

// The smallest rectangle holding every pixel that differs from `background`.
QRect ChangedArea(const QImage& image, QRgb background, bool& white, bool& black) {
    // Starts null, and uniting a null QRect with another gives the other, so the result stays null
    // when nothing differs. right() and bottom() are the last column and row inside the area.
    QRect area;
    white = black = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = Colour(image, x, y);
            if (c == (background & 0xFFFFFF))
                continue;
            area |= QRect(x, y, 1, 1);
            // Antialiased glyphs: near-white and near-black count.
            white |= qRed(c) > 215 && qGreen(c) > 215 && qBlue(c) > 215;
            black |= qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40;
        }
    }
    return area;
}

// The grey of 128 lies between the two thresholds of ChangedArea, so the flags are set by the text
// and its shadow, not by the background.
TEST(DrawCameraInfoOnImage, WritesWhiteTextWithABlackShadowInTheTopLeftCornerOnly) {
    TFastDIB dib(320, 240, 24);
    QImage view = dib.View();
    view.fill(qRgb(128, 128, 128));
    DrawCameraInfoOnImage(dib, QStringLiteral("Camera 1"), EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
    // 320 div 50 = 6 points is raised to 8 points: 11 pixels at 96 dpi.
    EXPECT_EQ(dib.Font().pixelSize(), 11);
    // A positive height makes the DIB bottom-up, so the view is flipped to read from the top; the
    // DIBs with negative heights need no flip.
    QImage picture = dib.View().mirrored();
    bool white = false, black = false;
    const QRect area = ChangedArea(picture, qRgb(128, 128, 128), white, black);
    EXPECT_TRUE(white);
    EXPECT_TRUE(black);
    EXPECT_GE(area.left(), 4);
    EXPECT_GE(area.top(), 4);
    EXPECT_LT(area.right(), 200);
    EXPECT_LT(area.bottom(), 4 + 3 * QFontMetrics(dib.Font()).height());
}

TEST(DrawCameraInfoOnImage, StampsOnAWorkerThread) {
    // The export workers stamp their frames off the main thread.
    TFastDIB dib(1920, -1080, 32);
    std::thread worker([&] { DrawCameraInfoOnImage(dib, QStringLiteral("Camera 2"), 45000.5); });
    worker.join();
    // 38 * 96 / 72 = 50.67 pixels, rounded to 51.
    EXPECT_EQ(dib.Font().pixelSize(), 51); // 1920 div 50 = 38 points
    bool white = false, black = false;
    const QRect area = ChangedArea(dib.View(), 0, white, black);
    // Black is not asserted here: the background is 0, from which a black shadow cannot be told.
    EXPECT_TRUE(white);
    EXPECT_LT(area.bottom(), 200);
}

TEST(DrawPolyline, DrawsASegmentFromEachPointToTheNext) {
    TFastDIB dib(20, -20, 32);
    DrawPolyline(dib, {QPoint(2, 2), QPoint(17, 2), QPoint(17, 17)}, QPen(Qt::white));
    const QImage view = dib.View();
    EXPECT_EQ(Colour(view, 10, 2), 0xFFFFFFu);
    EXPECT_EQ(Colour(view, 17, 10), 0xFFFFFFu);
    // (9, 9) lies on the line from the last point back to the first, so a closed polygon would
    // colour it.
    EXPECT_EQ(Colour(view, 9, 9), 0u); // no closing segment
    TFastDIB single(20, -20, 32);
    DrawPolyline(single, {QPoint(5, 5)}, QPen(Qt::white));
    bool white = false, black = false;
    EXPECT_TRUE(ChangedArea(single.View(), 0, white, black).isNull());
}

QByteArray SavePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// AlphaBefore is the flag's value going in and AlphaAfter the one expected out, so a case can tell
// a flag that was changed from one left alone.
struct TPngCase {
    const char* Name;
    QImage Picture;
    bool AlphaBefore;
    bool AlphaAfter;
    int AlphaOfPixel0;
    int AlphaOfPixel1;
};

QImage Paletted(QRgb first, QRgb second) {
    QImage image(2, 1, QImage::Format_Indexed8);
    // The table has to be in place first: setPixel takes an index here, and Qt refuses one beyond
    // the table.
    image.setColorTable({first, second});
    image.setPixel(0, 0, 0);
    image.setPixel(1, 0, 1);
    return image;
}

TEST(LoadPngToBitmap32, TakesAlphaByTheTransparencyOfThePng) {
    QImage withAlpha(2, 1, QImage::Format_ARGB32);
    withAlpha.setPixel(0, 0, qRgba(10, 20, 30, 77));
    withAlpha.setPixel(1, 0, qRgba(10, 20, 30, 255));
    QImage opaque(2, 1, QImage::Format_RGB32);
    opaque.fill(qRgb(1, 2, 3));
    // The opaque case starts with true to prove that the flag is cleared. The partial palette runs
    // from both false and true because the loader must leave the flag alone there, while the alpha
    // of 128 comes out as 255.
    const TPngCase cases[] = {
        {"alpha channel", withAlpha, false, true, 77, 255},
        {"opaque", opaque, true, false, 255, 255},
        {"one transparent palette entry", Paletted(qRgba(9, 9, 9, 0), qRgb(200, 0, 0)), false, true, 0, 255},
        {"partial palette transparency", Paletted(qRgba(9, 9, 9, 128), qRgb(200, 0, 0)), false, false, 255,
         255},
        {"partial palette keeps the flag", Paletted(qRgba(9, 9, 9, 128), qRgb(200, 0, 0)), true, true, 255,
         255},
    };
    for (const TPngCase& c : cases) {
        QByteArray bytes = SavePng(c.Picture);
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        QImage bitmap;
        bool alphaUsed = c.AlphaBefore;
        ASSERT_TRUE(LoadPngToBitmap32(bitmap, stream, alphaUsed)) << c.Name;
        EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32) << c.Name;
        EXPECT_EQ(alphaUsed, c.AlphaAfter) << c.Name;
        EXPECT_EQ(qAlpha(bitmap.pixel(0, 0)), c.AlphaOfPixel0) << c.Name;
        EXPECT_EQ(qAlpha(bitmap.pixel(1, 0)), c.AlphaOfPixel1) << c.Name;
    }
    // These bytes lack the PNG signature, so the loader must return false and leave the bitmap as
    // it was.
    QByteArray notPng("GIF89a....");
    QBuffer stream(&notPng);
    stream.open(QIODevice::ReadOnly);
    QImage untouched(1, 1, QImage::Format_RGB32);
    bool alphaUsed = true;
    EXPECT_FALSE(LoadPngToBitmap32(untouched, stream, alphaUsed));
    EXPECT_EQ(untouched.size(), QSize(1, 1));
}

} // namespace
