/*
 * Checks the bitmap's memory layout, reuse of memory, refusals, palette, painting orientation and
 * lock through its public interface. Each test builds its own bitmaps, so none depends on another
 * having run. Layout and memory tests compare pointers and raw bytes. The painting tests go
 * through TDIBPainter or DrawDIB and then read the pixels back, running the same expectations with
 * a positive and a negative height. The last test needs a second thread, because the thread that
 * holds the lock can take it again and would notice nothing.
 */
#include "foundation/graphics/DIBPainter.h"
#include "foundation/graphics/FastDIB.h"

#include "platform/base/Exception.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <thread>

TEST(FastDIB, RowsArePaddedToFourBytesAndTheHeightSignGivesTheOrientation) {
    struct Case {
        int width, height, bpp, bytesPerLine;
    };
    // The stride is the row's bytes rounded up to a multiple of 4: 3 pixels of 24 bits take 9
    // bytes and give 12, 5 of 8 bits give 8, while 2 of 32 bits are 8 already.
    for (const Case c : {Case{1, 1, 24, 4}, Case{3, 2, 24, 12}, Case{5, -1, 8, 8}, Case{2, -3, 32, 8},
                         Case{0, 0, 24, 0}, Case{4, 7, 8, 4}}) {
        TFastDIB dib(c.width, c.height, c.bpp);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
        EXPECT_EQ(dib.BytesPerLine(), c.bytesPerLine);
        EXPECT_EQ(dib.SizeImage(), std::size_t(c.bytesPerLine) * std::size_t(std::abs(c.height)));
        EXPECT_EQ(dib.IsTopDown(), c.height < 0);
        EXPECT_EQ(dib.AbsHeight(), std::abs(c.height));
    }
    // With three rows stored bottom-up, picture row 0 is memory row 3 - 1 - 0 = 2.
    TFastDIB bottomUp(2, 3, 24);
    EXPECT_EQ(bottomUp.Line(0), bottomUp.ScanLine(2));
    EXPECT_EQ(bottomUp.Line(2), bottomUp.ScanLine(0));
    TFastDIB topDown(2, -3, 24);
    EXPECT_EQ(topDown.Line(0), topDown.ScanLine(0));
}

TEST(FastDIB, KeepsItsMemoryWhenANewSizeDoesNotGrowAndZeroesNewMemory) {
    TFastDIB dib(640, -480, 24);
    std::uint8_t* const bits = dib.Bits();
    for (std::size_t i = 0; i < dib.SizeImage(); ++i)
        EXPECT_EQ(bits[i], 0) << i;
    // A marker that survives only while the same block is kept without being cleared.
    bits[0] = 7;
    // 320 x 4 x 240 is 307200 bytes, well within the 921600 (1920 x 480) allocated first; going
    // back to 640 x 480 needs exactly that many, so the block must still be the same.
    dib.SetSize(320, 240, 32);
    EXPECT_EQ(dib.Bits(), bits);
    dib.SetSize(640, 480, 24);
    EXPECT_EQ(dib.Bits(), bits);
    EXPECT_EQ(dib.Bits()[0], 7);
    // 3840 x 720 bytes exceed the capacity, so a new block is needed and `bits` must not be used
    // from here on; the marker has to be gone.
    dib.SetSize(1280, 720, 24);
    EXPECT_NE(dib.Bits(), nullptr);
    EXPECT_EQ(dib.Bits()[0], 0);
}

TEST(FastDIB, RefusesBadDepthsAndSizesAndStaysAsItWas) {
    TFastDIB dib(4, 4, 24);
    try {
        dib.SetSize(4, 4, 16);
        FAIL();
    } catch (const EArgumentError& e) {
        EXPECT_EQ(e.Message(), "Invalid bitmap depth");
    }
    // 65536 x 65536 at 32 bits is 2^34 bytes, which 32-bit arithmetic would wrap to 0, and INT_MIN
    // has no positive counterpart in an int, so its row count can't be formed by negation.
    for (const auto& [w, h] : {std::pair{-1, 4}, std::pair{65536, 65536}, std::pair{1, INT_MIN}}) {
        try {
            dib.SetSize(w, h, 32);
            FAIL() << w << "x" << h;
        } catch (const EArgumentError& e) {
            EXPECT_EQ(e.Message(), "Invalid bitmap size");
        }
    }
    EXPECT_EQ(dib.Width(), 4);
    EXPECT_EQ(dib.Height(), 4);
    EXPECT_EQ(dib.Bpp(), 24);
}

TEST(FastDIB, PaletteIsGreyUntilChangedAndGivesTheColoursOfAnEightBitView) {
    TFastDIB dib(2, -1, 8);
    EXPECT_EQ(dib.Palette()[200], 0xC8C8C8u);
    dib.Palette()[1] = 0x00FF8000u;
    dib.Line(0)[0] = 1;
    dib.Line(0)[1] = 200;
    // The const reference selects the const overload of `View`.
    const TFastDIB& constDib = dib;
    const QImage view = constDib.View();
    EXPECT_EQ(view.pixel(0, 0), 0xFFFF8000u);
    EXPECT_EQ(view.pixel(1, 0), 0xFFC8C8C8u);
    // From 8 bits to 8 bits the changed entry stays; only the detour through 24 bits below brings
    // the grey one back.
    dib.SetSize(3, 3, 8);
    EXPECT_EQ(dib.Palette()[1], 0x00FF8000u);
    dib.SetSize(3, 3, 24);
    dib.SetSize(3, 3, 8);
    EXPECT_EQ(dib.Palette()[1], 0x010101u);
}

