#include "foundation/graphics/GraphicsLibrary.h"

#include "foundation/graphics/DIBPainter.h"
#include "foundation/util/ModuleUtils.h"
#include "platform/base/Rounding.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTROVA_HAS_SSSE3_PATH 1
#endif
#include <vector>

namespace {

std::uint8_t Luma(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    return std::uint8_t((r * 77 + g * 150 + b * 29) >> 8);
}

// Converts `width` pixels of one row between depths; `palette` is the source's for 8 bits.
void ConvertRow(const std::uint8_t* src, int srcBpp, const std::array<std::uint32_t, 256>& palette,
                std::uint8_t* dst, int dstBpp, int width) {
    if (srcBpp == dstBpp) {
        std::memcpy(dst, src, std::size_t(width) * std::size_t(srcBpp / 8));
        return;
    }
    const int srcStep = srcBpp / 8;
    const int dstStep = dstBpp / 8;
    for (int x = 0; x < width; ++x, src += srcStep, dst += dstStep) {
        std::uint8_t b, g, r;
        if (srcBpp == 8) {
            const std::uint32_t c = palette[*src];
            b = std::uint8_t(c);
            g = std::uint8_t(c >> 8);
            r = std::uint8_t(c >> 16);
        } else {
            b = src[0];
            g = src[1];
            r = src[2];
        }
        if (dstBpp == 8) {
            dst[0] = Luma(b, g, r);
            continue;
        }
        dst[0] = b;
        dst[1] = g;
        dst[2] = r;
        if (dstBpp == 32)
            dst[3] = 255;
    }
}

#ifdef KESTROVA_HAS_SSSE3_PATH
// Four pixels per step with SSSE3 byte shuffles, on processors that have them; returns how
// many pixels it converted. A 16-byte load reads 4 bytes past the 12 it uses, so it stops while
// those bytes still lie inside the row.
__attribute__((target("ssse3"))) int Convert24To32Ssse3(const std::uint8_t* src, std::uint8_t* dst,
                                                        int width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 6 <= width; x += 4, src += 12, dst += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_shuffle_epi8(in, spread), alpha));
    }
    return x;
}

// Four pixels per step: the fourth bytes dropped by one shuffle. The 16-byte store writes 4 bytes
// past the 12 it fills, so it stops while those bytes still lie inside the row (the next step
// writes them again).
__attribute__((target("ssse3"))) int Convert32To24Ssse3(const std::uint8_t* src, std::uint8_t* dst,
                                                        int width) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 6 <= width; x += 4, src += 16, dst += 12)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), pack));
    return x;
}

// A row of 32-bit pixels doubled across into 24-bit ones (each source pixel twice), four source
// pixels (eight output pixels, 24 bytes) a step; returns how many source pixels it did.
__attribute__((target("ssse3"))) int Double32To24Ssse3(const std::uint8_t* src, std::uint8_t* dst,
                                                       int width) {
    const __m128i first = _mm_setr_epi8(0, 1, 2, 0, 1, 2, 4, 5, 6, 4, 5, 6, 8, 9, 10, 8);
    const __m128i second = _mm_setr_epi8(9, 10, 12, 13, 14, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    int x = 0;
    for (; x + 4 <= width; x += 4, src += 16, dst += 24) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(in, first));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm_shuffle_epi8(in, second));
    }
    return x;
}

const bool hasSsse3 = __builtin_cpu_supports("ssse3");
#endif

// Converts `width` pixels of 3 or 4 bytes (`In`) to pixels of 4 or 3 bytes (`Out`), a 32-bit
// result opaque: by byte shuffles where the processor has them, the rest pixel by pixel.
template <int In, int Out>
void ConvertColours(const std::uint8_t* src, std::uint8_t* dst, int width) {
    int x = 0;
#ifdef KESTROVA_HAS_SSSE3_PATH
    if (hasSsse3)
        x = In == 3 ? Convert24To32Ssse3(src, dst, width) : Convert32To24Ssse3(src, dst, width);
#endif
    for (; x < width; ++x) {
        std::memcpy(dst + std::size_t(x) * Out, src + std::size_t(x) * In, 3);
        if constexpr (Out == 4)
            dst[std::size_t(x) * 4 + 3] = 255;
    }
}

// Converts one row of pixels between depths: 24 and 32 bits by ConvertColours, others by
// ConvertRow.
void ConvertAnyRow(const std::uint8_t* src, int srcBpp, const std::array<std::uint32_t, 256>& palette,
                   std::uint8_t* dst, int dstBpp, int width) {
    if (srcBpp == 24 && dstBpp == 32)
        ConvertColours<3, 4>(src, dst, width);
    else if (srcBpp == 32 && dstBpp == 24)
        ConvertColours<4, 3>(src, dst, width);
    else
        ConvertRow(src, srcBpp, palette, dst, dstBpp, width);
}

