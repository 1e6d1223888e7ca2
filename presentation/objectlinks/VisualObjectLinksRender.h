// TVisualObjectLinksRender: draws the object links of one camera (VisualObjectLinks.h) over that
// camera's TVideoRender and turns clicks on them into link events. Each link becomes one render
// object owning one overlay of the control: a polygon filled in the link's colour or an icon
// picture, both in control pixels, cut and stretched with the control's digital zoom.
//
// Behaviour:
//  - Links start hidden. The first mouse movement over the video makes them appear over 200 ms
//    at their idle transparency (86 for coloured polygons, 65 for icons); the link under the
//    mouse turns to its hover transparency (15 polygons, 0 icons) and shows its description in a
//    hint after 1 s, for 5 s; 10 s after the last movement they fade out again. Transparency T
//    (percent) is drawn with alpha 255 - round(1 + 253 x (T - 1) / 99) for T in 1..100, 255
//    otherwise. A polygon without colour (lcNone) never changes: it stays at transparency 100,
//    invisible but clickable.
//  - A link is hit where its overlay's pixel has a non-zero alpha, and only while the overlay is
//    shown (a link that the zoom leaves wholly outside the shown area cannot be clicked).
//  - A left click fires the link event on the release; with Shift held it fires on the press and
//    the release is swallowed. Presses and releases within 500 ms of a double click are ignored,
//    so a double click fires once. Before the event the control is sent a left-button release far
//    outside every link, which ends the press, capture or drag the control began at the press.
//  - PressedObject is the object last pressed with the left button on its link; a press of
//    another button or beside it clears it.
//
// Use (a playback camera and the player window):
//  - the camera creates one render over itself and calls Render from its composition hook
//    (DoBeforeUpdateBitmap), first among what it draws there;
//  - the window sets ObjectTypes (the player: {otCamera, otPublicView}) and calls Load with the
//    camera's stored link list once, when it sets the camera up, then subscribes its handler to
//    Events; the handler gets this render as Sender (VideoRender() is the camera), the modifier
//    keys of the click and a copy of the link;
//  - to drag a camera link onto another pane, the window reads PressedObject() during the drag.
//
// Contract:
//  1. Ownership: the camera owns the render; the render owns its objects, each object its
//     overlay (handed back to the control when the object goes), timers, animator and hint. The
//     control outlives the render.
//  2. Threads: Load, the mouse handlers, the timers, the animator and the hint run on the main
//     thread, and so do the overlays' creation and release (in Load and on destruction). Render
//     runs inside the control's compositions, on any thread, with the control's BitmapLock held
//     by the caller; it reads the objects' transparency without a lock (atomic values). Load may
//     run while the control composes: it puts the new links in place under that lock. The
//     destructor must not run while a composition is under way (the camera stops its
//     compositions first).
//  3. Handlers of Events run inside the control's mouse handling: they must not call Load or free
//     the render or its camera (post such work instead).
//  4. The constructors raise Exception "Render not provided" without a control. Nothing else
//     raises but std::bad_alloc: bad link data gives Loaded false or links that draw nothing.
//  5. A control without an engine gives no overlays: nothing is drawn and no mouse events arrive.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/threads/Clock.h"
#include "foundation/util/Delegate.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"
#include "presentation/objectlinks/VisualObjectLinks.h"
#include "presentation/render/VideoRenderOverlay.h"

#include <QByteArray>
#include <QRect>
#include <Qt>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
class TIntegerAnimator;
class TSharedTimer;
class TVideoRender;
struct TOverlayZoom;

// Fixed settings of the links' display.
constexpr int PolygonTransparency = 80;
constexpr int IconTransparency = 50;
// Seconds after the last mouse movement over the video before the links hide.
constexpr int AutoHideDelay = 10;
// The colour key of the links' overlays (the analytics overlays use the same).
constexpr std::uint32_t kObjectLinksColorKey = 0xFF01FF;

