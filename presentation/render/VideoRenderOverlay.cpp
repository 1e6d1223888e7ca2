#include "presentation/render/VideoRenderOverlay.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    ++Generation;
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

// 24-bit target pixels under one 32-bit source pixel, sixteen at a time as 48 bytes whose colour
// bytes repeat every three. Made once for each source pixel value a composition meets.
class TUniformBlend {
public:
    void Draw(std::uint8_t* d, const std::uint8_t* s, int count) {
        std::uint32_t pixel;
        std::memcpy(&pixel, s, 4);
        if (!made_ || pixel != pixel_)
            Make(s, pixel);
        const __m128i zero = _mm_setzero_si128();
        const __m128i one = _mm_set1_epi16(1);
        const __m128i full = _mm_set1_epi16(255);
        const auto blend = [&](__m128i d16, __m128i s16) {
            const __m128i x = _mm_mullo_epi16(d16, keep_);
            const __m128i quotient =
                _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
            return _mm_and_si128(_mm_add_epi16(quotient, s16), full);
        };
        int column = 0;
        for (; column + 16 <= count; column += 16, d += 48)
            for (int block = 0; block < 3; ++block) {
                __m128i* at = reinterpret_cast<__m128i*>(d + 16 * block);
                const __m128i bytes = _mm_loadu_si128(at);
                _mm_storeu_si128(
                    at, _mm_packus_epi16(blend(_mm_unpacklo_epi8(bytes, zero), pattern_[2 * block]),
                                         blend(_mm_unpackhi_epi8(bytes, zero), pattern_[2 * block + 1])));
            }
        for (; column < count; ++column, d += 3)
            BlendPremultiplied(d, s);
    }

private:
    void Make(const std::uint8_t* s, std::uint32_t pixel) {
        std::uint8_t colours[48];
        for (int i = 0; i < 48; i += 3)
            std::memcpy(colours + i, s, 3);
        const __m128i zero = _mm_setzero_si128();
        for (int block = 0; block < 3; ++block) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + 16 * block));
            pattern_[2 * block] = _mm_unpacklo_epi8(bytes, zero);
            pattern_[2 * block + 1] = _mm_unpackhi_epi8(bytes, zero);
        }
        keep_ = _mm_set1_epi16(short(255 - s[3]));
        pixel_ = pixel;
        made_ = true;
    }
    bool made_ = false;
    std::uint32_t pixel_ = 0;
    __m128i pattern_[6]{};
    __m128i keep_{};
};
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
        if (alpha == 255) {
#if defined(__SSE2__)
            // Four pixels at a time while six remain, so that the 16 bytes read at d lie in the
            // pixels drawn.
            if (destStep == 3)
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

} // namespace

void DrawOverlayBitmap(TFastDIB& target, const TFastDIB& overlay, int x, int y, std::uint32_t colorKey,
                       bool alphaBlend, std::uint8_t alpha, const TOverlayRuns* runs) {
    if (target.IsEmpty() || overlay.IsEmpty() || target.Bpp() == 8 || overlay.Bpp() == 8)
        return;
    const int sourceX = std::max(0, -x);
    const int sourceY = std::max(0, -y);
    const int destX = std::max(0, x);
    const int destY = std::max(0, y);
    const int width = std::min(overlay.Width() - sourceX, target.Width() - destX);
    const int height = std::min(overlay.AbsHeight() - sourceY, target.AbsHeight() - destY);
    if (width <= 0 || height <= 0)
        return;
    const int sourceStep = overlay.BytesPerPixel();
    const int destStep = target.BytesPerPixel();
    // 0x00BBGGRR against pixel bytes B, G, R.
    const bool keyed = colorKey != kNoColorKey;
    const std::uint8_t keyB = std::uint8_t(colorKey >> 16), keyG = std::uint8_t(colorKey >> 8),
                       keyR = std::uint8_t(colorKey);
    const TKeyBlock keyBlock(keyB, keyG, keyR);
    if (runs && int(runs->RowStarts.size()) != overlay.AbsHeight() + 1)
        runs = nullptr;
#if defined(__SSE2__)
    TUniformBlend uniform;
#endif
    for (int row = 0; row < height; ++row) {
        std::uint8_t* d = target.Line(destY + row) + std::size_t(destX) * destStep;
        if (!runs) {
            const std::uint8_t* s = overlay.Line(sourceY + row) + std::size_t(sourceX) * sourceStep;
            DrawPixels(d, s, width, sourceStep, destStep, keyed, keyB, keyG, keyR, alphaBlend, alpha,
                       keyBlock);
            continue;
        }
        const std::size_t line = std::size_t(sourceY + row);
        for (std::size_t index = runs->RowStarts[line]; index < runs->RowStarts[line + 1]; ++index) {
            const TOverlayRuns::TRun& run = runs->Runs[index];
            const int begin = std::max(run.Begin, sourceX);
            const int end = std::min(run.End, sourceX + width);
            if (begin >= end)
                continue;
            std::uint8_t* to = d + std::size_t(begin - sourceX) * destStep;
            const std::uint8_t* from = runs->Pixels.data() + run.Offset;
            if (run.Uniform) {
#if defined(__SSE2__)
                if (alphaBlend && alpha == 255 && sourceStep == 4 && destStep == 3) {
                    uniform.Draw(to, from, end - begin);
                    continue;
                }
#endif
                if (!alphaBlend && destStep == 3) {
                    for (int column = begin; column < end; ++column, to += 3)
                        std::memcpy(to, from, 3);
                    continue;
                }
                for (int column = begin; column < end; ++column, to += destStep)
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
