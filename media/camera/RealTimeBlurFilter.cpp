/*
 * Blurs an area of a bitmap in place by averaging along rows into a work buffer, then along
 * columns back into the bitmap. BlurArea widens and clips the area, takes the box exponent from
 * the size of the whole frame and hands BlurBlock the first memory row. Both passes lower that
 * exponent to fit their own side, and keep a running sum that gains one pixel and loses one per
 * step. The work buffers belong to the filter object, so calls on one object must not overlap.
 */
#include "media/camera/RealTimeBlurFilter.h"

#include <algorithm>
#include <cmath>

namespace {

// The exponent of the largest box that fits a side of `count` pixels, starting from `level`;
// 0 when not even the box of 4 pixels fits.
int FitLevel(int level, int count) {
    // With level 5, a side of 16 gets 4, since 15 is below 16, and a side of 15 gets 3. A side of
    // 4 is the shortest that still takes a box.
    int d = std::clamp(level, 2, 10);
    while (d > 2 && (1 << d) - 1 >= count)
        --d;
    return (1 << d) - 1 < count ? d : 0;
}

bool IsGreyPalette(const TFastDIB& dib) {
    const auto& palette = dib.Palette();
    // The mask drops the top byte of the entry. When entry i is the grey i, indexes are brightness
    // values and their average is meaningful.
    for (std::uint32_t i = 0; i < 256; ++i)
        if ((palette[i] & 0xFFFFFFu) != (i << 16 | i << 8 | i))
            return false;
    return true;
}

} // namespace

void TRealTimeBlurFilter::SetBlurFactor(int32_t value) {
    blurFactor_ = std::clamp(value, 2, 10);
}

int32_t TRealTimeBlurFilter::GetBlurLevel(const TFastDIB& dib) const {
    return GetBlurLevel(dib.Width(), dib.AbsHeight());
}

// Takes a tenth of the larger side, scales it by (factor - 1) / 9 and finds the first level whose
// 2^level - 1 reaches it. For 640 x 480 and factor 4: 64 x 3 / 9 = 21.3, rounded to 21; 15 is too
// small and 31 is enough, so the level is 5.
int32_t TRealTimeBlurFilter::GetBlurLevel(int width, int height) const {
    const std::int64_t side = std::max(width, height);
    const std::int64_t tenth = side * 10 / 100;
    double amount = 0;
    if (tenth > 0 && blurFactor_ >= 1 && blurFactor_ <= 10)
        amount = double(tenth) * double(blurFactor_ - 1) / 9.0;
    // nearbyint rounds ties to even under the default rounding mode.
    const double rounded = std::nearbyint(amount);
    int32_t level = 1;
    while (level < 30 && double((std::int64_t(1) << level) - 1) < rounded)
        ++level;
    return level;
}

// Source and target must not overlap: the sum later subtracts pixels at positions whose results
// are already written. A count of 0 writes nothing and reaches no division.
void TRealTimeBlurFilter::BlurLine(const std::uint8_t* source, std::uint8_t* target, int count,
                                   std::ptrdiff_t step, int channels, int level) {
    const int d = FitLevel(level, count);
    for (int c = 0; c < channels; ++c) {
        const std::uint8_t* p = source + c;
        std::uint8_t* t = target + c;
        auto at = [&](int i) -> std::uint32_t { return p[std::ptrdiff_t(i) * step]; };
        auto put = [&](int i, std::uint32_t v) { t[std::ptrdiff_t(i) * step] = std::uint8_t(v); };
        if (d == 0) {
            std::uint32_t sum = 0;
            for (int i = 0; i < count; ++i)
                sum += at(i);
            for (int i = 0; i < count; ++i)
                put(i, sum / std::uint32_t(count));
            continue;
        }
        // The sum carries o = 2^d - 1 pixels between steps, one short of the box, and m is how far
        // the box reaches past the pixel being written. For d = 2, o is 3 and m is 1.
        const int o = (1 << d) - 1;
        const int m = ((1 << d) - 2) / 2;
        std::uint32_t s = 0;
        // Start of the line: the box is cut off at pixel 0, so the divisor is the number of pixels
        // summed so far. With d = 2, pixel 0 is the mean of pixels 0 and 1, and pixel 1 that of 0
        // to 2.
        for (int i = 0; i < o; ++i) {
            s += at(i);
            if (i >= m)
                put(i - m, s / std::uint32_t(i + 1));
        }
        for (int i = o; i < count; ++i) {
            const std::uint32_t v = at(i);
            // The new pixel completes the box of 2^d, so a shift replaces the division. The sum is
            // at most 1024 x 255, far inside 32 bits.
            put(i - m, (s + v) >> d);
            s = s + v - at(i - o);
        }
        // End of the line: nothing new enters, and the oldest pixel leaves before each write. With
        // 5 pixels and d = 2, pixel 4 drops pixel 2 from the sum and divides by 5 + 3 - 4 - 1 - 1
        // = 2.
        for (int k = count - m; k < count; ++k) {
            s -= at(k + m - o);
            put(k, s / std::uint32_t(count + o - k - m - 1));
        }
    }
}

