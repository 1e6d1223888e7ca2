// TImageAreasSelection: rectangular areas of a camera image on a grid of their own, with a one-line
// text form. Privacy masks are stored as such a text, and a local motion search receives the areas
// a user drew in one. Areas stay in grid units and are scaled to pixels only when asked for, so the
// same text fits any frame size.
//
// Area text: the grid header (columns, "x" or "X", rows, ",") and then per area its left, right,
// top and bottom cells joined by "," and closed by "-". A 4 by 3 grid with its top-left cell is
// "4x3,0,1,0,1-"; without areas it is "4x3,". Numbers in items cannot be negative, since "-"
// closes an item.
//
// Contract:
//  1. Owner thread: the creator's; no lock. The selection owns its areas.
//  2. Nothing raises. `LoadAreas` loads what it can: a header that is not two integers gives no
//     grid and no areas; an item that is not four integers is skipped and the others load.
//     Numbers outside 32 bits are not integers. It answers whether the text read completely
//     (a grid header and nothing skipped), so that an owner drawing a privacy mask can tell a
//     damaged text from one that holds no area and fail closed.
//  3. `GetArea` answers the rectangle of four -1 for an index outside the list and for a grid of
//     0 columns or rows, which has no pixel scale. Products are taken in 64 bits; a result
//     outside 32 bits is held at the nearest 32-bit value.
#pragma once

#include "foundation/graphics/Rect.h"

#include <QList>
#include <QString>
#include <cstdint>

class TImageAreasSelection {
public:
    TImageAreasSelection() = default;

    // Grid size; -1 when unset. Owners may set them (to a frame's size, for areas in pixels).
    int32_t Columns = -1;
    int32_t Rows = -1;
    // The pixel size GetArea scales to; -1 until the owner sets it.
    int32_t ImageHeight = -1;
    int32_t ImageWidth = -1;

    int32_t GetAreaCount() const { return int32_t(areas_.size()); }
    // The area at `index` scaled to pixels (see the contract).
    TRect GetArea(int32_t index) const;
    // Appends a copy of the rectangle, in grid units.
    void AddArea(const TRect& area);
    // Replaces grid and areas with those of the text; false when the text did not read
    // completely (no grid header, or an item that was skipped).
    bool LoadAreas(const QString& areas);
    QString SaveAreas() const;
    // Removes every area that lies wholly inside `areas` (grid units); an area of zero width or
    // height is never removed, since it has no inside.
    void DeleteAreas(const TRect& areas);
    // Removes every area and unsets the grid; the image size stays.
    void ClearAreas();

private:
    QList<TRect> areas_;
};
