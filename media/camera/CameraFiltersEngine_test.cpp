#include "media/camera/CameraFiltersEngine.h"

#include "foundation/graphics/GraphicsLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <tuple>

namespace {

TFastDIB RandomDIB(int width, int height, int bpp, unsigned seed) {
    std::mt19937 random(seed);
    TFastDIB dib(width, height, bpp);
    std::uniform_int_distribution<int> byte(1, 255); // never black, so a fill shows
    for (std::size_t i = 0; i < dib.SizeImage(); ++i)
        dib.Bits()[i] = std::uint8_t(byte(random));
    return dib;
}

TFastDIB Copy(const TFastDIB& dib) {
    TFastDIB copy(dib.Width(), dib.Height(), dib.Bpp());
    std::copy(dib.Bits(), dib.Bits() + dib.SizeImage(), copy.Bits());
    copy.Palette() = dib.Palette();
    return copy;
}

bool SameBits(const TFastDIB& a, const TFastDIB& b) {
    return a.SizeImage() == b.SizeImage() && std::equal(a.Bits(), a.Bits() + a.SizeImage(), b.Bits()) &&
           a.Palette() == b.Palette();
}

bool SamePixel(const TFastDIB& a, int ax, int ay, const TFastDIB& b, int bx, int by) {
    const int n = a.BytesPerPixel();
    return std::equal(a.Line(ay) + ax * n, a.Line(ay) + (ax + 1) * n, b.Line(by) + bx * n);
}

bool IsBlack(const TFastDIB& dib, int x, int y) {
    const std::uint8_t* p = dib.Line(y) + x * dib.BytesPerPixel();
    return dib.Bpp() == 8 ? dib.Palette()[p[0]] == 0 : p[0] == 0 && p[1] == 0 && p[2] == 0;
}

TCameraDataPrivacyMask Mask(const char* text, TCameraPrivacyMaskType type, int blurFactor = 4) {
    TCameraDataPrivacyMask mask;
    mask.Mask = QString::fromLatin1(text);
    mask.MaskType = type;
    mask.BlurFactor = blurFactor;
    return mask;
}

TFastDIB Filtered(const TFastDIB& source, const TCameraDataImage& image,
                  const TCameraDataPrivacyMask& mask = {}) {
    TFastDIB dib = Copy(source);
    TCameraFiltersEngine engine;
    engine.SetSettings(image, mask);
    engine.ApplyFilters(&dib);
    return dib;
}

} // namespace

TEST(CameraFiltersEngine, DefaultsAndAbsentBitmapChangeNothing) {
    TCameraFiltersEngine engine;
    engine.ApplyFilters(nullptr);
    for (int bpp : {8, 24, 32}) {
        const TFastDIB source = RandomDIB(64, -48, bpp, 1);
        TFastDIB dib = Copy(source);
        engine.ApplyFilters(&dib);
        EXPECT_TRUE(SameBits(dib, source)) << bpp;
    }
}

TEST(CameraFiltersEngine, OpaqueMaskCoversExactlyItsCellsAtAnyDepthAndOrientation) {
    for (int bpp : {8, 24, 32}) {
        for (int sign : {1, -1}) {
            const TFastDIB source = RandomDIB(400, sign * 300, bpp, 2);
            const TFastDIB dib = Filtered(source, TCameraDataImage{}, Mask("4x4,1,3,1,3-", pmOpaque));
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x) {
                    const bool inside = x >= 100 && x < 300 && y >= 75 && y < 225;
                    if (inside)
                        ASSERT_TRUE(IsBlack(dib, x, y)) << bpp << " " << x << "," << y;
                    else
                        ASSERT_TRUE(SamePixel(dib, x, y, source, x, y)) << bpp << " " << x << "," << y;
                }
        }
    }
}

