/*
 * Runs the picture helpers on small bitmaps and compares the resulting bytes with values worked
 * out by hand or by a slower formula written here. Patterned, random or plain pictures go in, and
 * the results are read back by picture row, so that a bottom-up and a top-down bitmap can be
 * compared directly. Bilinear resizing is held against BilinearByte, which computes one byte at a
 * time in floating point and integers without calling the library. The tests share no pictures;
 * what they have in common is the Qt application, which must exist before the text test draws.
 */
#include "foundation/graphics/GraphicsLibrary.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Text drawing needs the font database of a GUI application.
class GuiApplicationEnvironment : public testing::Environment {
public:
    // Qt allows one application object per process, so one that already exists is used and left
    // alone; app_ then stays null and TearDown has nothing to destroy.
    void SetUp() override {
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // QGuiApplication keeps a reference to argc and the argv pointer, so these must live as long
    // as it does. Declared before app_, they are also destroyed after it.
    int argc_ = 1;
    char name_[16] = "graphics_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// The initialiser does the work: it registers the environment before main starts, so SetUp
// precedes the first test. GoogleTest owns the object and deletes it, so it must not be deleted
// here.
[[maybe_unused]] testing::Environment* const guiEnvironment =
    testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

// A picture whose every pixel is distinct: B = x * 10 + y, G = 100 + x, R = 200 + y.
void FillPattern(TFastDIB& dib) {
    for (int y = 0; y < dib.AbsHeight(); ++y)
        for (int x = 0; x < dib.Width(); ++x) {
            std::uint8_t* p = dib.Line(y) + x * dib.BytesPerPixel();
            // Pixel (2, 1) gets B 21, G 102, R 201. Green stays unwrapped up to x = 155 and red up
            // to y = 55. The fourth byte of a 32-bit picture is not written.
            p[0] = std::uint8_t(x * 10 + y);
            p[1] = std::uint8_t(100 + x);
            p[2] = std::uint8_t(200 + y);
        }
}

// Reads the three colour bytes in memory order B, G, R, so the bitmap must have 24 or 32 bits.
// They are widened to int so that a failed comparison prints numbers rather than characters.
std::array<int, 3> Pixel(const TFastDIB& dib, int x, int y) {
    const std::uint8_t* p = dib.Line(y) + x * dib.BytesPerPixel();
    return {p[0], p[1], p[2]};
}

QImage Solid(int width, int height, QImage::Format format, QRgb colour) {
    QImage image(width, height, format);
    // The value is stored as a raw pixel. The 24-bit pictures here are given only greys, for which
    // the order of the colour bytes makes no difference.
    image.fill(colour);
    return image;
}

} // namespace

TEST(GraphicsLibrary, DepthConversionKeepsThePictureAndItsOrientation) {
    TFastDIB source(3, 2, 24);
    FillPattern(source);
    TFastDIB wide;
    ConvertDIBDepth(source, wide, 32);
    // A positive height means bottom-up, so the sign has to survive the conversion as well as the
    // size.
    EXPECT_EQ(wide.Height(), 2);
    EXPECT_EQ(Pixel(wide, 2, 1), Pixel(source, 2, 1));
    EXPECT_EQ(wide.Line(1)[2 * 4 + 3], 255);
    TFastDIB back;
    ConvertDIBDepth(wide, back, 24);
    // Nine bytes are the three pixels of a row; padding after them is left out of the comparison.
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(back.Line(y), source.Line(y), 9), 0);

    // A row long enough for the four-pixel steps and the single pixels after them.
    TFastDIB longRow(13, -1, 24);
    FillPattern(longRow);
    ConvertDIBDepth(longRow, wide, 32);
    for (int x = 0; x < 13; ++x) {
        EXPECT_EQ(Pixel(wide, x, 0), Pixel(longRow, x, 0)) << x;
        EXPECT_EQ(wide.Line(0)[x * 4 + 3], 255) << x;
    }

