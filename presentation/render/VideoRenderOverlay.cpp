#include "presentation/render/VideoRenderOverlay.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#define KESTROVA_OVERLAY_AVX2 1
#include <immintrin.h>
#else
#define KESTROVA_OVERLAY_AVX2 0
#endif

TRunColours::TRunColours(std::uint32_t pixel) {
    // Four pixels, then that block eight times.
    for (int i = 0; i < 12; i += 3)
        std::memcpy(Bytes + i, &pixel, 3);
    for (int i = 12; i < 96; i += 12)
        std::memcpy(Bytes + i, Bytes, 12);
}

void TVideoRenderOverlay::SetDados(int x, int y, TTipoOverlay layer, std::uint32_t colorKey, bool alphaBlend,
                                   std::uint8_t alpha) {
    std::lock_guard guard(Lock);
    X = x;
    Y = y;
    Layer = layer;
    ColorKey = colorKey;
    AlphaBlend = alphaBlend;
    Alpha = alpha;
}

void TVideoRenderOverlay::SetPos(int x, int y) {
    std::lock_guard guard(Lock);
    X = x;
    Y = y;
}

void TVideoRenderOverlay::SetVisible(bool value) {
    std::lock_guard guard(Lock);
    Visible = value;
}

TRect TVideoRenderOverlay::GetBoundsRect() {
    std::lock_guard guard(Lock);
    return {X, Y, X + Width, Y + Height};
}

TFastDIB& TVideoRenderOverlay::IniciarAtualizacaoBitmap() {
    Lock.lock();
    return Bitmap;
}

void TVideoRenderOverlay::FinalizarAtualizacaoBitmap() {
    Width = Bitmap.Width();
    Height = Bitmap.AbsHeight();
    Updated = true;
    static std::atomic<std::uint64_t> updates{0};
    Generation = ++updates;
    Lock.unlock();
}

TFastDIB& TVideoRenderOverlay::IniciarLeituraBitmap() {
    Lock.lock();
    return Bitmap;
}

void TVideoRenderOverlay::FinalizarLeituraBitmap() {
    Updated = false;
    Lock.unlock();
}

void TVideoRenderOverlay::RenderDblClick() {
    if (OnDblClick)
        OnDblClick(this);
}

bool TVideoRenderOverlay::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    return OnMouseDown && OnMouseDown(this, button, shift, x, y);
}

bool TVideoRenderOverlay::MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
    return OnMouseMove && OnMouseMove(this, shift, x, y);
}

bool TVideoRenderOverlay::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    return OnMouseUp && OnMouseUp(this, button, shift, x, y);
}

TCursor TVideoRenderOverlay::GetCursor(int x, int y) {
    return OnGetCursor ? OnGetCursor(this, x, y) : 0;
}

void TVideoRenderOverlay::ForceRenderUpdate() {
    if (OnRenderUpdate)
        OnRenderUpdate(this);
}

namespace {

// x / 255 rounded down, exact for 0 <= x <= 255 * 255.
inline unsigned Div255(unsigned x) {
    return (x + 1 + (x >> 8)) >> 8;
}

// One premultiplied pixel over a target pixel at overlay Alpha 255:
// (s * 255 + d * (255 - a)) / 255 = s + d * (255 - a) / 255.
inline void BlendPremultiplied(std::uint8_t* d, const std::uint8_t* s) {
    const unsigned keep = 255u - s[3];
    for (int c = 0; c < 3; ++c)
        d[c] = std::uint8_t(s[c] + Div255(d[c] * keep));
}

#if defined(__SSE2__)
// The same for four 32-bit source pixels over four 24-bit target pixels; 16 bytes must be readable
// at d. Four transparent source pixels (all bytes 0) leave the target alone.
inline void BlendPremultipliedFour(std::uint8_t* d, const std::uint8_t* s) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(source, zero)) == 0xFFFF)
        return;
    // Target pixel i (bytes 3i to 3i + 2) into 32-bit lane i; the lane's fourth byte is not used.
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i dest =
        _mm_unpacklo_epi64(_mm_unpacklo_epi32(raw, _mm_srli_si128(raw, 3)),
                           _mm_unpacklo_epi32(_mm_srli_si128(raw, 6), _mm_srli_si128(raw, 9)));
    const __m128i full = _mm_set1_epi16(255);
    const __m128i one = _mm_set1_epi16(1);
    const auto blend = [&](__m128i s16, __m128i d16) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        const __m128i x = _mm_mullo_epi16(d16, _mm_sub_epi16(full, alpha));
        const __m128i quotient =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
        // Kept to a byte as the scalar cast keeps it.
        return _mm_and_si128(_mm_add_epi16(quotient, s16), full);
    };
    const __m128i low = blend(_mm_unpacklo_epi8(source, zero), _mm_unpacklo_epi8(dest, zero));
    const __m128i high = blend(_mm_unpackhi_epi8(source, zero), _mm_unpackhi_epi8(dest, zero));
    // Back to 24 bits: the three colour bytes of each pixel, one after the other. Twelve bytes
    // are written, so that the next four pixels' read does not wait on this write.
    const __m128i packed = _mm_packus_epi16(low, high);
    const auto three = [](std::uint64_t pair) {
        return (pair & 0xFFFFFFu) | ((pair >> 8) & 0xFFFFFF000000u);
    };
    const std::uint64_t pixels01 = three(std::uint64_t(_mm_cvtsi128_si64(packed)));
    const std::uint64_t pixels23 =
        three(std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(packed, packed))));
    const std::uint64_t head = pixels01 | pixels23 << 48;
    const std::uint32_t tail = std::uint32_t(pixels23 >> 16);
    std::memcpy(d, &head, 8);
    std::memcpy(d + 8, &tail, 4);
}