// Whatever cannot be drawn as asked is drawn opaque: a masked area never stays clear. A mask text
// that does not read completely may have lost the very area it was to hide, so it covers the whole
// picture and says so; a text that reads completely draws its areas and nothing more.
TEST(CameraFiltersEngine, MaskFailsClosed) {
    struct Case {
        const char* name;
        const char* text;
        TCameraPrivacyMaskType type;
        int bpp;
        bool colourPalette;
        TRect black; // the area expected opaque
        bool damaged;
    } cases[] = {
        {"grid without columns", "0x4,1,3,1,3-", pmOpaque, 24, false, {0, 0, 400, 300}, false},
        {"grid without rows", "4x0,1,3,1,3-", pmOpaque, 24, false, {0, 0, 400, 300}, false},
        {"unset grid", "-1x-1,1,3,1,3-", pmOpaque, 24, false, {0, 0, 400, 300}, false},
        {"reversed edges", "4x4,3,1,3,1-", pmOpaque, 24, false, {100, 75, 300, 225}, false},
        {"blur on a colour palette", "4x4,1,3,1,3-", pmBlurred, 8, true, {100, 75, 300, 225}, false},
        {"blank before the header's comma", "4x3 ,0,1,0,1-", pmOpaque, 24, false, {0, 0, 400, 300}, true},
        {"header without its comma", "4x3;0,1,0,1-", pmBlurred, 24, false, {0, 0, 400, 300}, true},
        {"an item of five numbers", "4x3,0,1,0,1,9-", pmOpaque, 32, false, {0, 0, 400, 300}, true},
        {"a good item beside a damaged one", "4x4,1,3,1,3-0,1-", pmOpaque, 8, false, {0, 0, 400, 300}, true},
        {"no header at all", "mask", pmOpaque, 24, false, {0, 0, 400, 300}, true},
        {"a grid without areas", "4x3,", pmOpaque, 24, false, {0, 0, 0, 0}, false},
        {"no mask", " ", pmOpaque, 24, false, {0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        TFastDIB source = RandomDIB(400, 300, c.bpp, 3);
        if (c.colourPalette)
            source.Palette()[7] = 0x00FF00;
        const TFastDIB dib = Filtered(source, TCameraDataImage{}, Mask(c.text, c.type));
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const bool inside =
                    x >= c.black.Left && x < c.black.Right && y >= c.black.Top && y < c.black.Bottom;
                ASSERT_EQ(IsBlack(dib, x, y), inside) << c.name << " " << x << "," << y;
            }
        TCameraFiltersEngine engine;
        engine.SetSettings(TCameraDataImage{}, Mask(c.text, c.type));
        EXPECT_EQ(engine.MaskDamaged(), c.damaged) << c.name;
        EXPECT_EQ(engine.Settings()->ChangesPicture(), c.black.Right > 0) << c.name;
    }
}

TEST(CameraFiltersEngine, BlurredMaskChangesEveryMaskedPictureItCanTake) {
    // 8-bit grey (the JPEG decoders' grey pictures), 24 and 32 bits, and a 1 x 1 area at the right
    // edge, which is widened back inside the picture rather than clipped away.
    for (int bpp : {8, 24, 32}) {
        for (auto [text, x, y] :
             {std::tuple{"4x4,1,3,1,3-", 200, 150}, {"400x300,399,400,150,151-", 399, 150}}) {
            const TFastDIB source = RandomDIB(400, 300, bpp, 4);
            TFastDIB expected = Copy(source);
            TCameraDataPrivacyMask mask = Mask(text, pmBlurred, 6);
            TCameraFilterSettings settings(TCameraDataImage{}, mask);
            TRealTimeBlurFilter blur;
            blur.SetBlurFactor(6);
            for (const TRect& area : settings.MaskAreas(400, 300))
                ASSERT_TRUE(blur.BlurArea(expected, area));
            const TFastDIB dib = Filtered(source, TCameraDataImage{}, mask);
            EXPECT_TRUE(SameBits(dib, expected)) << bpp << " " << text;
            EXPECT_FALSE(SameBits(dib, source)) << bpp << " " << text;
            EXPECT_FALSE(SamePixel(dib, x, y, source, x, y)) << bpp << " " << text;
        }
    }
}

TEST(CameraFiltersEngine, FlipAndFlopTurnThePictureAndItsMaskBy180Degrees) {
    const TFastDIB source = RandomDIB(41, 23, 24, 5);
    TCameraDataImage image;
    image.Filters.Flip = true;
    image.Filters.Flop = true;
    const TFastDIB dib = Filtered(source, image, Mask("41x23,0,5,0,3-", pmOpaque));
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 41; ++x) {
            const int tx = 40 - x, ty = 22 - y;
            if (x < 5 && y < 3)
                ASSERT_TRUE(IsBlack(dib, tx, ty)) << x << "," << y;
            else
                ASSERT_TRUE(SamePixel(dib, tx, ty, source, x, y)) << x << "," << y;
        }
}

