// TRect: a rectangle given by its four edges, as stored files and the picture helpers use it.
//
// Contract:
//  1. `Right` and `Bottom` are exclusive: the width is Right - Left and the height Bottom - Top,
//     so (0, 0, 640, 480) covers a 640 x 480 picture. A rectangle whose width or height is not
//     positive is empty.
//  2. Plain value: copyable and usable from any thread.
#pragma once

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }

    friend bool operator==(const TRect&, const TRect&) = default;
};