#endif

// Whether a 32-bit source pixel is premultiplied (no colour byte above its alpha): blending it
// over a 24-bit pixel then keeps every sum to a byte, as the vector paths below require.
inline bool Premultiplied(const std::uint8_t* s) {
    return s[0] <= s[3] && s[1] <= s[3] && s[2] <= s[3];
}

// floor(d * keep / 255) for every d in 0..255 is (d * KeepFactor(keep)) >> 16, keep 0..254: the
// factor exceeds 65536 * keep / 255 by less than 1, so the product exceeds d * keep / 255 by
// less than 255 / 65536 < 1 / 255, and a fraction of d * keep / 255 is at most 254 / 255.
inline unsigned KeepFactor(unsigned keep) {
    return (keep * 65536u + 254u) / 255u;
}

std::atomic<TOverlayBlendPath> blendPath{WidestOverlayBlendPath()};

// The colour bytes of one 32-bit pixel repeated over 96 bytes, made again only for another pixel:
// the rows of a shape mostly draw the same pixel.
class TUniformColours {
public:
    const std::uint8_t* For(const std::uint8_t* s) {
        std::uint32_t pixel;
        std::memcpy(&pixel, s, 4);
        if (!made_ || pixel != pixel_) {
            colours_ = TRunColours(pixel);
            pixel_ = pixel;
            made_ = true;
        }
        return colours_.Bytes;
    }

private:
    bool made_ = false;
    std::uint32_t pixel_ = 0;
    TRunColours colours_;
};

// One constant premultiplied source pixel s (alpha 1..255) at overlay Alpha 255 over the 24-bit
// pixels `under`, into d (which may be `under`): d = s + floor(under * (255 - a) / 255), here
// bytes [from, bytes) of them, fewer than 94, their colour bytes repeating every three as in
// `colours`.
void BlendUniformBytes(std::uint8_t* d, const std::uint8_t* under, const std::uint8_t* s,
                       const std::uint8_t* colours, std::size_t from, std::size_t bytes) {
    const unsigned factor = KeepFactor(255u - s[3]);
    const std::uint8_t* colour = colours + from % 3;
    for (std::size_t i = from; i < bytes; ++i)
        d[i] = std::uint8_t(colour[i - from] + ((under[i] * factor) >> 16));
}

#if defined(__SSE2__)
void BlendUniformSse2(std::uint8_t* d, const std::uint8_t* under, const std::uint8_t* s,
                      const std::uint8_t* colours, int count) {
    const std::size_t bytes = std::size_t(count) * 3;
    const __m128i pattern[3] = {_mm_load_si128(reinterpret_cast<const __m128i*>(colours)),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(colours + 16)),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(colours + 32))};
    const __m128i factor = _mm_set1_epi16(short(KeepFactor(255u - s[3])));
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (int block = 0; i + 16 <= bytes; i += 16, block = block == 2 ? 0 : block + 1) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + i));
        const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(x, zero), factor);
        const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(x, zero), factor);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_add_epi8(_mm_packus_epi16(low, high), pattern[block]));
    }
    BlendUniformBytes(d, under, s, colours, i, bytes);
}
#endif

#if KESTROVA_OVERLAY_AVX2
// 32 bytes of BlendUniformAvx2: d = pattern + under * factor / 65536 in each byte.
__attribute__((target("avx2"))) inline void BlendUniformBlockAvx2(std::uint8_t* d, const std::uint8_t* under,
                                                                  __m256i factor, __m256i pattern) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under));
    // Unpacking and packing pair the same bytes in each 128-bit half.
    const __m256i low = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(x, zero), factor);
    const __m256i high = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(x, zero), factor);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_add_epi8(_mm256_packus_epi16(low, high), pattern));
}

