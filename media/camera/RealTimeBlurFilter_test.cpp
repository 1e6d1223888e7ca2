#include "media/camera/RealTimeBlurFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

namespace {

TFastDIB RandomBlurDIB(int width, int height, int bpp, std::mt19937& random) {
    TFastDIB dib(width, height, bpp);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t i = 0; i < dib.SizeImage(); ++i)
        dib.Bits()[i] = std::uint8_t(byte(random));
    return dib;
}

// The box blur worked out pixel by pixel from its definition: the box of 2^d pixels averages
// pixels k - m - 1 to k + m inside the line, pixels 0 to k + m near its start and k - m to the
// last near its end (m = 2^(d-1) - 1); d is lowered while 2^d - 1 is not below the line; a line
// of 3 pixels or fewer is averaged whole.
std::vector<int> ReferenceLine(const std::vector<int>& p, int level) {
    const int n = int(p.size());
    int d = std::clamp(level, 2, 10);
    while (d > 2 && (1 << d) - 1 >= n)
        d = std::clamp(d - 1, 2, 10);
    std::vector<int> out(p.size());
    auto mean = [&](int from, int to) {
        int sum = 0;
        for (int i = from; i <= to; ++i)
            sum += p[std::size_t(i)];
        return sum / (to - from + 1);
    };
    if ((1 << d) - 1 >= n) {
        for (auto& v : out)
            v = mean(0, n - 1);
        return out;
    }
    const int m = ((1 << d) - 2) / 2;
    for (int k = 0; k < n; ++k) {
        if (k <= m)
            out[std::size_t(k)] = mean(0, k + m);
        else if (k < n - m)
            out[std::size_t(k)] = mean(k - m - 1, k + m);
        else
            out[std::size_t(k)] = mean(k - m, n - 1);
    }
    return out;
}

// Blurs the area (picture coordinates, already clipped) of a copy of `dib` with the reference,
// horizontally then vertically in memory row order.
void ReferenceBlurArea(TFastDIB& dib, const TRect& area, int level) {
    const int channels = dib.BytesPerPixel();
    const int h = dib.AbsHeight();
    const int first = dib.IsTopDown() ? area.Top : h - area.Bottom;
    auto at = [&](int row, int x, int c) -> std::uint8_t& {
        return dib.ScanLine(first + row)[(area.Left + x) * channels + c];
    };
    for (int c = 0; c < channels; ++c) {
        std::vector<std::vector<int>> rows;
        for (int y = 0; y < area.Height(); ++y) {
            std::vector<int> line;
            for (int x = 0; x < area.Width(); ++x)
                line.push_back(at(y, x, c));
            rows.push_back(ReferenceLine(line, level));
        }
        for (int x = 0; x < area.Width(); ++x) {
            std::vector<int> column;
            for (int y = 0; y < area.Height(); ++y)
                column.push_back(rows[std::size_t(y)][std::size_t(x)]);
            const auto blurred = ReferenceLine(column, level);
            for (int y = 0; y < area.Height(); ++y)
                at(y, x, c) = std::uint8_t(blurred[std::size_t(y)]);
        }
    }
}

bool SameBlurBits(const TFastDIB& a, const TFastDIB& b) {
    return a.SizeImage() == b.SizeImage() && std::equal(a.Bits(), a.Bits() + a.SizeImage(), b.Bits());
}

TFastDIB CopyBlurDIB(const TFastDIB& dib) {
    TFastDIB copy(dib.Width(), dib.Height(), dib.Bpp());
    std::copy(dib.Bits(), dib.Bits() + dib.SizeImage(), copy.Bits());
    copy.Palette() = dib.Palette();
    return copy;
}

} // namespace

TEST(RealTimeBlurFilter, LevelFollowsFrameSizeAndFactor) {
    struct Case {
        int width, height, factor, level;
    } cases[] = {
        {640, 480, 2, 3}, {640, 480, 4, 5}, {640, 480, 10, 7},
        {20, 20, 10, 2},  {480, 640, 4, 5}, // the larger side counts
        {9, 9, 10, 1},                      // no tenth: the least level
        {640, 480, 1, 3},                   // held to 2
        {640, 480, 99, 7}                   // held to 10
    };
    for (const auto& c : cases) {
        TRealTimeBlurFilter filter;
        filter.SetBlurFactor(c.factor);
        EXPECT_EQ(filter.GetBlurLevel(c.width, c.height), c.level)
            << c.width << "x" << c.height << " f" << c.factor;
    }
}

