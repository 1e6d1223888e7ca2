// Render engines: they turn the frame of a TVideoRender into the picture of its control (crop to
// the area of interest, scale by the resize type, overlays of both layers), paint that picture,
// own the render's overlays and route mouse input to them.
//
// Contract:
//  1. An engine lives as long as its render and belongs to it. Lock order: the render's
//     BitmapLock, then EngineLock, then OverlaysLock, then one overlay's Lock; only a composition
//     holds several overlays' Locks at once, taken in list order while it holds OverlaysLock. All
//     of them may be taken again by the thread that holds them; Bloquear/Desbloquear and
//     BloquearOverlays/DesbloquearOverlays hold a lock across two calls.
//  2. AtualizarBitmap may run on any thread (the render holds its BitmapLock around it) and
//     composes into a control-sized bitmap, the composed picture; RenderizarImagem and Screenshot
//     only read the presented picture (main thread, on paint). Present makes the picture composed
//     last the presented one, so that a composition never shows half done and its owner chooses
//     when it goes on the screen. Composition reads the control's size through
//     TVideoRender::ClientSize, which any thread may call.
//  3. CriarOverlay and LiberarOverlay take only OverlaysLock and may run on any thread. The mouse
//     dispatchers run on the main thread and hold no lock while a handler runs: they ask a copy of
//     the list taken under OverlaysLock, so a handler may create or free overlays (a freed overlay
//     stays alive until the dispatch that saw it ends).
//  4. Nothing here raises except std::bad_alloc (and TFastDIB::SetSize for a picture above 2 GiB);
//     a lock is always released, also when drawing raises.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/Rect.h"
#include "media/frames/Types.h"
#include "presentation/render/VideoRenderOverlay.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QPainter;
class TVideoRender;

// How the frame fills the control (`TTipoRedimensionamento` of the frame types): trdCenter shows
// the natural size centred, trdStretch fills the control, trdResize fits it keeping the proportion.

// The shown part of a frame: `Rect` in the pixels of a reference frame of ProportionalWidth x
// ProportionalHeight. An area whose four coordinates are -1 is reset. In the methods A is a frame
// width and B a frame height.
struct TVideoRenderAreaOfInterest {
    TRect Rect{-1, -1, -1, -1};
    int ProportionalWidth = 0;
    int ProportionalHeight = 0;

    void AdjustArea(int a, int b);
    int Width(int a) const;
    int Height(int b) const;
    bool IsFilled(int a, int b) const { return Width(a) >= 1 && Height(b) >= 1; }
    bool IsFull(int a, int b) const;
    bool IsResetted() const;
    void Reset();
    bool IsEqual(const TVideoRenderAreaOfInterest& other) const;
    // Rescales the rectangle to a reference of A x B; without a reference yet only stores A x B.
    void SetNewProportional(int a, int b);
    TRect ProportionalRect(int a, int b) const;
    void Adjust();
    void Offset(int x, int y);
    // Grows (positive) or shrinks (negative) by `amount` percent keeping the reference proportion;
    // a result under 10 x 10 pixels, or an area without a reference, is left as it was.
    void Inflate(int amount);
};

// The rectangle of a `controlWidth` x `controlHeight` control in which a frame of `frameWidth` x
// `frameHeight` is drawn for `resizeType`.
QRect GetRectBitmap(TTipoRedimensionamento resizeType, int controlWidth, int controlHeight, int frameWidth,
                    int frameHeight);

class TVideoRenderEngine {
public:
    explicit TVideoRenderEngine(TVideoRender* control);
    // Frees every overlay.
    virtual ~TVideoRenderEngine();
    TVideoRenderEngine(const TVideoRenderEngine&) = delete;
    TVideoRenderEngine& operator=(const TVideoRenderEngine&) = delete;

    TVideoRender* Control() const { return control_; }

    // The render's settings, read by composition under EngineLock.
    void SetBackgroundColor(std::uint32_t value);
    void SetResizeType(TTipoRedimensionamento value);
    void SetSmoothResize(bool value);
    TTipoRedimensionamento ResizeType();
    bool SmoothResize();