int QImageDepth(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_BGR888:
        return 24;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return 32;
    default:
        return 0;
    }
}

// Column and row positions of nearest-pixel resampling: output i takes input i * in / out.
std::vector<int> NearestPositions(int in, int out) {
    std::vector<int> pos(static_cast<std::size_t>(out));
    for (int i = 0; i < out; ++i)
        pos[std::size_t(i)] = int(static_cast<long long>(i) * in / out);
    return pos;
}

// Source pixels of `In` bytes to output pixels of `Out` bytes (24- and 32-bit pictures: three
// colour bytes, and an opaque fourth byte for a 32-bit output of a 24-bit source), so that each
// copy is a fixed-size move. Colour pixels move as one 4-byte word: a 3-byte output pixel takes
// the next one's first byte as well (written again with that pixel), a 3-byte source pixel gives
// its neighbour's first byte (dropped, or replaced by the opaque fourth byte). Neither may pass
// the end of a row, so the last output pixel, and those taken from a 3-byte source's last
// column, move byte by byte. A 32-bit row doubled across into 24 bits goes by byte shuffles.
template <int In, int Out, typename TSource>
void ResizeNearestOf(const TSource& source, TFastDIB& dest) {
    std::vector<int> xs = NearestPositions(source.Width(), dest.Width());
    int words = 0;
    if constexpr (In > 1) {
        words = Out == 3 ? dest.Width() - 1 : dest.Width();
        if (In == 3)
            words = int(std::lower_bound(xs.begin(), xs.begin() + std::max(words, 0), source.Width() - 1) -
                        xs.begin());
    }
    for (int& x : xs)
        x *= In;
    [[maybe_unused]] const bool doubled = dest.Width() == 2 * source.Width();
    const std::vector<int> ys = NearestPositions(source.AbsHeight(), dest.AbsHeight());
    for (int y = 0; y < dest.AbsHeight(); ++y) {
        // A row the previous output row took from the same source row is the same row again.
        if (y > 0 && ys[std::size_t(y)] == ys[std::size_t(y - 1)]) {
            std::memcpy(dest.Line(y), dest.Line(y - 1), std::size_t(dest.Width()) * Out);
            continue;
        }
        const std::uint8_t* src = source.Line(ys[std::size_t(y)]);
        std::uint8_t* dst = dest.Line(y);
        int done = 0; // output pixels
#ifdef KESTROVA_HAS_SSSE3_PATH
        if constexpr (In == 4 && Out == 3)
            if (doubled && hasSsse3)
                done = std::min(2 * Double32To24Ssse3(src, dst, source.Width()), words);
#endif
        dst += std::size_t(done) * Out;
        const int* x = xs.data() + done;
        for (const int* end = xs.data() + words; x < end; ++x, dst += Out) {
            std::uint32_t word;
            std::memcpy(&word, src + *x, 4);
            if constexpr (In == 3 && Out == 4)
                word |= 0xFF000000u;
            std::memcpy(dst, &word, 4);
        }
        for (const int* end = xs.data() + xs.size(); x < end; ++x, dst += Out) {
            if constexpr (In == Out) {
                std::memcpy(dst, src + *x, Out);
            } else {
                std::memcpy(dst, src + *x, 3);
                if constexpr (Out == 4)
                    dst[3] = 255;
            }
        }
    }
}

// Pixels a caller lends (StretchLentPixels), read as a TFastDIB's.
struct TLentPixels {
    const std::uint8_t* Bits;
    int PixelWidth, PixelHeight, RowBytes, Bpp;

    int Width() const { return PixelWidth; }
    int AbsHeight() const { return PixelHeight < 0 ? -PixelHeight : PixelHeight; }
    int BytesPerPixel() const { return Bpp / 8; }
    const std::uint8_t* Line(int y) const {
        return Bits + std::size_t(PixelHeight < 0 ? y : AbsHeight() - 1 - y) * std::size_t(RowBytes);
    }
};

template <typename TSource>
void ResizeNearest(const TSource& source, TFastDIB& dest) {
    const int in = source.BytesPerPixel(), out = dest.BytesPerPixel();
    if (in == 1 && out == 1)
        ResizeNearestOf<1, 1>(source, dest);
    else if (in == 3 && out == 3)
        ResizeNearestOf<3, 3>(source, dest);
    else if (in == 4 && out == 4)
        ResizeNearestOf<4, 4>(source, dest);
    else if (in == 3 && out == 4)
        ResizeNearestOf<3, 4>(source, dest);
    else if (in == 4 && out == 3)
        ResizeNearestOf<4, 3>(source, dest);
}

