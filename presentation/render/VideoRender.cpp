/*
 * Shows video frames in a widget with an animated digital zoom, a navigator thumbnail and mouse
 * selection of areas. Mouse and wheel input sets a target area on the animator, whose changes call
 * AtualizarBitmap. That method refreshes the navigator and selection overlays, lets the engine
 * compose frame and overlays, and queues a repaint; paintEvent then draws the engine's picture.
 * The frame, the overlays and the drag state they are drawn from are shared between threads under
 * bitmapLock_, while the animator guards its own state with lock_. Where both are held,
 * bitmapLock_ is taken first.
 */
#include "presentation/render/VideoRender.h"

#include "foundation/graphics/DIBPainter.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/HandOff.h"
#include "platform/base/Rounding.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>

// ---- TVideoRenderAOIAnimator ----

TVideoRenderAOIAnimator::TVideoRenderAOIAnimator() : timer_(NewSharedTimer()) {
    timer_->SetInterval(10);
    timer_->SetOnTimer(TNotifyEvent::Of<&TVideoRenderAOIAnimator::Tick>(this));
}

// The timer is stopped before it is released, because its callback points at this object.
TVideoRenderAOIAnimator::~TVideoRenderAOIAnimator() {
    timer_->Stop();
    ReleaseSharedTimer(timer_);
}

bool TVideoRenderAOIAnimator::Running() const {
    return timer_->Enabled();
}

// The caller must hold lock_. Each edge moves separately and in whole units: from 100 to 200 at 25
// percent gives 125. The proportional size is the target's from the start, so start_ has to be
// expressed in that same scale beforehand.
TVideoRenderAreaOfInterest TVideoRenderAOIAnimator::InterpolatedLocked() const {
    TVideoRenderAreaOfInterest area = target_;
    auto step = [this](int from, int to) { return from + (to - from) * percent_ / 100; };
    area.Rect = {step(start_.Rect.Left, target_.Rect.Left), step(start_.Rect.Top, target_.Rect.Top),
                 step(start_.Rect.Right, target_.Rect.Right), step(start_.Rect.Bottom, target_.Rect.Bottom)};
    return area;
}

TVideoRenderAreaOfInterest TVideoRenderAOIAnimator::GetAOI() {
    std::lock_guard guard(lock_);
    return InterpolatedLocked();
}

TVideoRenderAreaOfInterest TVideoRenderAOIAnimator::GetTarget() {
    std::lock_guard guard(lock_);
    return target_;
}

int TVideoRenderAOIAnimator::Percent() {
    std::lock_guard guard(lock_);
    return percent_;
}

void TVideoRenderAOIAnimator::SetAreaOfInterest(const TVideoRenderAreaOfInterest& target) {
    bool jumped = false;
    {
        std::lock_guard guard(lock_);
        const bool running = timer_->Enabled();
        // A new request in mid-flight starts from the area now on screen, so the picture does not
        // jump back to the old starting point.
        if (running)
            start_ = InterpolatedLocked();
        // Brings the start into the target's proportional scale; InterpolatedLocked subtracts the
        // edges directly, which is meaningless between different scales.
        if (start_.IsFilled(target.ProportionalWidth, target.ProportionalHeight)) {
            if (start_.ProportionalWidth != target.ProportionalWidth ||
                start_.ProportionalHeight != target.ProportionalHeight)
                start_.SetNewProportional(target.ProportionalWidth, target.ProportionalHeight);
        } else {
            start_.AdjustArea(target.ProportionalWidth, target.ProportionalHeight);
        }
        // Asking again for the target already being approached leaves the clock running, so a
        // stream of equal requests cannot postpone the end of the animation.
        const bool restart = !(running && target.IsEqual(target_));
        target_ = target;
        // Without an animation time the target is reached within this call. Setting start_ as well
        // gives the next animation the right place to begin.
        if (AnimationTime <= 0) {
            timer_->Stop();
            percent_ = 100;
            start_ = target_;
            jumped = true;
        } else if (restart) {
            timer_->Stop();
            startTick_ = SharedTimerClock().Now();
            percent_ = 1;
            timer_->Start();
        }
    }
    // Called after lock_ is released. The render's handler takes bitmapLock_, and AtualizarBitmap
    // takes lock_ while holding bitmapLock_; calling the handler under lock_ would reverse that
    // order and could deadlock.
    if (jumped && OnChange)
        OnChange();
}