    TFastDIB indexed(2, -1, 8);
    // A palette entry is 0x00RRGGBB: this one has red 0x10, green 0x20 and blue 0x30, which a
    // 24-bit pixel stores as 0x30, 0x20, 0x10.
    indexed.Palette()[5] = 0x00102030u;
    indexed.Line(0)[1] = 5;
    // Source and Dest are the same bitmap, so the indexes and palette must be read before they are
    // replaced.
    ConvertDIBDepth(indexed, indexed, 24);
    EXPECT_EQ(indexed.Bpp(), 24);
    EXPECT_EQ(Pixel(indexed, 1, 0), (std::array<int, 3>{0x30, 0x20, 0x10}));

    TFastDIB grey;
    ConvertDIBDepth(indexed, grey, 8);
    // The weights add up to 256, so white stays 255. Here 1232 + 4800 + 1392 = 7424, and 7424 /
    // 256 = 29.
    EXPECT_EQ(grey.Line(0)[1], (0x10 * 77 + 0x20 * 150 + 0x30 * 29) >> 8);
}

TEST(GraphicsLibrary, ResizeCopiesSameSizesAndResamplesAcrossOrientationsAndDepths) {
    TFastDIB source(2, 2, 24);
    FillPattern(source);

    // Same size, other orientation: a plain copy in picture order.
    TFastDIB copy(2, -2, 24);
    // Smooth mode is asked for on purpose: with equal sizes and depths it must not alter a byte.
    ResizeDIB(source, copy, TResampleMode::rmSmooth);
    EXPECT_EQ(Pixel(copy, 1, 0), Pixel(source, 1, 0));
    EXPECT_EQ(Pixel(copy, 0, 1), Pixel(source, 0, 1));

    // Nearest doubles each pixel.
    TFastDIB nearest(4, -4, 32);
    // This also changes depth from 24 to 32 bits and orientation from bottom-up to top-down in the
    // same call.
    ResizeDIB(source, nearest, TResampleMode::rmNearest);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(nearest, x, y), Pixel(source, x / 2, y / 2)) << x << "," << y;

    // Bilinear keeps a flat colour flat and puts the halfway value between two columns.
    TFastDIB flat(7, 5, 24);
    std::memset(flat.Bits(), 90, flat.SizeImage());
    TFastDIB flatOut(3, 11, 24);
    ResizeDIB(flat, flatOut, TResampleMode::rmSmooth);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Pixel(flatOut, x, y), (std::array<int, 3>{90, 90, 90}));
    // The brightest level blends to itself through the largest sums, many pixels a step.
    TFastDIB white(7, 5, 32);
    // A 32-bit row has no padding, so every byte counted below belongs to a pixel. The largest sum
    // is 255 * 65536 plus the rounding half, which must still come out as 255.
    std::memset(white.Bits(), 255, white.SizeImage());
    TFastDIB whiteOut(19, 11, 32);
    ResizeDIB(white, whiteOut, TResampleMode::rmSmooth);
    EXPECT_EQ(std::count(whiteOut.Bits(), whiteOut.Bits() + whiteOut.SizeImage(), 255),
              std::ptrdiff_t(whiteOut.SizeImage()));
    TFastDIB twoColumns(2, -1, 24);
    // Column 0 keeps the zeros of a new bitmap and column 1 becomes 200. The single output pixel
    // has its centre midway between them, so each weighs 128 / 256 and the result is 100.
    std::memset(twoColumns.Line(0) + 3, 200, 3);
    TFastDIB oneColumn(1, -1, 24);
    ResizeDIB(twoColumns, oneColumn, TResampleMode::rmSmooth);
    EXPECT_EQ(Pixel(oneColumn, 0, 0), (std::array<int, 3>{100, 100, 100}));

    TFastDIB inPlace(8, -6, 32);
    // A side of 0 is refused, so the width must still be 8 afterwards.
    ResizeDIBInPlace(inPlace, 0, 3, TResampleMode::rmSmooth);
    EXPECT_EQ(inPlace.Width(), 8);
    ResizeDIBInPlace(inPlace, 4, 3, TResampleMode::rmSmooth);
    EXPECT_EQ(inPlace.Width(), 4);
    EXPECT_EQ(inPlace.Height(), -3);
    EXPECT_EQ(inPlace.Bpp(), 32);
}