// Does the arithmetic of BlurLine down the columns, with a whole row taking the place of a pixel.
// The results of the two must stay in step, so a change to divisors or ranges belongs in both.
void TRealTimeBlurFilter::BlurVertical(const std::uint8_t* source, std::ptrdiff_t sourceStride,
                                       std::uint8_t* target, std::ptrdiff_t targetStride, int width,
                                       int height, int channels, int level) {
    const int d = FitLevel(level, height);
    const std::size_t n = std::size_t(width) * std::size_t(channels);
    // Rows are summed whole, one running sum per byte of a row, so the pass reads memory in order.
    sums_.assign(n, 0);
    std::uint32_t* s = sums_.data();
    auto row = [&](int i) { return source + std::ptrdiff_t(i) * sourceStride; };
    auto out = [&](int i) { return target + std::ptrdiff_t(i) * targetStride; };
    if (d == 0) {
        for (int i = 0; i < height; ++i)
            for (std::size_t x = 0; x < n; ++x)
                s[x] += row(i)[x];
        for (int i = 0; i < height; ++i)
            for (std::size_t x = 0; x < n; ++x)
                out(i)[x] = std::uint8_t(s[x] / std::uint32_t(height));
        return;
    }
    const int o = (1 << d) - 1;
    const int m = ((1 << d) - 2) / 2;
    for (int i = 0; i < o; ++i) {
        const std::uint8_t* r = row(i);
        for (std::size_t x = 0; x < n; ++x)
            s[x] += r[x];
        if (i >= m) {
            std::uint8_t* t = out(i - m);
            const std::uint32_t div = std::uint32_t(i + 1);
            for (std::size_t x = 0; x < n; ++x)
                t[x] = std::uint8_t(s[x] / div);
        }
    }
    // Row j enters, the result for row j - m is written, and row j - o leaves, so the source has
    // to keep old rows intact; that is why the target is another buffer.
    for (int j = o; j < height; ++j) {
        const std::uint8_t* r = row(j);
        const std::uint8_t* old = row(j - o);
        std::uint8_t* t = out(j - m);
        for (std::size_t x = 0; x < n; ++x) {
            const std::uint32_t v = s[x] + r[x];
            t[x] = std::uint8_t(v >> d);
            s[x] = v - old[x];
        }
    }
    for (int k = height - m; k < height; ++k) {
        const std::uint8_t* old = row(k + m - o);
        std::uint8_t* t = out(k);
        const std::uint32_t div = std::uint32_t(height + o - k - m - 1);
        for (std::size_t x = 0; x < n; ++x) {
            s[x] -= old[x];
            t[x] = std::uint8_t(s[x] / div);
        }
    }
}

void TRealTimeBlurFilter::BlurBlock(std::uint8_t* origin, std::ptrdiff_t stride, int width, int height,
                                    int channels, int level) {
    const std::ptrdiff_t workStride = std::ptrdiff_t(width) * channels;
    // The horizontal pass writes here only, and BlurVertical sizes its sums before its first
    // write, so a failed allocation in either leaves the bitmap untouched.
    work_.resize(std::size_t(workStride) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        BlurLine(origin + y * stride, work_.data() + y * workStride, width, channels, channels, level);
    BlurVertical(work_.data(), workStride, origin, stride, width, height, channels, level);
}

void TRealTimeBlurFilter::Blur(TFastDIB& dib) {
    if (dib.Bpp() != 24 || dib.Width() < 16 || dib.AbsHeight() < 16)
        return;
    BlurArea(dib, TRect{0, 0, dib.Width(), dib.AbsHeight()});
}

bool TRealTimeBlurFilter::BlurArea(TFastDIB& dib, TRect area) {
    const int width = dib.Width();
    const int height = dib.AbsHeight();
    if (dib.Bpp() == 8 && !IsGreyPalette(dib))
        return false;
    if (dib.IsEmpty())
        return true;
    // A small area gets a box of 16 pixels, kept inside the bitmap so that an area at the right
    // or bottom edge is not clipped back to a side too narrow to blur.
    auto widen = [](int& low, int& high, int size) {
        // The 64-bit difference keeps extreme coordinates from overflowing. In a 640-wide bitmap,
        // 639..640 first becomes 639..655 and then moves back by 15 to 624..640.
        if (std::int64_t(high) - low >= 16)
            return;
        high = int(std::min<std::int64_t>(std::int64_t(low) + 16, INT32_MAX));
        if (high > size) {
            low -= high - size;
            high = size;
        }
    };
    widen(area.Left, area.Right, width);
    widen(area.Top, area.Bottom, height);
    area.Left = std::max(area.Left, 0);
    area.Top = std::max(area.Top, 0);
    area.Right = std::min(area.Right, width);
    area.Bottom = std::min(area.Bottom, height);
    if (area.IsEmpty())
        return true;
    // An area that covers nearly the whole frame is blurred as the whole frame.
    const int w5 = int(std::lround(width * 0.05));
    // At 640 x 480 the margins are 32 and 24 pixels, so an area from 0,0 to 620,460 becomes the
    // whole frame.
    const int h5 = int(std::lround(height * 0.05));
    if (area.Left <= w5 && area.Top <= h5 && area.Right >= width - w5 && area.Bottom >= height - h5)
        area = TRect{0, 0, width, height};
    const int channels = dib.BytesPerPixel();
    // The passes run in memory order, as the bitmap stores its rows.
    const int firstRow = dib.IsTopDown() ? area.Top : height - area.Bottom;
    // In a bottom-up bitmap the area's lowest picture row comes first in memory: with height 480
    // and Bottom 26, the block starts at row 454. The box takes one more row before a pixel than
    // after it, so memory order affects the result.
    std::uint8_t* origin = dib.ScanLine(firstRow) + std::ptrdiff_t(area.Left) * channels;
    // The level comes from the frame, not the area, so areas of different sizes are blurred alike
    // unless a side is too short. At level 5, an area 100 wide and 16 high keeps 5 across and
    // drops to 4 down.
    BlurBlock(origin, dib.BytesPerLine(), area.Width(), area.Height(), channels, GetBlurLevel(dib));
    return true;
}