void TVideoRenderAOIAnimator::Tick(TObject*) {
    {
        std::lock_guard guard(lock_);
        // A tick may have been waiting for the lock while SetAreaOfInterest stopped the timer; it
        // must not overwrite the finished state.
        if (!timer_->Enabled())
            return;
        const std::int64_t elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(SharedTimerClock().Now() - startTick_)
                .count();
        // Progress follows elapsed time rather than the number of ticks, so late ticks do not slow
        // the zoom: 100 ms of 250 gives 40 percent. The lower bound of 1 avoids a division by zero
        // when AnimationTime is set to 0 during a run.
        percent_ = int(std::min<std::int64_t>(100, elapsed * 100 / std::max(int(AnimationTime), 1)));
        if (percent_ >= 100) {
            timer_->Stop();
            start_ = target_;
        }
    }
    if (OnChange)
        OnChange();
}

// ---- TVideoRender ----

namespace {

// Both corners belong to the result, as usual for a QRect: (5, 5) and (2, 9) give columns 2 to 5
// and rows 5 to 9, whichever point comes first.
QRect Ordered(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// The area of a QRect as edges with exclusive right and bottom.
TRect Edges(const QRect& rect) {
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

int MapRounded(double fromMin, double fromMax, double value, double toMin, double toMax) {
    return int(Round(MapValueToRange(rcCheck, fromMin, fromMax, value, toMin, toMax)));
}

// A rectangle outline as the classic pen rectangle draws it: edges from (left, top) to
// (right - 1, bottom - 1).
void FrameRect(QPainter& painter, int left, int top, int right, int bottom) {
    // Qt's outline with a one-pixel pen reaches one pixel beyond the size passed: left 0 and right
    // 10 pass a width of 9 and touch columns 0 to 9.
    painter.drawRect(left, top, right - left - 1, bottom - top - 1);
}

} // namespace

TVideoRender::TVideoRender(QWidget* parent, TTipoRenderizadorVideo renderType)
    : QWidget(parent), Bitmap(352, 240, 24), renderType_(renderType) {
    // Both attributes stop Qt from erasing the widget before a paint, which would flicker under
    // video. In return, paintEvent has to cover the whole control.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt reports moves only while a button is down, and neither the overlay
    // cursors nor OnMouseMove would follow a free pointer.
    setMouseTracking(true);
    // No software engine can use video memory here: both kinds compose in memory.
    if (renderType_ == rvGDI || renderType_ == rvDirectDraw) {
        engine_ = std::make_unique<TVideoRenderEngineGDI>(this);
        engine_->SetBackgroundColor(0);
        engine_->SetResizeType(resizeType_);
        engine_->SetSmoothResize(smoothResize_);
        engine_->OnRenderUpdate = [this] { Invalidate(); };
    }
    // Every animation step, and every jump, composes the picture anew on the thread that raised
    // the change; only the repaint is queued to the widget's thread.
    animator_.OnChange = [this] { AtualizarBitmap(true, true); };
}

TVideoRender::~TVideoRender() {
    // The callback is cleared first so that no later change composes on a render being torn down.
    // The overlays go before engine_, because LiberarOverlay does nothing once the engine is gone.
    animator_.OnChange = nullptr;
    std::lock_guard guard(bitmapLock_);
    LiberarOverlay(navigatorOverlay_);
    LiberarOverlay(selectionOverlay_);
    engine_.reset();
}

void TVideoRender::SetResizeType(TTipoRedimensionamento value) {
    if (value == resizeType_)
        return;
    // Kept here as well as in the engine, because GetRectBitmap needs it for the image rectangle.
    resizeType_ = value;
    if (engine_)
        engine_->SetResizeType(value);
}

void TVideoRender::SetSmoothResize(bool value) {
    if (value == smoothResize_)
        return;
    smoothResize_ = value;
    if (engine_)
        engine_->SetSmoothResize(value);
}

void TVideoRender::SetAOIAnimationTime(int ms) {
    animator_.AnimationTime = ms;
}

void TVideoRender::SetAreaOfInterest(const TVideoRenderAreaOfInterest& area) {
    animator_.SetAreaOfInterest(area);
}

TVideoRenderAreaOfInterest TVideoRender::GetAreaOfInterest() {
    return animator_.GetAOI();
}

TVideoRenderAreaOfInterest TVideoRender::GetTargetAreaOfInterest() {
    return animator_.GetTarget();
}

// Reshapes the rectangle to the frame's proportions around its centre, keeping the longer side. In
// a 400 x 200 frame, a 100 x 20 rectangle gets 15 more above and below and becomes 100 x 50. The
// correction can also be negative: 100 x 80 is trimmed by 15 at each end to the same 100 x 50.
void TVideoRender::AreaZoom(const TRect& rect) {
    int frameWidth = 0;
    int frameHeight = 0;
    {
        std::lock_guard guard(bitmapLock_);
        frameWidth = Bitmap.Width();
        frameHeight = Bitmap.AbsHeight();
    }
    if (frameWidth <= 0 || frameHeight <= 0)
        return;
    TRect zoomed = rect;
    const int w = rect.Width();
    const int h = rect.Height();
    if (w < h) {
        const int half = (int(Round(h * (float(frameWidth) / float(frameHeight)))) - w) / 2;
        zoomed.Left -= half;
        zoomed.Right += half;
    } else {
        const int half = (int(Round(w * (float(frameHeight) / float(frameWidth)))) - h) / 2;
        zoomed.Top -= half;
        zoomed.Bottom += half;
    }
    // Tested after the reshaping, since that can shrink a side: what is left with a side under 10
    // frame pixels is ignored and the current area stays.
    if (zoomed.Width() < 10 || zoomed.Height() < 10)
        return;
    TVideoRenderAreaOfInterest area;
    area.Rect = zoomed;
    area.ProportionalWidth = frameWidth;
    area.ProportionalHeight = frameHeight;
    area.Adjust();
    SetAOIAnimationTime(250);
    SetAreaOfInterest(area);
}

void TVideoRender::CloseAreaOfInterest() {
    TVideoRenderAreaOfInterest area;
    {
        std::lock_guard guard(bitmapLock_);
        area.AdjustArea(Bitmap.Width(), Bitmap.AbsHeight());
    }
    // A time of 0 makes the animator jump, so for a shown render the whole frame is already
    // composed when this returns.
    SetAOIAnimationTime(0);
    SetAreaOfInterest(area);
}

// Reads copies stored by resizeEvent, so a composition on another thread need not query the widget
// itself.
QSize TVideoRender::ClientSize() const {
    return {clientWidth_.load(), clientHeight_.load()};
}

QRect TVideoRender::GetRectBitmap() {
    std::lock_guard guard(bitmapLock_);
    const QSize size = ClientSize();
    // Fitted from the size of the whole frame, even when zoomed.
    return ::GetRectBitmap(resizeType_, size.width(), size.height(), Bitmap.Width(), Bitmap.AbsHeight());
}

// Empty while no navigator exists, so the hit tests in the mouse handlers fail without a separate
// check.
QRect TVideoRender::NavigatorThumbnailRect() {
    std::lock_guard guard(bitmapLock_);
    return navigatorOverlay_ ? thumbnailRect_ : QRect();
}

TVideoRenderOverlay* TVideoRender::CriarOverlay() {
    return engine_ ? engine_->CriarOverlay() : nullptr;
}

void TVideoRender::LiberarOverlay(TVideoRenderOverlay*& overlay) {
    if (engine_)
        engine_->LiberarOverlay(overlay);
}

void TVideoRender::GetSnapshot(TFastDIB& bitmap, bool useAreaOfInterest) {
    std::lock_guard guard(bitmapLock_);
    const int frameWidth = Bitmap.Width();
    const int frameHeight = Bitmap.AbsHeight();
    // The target is used instead of the interpolated area, so a snapshot taken during an animation
    // shows the view it is heading for.
    const TVideoRenderAreaOfInterest target = animator_.GetTarget();
    if (!useAreaOfInterest || !target.IsFilled(frameWidth, frameHeight) ||
        target.IsFull(frameWidth, frameHeight)) {
        CopyDIB(Bitmap, bitmap);
        return;
    }
    const TRect part = target.ProportionalRect(frameWidth, frameHeight);
    // Keeps the frame's row order and depth, so rows can be copied byte for byte; at 8 bits the
    // palette must come along for the values to keep their colours.
    bitmap.SetSize(part.Width(), Bitmap.IsTopDown() ? -part.Height() : part.Height(), Bitmap.Bpp());
    if (Bitmap.Bpp() == 8)
        bitmap.Palette() = Bitmap.Palette();
    const int step = Bitmap.BytesPerPixel();
    for (int row = 0; row < part.Height(); ++row) {
        const int y = part.Top + row;
        // The area may reach past the frame, and only the overlap is copied. A part from -5 to 95
        // copies frame columns 0 to 94 to columns 5 to 99 of the snapshot.
        if (y < 0 || y >= frameHeight)
            continue;
        const int left = std::max(part.Left, 0);
        const int right = std::min(part.Right, frameWidth);
        if (right > left)
            std::copy_n(Bitmap.Line(y) + std::size_t(left) * step, std::size_t(right - left) * step,
                        bitmap.Line(row) + std::size_t(left - part.Left) * step);
    }
}

// With checkParent set, a render that is hidden or has no parent skips the work. With render set,
// a repaint is queued after a successful composition; paintEvent passes false because it is
// already painting.
void TVideoRender::AtualizarBitmap(bool checkParent, bool render) {
    if (!engine_)
        return;
    if (checkParent && (!parentWidget() || !shown_))
        return;
    // A failed composition keeps the previous picture: nothing raised here may reach the caller,
    // which may be a pool thread's job.
    try {
        std::lock_guard guard(bitmapLock_);
        // Runs before the frame size is read, so a handler may still replace or resize Bitmap. It
        // is called with bitmapLock_ held.
        DoBeforeUpdateBitmap();
        const int frameWidth = Bitmap.Width();
        const int frameHeight = Bitmap.AbsHeight();
        if (animator_.GetAOI().IsResetted()) {
            TVideoRenderAreaOfInterest whole;
            whole.AdjustArea(frameWidth, frameHeight);
            // With an animation time of 0 this raises OnChange at once and re-enters
            // AtualizarBitmap on the same thread, so bitmapLock_ has to be recursive.
            animator_.SetAreaOfInterest(whole);
        }
        const TVideoRenderAreaOfInterest area = animator_.GetAOI();
        const QSize size = ClientSize();
        // Both overlays are brought up to date before the engine composes, so the picture shows
        // them in the same state as the area used for it.
        UpdateNavigator(area, size);
        UpdateAreaSelection();
        engine_->AtualizarBitmap(Bitmap, area);
        // While presentation is held, the new picture is composed but not handed over; a later
        // call to Present does that.
        if (!presentationHeld_)
            engine_->Present();
    } catch (...) {
        return;
    }
    if (render)
        RequestRepaint();
}

// Calls update directly, which Qt allows only on the widget's thread, so unlike AtualizarBitmap
// this must be called there.
void TVideoRender::Present() {
    std::lock_guard guard(bitmapLock_);
    // Repainted at once rather than through a queued request: the controls shown together with
    // this picture repaint in the same pass of the window.
    if (engine_ && engine_->Present())
        update();
}

void TVideoRender::RequestRepaint() {
    // Queued so that any thread may ask; the control's destruction drops a pending request.
    InvokeHandedOff(
        this, [this] { update(); }, Qt::QueuedConnection);
}

// Only marks the picture as stale. The composition waits for paintEvent, so several calls before
// the next paint cost one composition.
void TVideoRender::Invalidate() {
    composeOnPaint_ = true;
    RequestRepaint();
}

// The caller holds bitmapLock_. The navigator exists only while part of the frame is shown;
// otherwise its overlay and rectangle are dropped, which also ends its mouse handling.
void TVideoRender::UpdateNavigator(const TVideoRenderAreaOfInterest& area, QSize size) {
    const int frameWidth = Bitmap.Width();
    const int frameHeight = Bitmap.AbsHeight();
    if (!area.IsFilled(frameWidth, frameHeight) || area.IsFull(frameWidth, frameHeight) || size.isEmpty()) {
        LiberarOverlay(navigatorOverlay_);
        thumbnailRect_ = QRect();
        return;
    }
    if (!navigatorOverlay_) {
        navigatorOverlay_ = CriarOverlay();
        if (!navigatorOverlay_)
            return;
        navigatorOverlay_->SetDados(0, 0, ovControle, kRenderColorKey, false, 255);
    }
    int width = 0;
    int height = 0;
    // The frame's longer side gets a fifth of the control's matching side and the other follows
    // the frame's proportions. A 400 x 200 frame in a 1000 x 600 control gives 200 x 100, placed
    // at (792, 476).
    if (frameWidth >= frameHeight) {
        width = size.width() * 20 / 100;
        height = int(Round(width * (float(frameHeight) / float(frameWidth))));
    } else {
        height = size.height() * 20 / 100;
        width = int(Round(height * (float(frameWidth) / float(frameHeight))));
    }
    const int x = size.width() - width - 8;
    const int y = size.height() - height - 24;
    // The thumbnail inside the border, in control pixels. For that 200 x 100 picture it runs from
    // (793, 477) to (989, 573), which is 197 x 97 and matches the width - 3 and height - 3 of
    // thumbnail_.
    thumbnailRect_ = QRect(QPoint(x + 1, y + 1), QPoint(x + width - 2 - 1, y + height - 2 - 1));

    TFastDIB& picture = navigatorOverlay_->IniciarAtualizacaoBitmap();
    struct TFinish {
        TVideoRenderOverlay* Overlay;
        // Closes the overlay's update on every way out, including an exception while scaling or
        // painting, which AtualizarBitmap swallows.
        ~TFinish() { Overlay->FinalizarAtualizacaoBitmap(); }
    } finish{navigatorOverlay_};
    picture.SetSize(std::max(width, 0), -std::max(height, 0), 24);
    // Below 4 the thumbnail would have no pixels left after subtracting 3.
    if (width >= 4 && height >= 4) {
        thumbnail_.SetSize(width - 3, Bitmap.IsTopDown() ? -(height - 3) : height - 3, 24);
        ResizeDIB(Bitmap, thumbnail_, TResampleMode::rmSmooth);
        // Shifted one row down and one pixel (3 bytes) right to leave room for the border.
        for (int row = 0; row < height - 3; ++row)
            std::copy_n(thumbnail_.Line(row), std::size_t(width - 3) * 3, picture.Line(row + 1) + 3);
    }
    TDIBPainter painter(picture);
    if (painter.isActive()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1));
        FrameRect(painter, 1, 1, width, height);
        painter.setPen(QPen(Qt::white, 1));
        FrameRect(painter, 0, 0, width - 1, height - 1);

        // Places the visible area on the thumbnail. With a picture width of 200 and a proportional
        // width of 400, an area from 100 to 300 is marked from 50 to 149.
        int left = MapRounded(0, area.ProportionalWidth, area.Rect.Left, 1, width - 2);
        int right = MapRounded(0, area.ProportionalWidth, area.Rect.Right, 1, width - 2);
        int top = MapRounded(0, area.ProportionalHeight, area.Rect.Top, 1, height - 2);
        int bottom = MapRounded(0, area.ProportionalHeight, area.Rect.Bottom, 1, height - 2);
        // Keeps the marker visible at strong zoom by widening it evenly on both sides: a width of
        // 2 becomes 4.
        if (right - left <= 4) {
            const int grow = (4 - (right - left)) / 2;
            left -= grow;
            right += grow;
        }
        if (bottom - top <= 4) {
            const int grow = (4 - (bottom - top)) / 2;
            top -= grow;
            bottom += grow;
        }
        painter.setPen(QPen(Qt::black, 1));
        FrameRect(painter, left + 1, top + 1, right + 1, bottom + 1);
        painter.setPen(QPen(QColor(255, 0, 0), 1));
        FrameRect(painter, left, top, right, bottom);

        if (navigatorDragging_) {
            // The drag points are in control coordinates, while the painter works from the
            // picture's top-left corner.
            const QRect dragged = Ordered(navigatorStart_, cursor_).translated(-x, -y);
            painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
            FrameRect(painter, dragged.left() + 1, dragged.top() + 1, dragged.right() + 2,
                      dragged.bottom() + 2);
            painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
            FrameRect(painter, dragged.left(), dragged.top(), dragged.right() + 1, dragged.bottom() + 1);
        }
    }
    if (painter.isActive())
        painter.end();
    navigatorOverlay_->SetPos(x, y);
}

