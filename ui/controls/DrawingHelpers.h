// Plain drawing routines shared by the timeline, the exports and the overlays: a banded
// gradient, a bevel frame, word-wrapped text, the bookmark label shape, the camera stamp of
// exported images, a polyline and the reading of a PNG with its transparency.
//
// Contract:
//  1. Rectangles are TRect: Right and Bottom exclusive.
//  2. No routine keeps state. Those on a QPainter draw with its current font and brush and leave
//     its clipping as they found it; DrawCameraInfoOnImage and DrawPolyline paint on a TFastDIB
//     with a QPainter of their own, touch no widget and no shared cache, and may run on any thread
//     on a bitmap that thread owns (the export workers stamp their frames this way).
//  3. Nothing here raises except std::bad_alloc.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/Rect.h"
#include "platform/base/DateTime.h"

#include <QColor>
#include <QList>
#include <QPen>
#include <QPoint>
#include <QString>
#include <QStringList>

class QFontMetrics;
class QIODevice;
class QImage;
class QPainter;

// Fills Rect with `Steps` (1..255) horizontal bands from StartColor to EndColor (swapped when
// Reverse): band i spans rows MulDiv(i, H, Steps) to MulDiv(i + 1, H, Steps) and each channel is
// start + MulDiv(i, end - start, Steps - 1); fewer than 2 steps fill with the start colour.
void GradientFillRect(QPainter& Canvas, bool Reverse, const QColor& StartColor, const QColor& EndColor,
                      const TRect& Rect, int Steps);
// Eight one-pixel strips: outer and inner top-left, then outer and inner bottom-right.
void DrawBevelFrame(QImage& Bitmap, const TRect& Rect, const QColor& OuterTopLeft, const QColor& InnerTopLeft,
                    const QColor& OuterBottomRight, const QColor& InnerBottomRight);
// The lines of Text word-wrapped to Width as DrawWrappedText writes them (a word wider than Width
// stands alone on its line).
QStringList WrapText(const QFontMetrics& Metrics, const QString& Text, int Width);
// Whether DrawWrappedText would show all of Text inside Rect: its lines, each the font's full
// height, neither run past the bottom nor past the sides.
bool WrappedTextFits(const QFontMetrics& Metrics, const QString& Text, const TRect& Rect);
// Alignment 0: left and vertically centred; 1: centred from the top; 2: centred both ways.
void DrawWrappedText(QPainter& Canvas, const QString& Text, const TRect& Rect, int Alignment);
// A box with a pin hanging from its start and/or its end, filled with a gradient from TopColor
// to BottomColor along Direction.
void DrawLabelShape(QPainter& Canvas, const QColor& TopColor, const QColor& BottomColor, const TRect& Rect,
                    int LeftPinX, int RightPinX, int PinHeight, int PinWidth, bool LeftPin, bool RightPin,
                    Qt::Orientation Direction);
// White text with a one-pixel black shadow in the top-left corner: Text, and below it the date
// and time of DateTime. 24- and 32-bit bitmaps.
void DrawCameraInfoOnImage(TFastDIB& DIB, const QString& Text, TDateTime DateTime);
// A segment from each point to the next with Pen; fewer than two points draw nothing.
void DrawPolyline(TFastDIB& DIB, const QList<QPoint>& Points, const QPen& Pen);
// Decodes a PNG into Bitmap (32 bits with alpha, Format_ARGB32) and sets its alpha by the PNG's
// transparency: none gives opaque pixels and AlphaUsed false; an alpha channel gives per-pixel
// alpha; one transparent colour (or a palette whose entries are only transparent or opaque) makes
// the pixels of that colour transparent; both set AlphaUsed. A palette with partial transparency
// gives opaque pixels and keeps AlphaUsed. False (Bitmap unchanged) when the data is no PNG.
bool LoadPngToBitmap32(QImage& Bitmap, QIODevice& Stream, bool& AlphaUsed);