// One output byte of bilinear resampling worked out on its own: the four source pixels round the
// output pixel's centre (pixel centres aligned, positions clamped to the picture), weighed in
// steps of 1/256 across and then down.
int BilinearByte(const TFastDIB& source, int outWidth, int outHeight, int x, int y, int c) {
    // Maps output position i to a source index and the weight of the next pixel. From 2 pixels to
    // 4, i = 1 lies at 1.5 * 2 / 4 - 0.5 = 0.25, giving index 0 and weight 64; i = 0 lies at -0.25
    // and is clamped to 0.
    const auto tap = [](int in, int out, int i, int& index, int& weight) {
        const double pos = std::clamp((i + 0.5) * in / out - 0.5, 0.0, double(in - 1));
        index = int(pos);
        weight = int(std::lround((pos - index) * 256));
        // The last pixel has no neighbour after it, so it takes the full weight. With a side of
        // one pixel every position ends here.
        if (index >= in - 1) {
            index = in - 1;
            weight = 0;
        }
    };
    int x0, wx, y0, wy;
    tap(source.Width(), outWidth, x, x0, wx);
    tap(source.AbsHeight(), outHeight, y, y0, wy);
    // A neighbour past the edge is read as the edge pixel itself; its weight is 0 there, but the
    // read must stay inside the picture.
    const int x1 = std::min(x0 + 1, source.Width() - 1), y1 = std::min(y0 + 1, source.AbsHeight() - 1);
    const int bytes = source.BytesPerPixel();
    const auto at = [&](int px, int py) { return int(source.Line(py)[px * bytes + c]); };
    const int top = at(x0, y0) * (256 - wx) + at(x1, y0) * wx;
    const int bottom = at(x0, y1) * (256 - wx) + at(x1, y1) * wx;
    // Each pass scales by 256, so the sum is scaled by 65536, and adding half of that rounds to
    // the nearest level. Rounding once at the end matters: rounding `top` and `bottom` first could
    // change the byte.
    return (top * (256 - wy) + bottom * wy + 32768) >> 16;
}

TEST(GraphicsLibrary, BilinearResizeGivesTheBytesOfBlendingTheFourNearestPixels) {
    // The sizes cover exact doubling of both sides or of the width alone, uneven enlarging,
    // shrinking, an unchanged width, and pictures one pixel wide or high, where a side has no
    // second pixel to blend with.
    const struct {
        int Width, Height, OutWidth, OutHeight;
    } cases[] = {{48, 27, 96, 54}, {5, 3, 10, 6},    {2, 2, 4, 4},    {7, 5, 16, 11},
                 {33, 17, 10, 9},  {1, 3, 4, 7},     {5, 1, 3, 2},    {9, 9, 9, 20},
                 {5, 1, 10, 2},    {101, 6, 202, 9}, {100, 4, 200, 8}};
    // A fixed seed gives the same pictures in every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (const auto& c : cases)
        for (const int bpp : {24, 32})
            for (const int sign : {1, -1}) {
                SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " to " << c.OutWidth << "x"
                                                << c.OutHeight << " at " << bpp << ", " << sign);
                TFastDIB source(c.Width, sign * c.Height, bpp);
                for (std::size_t i = 0; i < source.SizeImage(); ++i) {
                    // Unsigned overflow wraps as this generator needs. The top byte is used
                    // because the low bits repeat after very few steps.
                    seed = seed * 1664525u + 1013904223u;
                    source.Bits()[i] = std::uint8_t(seed >> 24);
                }
                // The opposite sign stores the output the other way up from Source, so reading the
                // rows in the wrong order shows up as wrong bytes.
                TFastDIB out(c.OutWidth, -sign * c.OutHeight, bpp);
                ResizeDIB(source, out, TResampleMode::rmSmooth);
                // Mismatches are counted and checked once, so a broken case reports a number
                // instead of thousands of lines. In 32-bit pictures the fourth byte is checked as
                // a blended channel too.
                int wrong = 0;
                for (int y = 0; y < c.OutHeight; ++y)
                    for (int x = 0; x < c.OutWidth; ++x)
                        for (int k = 0; k < bpp / 8; ++k)
                            wrong += out.Line(y)[x * (bpp / 8) + k] !=
                                     BilinearByte(source, c.OutWidth, c.OutHeight, x, y, k);
                EXPECT_EQ(wrong, 0);
            }
}