__attribute__((target("avx2"))) void BlendUniformAvx2(std::uint8_t* d, const std::uint8_t* under,
                                                      const std::uint8_t* s, const std::uint8_t* colours,
                                                      int count) {
    const std::size_t bytes = std::size_t(count) * 3;
    const __m256i pattern[3] = {_mm256_load_si256(reinterpret_cast<const __m256i*>(colours)),
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(colours + 32)),
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(colours + 64))};
    const __m256i factor = _mm256_set1_epi16(short(KeepFactor(255u - s[3])));
    std::size_t i = 0;
    // The three blocks of a pattern at a time, so that more reads are under way at once.
    for (; i + 96 <= bytes; i += 96) {
        BlendUniformBlockAvx2(d + i, under + i, factor, pattern[0]);
        BlendUniformBlockAvx2(d + i + 32, under + i + 32, factor, pattern[1]);
        BlendUniformBlockAvx2(d + i + 64, under + i + 64, factor, pattern[2]);
    }
    for (int block = 0; i + 32 <= bytes; i += 32, ++block)
        BlendUniformBlockAvx2(d + i, under + i, factor, pattern[block]);
    BlendUniformBytes(d, under, s, colours, i, bytes);
}

// 64 bytes of BlendUniformAvx512 (those of `mask`): d = pattern + under * factor / 65536 in each
// byte. Bytes outside the mask are neither read nor written.
__attribute__((target("avx512bw"))) inline void BlendUniformBlockAvx512(std::uint8_t* d,
                                                                        const std::uint8_t* under,
                                                                        __m512i factor, __m512i pattern,
                                                                        __mmask64 mask) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i x = _mm512_maskz_loadu_epi8(mask, under);
    const __m512i low = _mm512_mulhi_epu16(_mm512_unpacklo_epi8(x, zero), factor);
    const __m512i high = _mm512_mulhi_epu16(_mm512_unpackhi_epi8(x, zero), factor);
    _mm512_mask_storeu_epi8(d, mask, _mm512_add_epi8(_mm512_packus_epi16(low, high), pattern));
}

// BlendUniformAvx2 64 bytes at a time, the last bytes of the run under a mask.
__attribute__((target("avx512bw"))) void BlendUniformAvx512(std::uint8_t* d, const std::uint8_t* under,
                                                            const std::uint8_t* s,
                                                            const std::uint8_t* colours, int count) {
    const std::size_t bytes = std::size_t(count) * 3;
    // Block k of 64 bytes starts at colour byte k % 3: the colours from there on.
    const __m512i pattern[3] = {_mm512_loadu_si512(colours), _mm512_loadu_si512(colours + 1),
                                _mm512_loadu_si512(colours + 2)};
    const __m512i factor = _mm512_set1_epi16(short(KeepFactor(255u - s[3])));
    const __mmask64 all = ~__mmask64(0);
    std::size_t i = 0;
    for (; i + 192 <= bytes; i += 192) {
        BlendUniformBlockAvx512(d + i, under + i, factor, pattern[0], all);
        BlendUniformBlockAvx512(d + i + 64, under + i + 64, factor, pattern[1], all);
        BlendUniformBlockAvx512(d + i + 128, under + i + 128, factor, pattern[2], all);
    }
    for (int block = 0; i < bytes; i += 64, ++block)
        BlendUniformBlockAvx512(d + i, under + i, factor, pattern[block],
                                bytes - i >= 64 ? all : (__mmask64(1) << (bytes - i)) - 1);
}

// floor(x / 255) in each 16-bit lane, exact for 0 <= x <= 65535.
__attribute__((target("avx2"))) inline __m256i Div255Avx2(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(short(0x8081))), 7);
}

// Colour c of a pixel with alpha a at overlay Alpha over d, in 16-bit lanes:
// floor((c * Alpha + d * (255 - floor(a * Alpha / 255))) / 255).
__attribute__((target("avx2"))) inline __m256i BlendLanesAvx2(__m256i c, __m256i a, __m256i d,
                                                              __m256i alpha) {
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(255), Div255Avx2(_mm256_mullo_epi16(a, alpha)));
    return Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(c, alpha), _mm256_mullo_epi16(d, keep)));
}

// 32-bit premultiplied source pixels (s, or the one pixel at s for all when Uniform) at overlay
// Alpha over 24-bit pixels, eight at a time while ten remain, so that the 28 bytes read at d lie
// in them. The sums stay within 255 * 255 + 254; it stops before eight pixels of which one is not
// premultiplied. Returns how many pixels it drew.
template <bool Uniform>
__attribute__((target("avx2"))) int BlendAvx2(std::uint8_t* d, const std::uint8_t* s, int count,
                                              std::uint8_t alpha) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i overlayAlpha = _mm256_set1_epi16(alpha);
    // Byte 3 of each pixel into all four of its bytes; four 24-bit pixels into 32 bits each and
    // back; the two halves' twelve bytes together.
    const __m256i alphas = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3,
                                            3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1,
                                            3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2,
                                            4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i close = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    __m256i source = zero;
    if constexpr (Uniform) {
        std::uint32_t pixel;
        std::memcpy(&pixel, s, 4);
        source = _mm256_set1_epi32(int(pixel));
    }
    int column = 0;
    for (; column + 10 <= count; column += 8, d += 24) {
        if constexpr (!Uniform) {
            source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + std::size_t(column) * 4));
            // Pixels of four zero bytes leave the target alone.
            if (_mm256_testz_si256(source, source))
                continue;
        }
        const __m256i sourceAlpha = _mm256_shuffle_epi8(source, alphas);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(source, sourceAlpha), sourceAlpha)) != -1)
            break;
        const __m256i raw = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 12)), 1);
        const __m256i dest = _mm256_shuffle_epi8(raw, spread);
        const __m256i low =
            BlendLanesAvx2(_mm256_unpacklo_epi8(source, zero), _mm256_unpacklo_epi8(sourceAlpha, zero),
                           _mm256_unpacklo_epi8(dest, zero), overlayAlpha);
        const __m256i high =
            BlendLanesAvx2(_mm256_unpackhi_epi8(source, zero), _mm256_unpackhi_epi8(sourceAlpha, zero),
                           _mm256_unpackhi_epi8(dest, zero), overlayAlpha);
        const __m256i packed =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(_mm256_packus_epi16(low, high), gather), close);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(packed, 1));
    }
    return column;
}