TEST(CameraFiltersEngine, SaturationZeroEqualsGreyscale) {
    const TFastDIB source = RandomDIB(50, 30, 24, 6);
    TCameraDataImage grey;
    grey.Filters.Grayscale = true;
    TCameraDataImage unsaturated;
    unsaturated.Attributes.Saturation = 0;
    const TFastDIB a = Filtered(source, grey);
    EXPECT_TRUE(SameBits(a, Filtered(source, unsaturated)));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) {
            const std::uint8_t* p = a.Line(y) + x * 3;
            const std::uint8_t* s = source.Line(y) + x * 3;
            ASSERT_EQ(p[0], (s[0] + s[1] + s[2]) / 3);
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
        }
}

namespace {

TCameraDataImage ColourImage(int red, int green, int blue, int contrast, int brightness) {
    TCameraDataImage image;
    image.Attributes.Red = red;
    image.Attributes.Green = green;
    image.Attributes.Blue = blue;
    image.Attributes.Contrast = contrast;
    image.Attributes.Brightness = brightness;
    return image;
}

} // namespace

TEST(CameraFiltersEngine, ColourStepsMapLevelsAsSet) {
    struct Case {
        const char* name;
        int red, green, blue, contrast, brightness;
        int in, outB, outG, outR;
    } cases[] = {
        {"balance clamps and holds offsets", 300, -20, 0, 0, 0, 10, 10, 0, 255},
        {"contrast cuts the ends", 0, 0, 0, 50, 0, 50, 0, 0, 0},
        {"contrast cuts the ends (top)", 0, 0, 0, 50, 0, 205, 255, 255, 255},
        {"contrast stretches between", 0, 0, 0, 50, 0, 128, 128, 128, 128},
        {"negative contrast compresses", 0, 0, 0, -100, 0, 0, 100, 100, 100},
        {"brightness lifts black", 0, 0, 0, 0, 100, 0, 100, 100, 100},
        {"brightness keeps white", 0, 0, 0, 0, 100, 255, 255, 255, 255},
        {"darkness lowers white", 0, 0, 0, 0, -55, 255, 200, 200, 200},
        {"steps in order: balance then contrast", 0, 0, 40, 50, 0, 10, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TFastDIB source(4, 1, 24);
        std::fill(source.Bits(), source.Bits() + 12, std::uint8_t(c.in));
        const TCameraDataImage image = ColourImage(c.red, c.green, c.blue, c.contrast, c.brightness);
        const TFastDIB dib = Filtered(source, image);
        const std::uint8_t* p = dib.Line(0);
        EXPECT_EQ(p[0], c.outB) << c.name;
        EXPECT_EQ(p[1], c.outG) << c.name;
        EXPECT_EQ(p[2], c.outR) << c.name;
    }
}

// The settings compose the colour tables from level tables kept per value; they must equal the
// colour balance, contrast and brightness steps run one after another from the identity, also
// when the same values come again.
TEST(CameraFiltersEngine, ChannelTablesEqualTheColourStepsRunInOrder) {
    const struct {
        int red, green, blue, contrast, brightness;
    } cases[] = {
        {0, 0, 0, 0, 0},           {12, -7, 255, 0, 0},   {0, 0, 0, 90, 0},      {0, 0, 0, -90, 0},
        {0, 0, 0, 0, 77},          {0, 0, 0, 0, -77},     {30, -20, 7, 25, -15}, {-255, 255, 1, 255, -255},
        {255, -255, 0, -255, 255}, {30, -20, 7, 25, -15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.red << " " << c.green << " " << c.blue << " " << c.contrast << " " << c.brightness);
        const TCameraDataImage image = ColourImage(c.red, c.green, c.blue, c.contrast, c.brightness);
        TChannelTables expected = IdentityChannelTables();
        ComposeColorBalance(expected, c.red, c.green, c.blue);
        ComposeContrast(expected, c.contrast);
        ComposeBrightness(expected, c.brightness);
        const TCameraFilterSettings settings(image, TCameraDataPrivacyMask{});
        EXPECT_TRUE(settings.ChannelTables() == expected);
        EXPECT_EQ(settings.HasChannelTables(), expected != IdentityChannelTables());
    }
}

// The crop cuts the scaled rectangle out of the frame and stretches it back over the whole frame;
// the mask, drawn first, is stretched with the scene. Columns 10..19 of the 40 x 20 fixture are
// level 0 and columns 20..39 level 200, so the cut's edge lies in its middle.
TEST(CameraFiltersEngine, CropStretchesTheCutBackOverTheFrame) {
    TFastDIB source(40, 20, 24);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            std::fill_n(source.Line(y) + x * 3, 3, std::uint8_t(x < 20 ? 0 : 200));
    source.Line(7)[12 * 3] = 77; // one marked pixel inside the cut
    struct Case {
        const char* name;
        TCropAreaData area;
        bool smooth;
        bool mask;
    } cases[] = {
        {"nearest", {40, 20, {10, 5, 30, 15}}, false, false},
        {"nearest, drawn on a frame twice the reference", {80, 40, {20, 10, 60, 30}}, false, false},
        {"nearest with a mask over the cut's top-left", {40, 20, {10, 5, 30, 15}}, false, true},
        {"smooth", {40, 20, {10, 5, 30, 15}}, true, false},
        {"wholly outside the frame", {40, 20, {50, 30, 60, 40}}, false, false},
    };
    for (const auto& c : cases) {
        for (int sign : {1, -1}) {
            TFastDIB frame(40, sign * 20, 24);
            for (int y = 0; y < 20; ++y)
                std::copy_n(source.Line(y), 120, frame.Line(y));
            TCameraDataImage image;
            image.Filters.Crop.Activate = true;
            image.Filters.Crop.BilinearStretch = c.smooth;
            image.Filters.Crop.Data = SerializeCropArea(c.area);
            // Cells 2 and 3 of row 3 of a 10 x 10 grid on 40 x 20: x 8..15, y 6..7, cut from x 10 on.
            const TFastDIB dib =
                Filtered(frame, image, c.mask ? Mask("10x10,2,4,3,4-", pmOpaque) : Mask("", pmOpaque));
            const std::string at = std::string(c.name) + (sign > 0 ? " bottom-up" : " top-down");
            if (c.area.Rect.Left >= 40) {
                EXPECT_TRUE(SameBits(dib, frame)) << at;
                continue;
            }
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x)
                    for (int ch = 0; ch < 3; ++ch) {
                        const int sx = 10 + x / 2, sy = 5 + y / 2;
                        int expected = source.Line(sy)[sx * 3 + ch];
                        if (c.mask && sx < 16 && sy >= 6 && sy < 8)
                            expected = 0;
                        if (c.smooth) {
                            // Output column i samples the cut at i / 2 - 1/4: the two columns
                            // beside the edge take a quarter and three quarters of 200, rounded
                            // down. The marked pixel blends into its neighbours: not checked there.
                            if (ch == 0 && x >= 3 && x <= 6 && y >= 3 && y <= 6)
                                continue;
                            expected = x < 19 ? 0 : x == 19 ? 50 : x == 20 ? 150 : 200;
                        }
                        ASSERT_EQ(dib.Line(y)[x * 3 + ch], expected) << at << " " << x << "," << y;
                    }
        }
    }
}