TEST(GraphicsLibrary, NearestResizeAndDepthChangesTakeEachPixelWhole) {
    std::uint32_t seed = 777;
    const auto fill = [&](TFastDIB& dib) {
        for (std::size_t i = 0; i < dib.SizeImage(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            dib.Bits()[i] = std::uint8_t(seed >> 24);
        }
    };
    // The cases mix enlarging, shrinking and equal sizes with changes of depth, and one 8-bit
    // picture whose indexes must arrive unblended.
    const struct {
        int Width, Height, InBpp, OutWidth, OutHeight, OutBpp;
    } cases[] = {{13, 7, 24, 29, 15, 24}, {13, 7, 32, 5, 3, 32},   {9, 4, 8, 20, 9, 8},
                 {13, 7, 24, 13, 7, 32},  {13, 7, 32, 13, 7, 24},  {13, 7, 24, 26, 14, 32},
                 {13, 7, 32, 26, 14, 24}, {16, 5, 32, 32, 10, 24}, {13, 7, 24, 7, 4, 24},
                 {13, 7, 24, 40, 3, 32}};
    for (const auto& c : cases)
        for (const int sign : {1, -1}) {
            SCOPED_TRACE(testing::Message()
                         << c.Width << "x" << c.Height << "x" << c.InBpp << " to " << c.OutWidth << "x"
                         << c.OutHeight << "x" << c.OutBpp << ", " << sign);
            TFastDIB source(c.Width, sign * c.Height, c.InBpp);
            fill(source);
            TFastDIB out(c.OutWidth, -sign * c.OutHeight, c.OutBpp);
            ResizeDIB(source, out, TResampleMode::rmNearest);
            int wrong = 0;
            for (int y = 0; y < c.OutHeight; ++y)
                for (int x = 0; x < c.OutWidth; ++x) {
                    // The divisions round down to a whole pixel before the multiplication by its
                    // bytes, so the order of operations matters. From 13 to 29 pixels, x = 28
                    // gives 364 / 29 = 12, which is byte 36 at 24 bits.
                    const std::uint8_t* from =
                        source.Line(y * c.Height / c.OutHeight) + x * c.Width / c.OutWidth * (c.InBpp / 8);
                    const std::uint8_t* to = out.Line(y) + x * (c.OutBpp / 8);
                    // The channels both depths have: 1 for indexes, 3 when either side has 24
                    // bits, and 4 from 32 to 32, where the fourth byte is carried over.
                    const int channels = std::min(c.InBpp, c.OutBpp) / 8;
                    for (int k = 0; k < channels; ++k)
                        wrong += to[k] != from[k];
                    // A 24-bit source has no fourth byte to compare with, so the output must be
                    // opaque instead.
                    if (c.OutBpp == 32 && c.InBpp == 24)
                        wrong += to[3] != 255;
                }
            EXPECT_EQ(wrong, 0);
        }
}

TEST(GraphicsLibrary, LentPixelsStretchAsTheBitmapHoldingThemOrNotAtAll) {
    for (const int bpp : {24, 32})
        for (const int sign : {1, -1}) {
            SCOPED_TRACE(testing::Message() << bpp << ", " << sign);
            TFastDIB held(13, sign * 7, bpp);
            FillPattern(held);
            for (const int outBpp : {24, 32}) {
                // Both outputs start as equal new bitmaps, so their whole memory can be compared
                // after the two calls.
                TFastDIB expected(26, -14, outBpp), out(26, -14, outBpp);
                ResizeDIB(held, expected, TResampleMode::rmNearest);
                ASSERT_TRUE(StretchLentPixels(held.Bits(), 13, sign * 7, bpp, held.BytesPerLine(), out));
                EXPECT_EQ(std::memcmp(out.Bits(), expected.Bits(), out.SizeImage()), 0);
            }
        }
    TFastDIB held(13, 7, 32), out(26, 14, 24);
    // The marker shows whether a refused call has written to the output.
    std::memset(out.Bits(), 0x5A, out.SizeImage());
    EXPECT_FALSE(StretchLentPixels(held.Bits(), 13, 7, 8, held.BytesPerLine(), out));
    // Thirteen 32-bit pixels need 52 bytes, so a row of 51 is one byte too short. The other calls
    // fail on the depth of 8, the height of 0 and the null pixels.
    EXPECT_FALSE(StretchLentPixels(held.Bits(), 13, 7, 32, 13 * 4 - 1, out));
    EXPECT_FALSE(StretchLentPixels(held.Bits(), 13, 0, 32, held.BytesPerLine(), out));
    EXPECT_FALSE(StretchLentPixels(nullptr, 13, 7, 32, held.BytesPerLine(), out));
    EXPECT_EQ(out.Bits()[0], 0x5A);
}

TEST(GraphicsLibrary, MaskBlendBlendsOnlyTheOverlapWithTheMaskOfEachChannel) {
    QImage dest = Solid(4, 3, QImage::Format_BGR888, qRgb(100, 100, 100));
    const QImage source = Solid(3, 3, QImage::Format_BGR888, qRgb(20, 20, 20));
    // Each colour has its own mask level, so mixing up the channels would show. The mask has 32
    // bits beside 24-bit pictures, which is allowed.
    QImage mask = Solid(3, 3, QImage::Format_RGB32, qRgb(0, 128, 255));
    // Source placed at column 2, row -1: only its lower-left 2 x 2 pixels fall inside Dest.
    MaskBlendBitmap(dest, source, mask, -1, 2);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Red has mask 0 and takes Source's 20, green becomes 20 + 40 = 60, and blue 20 +
            // 20400 / 256 = 99, one short of Dest's 100 because the divisor is 256 and not 255.
            const QRgb expected =
                (x >= 2 && y <= 1) ? qRgb(20, 20 + 80 * 128 / 256, 20 + 80 * 255 / 256) : qRgb(100, 100, 100);
            EXPECT_EQ(dest.pixel(x, y), expected) << x << "," << y;
        }
    // Mixed depths do nothing.
    QImage dest32 = Solid(2, 2, QImage::Format_RGB32, qRgb(1, 2, 3));
    MaskBlendBitmap(dest32, source, mask, 0, 0);
    EXPECT_EQ(dest32.pixel(0, 0), qRgb(1, 2, 3));
    // A mask smaller than Source limits the blend instead of being read past its end.
    QImage dest2 = Solid(3, 3, QImage::Format_BGR888, qRgb(100, 100, 100));
    // The 1 x 1 mask of 0 shows Source at its one pixel; the other pixels must keep Dest.
    MaskBlendBitmap(dest2, source, Solid(1, 1, QImage::Format_BGR888, qRgb(0, 0, 0)), 0, 0);
    EXPECT_EQ(dest2.pixel(0, 0), qRgb(20, 20, 20));
    EXPECT_EQ(dest2.pixel(1, 1), qRgb(100, 100, 100));
}