// floor(x / 255) in each 16-bit lane, exact for 0 <= x <= 65535.
__attribute__((target("avx512bw"))) inline __m512i Div255Avx512(__m512i x) {
    return _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi16(short(0x8081))), 7);
}

// BlendLanesAvx2 over 32 lanes.
__attribute__((target("avx512bw"))) inline __m512i BlendLanesAvx512(__m512i c, __m512i a, __m512i d,
                                                                    __m512i alpha) {
    const __m512i keep = _mm512_sub_epi16(_mm512_set1_epi16(255), Div255Avx512(_mm512_mullo_epi16(a, alpha)));
    return Div255Avx512(_mm512_add_epi16(_mm512_mullo_epi16(c, alpha), _mm512_mullo_epi16(d, keep)));
}

// BlendAvx2 sixteen pixels at a time, the last ones under a mask: only the pixels drawn are read
// and written. Returns how many pixels it drew: all of them, unless it stops before sixteen of
// which one is not premultiplied.
template <bool Uniform>
__attribute__((target("avx512bw,avx512vbmi"))) int BlendAvx512(std::uint8_t* d, const std::uint8_t* s,
                                                               int count, std::uint8_t alpha) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i overlayAlpha = _mm512_set1_epi16(alpha);
    // Byte 3 of each pixel into all four of its bytes; sixteen 24-bit pixels into 32 bits each and
    // back.
    struct TIndices {
        std::uint8_t Alphas[64];
        std::uint8_t Spread[64];
        std::uint8_t Gather[64];
    };
    alignas(64) static constexpr TIndices indices = [] {
        TIndices made{};
        for (int i = 0; i < 64; ++i) {
            made.Alphas[i] = std::uint8_t(i % 16 / 4 * 4 + 3);
            made.Spread[i] = std::uint8_t(i / 4 * 3 + std::min(i % 4, 2));
            made.Gather[i] = std::uint8_t(i < 48 ? i / 3 * 4 + i % 3 : 0);
        }
        return made;
    }();
    const __m512i alphaIndex = _mm512_loadu_si512(indices.Alphas);
    const __m512i spreadIndex = _mm512_loadu_si512(indices.Spread);
    const __m512i gatherIndex = _mm512_loadu_si512(indices.Gather);
    __m512i source = zero;
    if constexpr (Uniform) {
        std::uint32_t pixel;
        std::memcpy(&pixel, s, 4);
        source = _mm512_set1_epi32(int(pixel));
    }
    for (int column = 0; column < count; column += 16, d += 48) {
        const int pixels = std::min(count - column, 16);
        const __mmask64 sourceMask = pixels == 16 ? ~__mmask64(0) : (__mmask64(1) << (pixels * 4)) - 1;
        const __mmask64 destMask = (__mmask64(1) << (pixels * 3)) - 1;
        if constexpr (!Uniform) {
            source = _mm512_maskz_loadu_epi8(sourceMask, s + std::size_t(column) * 4);
            // Pixels of four zero bytes leave the target alone.
            if (_mm512_test_epi8_mask(source, source) == 0)
                continue;
        }
        const __m512i sourceAlpha = _mm512_shuffle_epi8(source, alphaIndex);
        if (_mm512_cmpneq_epi8_mask(_mm512_max_epu8(source, sourceAlpha), sourceAlpha) != 0)
            return column;
        // (The masked forms of the byte permutes: the plain ones leave the compiler warning of an
        // unset register.)
        const __mmask64 all = ~__mmask64(0);
        const __m512i dest =
            _mm512_maskz_permutexvar_epi8(all, spreadIndex, _mm512_maskz_loadu_epi8(destMask, d));
        const __m512i low =
            BlendLanesAvx512(_mm512_unpacklo_epi8(source, zero), _mm512_unpacklo_epi8(sourceAlpha, zero),
                             _mm512_unpacklo_epi8(dest, zero), overlayAlpha);
        const __m512i high =
            BlendLanesAvx512(_mm512_unpackhi_epi8(source, zero), _mm512_unpackhi_epi8(sourceAlpha, zero),
                             _mm512_unpackhi_epi8(dest, zero), overlayAlpha);
        const __m512i packed =
            _mm512_maskz_permutexvar_epi8(all, gatherIndex, _mm512_packus_epi16(low, high));
        // Whole blocks as plain stores: a masked store costs more.
        if (pixels == 16) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                                _mm512_maskz_extracti64x4_epi64(0xF, packed, 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32),
                             _mm512_maskz_extracti32x4_epi32(0xF, packed, 2));
        } else {
            _mm512_mask_storeu_epi8(d, destMask, packed);
        }
    }
    return count;
}