// One axis of bilinear resampling: for each output position, the first input index and the
// weight (0..256) of the next one, with pixel centres aligned.
struct TTap {
    int Index;
    int Weight;
};

std::vector<TTap> BilinearTaps(int in, int out) {
    std::vector<TTap> taps(static_cast<std::size_t>(out));
    const double scale = double(in) / double(out);
    for (int i = 0; i < out; ++i) {
        double pos = (i + 0.5) * scale - 0.5;
        pos = std::clamp(pos, 0.0, double(in - 1));
        int index = int(pos);
        int weight = int(std::lround((pos - index) * 256));
        if (index >= in - 1) {
            index = in - 1;
            weight = 0;
        }
        taps[std::size_t(i)] = {index, weight};
    }
    return taps;
}

// The loops below are built twice, for AVX2 and for the plain processor; the AVX2 form runs where
// the processor has it. The choice is made by a check of the processor in the program's own code
// rather than by the loader (function clones), whose choosing runs before any sanitizer starts.
#if defined(KESTROVA_HAS_SSSE3_PATH)
#define KESTROVA_HAS_AVX2_PATH 1
const bool hasAvx2 = __builtin_cpu_supports("avx2");
#define KESTROVA_ROW_LOOP [[gnu::always_inline]] inline
#else
#define KESTROVA_ROW_LOOP inline
#endif

// One output row of bilinear resampling from its two blended source rows.
KESTROVA_ROW_LOOP void BlendRowsDownLoop(const std::uint16_t* __restrict upper,
                                         const std::uint16_t* __restrict lower, std::uint32_t upperWeight,
                                         std::uint32_t lowerWeight, std::uint8_t* __restrict dst,
                                         std::size_t count) {
    std::size_t i = 0;
#ifdef __SSE2__
    // Sixteen values a step in 32-bit sums (at most 65280 * 256 + 32768), whose low and high
    // halves come from the 16-bit products, the weights being at most 256.
    const __m128i wu = _mm_set1_epi16(std::int16_t(upperWeight));
    const __m128i wl = _mm_set1_epi16(std::int16_t(lowerWeight));
    const __m128i half = _mm_set1_epi32(32768);
    const auto blendEight = [&](std::size_t at) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + at));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + at));
        const __m128i uLow = _mm_mullo_epi16(u, wu), uHigh = _mm_mulhi_epu16(u, wu);
        const __m128i lLow = _mm_mullo_epi16(l, wl), lHigh = _mm_mulhi_epu16(l, wl);
        const __m128i first = _mm_add_epi32(
            _mm_add_epi32(_mm_unpacklo_epi16(uLow, uHigh), _mm_unpacklo_epi16(lLow, lHigh)), half);
        const __m128i second = _mm_add_epi32(
            _mm_add_epi32(_mm_unpackhi_epi16(uLow, uHigh), _mm_unpackhi_epi16(lLow, lHigh)), half);
        return _mm_packs_epi32(_mm_srli_epi32(first, 16), _mm_srli_epi32(second, 16));
    };
    for (; i + 16 <= count; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_packus_epi16(blendEight(i), blendEight(i + 8)));
#endif
    for (; i < count; ++i)
        dst[i] = std::uint8_t((upper[i] * upperWeight + lower[i] * lowerWeight + 32768) >> 16);
}

// One output row of a picture doubled both ways (ResizeBilinearDoubled): the two source rows
// blended down with weights of 4 in all, then across into the even and the odd output pixels of
// the row, kept apart. Every sum fits in 16 bits, so that the loops run on 16-bit values.
KESTROVA_ROW_LOOP void BlendDoubledRowLoop(const std::uint8_t* __restrict upper,
                                           const std::uint8_t* __restrict lower, std::uint16_t upperWeight,
                                           std::uint16_t lowerWeight, int channels, int rowBytes,
                                           std::uint16_t* __restrict down, std::uint8_t* __restrict even,
                                           std::uint8_t* __restrict odd) {
    for (int j = 0; j < rowBytes; ++j)
        down[j] = std::uint16_t(upper[j] * upperWeight + lower[j] * lowerWeight);
    for (int j = 0; j < channels; ++j) {
        even[j] = std::uint8_t(std::uint16_t(4 * down[j] + 8) >> 4);
        const int last = rowBytes - channels + j;
        odd[last] = std::uint8_t(std::uint16_t(4 * down[last] + 8) >> 4);
    }
    for (int j = channels; j < rowBytes; ++j)
        even[j] = std::uint8_t(std::uint16_t(down[j - channels] + 3 * down[j] + 8) >> 4);
    for (int j = 0; j < rowBytes - channels; ++j)
        odd[j] = std::uint8_t(std::uint16_t(3 * down[j] + down[j + channels] + 8) >> 4);
}