// Each memory row becomes the mean, rounded down, of itself and the next one, before the colour
// steps: interlaced stripes of levels 0 and 101 become level 50, which invert then turns to 205
// (the other order would give 204). The last memory row has no next row and is only inverted.
TEST(CameraFiltersEngine, DeinterlaceBlendsEachLineWithTheNextBeforeTheColourSteps) {
    for (int sign : {1, -1}) {
        TFastDIB source(8, sign * 6, 24);
        for (int row = 0; row < 6; ++row)
            std::fill_n(source.ScanLine(row), 24, std::uint8_t(row % 2 ? 101 : 0));
        TCameraDataImage image;
        image.Filters.Deinterlacing = true;
        const TFastDIB blended = Filtered(source, image);
        image.Filters.Invert = true;
        const TFastDIB inverted = Filtered(source, image);
        for (int row = 0; row < 6; ++row)
            for (int i = 0; i < 24; ++i) {
                ASSERT_EQ(blended.ScanLine(row)[i], row < 5 ? 50 : 101) << sign << " row " << row;
                ASSERT_EQ(inverted.ScanLine(row)[i], row < 5 ? 205 : 154) << sign << " row " << row;
            }
    }
}

TEST(CameraFiltersEngine, InvertAndSharpen) {
    const TFastDIB source = RandomDIB(30, 20, 32, 8);
    TCameraDataImage invert;
    invert.Filters.Invert = true;
    const TFastDIB inverted = Filtered(source, invert);
    for (std::size_t i = 0; i < source.SizeImage(); ++i)
        ASSERT_EQ(inverted.Bits()[i], 255 - source.Bits()[i]);

    // A constant picture stays constant; a lone bright pixel gets brighter and its diagonal
    // neighbours at the sharpen distance darker.
    TFastDIB spot(20, 20, 24);
    std::fill(spot.Bits(), spot.Bits() + spot.SizeImage(), std::uint8_t(60));
    spot.Line(10)[30] = 120;
    TCameraDataImage sharpen;
    sharpen.Filters.Sharpen = true;
    sharpen.Filters.SharpenFactor = 2;
    const TFastDIB sharp = Filtered(spot, sharpen);
    EXPECT_EQ(sharp.Line(10)[30], (10 * 120 - 4 * 60) / 6);
    EXPECT_EQ(sharp.Line(12)[36], (10 * 60 - 3 * 60 - 120) / 6);
    EXPECT_EQ(sharp.Line(0)[0], 60);
    EXPECT_EQ(sharp.Line(19)[57], 60);
}