// The caller holds bitmapLock_. The overlay lives only as long as the drag, so the first
// composition after selecting_ is cleared removes the frame from the picture.
void TVideoRender::UpdateAreaSelection() {
    if (!selecting_) {
        LiberarOverlay(selectionOverlay_);
        return;
    }
    if (!selectionOverlay_) {
        selectionOverlay_ = CriarOverlay();
        if (!selectionOverlay_)
            return;
        selectionOverlay_->SetDados(0, 0, ovControle, kRenderColorKey, false, 255);
    }
    const QRect chosen = Ordered(selectionStart_, cursor_);
    // Ordered counts both end points: a drag from x 10 to 30 is 21 wide there and 20 here. The
    // release in mouseReleaseEvent trims its rectangle the same way, so what is drawn is what is
    // selected.
    const int width = chosen.width() - 1;
    const int height = chosen.height() - 1;
    TFastDIB& picture = selectionOverlay_->IniciarAtualizacaoBitmap();
    struct TFinish {
        TVideoRenderOverlay* Overlay;
        ~TFinish() { Overlay->FinalizarAtualizacaoBitmap(); }
    } finish{selectionOverlay_};
    picture.SetSize(std::max(width, 0), -std::max(height, 0), 24);
    TDIBPainter painter(picture);
    if (painter.isActive()) {
        painter.fillRect(0, 0, width, height, QColor(255, 0, 255));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        FrameRect(painter, 1, 1, width, height);
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        FrameRect(painter, 0, 0, width - 1, height - 1);
    }
    if (painter.isActive())
        painter.end();
    selectionOverlay_->SetPos(chosen.left(), chosen.top());
}

