// TRealTimeBlurFilter: a separable box blur with running sums, fast enough for every displayed
// frame; the camera filters engine draws blurred privacy-mask areas with it. One horizontal pass
// into a work buffer and one vertical pass back cost a fixed number of additions per pixel and
// channel whatever the box size. The box follows the frame size and a blur factor, so a factor
// looks alike on small and large frames.
//
// Contract:
//  1. Owner thread: one thread at a time. The filter keeps its work buffers between calls so
//     frames of one size allocate nothing; each filters engine owns its own filter.
//  2. `SetBlurFactor` holds the factor to 2..10; the filter starts with 4.
//  3. The box of 2^d pixels (d from `GetBlurLevel`, lowered per pass while 2^d - 1 is not below
//     the side) averages pixels k - 2^(d-1) to k + 2^(d-1) - 1 inside, and only the pixels of the
//     line near its ends. A side of 3 pixels or fewer has no box that fits: each of its pixels
//     becomes the mean of the whole side, so a narrow area is still blurred.
//  4. `Blur` blurs whole 24-bit bitmaps of at least 16 x 16 and leaves any other bitmap as it is.
//  5. `BlurArea` blurs 24-bit and 32-bit bitmaps per channel, and 8-bit bitmaps whose palette is
//     the grey scale; it answers false, changing nothing, for an 8-bit bitmap with another palette
//     (its indexes have no order), so that the caller can cover the area instead. An area below
//     16 pixels is widened to 16 and moved back inside the bitmap; the area is then clipped, and
//     one that lies wholly outside the bitmap has nothing to blur (true). Pixels outside the area
//     do not enter its averages.
//  6. Work buffers that cannot be allocated raise std::bad_alloc; the bitmap is then unchanged.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/Rect.h"

#include <cstdint>
#include <vector>

class TRealTimeBlurFilter {
public:
    int32_t BlurFactor() const { return blurFactor_; }
    void SetBlurFactor(int32_t value);

    void Blur(TFastDIB& dib);
    // `area` in picture pixels from the top-left, left and top inclusive (see the contract).
    bool BlurArea(TFastDIB& dib, TRect area);

    // The box-size exponent for a bitmap of that size with the current factor.
    int32_t GetBlurLevel(const TFastDIB& dib) const;
    int32_t GetBlurLevel(int width, int height) const;

    // One line of `count` pixels of `channels` bytes each, `step` bytes apart, blurred from
    // `source` into `target` with the box of 2^level pixels (lowered to fit the line).
    static void BlurLine(const std::uint8_t* source, std::uint8_t* target, int count, std::ptrdiff_t step,
                         int channels, int level);

private:
    // Blurs a width x height block (picture rows `stride` bytes apart) in place.
    void BlurBlock(std::uint8_t* origin, std::ptrdiff_t stride, int width, int height, int channels,
                   int level);
    void BlurVertical(const std::uint8_t* source, std::ptrdiff_t sourceStride, std::uint8_t* target,
                      std::ptrdiff_t targetStride, int width, int height, int channels, int level);

    int32_t blurFactor_ = 4;
    std::vector<std::uint8_t> work_;
    std::vector<std::uint32_t> sums_;
};