TEST(FastDIB, ExchangedPixelsChangePlacesWhileEachBitmapKeepsItsPaletteAndFont) {
    TFastDIB a(2, -1, 8);
    a.Palette()[1] = 0x00FF8000u;
    a.Line(0)[0] = 1;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(31);
    a.SetFont(font);
    TFastDIB b(3, 2, 24);
    // Byte 8 is the red of the third pixel (2 x 3 + 2), the last colour byte before the padding of
    // the 12-byte row.
    b.Line(1)[8] = 7;
    const std::uint8_t* aBits = a.Bits();
    const std::uint8_t* bBits = b.Bits();
    a.ExchangePixels(b);
    EXPECT_EQ(a.Bits(), bBits);
    EXPECT_EQ(b.Bits(), aBits);
    EXPECT_EQ(a.Width(), 3);
    EXPECT_EQ(a.Height(), 2);
    EXPECT_EQ(a.Bpp(), 24);
    EXPECT_EQ(a.BytesPerLine(), 12);
    EXPECT_EQ(a.Line(1)[8], 7);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), -1);
    EXPECT_EQ(b.Bpp(), 8);
    EXPECT_EQ(b.Line(0)[0], 1);
    EXPECT_EQ(a.Palette()[1], 0x00FF8000u);
    EXPECT_EQ(b.Palette()[1], 0x010101u);
    EXPECT_EQ(a.Font().pixelSize(), 31);
    EXPECT_NE(b.Font().pixelSize(), 31);
}

TEST(FastDIB, PainterWritesIntoTheBitmapTheRightWayUpForBothOrientations) {
    for (const int height : {4, -4}) {
        TFastDIB dib(3, height, 24);
        {
            TDIBPainter painter(dib);
            ASSERT_TRUE(painter.isActive());
            painter.fillRect(0, 0, 3, 1, QColor(255, 0, 0));
        }
        SCOPED_TRACE(height);
        // Picture row 0 is red (bytes B, G, R); the others stay black.
        EXPECT_EQ(dib.Line(0)[0], 0);
        EXPECT_EQ(dib.Line(0)[2], 255);
        EXPECT_EQ(dib.Line(0)[8], 255);
        EXPECT_EQ(dib.Line(1)[2], 0);
        EXPECT_EQ(dib.Line(3)[2], 0);
    }
    // An 8-bit bitmap gets no active painter, which is what DrawShadowedText relies on to return
    // early.
    TFastDIB indexed(3, 3, 8);
    TDIBPainter painter(indexed);
    EXPECT_FALSE(painter.isActive());
}

TEST(FastDIB, DrawDIBShowsABottomUpBitmapUpright) {
    for (const int height : {2, -2}) {
        TFastDIB dib(2, height, 32);
        for (int x = 0; x < 2; ++x) {
            // The fourth bytes stay 0, yet the expected target pixels are fully coloured, so
            // drawing must not take that byte as alpha.
            dib.Line(0)[x * 4 + 1] = 255; // green top row
            dib.Line(1)[x * 4] = 255;     // blue bottom row
        }
        QImage target(4, 4, QImage::Format_RGB32);
        target.fill(Qt::black);
        {
            QPainter painter(&target);
            // Doubling 2 x 2 to 4 x 4 makes target rows 0 and 1 green and rows 2 and 3 blue.
            DrawDIB(painter, QRectF(0, 0, 4, 4), dib, QRectF(0, 0, 2, 2));
        }
        SCOPED_TRACE(height);
        EXPECT_EQ(target.pixel(0, 0), 0xFF00FF00u);
        EXPECT_EQ(target.pixel(3, 1), 0xFF00FF00u);
        EXPECT_EQ(target.pixel(0, 2), 0xFF0000FFu);
        EXPECT_EQ(target.pixel(3, 3), 0xFF0000FFu);
    }
}

TEST(LockableFastDIB, LockIsReentrantOnOneThreadAndReleasedByBalancedUnlocks) {
    TLockableFastDIB dib(8, -8, 24);
    dib.Lock();
    {
        // A second hold by the same thread; the guard gives back only its own, and the `Unlock`
        // after the scope gives back the first.
        TLockableFastDIB::TGuard again(dib);
        dib.Line(0)[0] = 1;
    }
    dib.Unlock();
    bool written = false;
    // If a hold were left over, this thread would block and `join` would hang instead of an
    // expectation failing. Reading `written` after `join` needs no lock.
    std::thread other([&] {
        TLockableFastDIB::TGuard guard(dib);
        written = dib.Line(0)[0] == 1;
    });
    other.join();
    EXPECT_TRUE(written);
}