// Runs one of the loops above in its AVX2 form where the processor has it, else in its plain form.
#ifdef KESTROVA_HAS_AVX2_PATH
template <auto Loop, typename... TArgs>
__attribute__((target("avx2"))) void RunRowLoopAvx2(TArgs... args) {
    Loop(args...);
}
#endif
template <auto Loop, typename... TArgs>
void RunRowLoopPlain(TArgs... args) {
    Loop(args...);
}
template <auto Loop, typename... TArgs>
void RunRowLoop(TArgs... args) {
#ifdef KESTROVA_HAS_AVX2_PATH
    if (hasAvx2) {
        RunRowLoopAvx2<Loop>(args...);
        return;
    }
#endif
    RunRowLoopPlain<Loop>(args...);
}

#ifdef KESTROVA_HAS_SSSE3_PATH
// Lays even and odd pixels out alternately, four of each a step; returns how many pairs it did.
// Loads read 16 bytes where a step uses 12 (3-byte pixels): the rows carry 16 bytes of padding.
__attribute__((target("ssse3"))) int InterleavePixelsSsse3(const std::uint8_t* even, const std::uint8_t* odd,
                                                           int channels, int width, std::uint8_t* dst) {
    int x = 0;
    if (channels == 4) {
        for (; x + 4 <= width; x += 4, even += 16, odd += 16, dst += 32) {
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(even));
            const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(odd));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi32(e, o));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi32(e, o));
        }
        return x;
    }
    // Output: e0 e1 e2 o0 o1 o2 e3 e4 e5 o3 o4 o5 e6 e7 e8 o6 | o7 o8 e9 e10 e11 o9 o10 o11.
    const __m128i evenFirst = _mm_setr_epi8(0, 1, 2, -1, -1, -1, 3, 4, 5, -1, -1, -1, 6, 7, 8, -1);
    const __m128i oddFirst = _mm_setr_epi8(-1, -1, -1, 0, 1, 2, -1, -1, -1, 3, 4, 5, -1, -1, -1, 6);
    const __m128i evenSecond = _mm_setr_epi8(-1, -1, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i oddSecond = _mm_setr_epi8(7, 8, -1, -1, -1, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1);
    for (; x + 4 <= width; x += 4, even += 12, odd += 12, dst += 24) {
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(even));
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(odd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_or_si128(_mm_shuffle_epi8(e, evenFirst), _mm_shuffle_epi8(o, oddFirst)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16),
                         _mm_or_si128(_mm_shuffle_epi8(e, evenSecond), _mm_shuffle_epi8(o, oddSecond)));
    }
    return x;
}
#endif

// Bilinear resampling to twice the width and twice the height. Each output byte is then the
// four nearest source bytes weighed 9, 3, 3 and 1 sixteenths (at the picture's edges 12 and 4, or
// 16), rounded: the bytes ResizeBilinear gives, whose weights are then all multiples of 64.
template <int Channels>
void ResizeBilinearDoubled(const TFastDIB& source, TFastDIB& dest) {
    const int width = source.Width(), rows = source.AbsHeight();
    const int rowBytes = width * Channels;
    std::vector<std::uint16_t> down(static_cast<std::size_t>(rowBytes));
    std::vector<std::uint8_t> evens(std::size_t(rowBytes) + 16), odds(evens.size());
    for (int y = 0; y < dest.AbsHeight(); ++y) {
        // Output row 2k + 1 lies a quarter below source row k, row 2k + 2 three quarters; the first
        // and the last rows take the first and the last source rows whole.
        const int k = (y - 1) / 2;
        const bool edge = y == 0 || y == dest.AbsHeight() - 1;
        const int upper = edge ? (y == 0 ? 0 : rows - 1) : k;
        const int lower = edge ? upper : k + 1;
        const std::uint16_t lowerWeight = edge ? 0 : (y % 2 ? 1 : 3);
        RunRowLoop<BlendDoubledRowLoop>(source.Line(upper), source.Line(lower),
                                        std::uint16_t(4 - lowerWeight), lowerWeight, Channels, rowBytes,
                                        down.data(), evens.data(), odds.data());
        std::uint8_t* dst = dest.Line(y);
        int x = 0;
#ifdef KESTROVA_HAS_SSSE3_PATH
        if (hasSsse3)
            x = InterleavePixelsSsse3(evens.data(), odds.data(), Channels, width, dst);
#endif
        for (; x < width; ++x) {
            std::memcpy(dst + std::size_t(x) * 2 * Channels, evens.data() + std::size_t(x) * Channels,
                        Channels);
            std::memcpy(dst + std::size_t(x) * 2 * Channels + Channels,
                        odds.data() + std::size_t(x) * Channels, Channels);
        }
    }
}

