/*
 * Turns mouse drags over the picture into edits of the motion-area grid. A press stores the anchor
 * cell in areaStart_ and marks the view as drawing, moves rebuild DrawnArea from that anchor, and
 * the release adds the rectangle to motionAreas_ or deletes it. Events that take no part in a drag
 * go on to TVideoRender. The grid is changed under stateLock_, while the drag's own state travels
 * through ChangeView.
 */
#include "player/camera/PlaybackCamera.h"

#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Rounding.h"

#include <QCursor>

#include <algorithm>

namespace {

// A left-button point of a motion area is kept this far inside the image, so an area never sits
// on the image's edge where the pointer cannot grab it again.
constexpr int kAreaInset = 5;

} // namespace

QSize TPlaybackCamera::ShownPictureSize() {
    std::lock_guard state(stateLock_);
    return pictures_.SizeOf(sealed_.ShownPicture);
}

// Maps a point of the control linearly onto the grid: with the image from x 100 to 500 and 40
// columns, x 300 gives column 20.
QPoint TPlaybackCamera::GridPoint(QPoint point, bool keepInside) {
    const QRect image = GetRectBitmap();
    const int left = image.left();
    const int right = image.left() + image.width();
    const int top = image.top();
    const int bottom = image.top() + image.height();
    int x = point.x();
    int y = point.y();
    if (keepInside) {
        // The inner max keeps the upper bound from falling below the lower, which std::clamp does
        // not allow: an image from 0 to 6 gives bounds 5 and 5.
        x = std::clamp(x, left + kAreaInset, std::max(left + kAreaInset, right - kAreaInset));
        y = std::clamp(y, top + kAreaInset, std::max(top + kAreaInset, bottom - kAreaInset));
    }
    std::lock_guard guard(stateLock_);
    return {int(Round(MapValueToRange(rcCheck, left, right, x, 0, motionAreas_.Columns))),
            int(Round(MapValueToRange(rcCheck, top, bottom, y, 0, motionAreas_.Rows)))};
}

void TPlaybackCamera::DoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (MouseDownBeforeMotionAreas(button, shift, x, y))
        return;
    const bool plainButton =
        (button == Qt::LeftButton || button == Qt::RightButton) && shift == Qt::NoModifier;
    if (ShowMotionAreas() && plainButton) {
        {
            // Read before the guard, since ShownPictureSize locks stateLock_ itself.
            const QSize size = ShownPictureSize();
            std::lock_guard guard(stateLock_);
            // A grid without dimensions takes the picture's, one cell per pixel.
            if (motionAreas_.Columns == -1 || motionAreas_.Rows == -1) {
                motionAreas_.Columns = size.width();
                motionAreas_.Rows = size.height();
            }
        }
        if (GetRectBitmap().contains(x, y)) {
            // Only the left button is held inside the inset; a deleting drag may reach the image's
            // edge.
            areaStart_ = GridPoint({x, y}, button == Qt::LeftButton);
            ChangeView([&](TView& view) {
                view.DrawingArea = true;
                view.DeletingArea = button == Qt::RightButton;
                // Empty until the first move, so a composition blends nothing for it yet.
                view.DrawnArea = TRect{areaStart_.x(), areaStart_.y(), areaStart_.x(), areaStart_.y()};
            });
            return;
        }
    }
    TVideoRender::DoMouseDown(button, shift, x, y);
}

void TPlaybackCamera::DoMouseMove(Qt::KeyboardModifiers shift, int x, int y) {
    const TView view = View();
    // Outside the image the rectangle stays as last drawn, and the drag resumes when the pointer
    // returns.
    if (!view.DrawingArea || !GetRectBitmap().contains(x, y)) {
        TVideoRender::DoMouseMove(shift, x, y);
        return;
    }
    const QPoint point = GridPoint({x, y}, !view.DeletingArea);
    // Sorted so that a drag up or left works too: anchor (20, 10) and pointer (5, 30) give 5, 10,
    // 20, 30.
    const TRect ordered{std::min(areaStart_.x(), point.x()), std::min(areaStart_.y(), point.y()),
                        std::max(areaStart_.x(), point.x()), std::max(areaStart_.y(), point.y())};
    // An area drawn on a zoomed view covers what was seen: the grid spans the shown part.
    const QSize frameSize = ShownPictureSize();
    TVideoRenderAreaOfInterest shown = GetTargetAreaOfInterest();
    if (shown.IsFilled(frameSize.width(), frameSize.height()))
        shown.SetNewProportional(frameSize.width(), frameSize.height());
    else
        shown.AdjustArea(frameSize.width(), frameSize.height());
    TImageAreasSelection grid = MotionAreas();
    const auto mapX = [&](int value) {
        return int(
            Round(MapValueToRange(rcNoCheck, 0, grid.Columns, value, shown.Rect.Left, shown.Rect.Right)));
    };
    const auto mapY = [&](int value) {
        return int(Round(MapValueToRange(rcNoCheck, 0, grid.Rows, value, shown.Rect.Top, shown.Rect.Bottom)));
    };
    ChangeView([&](TView& changed) {
        changed.DrawnArea =
            TRect{mapX(ordered.Left), mapY(ordered.Top), mapX(ordered.Right), mapY(ordered.Bottom)};
    });
    RequestComposition();
}

void TPlaybackCamera::DoMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    const TView view = View();
    if (view.ShowMotionAreas && (button == Qt::LeftButton || button == Qt::RightButton)) {
        // The button pressed decides, not the one released: DeletingArea was set by the press. The
        // copy in view still holds the rectangle after the flag is cleared.
        if (view.DrawingArea) {
            ChangeView([](TView& changed) { changed.DrawingArea = false; });
            {
                std::lock_guard guard(stateLock_);
                if (view.DeletingArea)
                    motionAreas_.DeleteAreas(view.DrawnArea);
                else
                    motionAreas_.AddArea(view.DrawnArea);
            }
            RequestComposition();
            return;
        }
    } else if (!view.ShowMotionAreas && button == Qt::RightButton) {
        // The menu opens after this click's handling has ended, as a posted message would.
        const QPoint position = QCursor::pos();
        // The position is captured now because the pointer may move before the queued call runs.
        QMetaObject::invokeMethod(
            this, [this, position] { PopupContextMenu(position); }, Qt::QueuedConnection);
    }
    TVideoRender::DoMouseUp(button, shift, x, y);
}

// ---- Hooks ----

bool TPlaybackCamera::MouseDownBeforeMotionAreas(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    // True would end DoMouseDown at once, with neither an area started nor the base class told.
    return false;
}
void TPlaybackCamera::PopupContextMenu(QPoint screenPosition) {
    PopupCameraMenu(screenPosition);
}