// The alpha (0 transparent .. 255 opaque) a transparency percentage is drawn with.
std::uint8_t TransparencyToAlpha(int Transparency);
// The resting transparency `Rest` shown while the links are idle: round(30 + 0.7 x Rest).
int IdleTransparency(int Rest);

using TVisualObjectLinkEvent = TMethod<void(TObject*, Qt::KeyboardModifiers, const TVisualObjectLink&)>;

struct TVisualObjectLinkEvents {
    TDelegate<TVisualObjectLinkEvent> Delegate;
    // A handler already held is not added twice.
    void Subscribe(const TVisualObjectLinkEvent& AHandler) { Delegate.Add(AHandler); }
    void Unsubscribe(const TVisualObjectLinkEvent& AHandler) { Delegate.Remove(AHandler); }
    void Notify(TObject* Sender, Qt::KeyboardModifiers Shift, const TVisualObjectLink& Link) const;
};

// Display states.
enum TVisualObjectLinkState : std::uint8_t { lsHidden = 0, lsHovered = 1, lsIdle = 2 };

class TVisualObjectLinksRenderObject;
// Makes the render object of a link type.
using TVisualObjectLinksRenderObjectClass = std::unique_ptr<TVisualObjectLinksRenderObject> (*)(
    TVideoRender* ARender, const TVisualObjectLink& ALink);

class TVisualObjectLinksRenderObject : public TObject {
public:
    // Hidden (transparency 100) until the first mouse movement.
    TVisualObjectLinksRenderObject(TVideoRender* ARender, const TVisualObjectLink& ALink);
    ~TVisualObjectLinksRenderObject() override;
    TVisualObjectLinksRenderObject(const TVisualObjectLinksRenderObject&) = delete;
    TVisualObjectLinksRenderObject& operator=(const TVisualObjectLinksRenderObject&) = delete;

    // The class of polygons and icons; nullptr for any other type.
    static TVisualObjectLinksRenderObjectClass GetObjectClass(TVisualObjectLinkType LinkType);

    virtual int GetRestTransparency() const { return 1; }
    virtual int GetHoverTransparency() const { return 0; }
    virtual bool CanAnimate() const { return true; }
    // Draws the link into the overlay's bitmap and places the overlay; false when there is
    // nothing to draw.
    virtual bool Draw(TFastDIB& Bitmap) = 0;
    // Control coordinates.
    virtual bool HitTest(int X, int Y);

    // Main thread: asks the control for the overlay and hooks its mouse handlers (nothing when
    // the control has no engine).
    void AttachOverlay();
    // Inside a composition: draws into the overlay and applies `zoom` (the control's, read once
    // for all the links of the composition); false when nothing was drawn (the overlay is then
    // hidden).
    bool RenderObject(const TOverlayZoom& zoom);

    TVideoRender* VideoRender() const { return videoRender_; }
    const TVisualObjectLink& Link() const { return link_; }
    TVideoRenderOverlay* Overlay() const { return overlay_; }
    int Transparency() const { return transparency_; }
    TVisualObjectLinkState State() const { return state_; }
    bool Hovered() const { return hovered_; }
    // The hint window while a hint is shown, else nullptr.
    QWidget* HintWindow() const { return hintWindow_.get(); }

    TVisualObjectLinkEvent OnLinkEvent;
    TNotifyEvent OnPress;
    TNotifyEvent OnRelease;

protected:
    TVideoRender* const videoRender_;
    const TVisualObjectLink link_;

private:
    void SetState(TVisualObjectLinkState S);
    int TargetTransparency(TVisualObjectLinkState S) const;
    bool WithinDoubleClick() const;
    void ShowHint();
    void HideHint();