// Keeps a drag inside the rectangle where it began, even when the pointer leaves it. The
// confinement is only ever set to a rectangle that contained the press, so it is not empty and the
// clamp bounds are in order.
QPoint TVideoRender::Confined(QPoint point) const {
    if (!confinement_)
        return point;
    return {std::clamp(point.x(), confinement_->left(), confinement_->right()),
            std::clamp(point.y(), confinement_->top(), confinement_->bottom())};
}

// Centres the visible area on the frame point under the thumbnail position. An area from 100 to
// 300 has its centre at 200, so a click mapped to 250 moves it by 50.
void TVideoRender::PanTo(QPoint point) {
    TVideoRenderAreaOfInterest area = animator_.GetAOI();
    TRect thumb;
    int frameWidth = 0;
    int frameHeight = 0;
    {
        std::lock_guard guard(bitmapLock_);
        thumb = Edges(thumbnailRect_);
        frameWidth = Bitmap.Width();
        frameHeight = Bitmap.AbsHeight();
    }
    const int x = MapRounded(thumb.Left, thumb.Right, point.x(), 0, frameWidth);
    const int y = MapRounded(thumb.Top, thumb.Bottom, point.y(), 0, frameHeight);
    // Converted to frame pixels first, because the offset below is measured in them.
    area.SetNewProportional(frameWidth, frameHeight);
    area.Offset(x - (area.Rect.Left + area.Rect.Right) / 2, y - (area.Rect.Top + area.Rect.Bottom) / 2);
    // No animation, so the picture follows the pointer directly while dragging.
    SetAOIAnimationTime(0);
    SetAreaOfInterest(area);
}

