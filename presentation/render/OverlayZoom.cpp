/*
 * Fits overlay pictures to a digitally zoomed image in two steps. Of takes the frame size and the
 * current area of interest from the render and works out which part of the image rectangle stays
 * visible. Project then applies that result to one overlay at a time, so a single TOverlayZoom can
 * serve several overlays of the same composition.
 */
#include "presentation/render/OverlayZoom.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Rounding.h"
#include "presentation/render/VideoRender.h"

#include <cstdint>
#include <cstring>

TOverlayZoom TOverlayZoom::Of(TVideoRender& render, const QRect& image) {
    TOverlayZoom zoom;
    zoom.Image = image;
    render.BloquearBitmap();
    const int frameWidth = render.Bitmap.Width();
    const int frameHeight = render.Bitmap.AbsHeight();
    render.DesbloquearBitmap();
    const TVideoRenderAreaOfInterest area = render.GetAreaOfInterest();
    if (!area.IsFilled(frameWidth, frameHeight) || area.IsFull(frameWidth, frameHeight))
        return zoom;
    // Widened to 64 bits because the product can exceed an int. With an image 800 wide at 0 and a
    // proportional width of 400, an area from 100 to 300 gives Shown 200 to 600.
    const auto x = [&](int value) {
        return int(std::int64_t(value) * image.width() / area.ProportionalWidth + image.left());
    };
    const auto y = [&](int value) {
        return int(std::int64_t(value) * image.height() / area.ProportionalHeight + image.top());
    };
    const int left = x(area.Rect.Left);
    const int top = y(area.Rect.Top);
    zoom.Zoomed = true;
    zoom.Shown = QRect(left, top, x(area.Rect.Right) - left, y(area.Rect.Bottom) - top);
    return zoom;
}

void TOverlayZoom::Project(TVideoRenderOverlay& overlay, TFastDIB& bitmap) const {
    if (!Zoomed) {
        overlay.SetVisible(true);
        return;
    }
    const QRect element(overlay.X, overlay.Y, bitmap.Width(), bitmap.AbsHeight());
    const QRect part = element.intersected(Shown);
    if (part.isEmpty()) {
        overlay.SetVisible(false);
        return;
    }
    const QRect& a = Shown;
    const QRect& r = Image;
    const auto mapX = [&](int value) {
        return int(Round(
            MapValueToRange(rcCheck, a.left(), a.left() + a.width(), value, r.left(), r.left() + r.width())));
    };
    const auto mapY = [&](int value) {
        return int(Round(
            MapValueToRange(rcCheck, a.top(), a.top() + a.height(), value, r.top(), r.top() + r.height())));
    };
    const int left = mapX(part.left());
    const int top = mapY(part.top());
    // The size is the difference of two mapped edges, so rounding leaves no gap between
    // neighbours. With Shown 200 to 600 and Image 0 to 800, a part from 500 to 600 lands at 600
    // with width 200.
    const int width = mapX(part.left() + part.width()) - left;
    const int height = mapY(part.top() + part.height()) - top;
    // Tested before the stretched bitmap is allocated, since the mapping can enlarge a small part
    // greatly.
    if (!OverlaySizeDrawable(width, height)) {
        overlay.SetVisible(false);
        return;
    }
    TFastDIB cut(part.width(), -part.height(), bitmap.Bpp());
    const int step = bitmap.BytesPerPixel();
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(cut.Line(y),
                    bitmap.Line(part.top() - element.top() + y) +
                        std::size_t(part.left() - element.left()) * step,
                    std::size_t(part.width()) * step);
    TFastDIB stretched(width, -height, bitmap.Bpp());
    ResizeDIB(cut, stretched, TResampleMode::rmNearest);
    bitmap = std::move(stretched);
    overlay.SetPos(left, top);
    overlay.SetVisible(true);
}