// Sharpening against the formula written out pixel by pixel, on pictures with row padding, at
// distances that leave inner columns, that leave none, and beyond the picture.
TEST(CameraFiltersEngine, SharpenMatchesTheFormulaAtEveryPixel) {
    for (int bpp : {24, 32})
        for (int distance : {1, 3, -2, 9, 40}) {
            const TFastDIB source = RandomDIB(19, -13, bpp, unsigned(bpp + distance));
            TFastDIB dib = Copy(source);
            std::vector<std::uint8_t> scratch;
            SharpenImage(dib, distance, scratch);
            const int f = std::abs(distance), n = bpp / 8;
            auto at = [&](int x, int y, int c) {
                return int(source.Line(std::clamp(y, 0, 12))[std::clamp(x, 0, 18) * n + c]);
            };
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 19; ++x)
                    for (int c = 0; c < n; ++c) {
                        const int v = 10 * at(x, y, c) - at(x - f, y - f, c) - at(x + f, y - f, c) -
                                      at(x - f, y + f, c) - at(x + f, y + f, c);
                        const int expected = c == 3 ? at(x, y, c) : std::clamp(v / 6, 0, 255);
                        ASSERT_EQ(dib.Line(y)[x * n + c], expected)
                            << bpp << " distance " << distance << " at " << x << "," << y << "," << c;
                    }
        }
}