// A press is offered in a fixed order: the navigator, then the area selection, then the engine,
// and last the control's own handlers. The first to take it ends the search, so clicks on the
// thumbnail do not reach OnMouseDown.
void TVideoRender::mousePressEvent(QMouseEvent* event) {
    heldButtons_ = event->buttons();
    const QPoint point = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    const Qt::KeyboardModifiers shift = event->modifiers();
    if (button == Qt::LeftButton)
        leftPressed_ = true;
    const QRect thumb = NavigatorThumbnailRect();
    if (thumb.contains(point)) {
        if (button == Qt::MiddleButton)
            return;
        confinement_ = thumb;
        if (button == Qt::LeftButton) {
            {
                std::lock_guard guard(bitmapLock_);
                panning_ = true;
            }
            PanTo(point);
        } else if (button == Qt::RightButton) {
            {
                // The drag state changes under bitmapLock_ because UpdateNavigator reads it during
                // a composition, possibly on another thread.
                std::lock_guard guard(bitmapLock_);
                navigatorDragging_ = true;
                navigatorStart_ = point;
                cursor_ = point;
            }
            AtualizarBitmap(true, true);
        }
        return;
    }
    const QRect image = GetRectBitmap();
    if (AreaSelectionEnabled && button == Qt::RightButton && image.contains(point)) {
        confinement_ = image;
        {
            std::lock_guard guard(bitmapLock_);
            selecting_ = true;
            selectionStart_ = point;
            cursor_ = point;
        }
        AtualizarBitmap(true, true);
        return;
    }
    if (!engine_ || !engine_->MouseDown(button, shift, point.x(), point.y()))
        DoMouseDown(button, shift, point.x(), point.y());
}