// Whole bitmaps (no area: Blur) and areas (BlurArea), each against the reference inside the
// area it must blur and unchanged outside it.
TEST(RealTimeBlurFilter, MatchesTheBoxAverageExactlyInsideTheAreaOnly) {
    std::mt19937 random(2141);
    struct Case {
        int width, height, bpp, factor;
        std::optional<TRect> area; // as asked
        TRect expected;            // after widening, moving back and clipping
    } cases[] = {
        {16, 16, 24, 10, {}, {0, 0, 16, 16}},
        {17, 33, 24, 2, {}, {0, 0, 17, 33}},
        {100, 37, 24, 10, {}, {0, 0, 100, 37}},
        {640, 24, 24, 4, {}, {0, 0, 640, 24}},
        {33, 300, 24, 7, {}, {0, 0, 33, 300}},
        {640, 480, 24, 4, TRect{10, 10, 11, 11}, {10, 10, 26, 26}},         // widened to 16 x 16
        {640, 480, 24, 4, TRect{639, 479, 640, 480}, {624, 464, 640, 480}}, // 1 x 1 at the corner
        {640, 480, 24, 4, TRect{100, 200, 200, 216}, {100, 200, 200, 216}}, // vertical box lowered
        {640, 480, 24, 4, TRect{-50, -50, 40, 30}, {0, 0, 40, 30}},         // clipped
        {640, 480, 24, 4, TRect{0, 0, 620, 460}, {0, 0, 640, 480}},         // inside the margins
        {640, 480, 32, 6, TRect{300, 100, 420, 180}, {300, 100, 420, 180}}, // per channel, alpha too
        {3, 3, 24, 4, TRect{0, 0, 3, 3}, {0, 0, 3, 3}},                     // no box fits: mean
        {2, 50, 24, 4, TRect{1, 10, 2, 12}, {0, 10, 2, 26}},                // narrower than the box
        {15, 100, 24, 10, TRect{0, 0, 15, 100}, {0, 0, 15, 100}},           // too small for Blur
        {40, 30, 8, 4, TRect{5, 5, 30, 25}, {5, 5, 30, 25}},                // grey palette
    };
    for (const auto& c : cases) {
        for (int sign : {1, -1}) {
            TFastDIB dib = RandomBlurDIB(c.width, sign * c.height, c.bpp, random);
            TFastDIB expected = CopyBlurDIB(dib);
            TRealTimeBlurFilter filter;
            filter.SetBlurFactor(c.factor);
            ReferenceBlurArea(expected, c.expected, filter.GetBlurLevel(dib));
            if (c.area)
                EXPECT_TRUE(filter.BlurArea(dib, *c.area));
            else
                filter.Blur(dib);
            EXPECT_TRUE(SameBlurBits(dib, expected))
                << c.width << "x" << sign * c.height << " area " << c.expected.Left << "," << c.expected.Top;
        }
    }
}

TEST(RealTimeBlurFilter, LeavesWhatItCannotBlurAndSaysSo) {
    std::mt19937 random(7);
    TRealTimeBlurFilter filter;
    for (auto [width, height, bpp] : {std::tuple{15, 100, 24}, {100, 15, 24}, {64, 64, 32}, {64, 64, 8}}) {
        TFastDIB dib = RandomBlurDIB(width, height, bpp, random);
        const TFastDIB before = CopyBlurDIB(dib);
        filter.Blur(dib);
        EXPECT_TRUE(SameBlurBits(dib, before)) << width << "x" << height << "x" << bpp;
    }
    // An 8-bit bitmap with a colour palette: its indexes cannot be averaged.
    TFastDIB indexed = RandomBlurDIB(64, 64, 8, random);
    indexed.Palette()[1] = 0xFF0000;
    const TFastDIB before = CopyBlurDIB(indexed);
    EXPECT_FALSE(filter.BlurArea(indexed, TRect{0, 0, 20, 20}));
    EXPECT_TRUE(SameBlurBits(indexed, before));
    // An area wholly outside the bitmap has nothing to blur.
    TFastDIB dib = RandomBlurDIB(64, 64, 24, random);
    const TFastDIB untouched = CopyBlurDIB(dib);
    EXPECT_TRUE(filter.BlurArea(dib, TRect{100, 100, 200, 200}));
    EXPECT_TRUE(SameBlurBits(dib, untouched));
}

TEST(RealTimeBlurFilter, ConstantColourStaysConstant) {
    TFastDIB dib(37, -29, 24);
    std::fill(dib.Bits(), dib.Bits() + dib.SizeImage(), std::uint8_t(173));
    TRealTimeBlurFilter filter;
    filter.SetBlurFactor(10);
    filter.Blur(dib);
    for (int y = 0; y < dib.AbsHeight(); ++y)
        for (int x = 0; x < dib.Width() * 3; ++x)
            ASSERT_EQ(dib.Line(y)[x], 173) << x << "," << y;
}