// Each channel is the mix of the pixel's grey and itself, clamped: saturations from 0 to 256 mix
// within the levels, those beyond either end need the clamp, whatever the depth.
TEST(CameraFiltersEngine, SaturationMatchesTheFormulaOnEitherSideOfTheMixRange) {
    for (const int saturation : {-300, -1, 1, 100, 256, 257, 600, kSaturationLimit})
        for (const int bpp : {8, 24, 32}) {
            TFastDIB source = RandomDIB(9, 5, bpp, unsigned(bpp + 7));
            std::mt19937 random(unsigned(saturation + 1000));
            for (auto& colour : source.Palette())
                colour = std::uint32_t(random()) & 0xFFFFFFu;
            TFastDIB dib = Copy(source);
            AdjustSaturation(dib, saturation);
            auto mixed = [&](int b, int g, int r, int channel) {
                const std::int64_t grey = (b + g + r) / 3;
                const std::int64_t v = (grey * (256 - saturation) + std::int64_t(channel) * saturation) >> 8;
                return int(std::clamp<std::int64_t>(v, 0, 255));
            };
            SCOPED_TRACE(testing::Message() << "saturation " << saturation << " at " << bpp << " bits");
            if (bpp == 8) {
                for (std::size_t i = 0; i < 256; ++i) {
                    const std::uint32_t c = source.Palette()[i];
                    const int b = int(c & 0xFF), g = int(c >> 8 & 0xFF), r = int(c >> 16 & 0xFF);
                    const std::uint32_t expected = std::uint32_t(mixed(b, g, r, b)) |
                                                   std::uint32_t(mixed(b, g, r, g)) << 8 |
                                                   std::uint32_t(mixed(b, g, r, r)) << 16;
                    ASSERT_EQ(dib.Palette()[i], expected) << "entry " << i;
                }
                continue;
            }
            const int n = bpp / 8;
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 9; ++x) {
                    const std::uint8_t* p = source.Line(y) + x * n;
                    const std::uint8_t* q = dib.Line(y) + x * n;
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(q[c], mixed(p[0], p[1], p[2], p[c])) << x << "," << y << "," << c;
                    if (n == 4) {
                        ASSERT_EQ(q[3], p[3]);
                    }
                }
        }
}

// Camera records come from outside: a filter value at or near the limits of its type acts as the
// nearest value its filter takes, with no overflow on the way (the sanitizers fail the test on
// one), both through the engine's settings and when the effects are called with it directly.
TEST(CameraFiltersEngine, FilterValuesAtTheLimitsActAsTheNearestUsableValue) {
    using TSet = void (*)(TCameraDataImage&, int);
    const TSet red = [](TCameraDataImage& i, int v) { i.Attributes.Red = v; };
    const TSet contrast = [](TCameraDataImage& i, int v) { i.Attributes.Contrast = v; };
    const TSet brightness = [](TCameraDataImage& i, int v) { i.Attributes.Brightness = v; };
    const TSet saturation = [](TCameraDataImage& i, int v) { i.Attributes.Saturation = v; };
    const TSet sharpen = [](TCameraDataImage& i, int v) {
        i.Filters.Sharpen = true;
        i.Filters.SharpenFactor = v;
    };
    const struct {
        const char* Name;
        TSet Set;
        int Value;
        int Usable;
    } cases[] = {
        {"red", red, INT_MAX, 255},
        {"red", red, INT_MIN, -255},
        {"contrast", contrast, INT_MAX, 255},
        {"contrast", contrast, INT_MIN, -255},
        {"brightness", brightness, INT_MAX, 255},
        {"brightness", brightness, INT_MIN, -255},
        {"saturation", saturation, INT_MAX, kSaturationLimit},
        {"saturation", saturation, kSaturationLimit + 1, kSaturationLimit},
        {"saturation", saturation, INT_MIN, 0},
        {"saturation", saturation, -1, 0},
        {"sharpen", sharpen, INT_MAX, 100},
        {"sharpen", sharpen, INT_MIN, 100},
        {"sharpen", sharpen, INT_MIN + 1, 100},
        {"sharpen", sharpen, -3, 3},
    };
    for (int bpp : {24, 32}) {
        const TFastDIB source = RandomDIB(23, -17, bpp, unsigned(bpp));
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << " " << c.Value << " at " << bpp << " bits");
            TCameraDataImage extreme;
            c.Set(extreme, c.Value);
            TCameraDataImage usable;
            c.Set(usable, c.Usable);
            const TFastDIB expected = Filtered(source, usable);
            EXPECT_TRUE(SameBits(Filtered(source, extreme), expected));
            EXPECT_FALSE(SameBits(expected, source)) << "the usable value changes the picture";
        }
        std::vector<std::uint8_t> scratch;
        for (const int distance : {INT_MAX, INT_MIN}) {
            TFastDIB sharpened = Copy(source);
            SharpenImage(sharpened, distance, scratch);
            TFastDIB far = Copy(source);
            SharpenImage(far, 100, scratch);
            EXPECT_TRUE(SameBits(sharpened, far)) << distance;
        }
        for (const int value : {INT_MAX, INT_MIN}) {
            TFastDIB adjusted = Copy(source);
            AdjustSaturation(adjusted, value);
            TFastDIB limit = Copy(source);
            AdjustSaturation(limit, value > 0 ? kSaturationLimit : -kSaturationLimit);
            EXPECT_TRUE(SameBits(adjusted, limit)) << value;
        }
    }
}