void TVideoRender::mouseMoveEvent(QMouseEvent* event) {
    heldButtons_ = event->buttons();
    const QPoint point = Confined(event->position().toPoint());
    const Qt::KeyboardModifiers shift = event->modifiers();
    bool panning = false;
    // The flags are copied under the lock and acted on after it, so the handlers called below do
    // not run with bitmapLock_ held.
    bool dragging = false;
    {
        std::lock_guard guard(bitmapLock_);
        panning = panning_;
        dragging = navigatorDragging_ || selecting_;
        if (dragging)
            cursor_ = point;
    }
    if (panning)
        PanTo(point);
    else if (dragging)
        AtualizarBitmap(true, true);
    else if (!engine_ || !engine_->MouseMove(shift, point.x(), point.y()))
        DoMouseMove(shift, point.x(), point.y());
    const TCursor cursor = engine_ ? engine_->GetCursor(point.x(), point.y()) : 0;
    if (cursor == 0)
        unsetCursor();
    else
        setCursor(Qt::CursorShape(cursor));
}

void TVideoRender::mouseReleaseEvent(QMouseEvent* event) {
    heldButtons_ = event->buttons();
    const QPoint point = Confined(event->position().toPoint());
    const Qt::MouseButton button = event->button();
    const Qt::KeyboardModifiers shift = event->modifiers();
    // Each branch clears its drag flag under the lock and unlocks before going on, so user
    // handlers run without bitmapLock_.
    std::unique_lock guard(bitmapLock_);
    if (button == Qt::LeftButton && panning_) {
        panning_ = false;
        guard.unlock();
        confinement_.reset();
    } else if (button == Qt::RightButton && navigatorDragging_) {
        navigatorDragging_ = false;
        const QRect dragged = Ordered(navigatorStart_, point);
        const TRect thumb = Edges(thumbnailRect_);
        const int frameWidth = Bitmap.Width();
        const int frameHeight = Bitmap.AbsHeight();
        guard.unlock();
        confinement_.reset();
        // The thumbnail stands for the whole frame, so the dragged edges map straight to frame
        // pixels, whatever area is currently shown.
        const TRect zoom{MapRounded(thumb.Left, thumb.Right, dragged.left(), 0, frameWidth),
                         MapRounded(thumb.Top, thumb.Bottom, dragged.top(), 0, frameHeight),
                         MapRounded(thumb.Left, thumb.Right, dragged.right(), 0, frameWidth),
                         MapRounded(thumb.Top, thumb.Bottom, dragged.bottom(), 0, frameHeight)};
        AreaZoom(zoom);
        AtualizarBitmap(true, true);
    } else if (button == Qt::RightButton && selecting_) {
        selecting_ = false;
        const QRect chosen = Ordered(selectionStart_, point);
        const bool navigatorShown = navigatorOverlay_ != nullptr;
        const int frameWidth = Bitmap.Width();
        const int frameHeight = Bitmap.AbsHeight();
        guard.unlock();
        confinement_.reset();
        const TRect rect = Edges(chosen.adjusted(0, 0, -1, -1));
        // A right drag with a side under 10 pixels counts as a plain right click. The press was
        // withheld when the selection began, so both down and up are delivered now.
        if (rect.Width() >= 10 && rect.Height() >= 10) {
            const TRect image = Edges(GetRectBitmap());
            if (!AutoAreaZoom) {
                // Reported in control pixels relative to the image's top-left corner, not in frame
                // pixels.
                DoAreaSelected({rect.Left - image.Left, rect.Top - image.Top, rect.Right - image.Left,
                                rect.Bottom - image.Top});
            } else {
                TRect into{0, 0, frameWidth, frameHeight};
                // When zoomed, the image rectangle shows only the current area, so the selection
                // maps into that. With an image from 0 to 800 showing 100 to 300, a selection from
                // 400 to 600 becomes 200 to 250.
                if (navigatorShown) {
                    TVideoRenderAreaOfInterest shown = animator_.GetAOI();
                    shown.SetNewProportional(frameWidth, frameHeight);
                    into = shown.Rect;
                }
                AreaZoom({MapRounded(image.Left, image.Right, rect.Left, into.Left, into.Right),
                          MapRounded(image.Top, image.Bottom, rect.Top, into.Top, into.Bottom),
                          MapRounded(image.Left, image.Right, rect.Right, into.Left, into.Right),
                          MapRounded(image.Top, image.Bottom, rect.Bottom, into.Top, into.Bottom)});
            }
        } else {
            DoMouseDown(Qt::RightButton, shift, point.x(), point.y());
            DoMouseUp(Qt::RightButton, shift, point.x(), point.y());
        }
        // Composes once more with selecting_ cleared, which takes the selection frame off the
        // picture even when no zoom followed.
        AtualizarBitmap(true, true);
    } else {
        guard.unlock();
        if (!engine_ || !engine_->MouseUp(button, shift, point.x(), point.y()))
            DoMouseUp(button, shift, point.x(), point.y());
    }
    // A click is a left press and release on the control, as the classic controls report it.
    if (button == Qt::LeftButton && leftPressed_) {
        leftPressed_ = false;
        // Releasing outside the control or over the thumbnail does not count as a click.
        if (rect().contains(point) && !NavigatorThumbnailRect().contains(point))
            DoClick();
    }
}