TEST(GraphicsLibrary, CrossFadeMovesATowardsBAndLeavesOtherSizesAlone) {
    QImage a = Solid(2, 2, QImage::Format_RGB32, qRgb(200, 0, 100));
    const QImage b = Solid(2, 2, QImage::Format_RGB32, qRgb(0, 200, 100));
    CrossFadeBitmap(a, b, 127);
    // Red is 25400 / 256 = 99. Green falls by the same 99 to 101 because the negative product is
    // divided toward zero; an arithmetic shift would round down and give 100.
    EXPECT_EQ(a.pixel(1, 1), qRgb(127 * 200 / 256, 200 - 127 * 200 / 256, 100));
    QImage other = Solid(3, 2, QImage::Format_RGB32, qRgb(1, 1, 1));
    // Factor 0 would turn the picture into B if the sizes matched, so an unchanged pixel proves
    // that nothing was blended.
    CrossFadeBitmap(other, b, 0);
    EXPECT_EQ(other.pixel(0, 0), qRgb(1, 1, 1));
}

TEST(GraphicsLibrary, SetDIBAlphaPremultipliesAndClearsTheKeyColourOnThirtyTwoBitsOnly) {
    TFastDIB dib(2, -1, 32);
    std::uint8_t* p = dib.Line(0);
    const std::uint8_t pixels[8] = {255, 0, 255, 0, 200, 100, 50, 0}; // magenta, then B 200 G 100 R 50
    std::memcpy(p, pixels, 8);
    SetDIBAlpha(dib, 80, TColorKeyMode::ckTransparentKey, 0xFF00FF);
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 0, 0, 0}));
    // With alpha 80 the colours are 16000 / 255 = 62, 8000 / 255 = 31 and 4000 / 255 = 15, each
    // rounded down.
    EXPECT_EQ((std::array<int, 4>{p[4], p[5], p[6], p[7]}), (std::array<int, 4>{62, 31, 15, 80}));

    std::memcpy(p, pixels, 8);
    // The same key colour is passed but ckNoKey ignores it, so the magenta pixel stays and becomes
    // opaque.
    SetDIBAlpha(dib, 255, TColorKeyMode::ckNoKey, 0xFF00FF);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[3], 255);

    TFastDIB rgb(1, 1, 24);
    rgb.Bits()[0] = 9;
    // Alpha 0 would clear the byte if 24-bit pictures were handled.
    SetDIBAlpha(rgb, 0, TColorKeyMode::ckNoKey, 0);
    EXPECT_EQ(rgb.Bits()[0], 9);
}

