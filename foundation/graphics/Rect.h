// TRect: a rectangle given by its four edges, as stored files and the picture helpers use it.
//
// Contract:
//  1. `Right` and `Bottom` are exclusive: the width is Right - Left and the height Bottom - Top,
//     so (0, 0, 640, 480) covers a 640 x 480 picture. A rectangle whose width or height is not
//     positive is empty.
//  2. The corners `TopLeft` (Left, Top) and `BottomRight` (Right, Bottom) are the same edges seen
//     as points: setting a corner sets its two edges.
//  3. Plain value: copyable and usable from any thread.
#pragma once

#include "foundation/graphics/Point.h"

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }

    TPoint TopLeft() const { return {Left, Top}; }
    void SetTopLeft(TPoint corner) {
        Left = corner.X;
        Top = corner.Y;
    }
    TPoint BottomRight() const { return {Right, Bottom}; }
    void SetBottomRight(TPoint corner) {
        Right = corner.X;
        Bottom = corner.Y;
    }

    friend bool operator==(const TRect&, const TRect&) = default;
};