void TVideoRender::mouseDoubleClickEvent(QMouseEvent* event) {
    heldButtons_ = event->buttons();
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (NavigatorThumbnailRect().contains(point)) {
            // Takes effect at once, so in a shown render the navigator is normally gone before the
            // press below is handled, and that press no longer lands on it.
            CloseAreaOfInterest();
        } else {
            if (engine_)
                engine_->MouseDblClick();
            // DoDblClick takes no arguments, so the position is left here for its PassOn call.
            dblClickPos_ = point;
            DoDblClick();
        }
    }
    // The second press of a double click is still a press (panning, area selection, overlays).
    doublePress_ = true;
    // While doublePress_ is set, PassOn marks the forwarded press as the second of a double click.
    mousePressEvent(event);
    doublePress_ = false;
}

void TVideoRender::wheelEvent(QWheelEvent* event) {
    event->accept();
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement has no vertical delta and is swallowed without zooming.
    if (delta == 0)
        return;
    const QPoint position = event->position().toPoint();
    const bool down = delta < 0;
    // A handler that reports the notch as handled suppresses the built-in zoom.
    if (down ? DoWheelDown(event->modifiers(), position) : DoWheelUp(event->modifiers(), position))
        return;
    // Starts from the area now on screen. Turning down enlarges the area and so zooms out; turning
    // up shrinks it and zooms in.
    TVideoRenderAreaOfInterest area = animator_.GetAOI();
    area.Inflate(down ? 10 : -10);
    SetAOIAnimationTime(down ? 100 : 250);
    SetAreaOfInterest(area);
}