// Bilinear resampling in two passes that give the same bytes as blending the four source pixels
// of each output pixel at once: each source row a picture needs is blended across once (into 16-bit
// sums of weight 256) and kept while the output rows use it, then each output row blends its two
// source rows down, a loop the compiler runs on whole vectors.
template <int Channels>
void ResizeBilinear(const TFastDIB& source, TFastDIB& dest) {
    if (dest.Width() == 2 * source.Width() && dest.AbsHeight() == 2 * source.AbsHeight() &&
        source.Width() >= 2) {
        ResizeBilinearDoubled<Channels>(source, dest);
        return;
    }
    const std::vector<TTap> xs = BilinearTaps(source.Width(), dest.Width());
    const std::vector<TTap> ys = BilinearTaps(source.AbsHeight(), dest.AbsHeight());
    const int lastColumn = source.Width() - 1;
    const int lastRow = source.AbsHeight() - 1;
    const std::size_t values = std::size_t(dest.Width()) * Channels;
    struct TColumn {
        int First, Second;
        std::uint16_t FirstWeight, SecondWeight;
    };
    std::vector<TColumn> columns(std::size_t(dest.Width()));
    for (int x = 0; x < dest.Width(); ++x) {
        const TTap tx = xs[std::size_t(x)];
        columns[std::size_t(x)] = {tx.Index * Channels, std::min(tx.Index + 1, lastColumn) * Channels,
                                   std::uint16_t(256 - tx.Weight), std::uint16_t(tx.Weight)};
    }
    // Twice the width: output pixel 2k blends source pixels k - 1 and k by 64 and 192, pixel 2k + 1
    // pixels k and k + 1 by 192 and 64, and the first and last take the end pixels whole; worked
    // out for every byte of the source row at once, then laid out pixel by pixel.
    const int rowBytes = source.Width() * Channels;
    const bool doubled = dest.Width() == 2 * source.Width() && source.Width() >= 2;
    std::vector<std::uint16_t> evens(doubled ? std::size_t(rowBytes) : 0), odds(evens.size());
    const auto blendDoubled = [&](const std::uint8_t* in, std::uint16_t* out) {
        std::uint16_t* __restrict even = evens.data();
        std::uint16_t* __restrict odd = odds.data();
        for (int j = 0; j < Channels; ++j) {
            even[j] = std::uint16_t(in[j] << 8);
            odd[rowBytes - Channels + j] = std::uint16_t(in[rowBytes - Channels + j] << 8);
        }
        for (int j = Channels; j < rowBytes; ++j)
            even[j] = std::uint16_t((in[j - Channels] + 3 * in[j]) << 6);
        for (int j = 0; j < rowBytes - Channels; ++j)
            odd[j] = std::uint16_t((3 * in[j] + in[j + Channels]) << 6);
        for (int j = 0; j < rowBytes; j += Channels, out += 2 * Channels) {
            std::memcpy(out, even + j, Channels * sizeof(std::uint16_t));
            std::memcpy(out + Channels, odd + j, Channels * sizeof(std::uint16_t));
        }
    };
    // Two blended source rows: `rows[k]` holds source row `held[k]` (-1: none yet).
    std::vector<std::uint16_t> buffers(values * 2);
    std::uint16_t* rows[2] = {buffers.data(), buffers.data() + values};
    int held[2] = {-1, -1};
    const auto blendAcross = [&](int row, std::uint16_t* out) {
        const std::uint8_t* in = source.Line(row);
        if (doubled) {
            blendDoubled(in, out);
            return;
        }
        for (const TColumn& column : columns) {
            for (int c = 0; c < Channels; ++c)
                out[c] = std::uint16_t(in[column.First + c] * column.FirstWeight +
                                       in[column.Second + c] * column.SecondWeight);
            out += Channels;
        }
    };
    // The blended row of source row `row`, made unless one of the two held rows is it; `keep`
    // is the slot that must not be overwritten.
    const auto blended = [&](int row, int keep) -> const std::uint16_t* {
        for (int k = 0; k < 2; ++k)
            if (held[k] == row)
                return rows[k];
        const int slot = keep == 0 ? 1 : 0;
        blendAcross(row, rows[slot]);
        held[slot] = row;
        return rows[slot];
    };
    for (int y = 0; y < dest.AbsHeight(); ++y) {
        const TTap ty = ys[std::size_t(y)];
        const std::uint16_t* top = blended(ty.Index, -1);
        const int topSlot = top == rows[0] ? 0 : 1;
        const std::uint16_t* bottom = blended(std::min(ty.Index + 1, lastRow), topSlot);
        const std::uint32_t wy1 = std::uint32_t(ty.Weight);
        RunRowLoop<BlendRowsDownLoop>(top, bottom, 256 - wy1, wy1, dest.Line(y), values);
    }
}

