// The picture helpers that every picture-handling part of the program shares: depth conversion,
// resizing, blends with masks and alpha, deinterlacing, text on a bitmap and rectangle fitting.
//
// Contract:
//  1. Bitmaps are TFastDIB (FastDIB.h) or QImage. A QImage of 24 bits is Format_BGR888, one of
//     32 bits any of Format_RGB32, Format_ARGB32 and Format_ARGB32_Premultiplied (bytes B, G, R
//     and a fourth byte on this little-endian platform).
//  2. Colours laid out as 0x00BBGGRR are the stored colour values of camera settings and overlays
//     (red in the lowest byte).
//  3. The helpers keep no state and may run on any thread on bitmaps that thread may touch. None
//     of them raises except where a line says so; a bitmap too large for memory raises
//     std::bad_alloc, and TFastDIB::SetSize raises as FastDIB.h says.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/Rect.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>

enum class TResampleMode { rmNearest, rmSmooth };
enum class TEnlargeMode { emAllowEnlarge, emNoEnlarge };
enum class TColorKeyMode { ckNoKey, ckTransparentKey };

// Style bits of SetDIBFont.
enum TDIBFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Output quality of SetDIBFont, with the values stored settings use.
enum class TDIBFontQuality : std::uint8_t {
    fqDefault = 0,
    fqDraft = 1,
    fqProof = 2,
    fqNonAntialiased = 3,
    fqAntialiased = 4,
    fqClearType = 5,
};

// Dest takes Source's width, height (with its sign), depth and palette and receives its pixels.
void CopyDIB(const TFastDIB& source, TFastDIB& dest);
// True when both bitmaps are top-down, both bottom-up, or both of height 0.
bool SameDIBOrientation(const TFastDIB& a, const TFastDIB& b);
// Dest takes Source's size and orientation at `bpp` bits (8, 24 or 32) and receives its picture.
// 32-bit results are opaque (fourth byte 255); 8-bit results are grey levels with a grey palette.
// Source and Dest may be the same bitmap.
void ConvertDIBDepth(const TFastDIB& source, TFastDIB& dest, int bpp);

// Bitmap becomes a top-down copy of the DIB: BGR888 for 24 bits, RGB32 for 32 bits, Indexed8
// with the DIB's palette for 8 bits.
void CopyDIBToBitmap(const TFastDIB& dib, QImage& bitmap);
// Copies the `width` x `height` rectangle of Source at (sourceX, sourceY) into Dest at (x, y),
// clipped to both pictures, converting to Dest's depth (grey levels for an 8-bit Dest unless
// Source is an 8-bit indexed picture, whose indexes and colours are then taken). False when
// nothing was copied (null Source, empty Dest or no overlap).
bool BitBltFromCanvas(TFastDIB& dest, int x, int y, int width, int height, const QImage& source, int sourceX,
                      int sourceY);

// A new 32-bit bitmap of that size, black (0 x 0 gives a null image).
QImage CreateBitmap32Sized(int width, int height);
// Bitmap := Graphic with 32-bit pixels (Format_ARGB32 when Graphic has alpha, else RGB32).
void AssignAsBitmap32(const QImage& graphic, QImage& bitmap);
// The program's PNG resource `name` as a 32-bit bitmap (as AssignAsBitmap32); a null image when the
// resource is missing or does not decode.
QImage LoadResourceBitmap32(const QString& name);
// Dest := Source's width and half its height (rounded toward zero), from its top or bottom half.
void CopyBitmapTopHalf(const QImage& source, QImage& dest);
void CopyBitmapBottomHalf(const QImage& source, QImage& dest);

// Blends Source into Dest with Source's top-left pixel at (column, row): for each pixel inside
// Dest, Source and Mask, each of the three colour bytes becomes
// src + (dest - src) * mask / 256 (division toward zero), mask being Mask's byte of the same
// colour at the Source position: 0 shows Source, 255 keeps Dest. Dest and Source both 24-bit or
// both 32-bit (the fourth byte untouched), Mask 24- or 32-bit; other combinations do nothing.
void MaskBlendBitmap(QImage& dest, const QImage& source, const QImage& mask, int row, int column);
// For two 32-bit bitmaps of one size, each colour byte of A := b + factor * (a - b) / 256
// (255 keeps nearly A, 0 gives B); the fourth byte untouched. Other pairs are left unchanged.
void CrossFadeBitmap(QImage& a, const QImage& b, std::uint8_t factor);

// 32-bit DIB only: every pixel gets `alpha` and colours premultiplied by it (c := alpha * c / 255);
// with ckTransparentKey a pixel whose colour equals `key` (0x00BBGGRR) becomes all zero.
void SetDIBAlpha(TFastDIB& dib, std::uint8_t alpha, TColorKeyMode keyMode, std::uint32_t key);

// Gives the DIB the font that later text uses: `size` in points at 96 pixels per inch, style bits
// of TDIBFontStyle, antialiasing by quality (fqNonAntialiased turns it off, fqAntialiased and
// fqClearType turn it on).
void SetDIBFont(TFastDIB& dib, const QString& faceName, int size, std::uint8_t style,
                TDIBFontQuality quality);
// Draws Text in the DIB's font on a transparent background, first in the shadow colour offset
// by (1, 1), then in the text colour, inside `rect` aligned by `flags` (Qt::AlignmentFlag and
// Qt::TextFlag values). 24- and 32-bit DIBs only.
void DrawShadowedText(TFastDIB& dib, const QString& text, const TRect& rect, int flags,
                      const QColor& shadowColour, const QColor& textColour);

// Stretches Source over Dest, which keeps its size, depth and orientation: a plain copy when
// sizes and depths are equal, else nearest-pixel or bilinear resampling (8-bit pictures are
// always resampled by nearest pixel, their indexes having no order).
void ResizeDIB(const TFastDIB& source, TFastDIB& dest, TResampleMode mode);
// Stretches `width` x `height` pixels of 24 or 32 bits that the caller lends (rows of
// `bytesPerLine` bytes, stored top-down for a negative height) over Dest by nearest pixel, as
// ResizeDIB would from a bitmap holding them, converting to Dest's depth. False, Dest untouched,
// for another depth of either, an empty picture or rows shorter than their pixels.
bool StretchLentPixels(const std::uint8_t* bits, int width, int height, int bpp, int bytesPerLine,
                       TFastDIB& dest);
// Resizes the DIB to width x height keeping orientation and depth; nothing for the same size or a
// side of 0 or less.
void ResizeDIBInPlace(TFastDIB& dib, int width, int height, TResampleMode mode);
// Stretches Source over Dest (which keeps its size and format) through 24-bit pictures.
void ResizeBitmap(const QImage& source, QImage& dest, TResampleMode mode);
// Resizes the bitmap keeping its format; nothing for the same size or a side of 0 or less.
void ResizeBitmapInPlace(QImage& bitmap, int width, int height, TResampleMode mode);

// Every memory row except the last becomes the byte-wise average (rounded down) of itself and the
// next memory row, in row order.
void DeinterlaceLineBlend(TFastDIB& dib);

// Fits Source's size into Bounds keeping its proportions, centred relative to Bounds' own origin
// (not offset by its left and top). With emNoEnlarge, Bounds at least as wide as Source and
// strictly taller gives Source unchanged. An empty Source or Bounds gives an empty rectangle.
TRect FitRectProportional(const TRect& source, const TRect& bounds, TEnlargeMode enlarge);