void TVideoRender::paintEvent(QPaintEvent*) {
    if (!engine_)
        return;
    // The flag is cleared before composing, so an Invalidate that arrives meanwhile is kept for
    // the next paint.
    if (composeOnPaint_.exchange(false))
        AtualizarBitmap(false, false);
    QPainter painter(this);
    engine_->RenderizarImagem(painter, rect());
}

void TVideoRender::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    clientWidth_ = width();
    clientHeight_ = height();
    // No repaint is requested here: Qt follows the resize of a visible widget with a paint event,
    // which composes at the new size.
    composeOnPaint_ = true;
}

void TVideoRender::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shown_ = true;
}

void TVideoRender::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // From here on, updates that check the parent are dropped, which spares hidden renders the
    // composition.
    shown_ = false;
}

void TVideoRender::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange && engine_ && parentWidget()) {
        // The lock keeps a composition on another thread from using the engine while it is reset
        // for the new parent.
        std::lock_guard guard(bitmapLock_);
        engine_->ResetEngine();
    }
}

void TVideoRender::DoBeforeUpdateBitmap() {
    if (OnBeforeUpdateBitmap)
        OnBeforeUpdateBitmap(this);
}

void TVideoRender::DoAreaSelected(const TRect& rect) {
    if (OnAreaSelected)
        OnAreaSelected(this, rect);
}

void TVideoRender::DoClick() {
    if (OnClick)
        OnClick(this);
}

void TVideoRender::DoDblClick() {
    if (OnDblClick)
        OnDblClick(this);
    PassOn(rmDblClick, Qt::LeftButton, Qt::NoModifier, dblClickPos_.x(), dblClickPos_.y());
}

void TVideoRender::DoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
    PassOn(rmDown, button, shift, x, y);
}

void TVideoRender::DoMouseMove(Qt::KeyboardModifiers shift, int x, int y) {
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
    PassOn(rmMove, Qt::NoButton, shift, x, y);
}

void TVideoRender::DoMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
    PassOn(rmUp, button, shift, x, y);
}

void TVideoRender::PassOn(TVideoRenderMouseKind Kind, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                          int X, int Y) {
    if (!OnPassOn)
        return;
    TVideoRenderMouse mouse;
    mouse.Kind = Kind;
    mouse.Button = Button;
    // The buttons held according to the latest mouse event; Qt leaves the released button out of
    // this set on a release.
    mouse.Buttons = heldButtons_;
    mouse.Modifiers = Shift;
    mouse.Pos = QPoint(X, Y);
    mouse.GlobalPos = mapToGlobal(mouse.Pos);
    mouse.Double = doublePress_ && Kind == rmDown;
    OnPassOn(this, mouse);
}

bool TVideoRender::DoWheelDown(Qt::KeyboardModifiers shift, QPoint position) {
    // Stays false without a handler, so wheelEvent goes on to zoom.
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, shift, position, handled);
    return handled;
}

bool TVideoRender::DoWheelUp(Qt::KeyboardModifiers shift, QPoint position) {
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, shift, position, handled);
    return handled;
}
