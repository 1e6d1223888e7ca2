// TVideoRender: the control that shows one camera's decoded video, with its overlays and a digital
// zoom (an area of interest that moves smoothly, a navigator thumbnail with panning, and a
// rubber-band area chosen with the right button).
//
// Contract:
//  1. The control lives on the main thread. Owners write `Bitmap` only between BloquearBitmap and
//     DesbloquearBitmap (BitmapLock, which the thread that holds it may take again).
//  2. AtualizarBitmap may run on any thread: it composes under BitmapLock into the engine's
//     control-sized picture, puts it on the screen (the engine's presented picture) unless the
//     presentation is held (8) and, when asked to render, queues a repaint (update()) on the main
//     thread. paintEvent paints the presented picture and composes again only when the size
//     changed or an overlay asked for it (TVideoRenderOverlay::ForceRenderUpdate).
//  3. The animator ticks on the main thread through the shared timer engine; its steps compose and
//     repaint. Mouse, wheel and paint handling run on the main thread.
//  4. Without an engine (rvNone) the control paints nothing, offers no overlays (nullptr) and
//     ignores compositions. rvDirectDraw gives the software engine, as rvGDI does.
//  5. While the user drags (panning in the navigator, a rectangle in it, or an area on the image)
//     the pointer positions are clamped into the rectangle the drag belongs to.
//  6. Nothing raised inside a composition leaves AtualizarBitmap (the previous picture stays and
//     no repaint is asked); the locks are always released.
//  7. Pointer input that the render's own handling (zoom navigator, area selection, overlays) and
//     its descendant's slots leave reaches OnPassOn, from the default slots, with the buttons held
//     and the screen position: what an owner that reacts to clicks on the control (a screen
//     matrix) should hear instead of the control's raw mouse events.
//  8. A descendant that shows its picture together with other controls holds the presentation
//     (SetPresentationHeld): compositions then stay off the screen, which keeps the picture
//     presented last, until Present puts the one composed last there. Released, every composition
//     goes on the screen as it is done.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/Rect.h"
#include "foundation/threads/Clock.h"
#include "platform/base/Object.h"
#include "presentation/render/VideoRenderEngine.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TSharedTimer;

// Moves the shown area from where it is to a target over AnimationTime milliseconds, in 10 ms
// steps of the shared timer. Created and ticked on the main thread; SetAreaOfInterest and GetAOI
// may be called from any thread (an internal lock guards the areas).
class TVideoRenderAOIAnimator final : public TObject {
public:
    TVideoRenderAOIAnimator();
    ~TVideoRenderAOIAnimator() override;
    TVideoRenderAOIAnimator(const TVideoRenderAOIAnimator&) = delete;
    TVideoRenderAOIAnimator& operator=(const TVideoRenderAOIAnimator&) = delete;

    // Milliseconds of the following moves; 0 or less jumps to the target.
    std::atomic<int> AnimationTime{500};
    // Fired on every step (and once for a jump), on the thread that caused it, without the lock.
    std::function<void()> OnChange;

    void SetAreaOfInterest(const TVideoRenderAreaOfInterest& target);
    // The area shown now: each coordinate start + (target - start) x Percent div 100, with the
    // target's reference.
    TVideoRenderAreaOfInterest GetAOI();
    TVideoRenderAreaOfInterest GetTarget();
    int Percent();
    bool Running() const;

private:
    void Tick(TObject* sender);
    TVideoRenderAreaOfInterest InterpolatedLocked() const;

    mutable std::mutex lock_;
    TVideoRenderAreaOfInterest target_;
    TVideoRenderAreaOfInterest start_;
    TClockTime startTick_{};
    int percent_ = 0;
    TSharedTimer* timer_;
};

// One pointer event the render passes on (contract 7).
enum TVideoRenderMouseKind { rmDown, rmMove, rmUp, rmDblClick };
struct TVideoRenderMouse {
    TVideoRenderMouseKind Kind = rmMove;
    // The button that changed (none for a move) and the buttons held after the event.
    Qt::MouseButton Button = Qt::NoButton;
    Qt::MouseButtons Buttons;
    Qt::KeyboardModifiers Modifiers;
    // In the control's coordinates, and on the screen.
    QPoint Pos;
    QPoint GlobalPos;
    // The second press of a double click.
    bool Double = false;
};

class TVideoRender : public QWidget {
public:
    explicit TVideoRender(QWidget* parent = nullptr, TTipoRenderizadorVideo renderType = rvGDI);
    ~TVideoRender() override;

    // The current frame: 352 x 240 x 24 bits and black at creation. Only under BitmapLock.
    TFastDIB Bitmap;
    TTipoRenderizadorVideo RenderType() const { return renderType_; }
    TVideoRenderEngine* Engine() const { return engine_.get(); }

    TTipoRedimensionamento ResizeType() const { return resizeType_; }
    void SetResizeType(TTipoRedimensionamento value);
    bool SmoothResize() const { return smoothResize_; }
    void SetSmoothResize(bool value);
    // The right button drags an area on the image.
    bool AreaSelectionEnabled = true;
    // A dragged area zooms the render; when false it is only reported through DoAreaSelected.
    bool AutoAreaZoom = true;