// BlendAvx2 or BlendAvx512, as `path` asks: returns how many pixels it drew, none for a path
// narrower than AVX2.
template <bool Uniform>
int BlendVector(TOverlayBlendPath path, std::uint8_t* d, const std::uint8_t* s, int count,
                std::uint8_t alpha) {
    switch (path) {
    case TOverlayBlendPath::Avx512:
        return BlendAvx512<Uniform>(d, s, count, alpha);
    case TOverlayBlendPath::Avx2:
        return BlendAvx2<Uniform>(d, s, count, alpha);
    default:
        return 0;
    }
}
#endif

// Eight 24-bit pixels of the key colour, as three 64-bit words.
struct TKeyBlock {
    std::uint64_t Words[3];
    explicit TKeyBlock(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        std::uint8_t bytes[24];
        for (int i = 0; i < 24; i += 3) {
            bytes[i] = b;
            bytes[i + 1] = g;
            bytes[i + 2] = r;
        }
        std::memcpy(Words, bytes, sizeof(Words));
    }
    bool Matches(const std::uint8_t* s) const {
        std::uint64_t words[3];
        std::memcpy(words, s, sizeof(words));
        return ((words[0] ^ Words[0]) | (words[1] ^ Words[1]) | (words[2] ^ Words[2])) == 0;
    }
};

} // namespace

const TOverlayRuns* TOverlayRuns::For(const TFastDIB& bitmap, std::uint64_t generation,
                                      std::uint32_t colorKey, bool perPixelAlpha) {
    if (generation != generation_ || colorKey != colorKey_ || perPixelAlpha != perPixelAlpha_) {
        generation_ = generation;
        colorKey_ = colorKey;
        perPixelAlpha_ = perPixelAlpha;
        seen_ = 1;
        return nullptr;
    }
    if (seen_ < 2) {
        Find(bitmap, colorKey, perPixelAlpha);
        seen_ = 2;
    }
    return this;
}

void TOverlayRuns::Find(const TFastDIB& bitmap, std::uint32_t colorKey, bool perPixelAlpha) {
    RowStarts.assign(1, 0);
    Runs.clear();
    Pixels.clear();
    const int step = bitmap.BytesPerPixel();
    const std::uint8_t keyB = std::uint8_t(colorKey >> 16), keyG = std::uint8_t(colorKey >> 8),
                       keyR = std::uint8_t(colorKey);
    // Without a key every pixel of an opaque bitmap draws.
    const bool keyed = colorKey != kNoColorKey;
    const bool keyBlocks = !perPixelAlpha && keyed && step == 3;
    const TKeyBlock keyBlock(keyB, keyG, keyR);
    const int width = bitmap.Width();
    const auto addRun = [&](const std::uint8_t* line, int begin, int end) {
        const std::uint8_t* first = line + std::size_t(begin) * step;
        const std::uint8_t* last = line + std::size_t(end) * step;
        bool uniform = true;
        for (const std::uint8_t* p = first + step; uniform && p < last; p += step)
            uniform = std::memcmp(p, first, std::size_t(step)) == 0;
        Runs.push_back({begin, end, std::uint32_t(Pixels.size()), uniform});
        Pixels.insert(Pixels.end(), first, uniform ? first + step : last);
    };
    for (int row = 0; row < bitmap.AbsHeight(); ++row) {
        const std::uint8_t* line = bitmap.Line(row);
        int begin = -1;
        for (int column = 0; column < width; ++column) {
            const std::uint8_t* p = line + std::size_t(column) * step;
            if (begin < 0 && keyBlocks && column + 8 <= width && keyBlock.Matches(p)) {
                column += 7;
                continue;
            }
            bool draws;
            if (perPixelAlpha) {
                std::uint32_t pixel;
                std::memcpy(&pixel, p, 4);
                draws = pixel != 0;
            } else {
                draws = !keyed || !(p[0] == keyB && p[1] == keyG && p[2] == keyR);
            }
            if (draws && begin < 0) {
                begin = column;
            } else if (!draws && begin >= 0) {
                addRun(line, begin, column);
                begin = -1;
            }
        }
        if (begin >= 0)
            addRun(line, begin, width);
        RowStarts.push_back(Runs.size());
    }
}