    // Bound by the render to its repaint request; every overlay's request goes through it.
    std::function<void()> OnRenderUpdate;

    TVideoRenderOverlay* CriarOverlay();
    // Nothing for nullptr; else frees the overlay and sets the reference to nullptr.
    void LiberarOverlay(TVideoRenderOverlay*& overlay);
    void LiberarOverlays();
    void BloquearOverlays() { overlaysLock_.lock(); }
    void DesbloquearOverlays() { overlaysLock_.unlock(); }
    void Bloquear() { engineLock_.lock(); }
    void Desbloquear() { engineLock_.unlock(); }
    // Number of overlays in the list.
    int OverlayCount();

    // Mouse dispatch over the overlays in creation order, visible or not: the first that answers
    // true ends it. MouseDblClick runs every overlay's handler; GetCursor gives the first non-zero.
    void MouseDblClick();
    bool MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    bool MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    bool MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    TCursor GetCursor(int x, int y);

    // All five do nothing here.
    virtual void ResetEngine() {}
    virtual void AtualizarBitmap(TFastDIB& frame, const TVideoRenderAreaOfInterest& area);
    // The picture composed last becomes the presented one; false (and nothing changes) when no
    // composition finished since the last presentation.
    virtual bool Present() { return false; }
    virtual void RenderizarImagem(QPainter& painter, const QRect& paintRect);
    virtual void Screenshot(TFastDIB& bitmap);

protected:
    // Draws the visible overlays of `layer` into `target` in list order, under OverlaysLock,
    // holding every drawn overlay's lock until all are drawn. With `copyFrom` (a picture of the
    // target's size and depth) it first copies it into the target, band by band, each band's
    // overlays drawn right after its copy; into a 24-bit target the overlays' lone one-colour runs
    // (TOverlaySpans) are blended during the copy, from the pixels of `copyFrom`.
    void DrawOverlays(TFastDIB& target, TTipoOverlay layer, const TFastDIB* copyFrom = nullptr);
    std::recursive_mutex& EngineLock() { return engineLock_; }
    std::uint32_t BackgroundColor() const { return backgroundColor_; }

private:
    std::vector<std::shared_ptr<TVideoRenderOverlay>> Snapshot();

    TVideoRender* const control_;
    std::recursive_mutex engineLock_;
    std::recursive_mutex overlaysLock_;
    // Guarded by engineLock_.
    std::uint32_t backgroundColor_ = 0;
    TTipoRedimensionamento resizeType_ = trdStretch;
    bool smoothResize_ = false;
    // Guarded by overlaysLock_; creation order.
    std::vector<std::shared_ptr<TVideoRenderOverlay>> overlays_;
    // Guarded by overlaysLock_.
    TOverlaySpans spans_;
};

// The software engine: composes into a control-sized bitmap in memory and paints it with Qt.
class TVideoRenderEngineGDI final : public TVideoRenderEngine {
public:
    using TVideoRenderEngine::TVideoRenderEngine;

    void AtualizarBitmap(TFastDIB& frame, const TVideoRenderAreaOfInterest& area) override;
    bool Present() override;
    // Paints the presented picture at (0, 0), or black while there is none.
    void RenderizarImagem(QPainter& painter, const QRect& paintRect) override;
    // Draws the presented picture at (0, 0) into Bitmap, which the caller sizes (24 or 32 bits).
    void Screenshot(TFastDIB& bitmap) override;

    // A copy of the presented picture and its width, for tests and benchmarks.
    void CopyPresented(TFastDIB& dest);
    int Width();

private:
    // Guarded by the engine lock; reallocated only when a size, depth or row order changes. The
    // composed and the presented picture change places on each presentation.
    TFastDIB scaledBitmap_;
    TFastDIB composedBitmap_;
    TFastDIB presentedBitmap_;
    TFastDIB cropBitmap_;
    // A composition finished into composedBitmap_ since the last presentation.
    bool composedFresh_ = false;
};