TEST(GraphicsLibrary, DeinterlaceAveragesEachLineWithTheNextAndKeepsTheLast) {
    TFastDIB dib(1, -3, 24);
    const std::uint8_t rows[3][3] = {{10, 0, 255}, {20, 101, 254}, {40, 200, 0}};
    // ScanLine addresses rows as they lie in memory. This bitmap is top-down, so they are the same
    // rows that Pixel reads below.
    for (int y = 0; y < 3; ++y)
        std::memcpy(dib.ScanLine(y), rows[y], 3);
    DeinterlaceLineBlend(dib);
    // (0 + 101) / 2 and (255 + 254) / 2 round down to 50 and 254. Row 0 must be averaged with row
    // 1 before row 1 changes; the other order would give 20 instead of 15 in the first byte.
    EXPECT_EQ(Pixel(dib, 0, 0), (std::array<int, 3>{15, 50, 254}));
    EXPECT_EQ(Pixel(dib, 0, 1), (std::array<int, 3>{30, 150, 127}));
    EXPECT_EQ(Pixel(dib, 0, 2), (std::array<int, 3>{40, 200, 0}));
}

TEST(GraphicsLibrary, FitRectProportionalCentresInsideTheBoundsOrigin) {
    struct Case {
        TRect source, bounds;
        TEnlargeMode enlarge;
        TRect expected;
    };
    const auto allow = TEnlargeMode::emAllowEnlarge;
    const auto keep = TEnlargeMode::emNoEnlarge;
    // 1600 x 1200 in 800 x 800 becomes 800 x 600 with (800 - 600) / 2 = 100 above it, and moving
    // Bounds to (50, 50) changes nothing. 100 x 400 in 300 x 300 becomes 75 wide, starting at 225
    // / 2 = 112. Where enlarging is barred, Source comes back with its own offset of 10.
    for (const Case& c : {
             Case{{0, 0, 1600, 1200}, {0, 0, 800, 800}, allow, {0, 100, 800, 700}},
             Case{{0, 0, 1600, 1200}, {50, 50, 850, 850}, keep, {0, 100, 800, 700}},
             Case{{0, 0, 100, 400}, {0, 0, 300, 300}, allow, {112, 0, 187, 300}},
             Case{{0, 0, 320, 240}, {0, 0, 640, 480}, allow, {0, 0, 640, 480}},
             Case{{10, 10, 330, 250}, {0, 0, 640, 480}, keep, {10, 10, 330, 250}},
             Case{{0, 0, 0, 240}, {0, 0, 640, 480}, allow, {}},
             Case{{0, 0, 320, 240}, {0, 0, 640, 0}, allow, {}},
         }) {
        SCOPED_TRACE(testing::Message()
                     << c.source.Right << "x" << c.source.Bottom << " in " << c.bounds.Right);
        const TRect r = FitRectProportional(c.source, c.bounds, c.enlarge);
        EXPECT_EQ((std::array<int, 4>{r.Left, r.Top, r.Right, r.Bottom}),
                  (std::array<int, 4>{c.expected.Left, c.expected.Top, c.expected.Right, c.expected.Bottom}));
    }
}