    void SetAOIAnimationTime(int ms);
    void SetAreaOfInterest(const TVideoRenderAreaOfInterest& area);
    TVideoRenderAreaOfInterest GetAreaOfInterest();
    TVideoRenderAreaOfInterest GetTargetAreaOfInterest();
    // Zooms to a rectangle in frame pixels, widened or heightened to the frame's proportion, in
    // 250 ms; a result under 10 pixels either way is ignored.
    void AreaZoom(const TRect& rect);
    // Shows the whole frame at once.
    void CloseAreaOfInterest();

    void BloquearBitmap() { bitmapLock_.lock(); }
    void DesbloquearBitmap() { bitmapLock_.unlock(); }

    // Composes the current frame (any thread) and, with `render`, queues a repaint. With
    // `checkParent` nothing happens while the control has no parent or is hidden.
    void AtualizarBitmap(bool checkParent, bool render);
    // Contract 8. Holding or releasing takes effect from the next composition; a release puts
    // nothing on the screen by itself. Any thread, under BitmapLock.
    void SetPresentationHeld(bool held) { presentationHeld_ = held; }
    bool PresentationHeld() const { return presentationHeld_; }
    // Puts the picture composed last on the screen and repaints the control (main thread, under
    // BitmapLock); nothing when no composition finished since the last presentation.
    void Present();
    // Where the image lies in the control for the current resize type and frame.
    QRect GetRectBitmap();
    // The control's size as composition sees it; any thread.
    QSize ClientSize() const;

    TVideoRenderOverlay* CriarOverlay();
    void LiberarOverlay(TVideoRenderOverlay*& overlay);

    // Copies the frame, or with `useAreaOfInterest` only the zoomed part while zoomed in.
    void GetSnapshot(TFastDIB& bitmap, bool useAreaOfInterest);

    // The navigator's thumbnail in control coordinates; empty while the navigator is not shown.
    QRect NavigatorThumbnailRect();

    std::function<void(TVideoRender*)> OnBeforeUpdateBitmap;
    std::function<void(TVideoRender*, const TRect&)> OnAreaSelected;
    std::function<void(TVideoRender*)> OnClick;
    std::function<void(TVideoRender*)> OnDblClick;
    std::function<void(TVideoRender*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
    std::function<void(TVideoRender*, Qt::KeyboardModifiers, int, int)> OnMouseMove;
    std::function<void(TVideoRender*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseUp;
    std::function<void(TVideoRender*, Qt::KeyboardModifiers, QPoint, bool&)> OnMouseWheelDown;
    std::function<void(TVideoRender*, Qt::KeyboardModifiers, QPoint, bool&)> OnMouseWheelUp;
    // The pointer input passed on (contract 7), after the events above.
    std::function<void(TVideoRender*, const TVideoRenderMouse&)> OnPassOn;

protected:
    // Slots for descendants; the defaults fire the events above. The wheel slots answer true when
    // they handled the wheel, which then does not zoom.
    virtual void DoBeforeUpdateBitmap();
    virtual void DoAreaSelected(const TRect& rect);
    virtual void DoClick();
    virtual void DoDblClick();
    virtual void DoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void DoMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    virtual void DoMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual bool DoWheelDown(Qt::KeyboardModifiers shift, QPoint position);
    virtual bool DoWheelUp(Qt::KeyboardModifiers shift, QPoint position);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UpdateNavigator(const TVideoRenderAreaOfInterest& area, QSize size);
    void UpdateAreaSelection();
    void PanTo(QPoint point);
    void RequestRepaint();
    QPoint Confined(QPoint point) const;
    void Invalidate();
    // Hands an event of the default slots to OnPassOn, with what the mouse event being handled
    // tells of the buttons held and whether it is a double click's press.
    void PassOn(TVideoRenderMouseKind Kind, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                int Y);

    const TTipoRenderizadorVideo renderType_;
    std::unique_ptr<TVideoRenderEngine> engine_;
    TTipoRedimensionamento resizeType_ = trdStretch;
    bool smoothResize_ = false;
    TVideoRenderAOIAnimator animator_;
    std::recursive_mutex bitmapLock_;

    // Guarded by bitmapLock_.
    TVideoRenderOverlay* navigatorOverlay_ = nullptr;
    TFastDIB thumbnail_;
    QRect thumbnailRect_;
    bool panning_ = false;
    bool navigatorDragging_ = false;
    QPoint navigatorStart_;
    TVideoRenderOverlay* selectionOverlay_ = nullptr;
    bool selecting_ = false;
    QPoint selectionStart_;
    // The last pointer position of a drag, already clamped.
    QPoint cursor_;

    // Main thread only: where the pointer is held during a drag.
    std::optional<QRect> confinement_;
    bool leftPressed_ = false;
    // Main thread only: the buttons held after the mouse event being handled, and whether it is
    // the press of a double click.
    Qt::MouseButtons heldButtons_;
    bool doublePress_ = false;
    // Main thread only: where the double click being handled happened.
    QPoint dblClickPos_;

    std::atomic<int> clientWidth_{0};
    std::atomic<int> clientHeight_{0};
    std::atomic<bool> shown_{false};
    std::atomic<bool> composeOnPaint_{true};
    std::atomic<bool> presentationHeld_{false};
};
