// How an overlay drawn for the whole frame follows the render's digital zoom: while the render
// shows only part of the frame, the overlay's picture is cut to that part and stretched with the
// image; an overlay wholly outside it is hidden. Used by the painters that draw over the image
// in control pixels (analytics, object links).
//
// Contract:
//  1. Called inside a composition of the render (any thread), with the render's BitmapLock and
//     the overlay's update open; nothing here takes another lock than those.
//  2. A stretched picture whose side would be 0 or exceed kMaxOverlaySide hides the overlay.
//  3. Nothing raises but std::bad_alloc.
#pragma once

#include "foundation/graphics/FastDIB.h"

#include <QRect>

class TVideoRender;
class TVideoRenderOverlay;

// A side no overlay picture exceeds: positions from recorded or configured data far outside the
// frame would otherwise ask for pictures larger than memory.
constexpr int kMaxOverlaySide = 16384;

// Whether a picture of that size may be drawn (both sides 1 .. kMaxOverlaySide).
inline bool OverlaySizeDrawable(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxOverlaySide && height <= kMaxOverlaySide;
}

struct TOverlayZoom {
    // The rectangle in which the image is drawn (TVideoRender::GetRectBitmap).
    QRect Image;
    // Whether the render shows only part of the frame, and that part mapped into Image as if the
    // whole frame filled it.
    bool Zoomed = false;
    QRect Shown;

    static TOverlayZoom Of(TVideoRender& render, const QRect& image);
    // Cuts `bitmap` (the overlay's picture, its top-left at the overlay's position) to Shown and
    // stretches it from Shown to Image, moving the overlay; shows the overlay as drawn when not
    // zoomed.
    void Project(TVideoRenderOverlay& overlay, TFastDIB& bitmap) const;
};