// Resamples between bitmaps of one depth.
void ResizeSameDepth(const TFastDIB& source, TFastDIB& dest, TResampleMode mode) {
    if (mode == TResampleMode::rmNearest || dest.Bpp() == 8) {
        ResizeNearest(source, dest);
        return;
    }
    if (dest.Bpp() == 24)
        ResizeBilinear<3>(source, dest);
    else
        ResizeBilinear<4>(source, dest);
}

// Copies rows of equal size and depth in picture order, whatever the orientations.
void CopyPictureRows(const TFastDIB& source, TFastDIB& dest) {
    const std::size_t rowBytes = std::size_t(source.Width()) * std::size_t(source.BytesPerPixel());
    for (int y = 0; y < source.AbsHeight(); ++y)
        std::memcpy(dest.Line(y), source.Line(y), rowBytes);
}

} // namespace

void CopyDIB(const TFastDIB& source, TFastDIB& dest) {
    if (&source == &dest)
        return;
    dest.SetSize(source.Width(), source.Height(), source.Bpp());
    dest.Palette() = source.Palette();
    if (!source.IsEmpty())
        std::memcpy(dest.Bits(), source.Bits(), source.SizeImage());
}

bool SameDIBOrientation(const TFastDIB& a, const TFastDIB& b) {
    if (a.Height() == 0 || b.Height() == 0)
        return a.Height() == 0 && b.Height() == 0;
    return a.IsTopDown() == b.IsTopDown();
}

void ConvertDIBDepth(const TFastDIB& source, TFastDIB& dest, int bpp) {
    if (&source == &dest) {
        TFastDIB copy;
        CopyDIB(source, copy);
        ConvertDIBDepth(copy, dest, bpp);
        return;
    }
    dest.SetSize(source.Width(), source.Height(), bpp);
    if (source.Bpp() == bpp)
        dest.Palette() = source.Palette();
    for (int row = 0; row < source.AbsHeight(); ++row)
        ConvertAnyRow(source.ScanLine(row), source.Bpp(), source.Palette(), dest.ScanLine(row), bpp,
                      source.Width());
}

void CopyDIBToBitmap(const TFastDIB& dib, QImage& bitmap) {
    const QImage view = dib.View();
    if (view.isNull()) {
        bitmap = QImage();
        return;
    }
    bitmap = dib.IsTopDown() ? view.copy() : view.mirrored(false, true);
}