    void DoDblClick(TVideoRenderOverlay*);
    bool DoMouseDown(TVideoRenderOverlay*, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    bool DoMouseUp(TVideoRenderOverlay*, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    bool DoMouseMove(TVideoRenderOverlay*, Qt::KeyboardModifiers Shift, int X, int Y);
    TCursor DoGetCursor(TVideoRenderOverlay*, int X, int Y);
    void AnimatorChange(TObject*);
    void FadeTimerTick(TObject*);
    void HintTimerTick(TObject*);

    // What the overlay's picture was last drawn for: the link's transparency and the image
    // rectangle and zoom it was scaled and cut to (the link itself never changes). Compositions
    // only, which the control runs one at a time.
    struct TDrawnPicture {
        int Transparency;
        QRect Image;
        bool Zoomed;
        QRect Shown;
        bool operator==(const TDrawnPicture&) const = default;
    };

    TVideoRenderOverlay* overlay_ = nullptr;
    std::optional<TDrawnPicture> drawn_;
    // Main thread only.
    bool doubleClicked_ = false;
    TClockTime lastDblClick_{};
    bool hovered_ = false;
    // Written on the main thread, read by compositions.
    std::atomic<int> transparency_{100};
    std::atomic<TVisualObjectLinkState> state_{lsHidden};
    std::unique_ptr<TIntegerAnimator> animator_;
    TSharedTimer* fadeTimer_;
    TSharedTimer* hintTimer_;
    std::unique_ptr<QWidget> hintWindow_;
};

class TVisualObjectLinksRenderObjectPolygon final : public TVisualObjectLinksRenderObject {
public:
    using TVisualObjectLinksRenderObject::TVisualObjectLinksRenderObject;
    int GetRestTransparency() const override;
    int GetHoverTransparency() const override { return 15; }
    bool CanAnimate() const override { return link_.Color != lcNone; }
    bool Draw(TFastDIB& Bitmap) override;
};

class TVisualObjectLinksRenderObjectIcon final : public TVisualObjectLinksRenderObject {
public:
    // Loads the picture (the broken picture when the file is missing) scaled to its displayed
    // size: point 1's X and Y percent of its width and height, each clamped to 10..100.
    TVisualObjectLinksRenderObjectIcon(TVideoRender* ARender, const TVisualObjectLink& ALink);
    int GetRestTransparency() const override;
    bool Draw(TFastDIB& Bitmap) override;
    const TFastDIB& Picture() const { return picture_; }

private:
    TFastDIB picture_;
};

class TVisualObjectLinksRender : public TObject {
public:
    explicit TVisualObjectLinksRender(TVideoRender* AOwner);
    ~TVisualObjectLinksRender() override;
    TVisualObjectLinksRender(const TVisualObjectLinksRender&) = delete;
    TVisualObjectLinksRender& operator=(const TVisualObjectLinksRender&) = delete;

    // Replaces the objects by those of the serialised link list: one per link whose object type
    // is in ObjectTypes and whose type has a render class. Answers whether the data read whole
    // (Loaded); objects of data that did not are never drawn.
    bool Load(const QByteArray& Data);
    // Inside a composition (contract 2): draws every object in list order when Loaded.
    void Render();

    TVideoRender* VideoRender() const { return videoRender_; }
    bool Loaded() const { return loaded_; }
    int Count() const { return int(objects_.size()); }
    TVisualObjectLinksRenderObject& Object(int Index) const { return *objects_[std::size_t(Index)]; }
    TVisualObjectLinksRenderObject* PressedObject() const { return pressedObject_; }

    // The object types Load keeps; all eleven at creation.
    TVisualObjectLinkObjectTypes ObjectTypes;
    TVisualObjectLinkEvents Events;

private:
    void DoLinkEvent(TObject* Sender, Qt::KeyboardModifiers Shift, const TVisualObjectLink& Link);
    void ObjectPressed(TObject* Sender);
    void ObjectReleased(TObject* Sender);

    TVideoRender* const videoRender_;
    std::vector<std::unique_ptr<TVisualObjectLinksRenderObject>> objects_;
    bool loaded_ = false;
    TVisualObjectLinksRenderObject* pressedObject_ = nullptr;
};