namespace {

// Draws `count` pixels from s into d by the rules of the overlay's mode.
void DrawPixels(std::uint8_t* d, const std::uint8_t* s, int count, int sourceStep, int destStep, bool keyed,
                std::uint8_t keyB, std::uint8_t keyG, std::uint8_t keyR, bool alphaBlend, std::uint8_t alpha,
                const TKeyBlock& keyBlock) {
    if (alphaBlend && sourceStep == 4) {
        // Premultiplied colours: d = s * Alpha + d * (1 - a * Alpha). A pixel of four zero
        // bytes leaves d as it is, whatever Alpha.
        int column = 0;
        const TOverlayBlendPath path = blendPath.load(std::memory_order_relaxed);
#if KESTROVA_OVERLAY_AVX2
        if (destStep == 3) {
            column = BlendVector<false>(path, d, s, count, alpha);
            s += std::size_t(column) * 4;
            d += std::size_t(column) * 3;
        }
#endif
        if (alpha == 255) {
#if defined(__SSE2__)
            // Four pixels at a time while six remain, so that the 16 bytes read at d lie in the
            // pixels drawn.
            if (destStep == 3 && path != TOverlayBlendPath::Scalar)
                for (; column + 6 <= count; column += 4, s += 16, d += 12)
                    BlendPremultipliedFour(d, s);
#endif
            for (; column < count; ++column, s += 4, d += destStep)
                BlendPremultiplied(d, s);
            return;
        }
        for (; column < count; ++column, s += 4, d += destStep) {
            std::uint32_t pixel;
            std::memcpy(&pixel, s, 4);
            if (pixel == 0)
                continue;
            const unsigned a = unsigned(s[3]) * alpha / 255;
            for (int c = 0; c < 3; ++c)
                d[c] = std::uint8_t((unsigned(s[c]) * alpha + unsigned(d[c]) * (255 - a)) / 255);
        }
        return;
    }
    if (!keyed && !alphaBlend && sourceStep == 3 && destStep == 3) {
        std::memcpy(d, s, std::size_t(count) * std::size_t(sourceStep));
        return;
    }
    // Runs of eight key pixels of a 24-bit overlay are passed over at once.
    const bool keyBlocks = keyed && sourceStep == 3;
    for (int column = 0; column < count; ++column, s += sourceStep, d += destStep) {
        if (keyBlocks && column + 8 <= count && keyBlock.Matches(s)) {
            column += 7;
            s += 7 * 3;
            d += 7 * destStep;
            continue;
        }
        if (keyed && s[0] == keyB && s[1] == keyG && s[2] == keyR)
            continue;
        if (alphaBlend) {
            for (int c = 0; c < 3; ++c)
                d[c] = std::uint8_t((unsigned(s[c]) * alpha + unsigned(d[c]) * (255u - alpha)) / 255);
            continue;
        }
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

// One premultiplied 32-bit pixel s (alpha 1..255) at overlay Alpha 255 over `count` 24-bit pixels
// `under`, into d (which may be `under`).
void BlendUniformOpaque(std::uint8_t* d, const std::uint8_t* under, const std::uint8_t* s, int count,
                        const std::uint8_t* colours) {
    switch (blendPath.load(std::memory_order_relaxed)) {
#if KESTROVA_OVERLAY_AVX2
    case TOverlayBlendPath::Avx512:
        BlendUniformAvx512(d, under, s, colours, count);
        return;
    case TOverlayBlendPath::Avx2:
        BlendUniformAvx2(d, under, s, colours, count);
        return;
#endif
#if defined(__SSE2__)
    case TOverlayBlendPath::Sse2:
        BlendUniformSse2(d, under, s, colours, count);
        return;
#endif
    default:
        for (int column = 0; column < count; column += 31, d += 93, under += 93)
            BlendUniformBytes(d, under, s, colours, 0, std::size_t(std::min(count - column, 31)) * 3);
        return;
    }
}

// One premultiplied 32-bit pixel at overlay Alpha over `count` 24-bit pixels, as far as the vector
// paths go: returns how many pixels from the first on it drew, all of them at Alpha 255.
int BlendUniform(std::uint8_t* d, const std::uint8_t* s, int count, std::uint8_t alpha,
                 TUniformColours& colours) {
    // Four zero bytes leave the target alone.
    if (s[3] == 0)
        return count;
    if (alpha == 255) {
        BlendUniformOpaque(d, d, s, count, colours.For(s));
        return count;
    }
#if KESTROVA_OVERLAY_AVX2
    return BlendVector<true>(blendPath.load(std::memory_order_relaxed), d, s, count, alpha);
#else
    return 0;
#endif
}

} // namespace

TOverlayBlendPath WidestOverlayBlendPath() {
#if KESTROVA_OVERLAY_AVX2
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
        return TOverlayBlendPath::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return TOverlayBlendPath::Avx2;
#endif
#if defined(__SSE2__)
    return TOverlayBlendPath::Sse2;
#else
    return TOverlayBlendPath::Scalar;
#endif
}

TOverlayBlendPath OverlayBlendPath() {
    return blendPath.load();
}

void SetOverlayBlendPath(TOverlayBlendPath path) {
    blendPath = std::min(path, WidestOverlayBlendPath());
}

namespace {

// How many rows ahead drawing through runs asks for the target's pixels.
constexpr int kPrefetchRows = 12;

} // namespace

void DrawOverlayBitmap(TFastDIB& target, const TFastDIB& overlay, int x, int y, std::uint32_t colorKey,
                       bool alphaBlend, std::uint8_t alpha, const TOverlayRuns* runs, TOverlayRowBand band) {
    if (target.IsEmpty() || overlay.IsEmpty() || target.Bpp() == 8 || overlay.Bpp() == 8)
        return;
    const int firstRow = std::max(band.First, 0);
    const int endRow = std::min(band.End, target.AbsHeight());
    const int sourceX = std::max(0, -x);
    const int sourceY = std::max({0, -y, firstRow - y});
    const int destX = std::max(0, x);
    const int destY = y + sourceY;
    const int width = std::min(overlay.Width() - sourceX, target.Width() - destX);
    const int height = std::min(overlay.AbsHeight() - sourceY, endRow - destY);
    if (width <= 0 || height <= 0)
        return;
    // Within a band narrower than the target the rows a few rows on may not hold their picture
    // yet: the caller has them in the caches.
    const bool prefetch = firstRow == 0 && endRow == target.AbsHeight();
    const int sourceStep = overlay.BytesPerPixel();
    const int destStep = target.BytesPerPixel();
    // 0x00BBGGRR against pixel bytes B, G, R.
    const bool keyed = colorKey != kNoColorKey;
    const std::uint8_t keyB = std::uint8_t(colorKey >> 16), keyG = std::uint8_t(colorKey >> 8),
                       keyR = std::uint8_t(colorKey);
    const TKeyBlock keyBlock(keyB, keyG, keyR);
    if (runs && !runs->Fits(overlay))
        runs = nullptr;
    TUniformColours colours;
    for (int row = 0; row < height; ++row) {
        std::uint8_t* d = target.Line(destY + row) + std::size_t(destX) * destStep;
        if (!runs) {
            const std::uint8_t* s = overlay.Line(sourceY + row) + std::size_t(sourceX) * sourceStep;
            DrawPixels(d, s, width, sourceStep, destStep, keyed, keyB, keyG, keyR, alphaBlend, alpha,
                       keyBlock);
            continue;
        }
        const std::size_t line = std::size_t(sourceY + row);
        // The target of a row a few rows on is asked for now: the picture under an overlay has
        // mostly left the processor's caches, and a row's short runs would each wait for it.
        if (prefetch && row + kPrefetchRows < height) {
            const std::size_t ahead = line + kPrefetchRows;
            if (runs->RowStarts[ahead] < runs->RowStarts[ahead + 1]) {
                const int begin = std::max(runs->Runs[runs->RowStarts[ahead]].Begin, sourceX);
                const int end = std::min(runs->Runs[runs->RowStarts[ahead + 1] - 1].End, sourceX + width);
                const std::uint8_t* at =
                    target.Line(destY + row + kPrefetchRows) + std::size_t(destX) * destStep;
                const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(at) +
                                             std::uintptr_t(begin - sourceX) * std::uintptr_t(destStep);
                const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(at) +
                                            std::uintptr_t(end - sourceX) * std::uintptr_t(destStep);
                for (std::uintptr_t address = first & ~std::uintptr_t(63); address < last; address += 64)
                    __builtin_prefetch(reinterpret_cast<const void*>(address), 1);
            }
        }
        for (std::size_t index = runs->RowStarts[line]; index < runs->RowStarts[line + 1]; ++index) {
            if (band.Drawn && band.Drawn[index])
                continue;
            const TOverlayRuns::TRun& run = runs->Runs[index];
            const int begin = std::max(run.Begin, sourceX);
            const int end = std::min(run.End, sourceX + width);
            if (begin >= end)
                continue;
            std::uint8_t* to = d + std::size_t(begin - sourceX) * destStep;
            const std::uint8_t* from = runs->Pixels.data() + run.Offset;
            if (run.Uniform) {
                int column = begin;
                if (alphaBlend && sourceStep == 4 && destStep == 3 && Premultiplied(from)) {
                    const int drawn = BlendUniform(to, from, end - begin, alpha, colours);
                    column += drawn;
                    to += std::size_t(drawn) * 3;
                } else if (!alphaBlend && destStep == 3) {
                    for (; column < end; ++column, to += 3)
                        std::memcpy(to, from, 3);
                    continue;
                }
                // What the vector paths leave, pixel by pixel.
                for (; column < end; ++column, to += destStep)
                    DrawPixels(to, from, 1, sourceStep, destStep, false, keyB, keyG, keyR, alphaBlend, alpha,
                               keyBlock);
                continue;
            }
            from += std::size_t(begin - run.Begin) * sourceStep;
            if (!alphaBlend && sourceStep == 3 && destStep == 3) {
                std::memcpy(to, from, std::size_t(end - begin) * 3);
                continue;
            }
            // The copy holds only pixels that draw: no key to look for.
            DrawPixels(to, from, end - begin, sourceStep, destStep, false, keyB, keyG, keyR, alphaBlend,
                       alpha, keyBlock);
        }
    }
}

void ComposeRowWithSpans(std::uint8_t* row, const std::uint8_t* under, int width, const TBlendedSpan* spans,
                         std::size_t count) {
    TUniformColours colours;
    int column = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TBlendedSpan& span = spans[i];
        std::memcpy(row + std::size_t(column) * 3, under + std::size_t(column) * 3,
                    std::size_t(span.Begin - column) * 3);
        std::uint8_t pixel[4];
        std::memcpy(pixel, &span.Pixel, 4);
        const std::size_t at = std::size_t(span.Begin) * 3;
        BlendUniformOpaque(row + at, under + at, pixel, span.End - span.Begin,
                           span.Colours ? span.Colours->Bytes : colours.For(pixel));
        column = span.End;
    }
    std::memcpy(row + std::size_t(column) * 3, under + std::size_t(column) * 3,
                std::size_t(width - column) * 3);
}

void TOverlaySpans::Update(const std::vector<TOverlay>& overlays, int width, int height) {
    if (overlays == keys_ && width == width_ && height == height_)
        return;
    // The colours of each pixel blended, and where the spans' pointers to them go once all are made.
    std::vector<std::uint32_t> pixels;
    std::vector<std::size_t> colourOf;
    // Until found whole the spans belong to nothing: a failed search is made again.
    keys_.clear();
    width_ = -1;
    height_ = -1;
    rowStarts_.assign(1, 0);
    spans_.clear();
    drawn_.assign(overlays.size(), {});
    besides_.assign(overlays.size(), false);
    // What draws over the columns [Begin, End) of a row: a run of overlay Index (Run), or the
    // whole overlay when it has no runs; a candidate may be blended as a span.
    struct TCover {
        int Begin;
        int End;
        std::size_t Index;
        std::size_t Run;
        bool Candidate;
        std::uint32_t Pixel;
    };
    std::vector<TCover> covers;
    for (int row = 0; row < height; ++row) {
        covers.clear();
        for (std::size_t i = 0; i < overlays.size(); ++i) {
            const TOverlay& overlay = overlays[i];
            const TFastDIB& bitmap = *overlay.Bitmap;
            const std::int64_t line = std::int64_t(row) - overlay.Y;
            if (bitmap.IsEmpty() || bitmap.Bpp() == 8 || line < 0 || line >= bitmap.AbsHeight())
                continue;
            const int left = std::max(overlay.X, 0);
            const int right = int(std::min<std::int64_t>(std::int64_t(overlay.X) + bitmap.Width(), width));
            if (left >= right)
                continue;
            if (!overlay.Runs || !overlay.Runs->Fits(bitmap)) {
                covers.push_back({left, right, i, 0, false, 0});
                continue;
            }
            const TOverlayRuns& runs = *overlay.Runs;
            const bool blendable = overlay.AlphaBlend && overlay.Alpha == 255 && bitmap.Bpp() == 32;
            for (std::size_t index = runs.RowStarts[std::size_t(line)];
                 index < runs.RowStarts[std::size_t(line) + 1]; ++index) {
                const TOverlayRuns::TRun& run = runs.Runs[index];
                const int begin = std::max(run.Begin + overlay.X, left);
                const int end = std::min(run.End + overlay.X, right);
                if (begin >= end)
                    continue;
                const std::uint8_t* pixel = runs.Pixels.data() + run.Offset;
                std::uint32_t value = 0;
                if (blendable)
                    std::memcpy(&value, pixel, 4);
                covers.push_back({begin, end, i, index,
                                  blendable && run.Uniform && pixel[3] != 0 && Premultiplied(pixel), value});
            }
        }
        std::sort(covers.begin(), covers.end(),
                  [](const TCover& a, const TCover& b) { return a.Begin < b.Begin; });
        int reach = 0;
        for (std::size_t k = 0; k < covers.size(); ++k) {
            const TCover& cover = covers[k];
            const bool alone =
                reach <= cover.Begin && (k + 1 == covers.size() || covers[k + 1].Begin >= cover.End);
            if (cover.Candidate && alone) {
                spans_.push_back({cover.Begin, cover.End, cover.Pixel});
                const auto known = std::find(pixels.begin(), pixels.end(), cover.Pixel);
                colourOf.push_back(std::size_t(known - pixels.begin()));
                if (known == pixels.end())
                    pixels.push_back(cover.Pixel);
                std::vector<std::uint8_t>& drawn = drawn_[cover.Index];
                if (drawn.empty())
                    drawn.assign(overlays[cover.Index].Runs->Runs.size(), 0);
                drawn[cover.Run] = 1;
            } else {
                besides_[cover.Index] = true;
            }
            reach = std::max(reach, cover.End);
        }
        rowStarts_.push_back(spans_.size());
    }
    colours_.clear();
    colours_.reserve(pixels.size());
    for (const std::uint32_t pixel : pixels)
        colours_.emplace_back(pixel);
    for (std::size_t i = 0; i < spans_.size(); ++i)
        spans_[i].Colours = &colours_[colourOf[i]];
    keys_ = overlays;
    width_ = width;
    height_ = height;
}
