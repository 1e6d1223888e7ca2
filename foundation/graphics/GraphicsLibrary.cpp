#include "foundation/graphics/GraphicsLibrary.h"

#include "foundation/graphics/DIBPainter.h"
#include "platform/base/Rounding.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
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

const bool hasSsse3 = __builtin_cpu_supports("ssse3");
#endif

void Convert24To32(const std::uint8_t* src, std::uint8_t* dst, int width) {
    int x = 0;
#ifdef KESTROVA_HAS_SSSE3_PATH
    if (hasSsse3) {
        x = Convert24To32Ssse3(src, dst, width);
        src += std::size_t(x) * 3;
        dst += std::size_t(x) * 4;
    }
#endif
    // Four pixels (three 32-bit words in, four out) per step. Bytes in memory:
    // B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
    for (; x + 4 <= width; x += 4, src += 12, dst += 16) {
        std::uint32_t a, b, c;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + 4, 4);
        std::memcpy(&c, src + 8, 4);
        const std::uint32_t out[4] = {a | 0xFF000000u, (a >> 24) | (b << 8) | 0xFF000000u,
                                      (b >> 16) | (c << 16) | 0xFF000000u, (c >> 8) | 0xFF000000u};
        std::memcpy(dst, out, 16);
    }
    for (; x < width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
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

void ResizeNearest(const TFastDIB& source, TFastDIB& dest) {
    const int bytes = dest.BytesPerPixel();
    const std::vector<int> xs = NearestPositions(source.Width(), dest.Width());
    const std::vector<int> ys = NearestPositions(source.AbsHeight(), dest.AbsHeight());
    for (int y = 0; y < dest.AbsHeight(); ++y) {
        const std::uint8_t* src = source.Line(ys[std::size_t(y)]);
        std::uint8_t* dst = dest.Line(y);
        for (int x = 0; x < dest.Width(); ++x, dst += bytes)
            std::memcpy(dst, src + std::size_t(xs[std::size_t(x)]) * std::size_t(bytes), std::size_t(bytes));
    }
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

template <int Channels>
void ResizeBilinear(const TFastDIB& source, TFastDIB& dest) {
    const std::vector<TTap> xs = BilinearTaps(source.Width(), dest.Width());
    const std::vector<TTap> ys = BilinearTaps(source.AbsHeight(), dest.AbsHeight());
    const int lastColumn = source.Width() - 1;
    for (int y = 0; y < dest.AbsHeight(); ++y) {
        const TTap ty = ys[std::size_t(y)];
        const std::uint8_t* row0 = source.Line(ty.Index);
        const std::uint8_t* row1 = source.Line(std::min(ty.Index + 1, source.AbsHeight() - 1));
        const int wy1 = ty.Weight;
        const int wy0 = 256 - wy1;
        std::uint8_t* dst = dest.Line(y);
        for (int x = 0; x < dest.Width(); ++x, dst += Channels) {
            const TTap tx = xs[std::size_t(x)];
            const int o0 = tx.Index * Channels;
            const int o1 = std::min(tx.Index + 1, lastColumn) * Channels;
            const int wx1 = tx.Weight;
            const int wx0 = 256 - wx1;
            for (int c = 0; c < Channels; ++c) {
                const int top = row0[o0 + c] * wx0 + row0[o1 + c] * wx1;
                const int bottom = row1[o0 + c] * wx0 + row1[o1 + c] * wx1;
                dst[c] = std::uint8_t((top * wy0 + bottom * wy1 + 32768) >> 16);
            }
        }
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
    for (int row = 0; row < source.AbsHeight(); ++row) {
        if (source.Bpp() == 24 && bpp == 32)
            Convert24To32(source.ScanLine(row), dest.ScanLine(row), source.Width());
        else
            ConvertRow(source.ScanLine(row), source.Bpp(), source.Palette(), dest.ScanLine(row), bpp,
                       source.Width());
    }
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
        for (std::uint32_t i = 0; i < 256; ++i)
            dest.Palette()[i] = (i << 16) | (i << 8) | i;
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