// The engine takes the pixel steps of a row together; the picture must end as the steps run one
// by one over the whole picture leave it, at each depth and orientation, with row padding.
TEST(CameraFiltersEngine, EveryFilterAtOnceEqualsTheStepsOneByOne) {
    TCameraDataImage image;
    image.Attributes.Red = 30;
    image.Attributes.Green = -20;
    image.Attributes.Blue = 7;
    image.Attributes.Contrast = 25;
    image.Attributes.Brightness = -15;
    image.Attributes.Saturation = 300; // beyond 255: the mix clamps
    auto& f = image.Filters;
    f.Crop.Activate = true;
    f.Crop.BilinearStretch = true;
    f.Crop.Data = SerializeCropArea(TCropAreaData{37, 21, TRect{3, 2, 33, 19}});
    f.Deinterlacing = f.Grayscale = f.Invert = f.Flip = f.Flop = f.Sharpen = true;
    f.SharpenFactor = 2;
    for (bool grey : {false, true})
        for (int bpp : {8, 24, 32})
            for (int sign : {1, -1}) {
                f.Grayscale = grey;
                const TFastDIB source = RandomDIB(37, sign * 21, bpp, unsigned(bpp * sign));
                const TCameraFilterSettings settings(image, TCameraDataPrivacyMask{});
                TFastDIB expected = Copy(source);
                CropDIB(expected, settings.Crop(), TResampleMode::rmSmooth, cmStretchBack);
                DeinterlaceLineBlend(expected);
                ApplyChannelTables(expected, settings.ChannelTables());
                AdjustSaturation(expected, 300);
                if (grey)
                    AdjustSaturation(expected, 0);
                InvertImage(expected);
                MirrorImage(expected);
                FlipImageVertically(expected);
                std::vector<std::uint8_t> scratch;
                SharpenImage(expected, 2, scratch);
                EXPECT_TRUE(SameBits(Filtered(source, image), expected)) << grey << " " << bpp << " " << sign;
            }
}

TEST(CameraFiltersEngine, WorkersKeepTheSettingsTheyTook) {
    TCameraFiltersEngine session;
    session.SetSettings(TCameraDataImage{}, Mask("2x2,0,1,0,1-", pmOpaque));
    TCameraFiltersEngine worker;
    worker.LoadFrom(session);
    const auto taken = worker.Settings();
    session.SetSettings(TCameraDataImage{}, Mask("2x2,1,2,1,2-", pmOpaque));
    EXPECT_EQ(worker.Settings(), taken);
    EXPECT_EQ(taken->PrivacyMask().Mask, QStringLiteral("2x2,0,1,0,1-"));

    // A worker thread filtering while the owner changes the settings sees one set or the other
    // for each frame, never a mixture, and every frame has its mask.
    std::thread thread([&] {
        TCameraFiltersEngine own;
        for (int i = 0; i < 200; ++i) {
            own.LoadFrom(session);
            TFastDIB dib = RandomDIB(32, 32, 24, unsigned(i));
            own.ApplyFilters(&dib);
            const bool first = IsBlack(dib, 0, 0) && !IsBlack(dib, 31, 31);
            const bool second = IsBlack(dib, 31, 31) && !IsBlack(dib, 0, 0);
            ASSERT_TRUE(first || second) << i;
        }
    });
    for (int i = 0; i < 200; ++i)
        session.SetSettings(TCameraDataImage{}, Mask(i % 2 ? "2x2,0,1,0,1-" : "2x2,1,2,1,2-", pmOpaque));
    thread.join();
}
