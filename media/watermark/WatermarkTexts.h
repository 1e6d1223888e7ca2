// The routine that burns the camera's watermark texts (`TCameraWatermarkData` of the camera record)
// into a frame: the shown frames and
// snapshots of a playback camera and the frames of the AVI, JPEG and MP4 exports all carry them.
//
// Contract:
//  1. DrawWatermarkTexts and MeasureWatermarkTexts keep no state and may run on any thread, on a
//     bitmap that thread may touch (the export engines call them on their own threads). They do
//     not raise except std::bad_alloc.
//  2. Only 24- and 32-bit bitmaps receive text; an 8-bit or empty bitmap is left unchanged.
//  3. Texts are drawn in antialiased "Verdana" at the entry's size in points, black one pixel
//     down and right, then in the entry's colour (0x00BBGGRR).
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/Rect.h"
#include "media/camera/CameraWatermark.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

// Measures a text in "Verdana" at a size in points; the drawing routine's only source of text
// extents, replaceable so that the layout can be checked without fonts.
class TWatermarkTextMeasurer {
public:
    virtual ~TWatermarkTextMeasurer() = default;
    virtual QSize Measure(const QString& text, int pointSize) const = 0;
};

// Measures with the font the text is drawn with.
const TWatermarkTextMeasurer& FontWatermarkTextMeasurer();

// Where one enabled entry is drawn: its index in the entries, its size after the reduction to the
// area's width, and its top-left.
struct TWatermarkPlacement {
    int Index = 0;
    int PointSize = 0;
    int X = 0;
    int Y = 0;
};

// The placements of the enabled entries in a width x height bitmap, in entry order; an entry with
// a position outside the five ends the list.
std::vector<TWatermarkPlacement> LayoutWatermarkTexts(int width, int height,
                                                      std::span<const TCameraWatermarkData> entries,
                                                      const TRect& margins,
                                                      const TWatermarkTextMeasurer& measurer);

// Sum of the text heights of the enabled entries at `position`, each at its own size.
int MeasureWatermarkTexts(std::span<const TCameraWatermarkData> entries, std::int32_t position,
                          const TWatermarkTextMeasurer& measurer = FontWatermarkTextMeasurer());

// Draws the enabled entries into the bitmap, keeping `margins` (left, top, right, bottom) and a
// further 4 pixels free at each edge.
void DrawWatermarkTexts(TFastDIB& bitmap, std::span<const TCameraWatermarkData> entries,
                        const TRect& margins);