TEST(GraphicsLibrary, ShadowedTextLandsInsideItsRectangleTheRightWayUp) {
    for (const int height : {60, -60}) {
        TFastDIB dib(120, height, 24);
        // Mid grey differs from both the white text and the black shadow, so either can be
        // counted.
        std::memset(dib.Bits(), 128, dib.SizeImage());
        // Antialiasing is off because the counts below look for pure black and white, which
        // blended edges would not give.
        SetDIBFont(dib, "DejaVu Sans", 10, fsBold, TDIBFontQuality::fqNonAntialiased);
        DrawShadowedText(dib, "MOVIMENTO", TRect{2, 2, 118, 20}, Qt::AlignLeft | Qt::AlignTop, Qt::black,
                         Qt::white);
        int white = 0, black = 0, outside = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x) {
                const auto p = Pixel(dib, x, y);
                const bool changed = p != std::array<int, 3>{128, 128, 128};
                white += p == std::array<int, 3>{255, 255, 255};
                black += p == std::array<int, 3>{0, 0, 0};
                // The rectangle ends at 20 and the shadow lies one pixel lower, hence the limit of
                // 21. Text drawn into the wrong end of a bottom-up bitmap would land below it.
                outside += changed && y > 21;
            }
        SCOPED_TRACE(height);
        EXPECT_GT(white, 20);
        // Fewer black pixels are asked for because the text is drawn last and covers much of its
        // shadow.
        EXPECT_GT(black, 5);
        EXPECT_EQ(outside, 0);
    }
}

TEST(GraphicsLibrary, BitmapCopiesKeepTheUprightPicture) {
    TFastDIB dib(3, 2, 24);
    FillPattern(dib);
    QImage bitmap;
    CopyDIBToBitmap(dib, bitmap);
    ASSERT_EQ(bitmap.format(), QImage::Format_BGR888);
    EXPECT_EQ(bitmap.pixel(2, 1), qRgb(201, 102, 21));

    // Dest has 32 bits while the bitmap has 24, so this copy also converts.
    TFastDIB back(5, 5, 32);
    EXPECT_TRUE(BitBltFromCanvas(back, 3, -1, 3, 2, bitmap, 0, 0));
    // Only the source's column 0..1 of row 1 lands in (3..4, 0); the rest is clipped.
    EXPECT_EQ(Pixel(back, 3, 0), Pixel(dib, 0, 1));
    EXPECT_EQ(Pixel(back, 4, 0), Pixel(dib, 1, 1));
    EXPECT_EQ(Pixel(back, 2, 0), (std::array<int, 3>{0, 0, 0}));
    // Column 5 is just past the last column of a 5 wide picture, so there is no overlap to copy.
    EXPECT_FALSE(BitBltFromCanvas(back, 5, 0, 3, 2, bitmap, 0, 0));

    QImage three = Solid(2, 3, QImage::Format_RGB32, qRgb(1, 1, 1));
    // Half of three rows is one row. Marking row 2 shows that the bottom half is taken from the
    // end of the picture and the middle row belongs to neither half.
    three.setPixel(0, 2, qRgb(9, 9, 9));
    QImage half;
    CopyBitmapTopHalf(three, half);
    EXPECT_EQ(half.size(), QSize(2, 1));
    EXPECT_EQ(half.pixel(0, 0), qRgb(1, 1, 1));
    CopyBitmapBottomHalf(three, half);
    EXPECT_EQ(half.size(), QSize(2, 1));
    EXPECT_EQ(half.pixel(0, 0), qRgb(9, 9, 9));

    QImage small = Solid(2, 2, QImage::Format_RGB32, qRgb(50, 60, 70));
    // The stretch goes through 24-bit pictures, so the format has to be restored. Three different
    // colour levels would reveal red and blue changing places on the way.
    ResizeBitmapInPlace(small, 4, 6, TResampleMode::rmSmooth);
    EXPECT_EQ(small.size(), QSize(4, 6));
    EXPECT_EQ(small.format(), QImage::Format_RGB32);
    EXPECT_EQ(small.pixel(3, 5), qRgb(50, 60, 70));
}