bool BitBltFromCanvas(TFastDIB& dest, int x, int y, int width, int height, const QImage& source, int sourceX,
                      int sourceY) {
    if (source.isNull() || dest.IsEmpty())
        return false;
    // Clip the rectangle to both pictures.
    const int left = std::max({0, -x, -sourceX});
    const int top = std::max({0, -y, -sourceY});
    const int right = std::min({width, dest.Width() - x, source.width() - sourceX});
    const int bottom = std::min({height, dest.AbsHeight() - y, source.height() - sourceY});
    if (right <= left || bottom <= top)
        return false;
    QImage converted;
    if (dest.Bpp() == 8 && source.format() == QImage::Format_Indexed8) {
        converted = source;
        const QList<QRgb> colours = source.colorTable();
        for (int i = 0; i < 256; ++i)
            dest.Palette()[std::size_t(i)] = i < colours.size() ? (colours[i] & 0xFFFFFFu) : 0u;
    } else if (dest.Bpp() == 8) {
        converted = source.convertToFormat(QImage::Format_Grayscale8);
        dest.SetGreyPalette();
    } else {
        converted = source.convertToFormat(dest.Bpp() == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
    }
    const int bytes = dest.BytesPerPixel();
    const std::size_t rowBytes = std::size_t(right - left) * std::size_t(bytes);
    for (int row = top; row < bottom; ++row)
        std::memcpy(dest.Line(y + row) + std::size_t(x + left) * std::size_t(bytes),
                    converted.constScanLine(sourceY + row) + std::size_t(sourceX + left) * std::size_t(bytes),
                    rowBytes);
    return true;
}

QImage CreateBitmap32Sized(int width, int height) {
    if (width <= 0 || height <= 0)
        return QImage();
    QImage bitmap(width, height, QImage::Format_RGB32);
    bitmap.fill(Qt::black);
    return bitmap;
}

void AssignAsBitmap32(const QImage& graphic, QImage& bitmap) {
    bitmap =
        graphic.convertToFormat(graphic.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage LoadResourceBitmap32(const QString& name) {
    QImage loaded;
    if (!LoadResourcePNG(name, loaded, QString()))
        return {};
    QImage bitmap;
    AssignAsBitmap32(loaded, bitmap);
    return bitmap;
}

void CopyBitmapTopHalf(const QImage& source, QImage& dest) {
    dest = source.copy(0, 0, source.width(), source.height() / 2);
}

void CopyBitmapBottomHalf(const QImage& source, QImage& dest) {
    const int half = source.height() / 2;
    dest = source.copy(0, source.height() - half, source.width(), half);
}

void MaskBlendBitmap(QImage& dest, const QImage& source, const QImage& mask, int row, int column) {
    const int depth = QImageDepth(dest);
    const int maskDepth = QImageDepth(mask);
    if (depth == 0 || depth != QImageDepth(source) || maskDepth == 0)
        return;
    const int bytes = depth / 8;
    const int maskBytes = maskDepth / 8;
    // The overlap in Source coordinates; the mask must cover it too, since it is read there.
    const int left = std::max(0, -column);
    const int top = std::max(0, -row);
    const int right = std::min({source.width(), mask.width(), dest.width() - column});
    const int bottom = std::min({source.height(), mask.height(), dest.height() - row});
    for (int sy = top; sy < bottom; ++sy) {
        const std::uint8_t* s = source.constScanLine(sy);
        const std::uint8_t* m = mask.constScanLine(sy);
        std::uint8_t* d = dest.scanLine(sy + row);
        for (int sx = left; sx < right; ++sx) {
            const std::uint8_t* sp = s + sx * bytes;
            const std::uint8_t* mp = m + sx * maskBytes;
            std::uint8_t* dp = d + (sx + column) * bytes;
            for (int c = 0; c < 3; ++c)
                dp[c] = std::uint8_t(sp[c] + (dp[c] - sp[c]) * mp[c] / 256);
        }
    }
}

void CrossFadeBitmap(QImage& a, const QImage& b, std::uint8_t factor) {
    if (QImageDepth(a) != 32 || QImageDepth(b) != 32 || a.size() != b.size())
        return;
    for (int y = 0; y < a.height(); ++y) {
        std::uint8_t* pa = a.scanLine(y);
        const std::uint8_t* pb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x, pa += 4, pb += 4)
            for (int c = 0; c < 3; ++c)
                pa[c] = std::uint8_t(pb[c] + factor * (pa[c] - pb[c]) / 256);
    }
}

void SetDIBAlpha(TFastDIB& dib, std::uint8_t alpha, TColorKeyMode keyMode, std::uint32_t key) {
    if (dib.Bpp() != 32)
        return;
    const std::uint8_t keyB = std::uint8_t(key >> 16);
    const std::uint8_t keyG = std::uint8_t(key >> 8);
    const std::uint8_t keyR = std::uint8_t(key);
    for (int row = 0; row < dib.AbsHeight(); ++row) {
        std::uint8_t* p = dib.ScanLine(row);
        for (int x = 0; x < dib.Width(); ++x, p += 4) {
            if (keyMode == TColorKeyMode::ckTransparentKey && p[0] == keyB && p[1] == keyG && p[2] == keyR) {
                std::memset(p, 0, 4);
                continue;
            }
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t(alpha * p[c] / 255);
            p[3] = alpha;
        }
    }
}

void SetDIBFont(TFastDIB& dib, const QString& faceName, int size, std::uint8_t style,
                TDIBFontQuality quality) {
    QFont font(faceName);
    // Points to pixels at the 96 pixels per inch of a screen.
    font.setPixelSize(std::max(1, int(MulDiv(size, 96, 72))));
    font.setWeight((style & fsBold) ? QFont::Bold : QFont::Normal);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
    if (quality == TDIBFontQuality::fqNonAntialiased)
        font.setStyleStrategy(QFont::NoAntialias);
    else if (quality == TDIBFontQuality::fqAntialiased || quality == TDIBFontQuality::fqClearType)
        font.setStyleStrategy(QFont::PreferAntialias);
    dib.SetFont(font);
}

void DrawShadowedText(TFastDIB& dib, const QString& text, const TRect& rect, int flags,
                      const QColor& shadowColour, const QColor& textColour) {
    TDIBPainter painter(dib);
    if (!painter.isActive())
        return;
    const QRect area(rect.Left, rect.Top, rect.Width(), rect.Height());
    painter.setPen(shadowColour);
    painter.drawText(area.translated(1, 1), flags, text);
    painter.setPen(textColour);
    painter.drawText(area, flags, text);
}

void ResizeDIB(const TFastDIB& source, TFastDIB& dest, TResampleMode mode) {
    if (source.IsEmpty() || dest.IsEmpty() || &source == &dest)
        return;
    const bool sameSize = source.Width() == dest.Width() && source.AbsHeight() == dest.AbsHeight();
    if (source.Bpp() != dest.Bpp() && sameSize && dest.Bpp() != 8) {
        // A change of depth alone: each row converted straight into its place.
        for (int y = 0; y < source.AbsHeight(); ++y)
            ConvertAnyRow(source.Line(y), source.Bpp(), source.Palette(), dest.Line(y), dest.Bpp(),
                          source.Width());
        return;
    }
    const bool colours = source.Bpp() != 8 && dest.Bpp() != 8;
    if (source.Bpp() != dest.Bpp() && mode == TResampleMode::rmNearest && colours) {
        ResizeNearest(source, dest);
        return;
    }
    if (source.Bpp() != dest.Bpp()) {
        TFastDIB converted;
        ConvertDIBDepth(source, converted, dest.Bpp());
        ResizeDIB(converted, dest, mode);
        return;
    }
    if (dest.Bpp() == 8)
        dest.Palette() = source.Palette();
    if (sameSize) {
        CopyPictureRows(source, dest);
        return;
    }
    ResizeSameDepth(source, dest, mode);
}

bool StretchLentPixels(const std::uint8_t* bits, int width, int height, int bpp, int bytesPerLine,
                       TFastDIB& dest) {
    if (!bits || width <= 0 || height == 0 || height == INT_MIN || (bpp != 24 && bpp != 32) ||
        std::int64_t(bytesPerLine) < std::int64_t(width) * (bpp / 8) || dest.IsEmpty() ||
        (dest.Bpp() != 24 && dest.Bpp() != 32))
        return false;
    ResizeNearest(TLentPixels{bits, width, height, bytesPerLine, bpp}, dest);
    return true;
}

void ResizeDIBInPlace(TFastDIB& dib, int width, int height, TResampleMode mode) {
    if (width <= 0 || height <= 0 || (width == dib.Width() && height == dib.AbsHeight()))
        return;
    TFastDIB resized(width, dib.IsTopDown() ? -height : height, dib.Bpp());
    ResizeDIB(dib, resized, mode);
    CopyDIB(resized, dib);
}

void ResizeBitmap(const QImage& source, QImage& dest, TResampleMode mode) {
    if (source.isNull() || dest.isNull())
        return;
    TFastDIB from(source.width(), -source.height(), 24);
    BitBltFromCanvas(from, 0, 0, source.width(), source.height(), source, 0, 0);
    TFastDIB to(dest.width(), -dest.height(), 24);
    ResizeDIB(from, to, mode);
    QImage result;
    CopyDIBToBitmap(to, result);
    dest = result.convertToFormat(dest.format());
}

void ResizeBitmapInPlace(QImage& bitmap, int width, int height, TResampleMode mode) {
    if (bitmap.isNull() || width <= 0 || height <= 0 || QSize(width, height) == bitmap.size())
        return;
    QImage resized(width, height, bitmap.format());
    if (bitmap.format() == QImage::Format_Indexed8)
        resized.setColorTable(bitmap.colorTable());
    ResizeBitmap(bitmap, resized, mode);
    bitmap = resized;
}

void DeinterlaceLineBlend(TFastDIB& dib) {
    const std::size_t rowBytes = std::size_t(dib.Width()) * std::size_t(dib.BytesPerPixel());
    for (int row = 0; row + 1 < dib.AbsHeight(); ++row) {
        std::uint8_t* line = dib.ScanLine(row);
        const std::uint8_t* next = dib.ScanLine(row + 1);
        for (std::size_t i = 0; i < rowBytes; ++i)
            line[i] = std::uint8_t((line[i] + next[i]) >> 1);
    }
}

TRect FitRectProportional(const TRect& source, const TRect& bounds, TEnlargeMode enlarge) {
    if (source.IsEmpty() || bounds.IsEmpty())
        return TRect{};
    if (enlarge == TEnlargeMode::emNoEnlarge && bounds.Width() >= source.Width() &&
        bounds.Height() > source.Height())
        return source;
    const float rh = float(bounds.Height()) / float(source.Height());
    const float rw = float(bounds.Width()) / float(source.Width());
    int w, h;
    // Rounding half to even, as the stored layouts were computed.
    if (rh >= rw) {
        w = bounds.Width();
        h = int(std::nearbyint(rw * float(source.Height())));
    } else {
        h = bounds.Height();
        w = int(std::nearbyint(rh * float(source.Width())));
    }
    const int left = (bounds.Width() - w) / 2;
    const int top = (bounds.Height() - h) / 2;
    return TRect{left, top, left + w, top + h};
}
