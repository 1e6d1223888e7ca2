/*
 * Draws each object link as an overlay of its own on the video and turns mouse input on those
 * overlays into link events. Load builds one render object per accepted link and swaps the whole
 * set in under the control's bitmap lock; Render then lets each object redraw, but only when its
 * transparency, image or zoom has changed. Mouse moves change an object's state, the state sets an
 * animation going, and every animation step asks for a new composition. Clicks are tested against
 * the drawn pixels and travel through the render's DoLinkEvent to the subscribed handlers.
 */
#include "presentation/objectlinks/VisualObjectLinksRender.h"

#include "domain/analytics/PointArrays.h"
#include "foundation/graphics/DIBPainter.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/graphics/ImageConverter.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Exception.h"
#include "platform/base/Rounding.h"
#include "presentation/objectlinks/VisualObjectLinkIcons.h"
#include "presentation/render/OverlayZoom.h"
#include "presentation/render/VideoRender.h"
#include "ui/controls/AnimationLibrary.h"
#include "ui/maps/MapImageRepository.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPolygon>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kAnimationTime = 200;
// One timer serves both spans: the pointer rests this long on a link before the hint appears, and
// the hint then stays for kHintTime.
constexpr int kHintDelay = 1000;
constexpr int kHintTime = 5000;
// Milliseconds after a double click during which presses and releases are ignored.
constexpr int kDoubleClickGuard = 500;
// The shape starts this far inside its bitmap.
constexpr int kPolygonMargin = 6;
// Where the release that ends the control's press is sent: outside every link and the control.
constexpr int kFarAway = -1000000;

const QString kRenderNotProvided = QStringLiteral("Render not provided");

// Red sits in the lowest byte: 0x161AE5 becomes QColor(229, 26, 22). The top byte is dropped, so
// kNoLinkColor comes out as white.
QColor ToQColor(std::uint32_t colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// Every pixel of a 32-bit bitmap becomes `colour` (0x00BBGGRR), fourth byte 0: the first row
// pixel by pixel, the others copied from it.
void Fill32(TFastDIB& dib, std::uint32_t colour) {
    if (dib.IsEmpty())
        return;
    // Bytes lie in memory as blue, green, red, alpha: 0x161AE5 is stored as 16 1A E5 00.
    const std::uint8_t pixel[4] = {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8),
                                   std::uint8_t(colour), 0};
    std::uint8_t* first = dib.Line(0);
    for (int x = 0; x < dib.Width(); ++x)
        std::memcpy(first + std::size_t(x) * 4, pixel, 4);
    for (int y = 1; y < dib.AbsHeight(); ++y)
        std::memcpy(dib.Line(y), first, std::size_t(dib.Width()) * 4);
}

QList<QPoint> ToQPoints(const TPointArray& points) {
    QList<QPoint> result;
    result.reserve(qsizetype(points.size()));
    for (const TPoint& point : points)
        result.append(QPoint(point.X, point.Y));
    return result;
}

// Gives every concrete class the same function signature, so GetObjectClass can hand out a plain
// pointer to it.
template <typename T>
std::unique_ptr<TVisualObjectLinksRenderObject> Make(TVideoRender* render, const TVisualObjectLink& link) {
    return std::make_unique<T>(render, link);
}

// The icon picture at its displayed size, 32 bits with premultiplied alpha; empty when the
// picture does not decode.
TFastDIB LoadIconPicture(const TVisualObjectLink& link) {
    // The caller must make sure that the link has two points, because the second one is read below
    // as the size in percent.
    TFastDIB picture;
    QByteArray png;
    if (!GetVisualObjectLinkIconFileManager().LoadFile(link.ImgFilename, png))
        return picture;
    const QImage image = DecodeMapPicture(png);
    if (image.isNull())
        return picture;
    TFastDIB decoded;
    TImageLoader::FromPNG(image, decoded);
    // A picture without transparency is opaque everywhere, hence clickable everywhere.
    if (decoded.Bpp() != 32)
        ConvertDIBDepth(decoded, decoded, 32);
    // Percentages are forced into 10 to 100. A picture 64 pixels wide shows 32 wide at 50, and 6
    // wide at 5, which counts as 10.
    const int sx = std::clamp(link.Position[1].X, 10, 100);
    const int sy = std::clamp(link.Position[1].Y, 10, 100);
    const int width = decoded.Width() * sx / 100;
    const int height = decoded.AbsHeight() * sy / 100;
    // Integer division can reach zero: a picture 9 pixels wide at 10 percent has no width left and
    // gives an empty result.
    if (width <= 0 || height <= 0)
        return picture;
    picture.SetSize(width, -height, 32);
    ResizeDIB(decoded, picture, TResampleMode::rmSmooth);
    return picture;
}

} // namespace

// Transparency 1 gives alpha 254 and 100 gives alpha 1. Within the range the result never reaches
// 0, so a polygon faded out completely still has non-zero alpha bytes and HitTest keeps finding
// it.
std::uint8_t TransparencyToAlpha(int Transparency) {
    return std::uint8_t(255 - Round(MapValueToRange(rcCheck, 1, 100, Transparency, 1, 254)));
}

// Squeezes the configured rest value into 30 to 100: 0 gives 30, and 100 stays 100.
int IdleTransparency(int Rest) {
    return int(Round(MapValueToRange(rcCheck, 0, 100, Rest, 30, 100)));
}

// All handlers receive the same reference, so the link must outlive the whole loop, whatever a
// handler does to the render's objects.
void TVisualObjectLinkEvents::Notify(TObject* Sender, Qt::KeyboardModifiers Shift,
                                     const TVisualObjectLink& Link) const {
    for (const TVisualObjectLinkEvent& handler : Delegate.GetEnumerator())
        handler(Sender, Shift, Link);
}

// ---- Render objects -----------------------------------------------------------------------------

TVisualObjectLinksRenderObject::TVisualObjectLinksRenderObject(TVideoRender* ARender,
                                                               const TVisualObjectLink& ALink)
    : videoRender_(ARender ? ARender : throw Exception(kRenderNotProvided)), link_(ALink),
      animator_(std::make_unique<TIntegerAnimator>()), fadeTimer_(NewSharedTimer()),
      hintTimer_(NewSharedTimer()) {
    animator_->SetDuration(kAnimationTime);
    animator_->Exponential = false;
    // Set before OnChange is connected, so the starting value does not run AnimatorChange on a
    // half-built object.
    animator_->SetValue(transparency_);
    animator_->OnChange = TNotifyEvent::Of<&TVisualObjectLinksRenderObject::AnimatorChange>(this);
    // The interval is fixed when the object is made. The timer is not started here; the first
    // mouse move does that.
    fadeTimer_->SetInterval(AutoHideDelay * 1000);
    fadeTimer_->SetOnTimer(TNotifyEvent::Of<&TVisualObjectLinksRenderObject::FadeTimerTick>(this));
    hintTimer_->SetInterval(kHintDelay);
    hintTimer_->SetOnTimer(TNotifyEvent::Of<&TVisualObjectLinksRenderObject::HintTimerTick>(this));
}

TVisualObjectLinksRenderObject::~TVisualObjectLinksRenderObject() {
    // The overlay's mouse handlers capture `this`, so it is given back first. The animator and the
    // timers call into this object too and must end with it.
    videoRender_->LiberarOverlay(overlay_);
    animator_.reset();
    ReleaseSharedTimer(fadeTimer_);
    ReleaseSharedTimer(hintTimer_);
}

// vlNone and bytes past vlIcon give null, and Load skips such links.
TVisualObjectLinksRenderObjectClass
TVisualObjectLinksRenderObject::GetObjectClass(TVisualObjectLinkType LinkType) {
    switch (LinkType) {
    case vlPolygon:
        return &Make<TVisualObjectLinksRenderObjectPolygon>;
    case vlIcon:
        return &Make<TVisualObjectLinksRenderObjectIcon>;
    default:
        return nullptr;
    }
}

void TVisualObjectLinksRenderObject::AttachOverlay() {
    // A second call keeps the overlay already made. If the control gives none, `overlay_` stays
    // null, and RenderObject and HitTest answer false.
    if (overlay_)
        return;
    overlay_ = videoRender_->CriarOverlay();
    if (!overlay_)
        return;
    // The handlers hold a bare `this`, so the overlay must not call them once the object is gone;
    // the destructor releases it for that reason.
    overlay_->OnDblClick = [this](TVideoRenderOverlay* o) { DoDblClick(o); };
    overlay_->OnMouseDown = [this](TVideoRenderOverlay* o, Qt::MouseButton b, Qt::KeyboardModifiers s, int x,
                                   int y) { return DoMouseDown(o, b, s, x, y); };
    overlay_->OnMouseUp = [this](TVideoRenderOverlay* o, Qt::MouseButton b, Qt::KeyboardModifiers s, int x,
                                 int y) { return DoMouseUp(o, b, s, x, y); };
    overlay_->OnMouseMove = [this](TVideoRenderOverlay* o, Qt::KeyboardModifiers s, int x, int y) {
        return DoMouseMove(o, s, x, y);
    };
    overlay_->OnGetCursor = [this](TVideoRenderOverlay* o, int x, int y) { return DoGetCursor(o, x, y); };
}

// Answers true when the overlay holds the picture for the current state, whether it was drawn now
// or earlier.
bool TVisualObjectLinksRenderObject::RenderObject(const TOverlayZoom& zoom) {
    if (!overlay_)
        return false;
    // Links that cannot be scaled to the shown image are never drawn.
    if (!link_.HasReferenceSize()) {
        drawn_.reset();
        overlay_->SetVisible(false);
        return false;
    }
    // The shown rectangle counts only while zoomed; otherwise an empty one is stored, so that a
    // change in it alone causes no redraw.
    const TDrawnPicture wanted{transparency_, zoom.Image, zoom.Zoomed, zoom.Zoomed ? zoom.Shown : QRect()};
    // The overlay still holds the picture, position and visibility drawn for the same state, and
    // the engine composes it from the pixels it kept of that picture.
    if (drawn_ && *drawn_ == wanted)
        return true;
    // Forgotten before drawing starts: if Draw refuses or throws, the next composition finds no
    // matching state and tries again.
    drawn_.reset();
    // Lives until the function returns, so drawing and projecting both happen within one update of
    // the overlay's bitmap.
    TOverlayBitmapUpdate update(*overlay_);
    TFastDIB& bitmap = update.Bitmap();
    if (!Draw(bitmap)) {
        overlay_->SetVisible(false);
        return false;
    }
    // Must follow Draw, since it works on the position that Draw gave the overlay and on the
    // pixels that Draw left in the bitmap.
    zoom.Project(*overlay_, bitmap);
    // A newer transparency than the one read above was drawn: the next composition draws again.
    drawn_ = wanted;
    return true;
}

bool TVisualObjectLinksRenderObject::HitTest(int X, int Y) {
    if (!overlay_ || !link_.HasReferenceSize())
        return false;
    // Held to the end, so that visibility, bounds and pixels are read as one state with regard to
    // others that take this lock.
    std::lock_guard guard(overlay_->Lock);
    // A link that the zoom hides is not where its picture was last drawn.
    if (!overlay_->Visible)
        return false;
    // Right and Bottom lie just outside: with Left 10 and Right 20, X from 10 to 19 passes.
    const TRect bounds = overlay_->GetBoundsRect();
    if (X < bounds.Left || X >= bounds.Right || Y < bounds.Top || Y >= bounds.Bottom)
        return false;
    // Every start of reading needs its FinalizarLeituraBitmap, so there must be no return between
    // the two.
    const TFastDIB& bitmap = overlay_->IniciarLeituraBitmap();
    bool hit = false;
    const int x = X - overlay_->X;
    const int y = Y - overlay_->Y;
    // The fourth byte of a pixel is its alpha; for x = 5 that is byte 23 of the row. Only painted
    // pixels count, so a click in the empty corner around a slanted polygon misses. The size
    // checks keep the read inside the bitmap.
    if (bitmap.Bpp() == 32 && x < bitmap.Width() && y < bitmap.AbsHeight())
        hit = bitmap.Line(y)[std::size_t(x) * 4 + 3] != 0;
    overlay_->FinalizarLeituraBitmap();
    return hit;
}

// Hidden means transparency 100 and not an invisible overlay, so the link can still be hit. The
// hover value is used as it is, while the rest value first goes through IdleTransparency.
int TVisualObjectLinksRenderObject::TargetTransparency(TVisualObjectLinkState S) const {
    switch (S) {
    case lsHidden:
        return 100;
    case lsHovered:
        return GetHoverTransparency();
    default:
        return IdleTransparency(GetRestTransparency());
    }
}

void TVisualObjectLinksRenderObject::SetState(TVisualObjectLinkState S) {
    if (!CanAnimate() || S == state_)
        return;
    // The animation starts from the transparency shown now, so a change of state in mid-fade goes
    // on from there without a jump.
    state_ = S;
    animator_->SetValue(transparency_);
    animator_->Animate(TargetTransparency(S));
}

// Runs for each animation step. The forced composition calls RenderObject, which sees that the
// transparency differs from the drawn one and paints again.
void TVisualObjectLinksRenderObject::AnimatorChange(TObject*) {
    transparency_ = animator_->Value();
    if (overlay_)
        overlay_->ForceRenderUpdate();
}

void TVisualObjectLinksRenderObject::FadeTimerTick(TObject*) {
    // Stopped at once, so it fires a single time after the last mouse move. DoMouseMove starts it
    // again.
    fadeTimer_->Stop();
    SetState(lsHidden);
}

bool TVisualObjectLinksRenderObject::WithinDoubleClick() const {
    // The flag is needed because `lastDblClick_` means nothing before the first double click.
    return doubleClicked_ && SharedTimerClock().ElapsedMs(lastDblClick_) < kDoubleClickGuard;
}

// Only notes the time. The release that ends a double click then falls within the guard and does
// not fire the link once more.
void TVisualObjectLinksRenderObject::DoDblClick(TVideoRenderOverlay*) {
    doubleClicked_ = true;
    lastDblClick_ = SharedTimerClock().Now();
}

bool TVisualObjectLinksRenderObject::DoMouseDown(TVideoRenderOverlay*, Qt::MouseButton Button,
                                                 Qt::KeyboardModifiers Shift, int X, int Y) {
    if (WithinDoubleClick())
        return false;
    HideHint();
    // A press that misses, or one with another button, is reported as a release, so that the
    // render forgets this object if it was the pressed one.
    if (Button != Qt::LeftButton || !HitTest(X, Y)) {
        if (OnRelease)
            OnRelease(this);
        return false;
    }
    // With Shift the link fires on the press already. DoMouseUp leaves Shift releases alone, so
    // one Shift click does not fire twice. Nothing of the object is touched after the call, as a
    // handler may have replaced the links.
    if (Shift & Qt::ShiftModifier) {
        if (OnLinkEvent)
            OnLinkEvent(this, Shift, link_);
        return true;
    }
    if (OnPress)
        OnPress(this);
    return false;
}

bool TVisualObjectLinksRenderObject::DoMouseUp(TVideoRenderOverlay*, Qt::MouseButton Button,
                                               Qt::KeyboardModifiers Shift, int X, int Y) {
    if (WithinDoubleClick())
        return false;
    HideHint();
    // Kept in a local because the object may be gone once OnLinkEvent returns.
    const bool hit = Button == Qt::LeftButton && HitTest(X, Y);
    if (hit && !(Shift & Qt::ShiftModifier) && OnLinkEvent)
        OnLinkEvent(this, Shift, link_);
    return hit;
}

bool TVisualObjectLinksRenderObject::DoMouseMove(TVideoRenderOverlay*, Qt::KeyboardModifiers, int X, int Y) {
    // Any move this overlay receives brings a hidden link back and restarts the countdown to
    // hiding, whether or not the pointer is on the link.
    if (state_ == lsHidden)
        SetState(lsIdle);
    fadeTimer_->Stop();
    fadeTimer_->Start();
    const bool hit = HitTest(X, Y);
    // State and hint change only when the pointer crosses the link's edge. Moving about inside it
    // does not restart the hint's delay.
    if (hit == hovered_)
        return false;
    hovered_ = hit;
    SetState(hit ? lsHovered : lsIdle);
    HideHint();
    if (hit) {
        // The interval must be set each time, because the last hint may have left it at kHintTime.
        // On leaving, HideHint has already stopped the timer.
        hintTimer_->SetInterval(kHintDelay);
        hintTimer_->Start();
    }
    return false;
}

TCursor TVisualObjectLinksRenderObject::DoGetCursor(TVideoRenderOverlay*, int X, int Y) {
    // The same pixel test as for clicks, so the hand shows over the painted shape and not over its
    // whole rectangle.
    return HitTest(X, Y) ? TCursor(Qt::PointingHandCursor) : 0;
}

void TVisualObjectLinksRenderObject::HintTimerTick(TObject*) {
    // The second tick of a hover: the hint has had its time. It does not return until the pointer
    // leaves the link and enters it again.
    if (hintWindow_) {
        HideHint();
        return;
    }
    hintTimer_->SetInterval(kHintTime);
    hintTimer_->Start();
    ShowHint();
}

void TVisualObjectLinksRenderObject::ShowHint() {
    if (hintWindow_)
        return;
    // The label has no parent widget; `hintWindow_` alone owns it, and resetting that closes the
    // hint.
    auto hint = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    hint->setText(link_.ObjectLinkID.LinkDescription());
    // Object names come from outside data, so markup in them must show as plain characters.
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setMaximumWidth(1000);
    hint->setMargin(2);
    // Needs the text, wrapping, maximum width and margin set before it; the placement below uses
    // the resulting size.
    hint->adjustSize();
    // Centred over the cursor, its bottom 10 pixels above it.
    const QPoint cursor = QCursor::pos();
    // With the cursor at (500, 300), a hint of 200 by 40 goes to (400, 250) and ends at y = 290.
    hint->move(cursor.x() - hint->width() / 2, cursor.y() - hint->height() - 10);
    hint->show();
    hintWindow_ = std::move(hint);
}

void TVisualObjectLinksRenderObject::HideHint() {
    // Stopping the timer also cancels a hint that is still waiting for its delay.
    hintTimer_->Stop();
    hintWindow_.reset();
}

// ---- Polygons and icons -------------------------------------------------------------------------

int TVisualObjectLinksRenderObjectPolygon::GetRestTransparency() const {
    // A polygon without a colour rests at transparency 100, which gives alpha 1: practically
    // unseen, yet still clickable. Other values are kept within the range that TransparencyToAlpha
    // maps.
    return link_.Color == lcNone ? 100 : std::clamp(PolygonTransparency, 1, 100);
}

bool TVisualObjectLinksRenderObjectPolygon::Draw(TFastDIB& Bitmap) {
    // Vertices are scaled from the reference image to the shown one: x = 320 of a reference width
    // of 640 lands at 960 in an image 1920 wide.
    const QRect image = videoRender_->GetRectBitmap();
    TPointArray points =
        ScalePointArray(link_.Position, link_.RefWidth, link_.RefHeight, image.width(), image.height());
    const TRect bounds = GetPointArrayBounds(points);
    const int width = bounds.Width() + 2 * kPolygonMargin;
    const int height = bounds.Height() + 2 * kPolygonMargin;
    // Refusing makes RenderObject hide the overlay, so nothing of an earlier picture stays on
    // screen.
    if (!OverlaySizeDrawable(width, height))
        return false;
    // Moves the shape into its bitmap: a leftmost vertex at 950 goes to 950 + 6 - 950 = 6. The
    // overlay is placed 6 pixels left of and above the bounds to match.
    points = OffsetPointArray(points, kPolygonMargin - bounds.Left, kPolygonMargin - bounds.Top);
    // The overlay's own alpha stays at 255, because a polygon carries its transparency in its
    // pixels.
    Overlay()->SetDados(image.left() + bounds.Left - kPolygonMargin,
                        image.top() + bounds.Top - kPolygonMargin, ovControle, kObjectLinksColorKey, true,
                        255);
    Bitmap.SetSize(width, -height, 32);
    // Everything the painter leaves untouched keeps the key colour, by which the alpha step below
    // tells background from shape.
    Fill32(Bitmap, kObjectLinksColorKey);
    {
        const QColor colour = ToQColor(LinkColorToColor(link_.Color));
        // The inner block ends the painter before the alpha step works on the same pixels.
        TDIBPainter painter(Bitmap);
        painter.setPen(QPen(colour, 0));
        painter.setBrush(colour);
        painter.drawPolygon(QPolygon(ToQPoints(points)));
    }
    // Must come after painting, since neither the fill nor the painter leaves the wanted alpha. A
    // link colour equal to the key would be taken for background.
    SetDIBAlpha(Bitmap, TransparencyToAlpha(Transparency()), TColorKeyMode::ckTransparentKey,
                kObjectLinksColorKey);
    return true;
}

TVisualObjectLinksRenderObjectIcon::TVisualObjectLinksRenderObjectIcon(TVideoRender* ARender,
                                                                       const TVisualObjectLink& ALink)
    : TVisualObjectLinksRenderObject(ARender, ALink) {
    // The picture is decoded and scaled once here, so Draw only copies it. Without exactly two
    // points there is no size to read, and Draw refuses such a link.
    if (link_.Position.size() == 2)
        picture_ = LoadIconPicture(link_);
}

int TVisualObjectLinksRenderObjectIcon::GetRestTransparency() const {
    return std::clamp(IconTransparency, 1, 100);
}

bool TVisualObjectLinksRenderObjectIcon::Draw(TFastDIB& Bitmap) {
    if (link_.Position.size() != 2)
        return false;
    CopyDIB(picture_, Bitmap);
    const QRect image = videoRender_->GetRectBitmap();
    // The product is formed in 64 bits, as coordinates come from data: 1920 * 2000000 would not
    // fit in 32. RenderObject has already ruled out a reference size of zero.
    const int cx = int(std::int64_t(image.width()) * link_.Position[0].X / link_.RefWidth);
    const int cy = int(std::int64_t(image.height()) * link_.Position[0].Y / link_.RefHeight);
    // Half the picture's size is taken off to centre it on the point. Unlike a polygon, the icon
    // keeps its own pixel alpha and fades through the overlay's, so hits depend on the picture
    // alone.
    Overlay()->SetDados(image.left() + cx - picture_.Width() / 2, image.top() + cy - picture_.AbsHeight() / 2,
                        ovControle, kObjectLinksColorKey, true, TransparencyToAlpha(Transparency()));
    return true;
}

// ---- The render ---------------------------------------------------------------------------------

TVisualObjectLinksRender::TVisualObjectLinksRender(TVideoRender* AOwner)
    : videoRender_(AOwner ? AOwner : throw Exception(kRenderNotProvided)) {
    // All named types are accepted at first; Load passes over links whose object type has been
    // taken out of the set.
    for (int type = otNone; type <= otOperationalMap; ++type)
        ObjectTypes.Include(TVisualObjectLinkObjectType(type));
}

TVisualObjectLinksRender::~TVisualObjectLinksRender() = default;

bool TVisualObjectLinksRender::Load(const QByteArray& Data) {
    TVisualObjectLinkList links;
    const bool read = links.Deserialize(Data);
    // Empty data counts as not loaded, even if the list reader accepts it.
    const bool loaded = !Data.isEmpty() && read;
    // The new set is built completely before the render is touched, so an exception on the way
    // leaves the old links in place.
    std::vector<std::unique_ptr<TVisualObjectLinksRenderObject>> objects;
    for (int i = 0; i < links.Count(); ++i) {
        const TVisualObjectLink& link = links.GetItem(i);
        if (!ObjectTypes.Contains(link.ObjectLinkID.ObjectID.ObjectType))
            continue;
        const TVisualObjectLinksRenderObjectClass objectClass =
            TVisualObjectLinksRenderObject::GetObjectClass(link.LinkType);
        if (!objectClass)
            continue;
        std::unique_ptr<TVisualObjectLinksRenderObject> object = objectClass(videoRender_, link);
        object->OnLinkEvent = TVisualObjectLinkEvent::Of<&TVisualObjectLinksRender::DoLinkEvent>(this);
        object->OnPress = TNotifyEvent::Of<&TVisualObjectLinksRender::ObjectPressed>(this);
        object->OnRelease = TNotifyEvent::Of<&TVisualObjectLinksRender::ObjectReleased>(this);
        // Overlays are made here, on the main thread, so that their mouse handlers are in place
        // before any composition can show them.
        if (loaded)
            object->AttachOverlay();
        objects.push_back(std::move(object));
    }
    // Compositions render the links under the control's bitmap lock: the new links take the old
    // ones' place under it, and the old ones go with their overlays before any composition can
    // draw those again (releasing an overlay or a shared timer waits for no other thread).
    pressedObject_ = nullptr;
    // The flag and the list change under one lock, so a composition cannot pair the new flag with
    // the old links. The pressed object is cleared beforehand, since it points into the old list.
    videoRender_->BloquearBitmap();
    loaded_ = loaded;
    objects_.swap(objects);
    objects.clear();
    videoRender_->DesbloquearBitmap();
    return loaded;
}

void TVisualObjectLinksRender::Render() {
    if (!loaded_ || objects_.empty())
        return;
    // Worked out once per composition, so that all links are placed by the same zoom.
    const TOverlayZoom zoom = TOverlayZoom::Of(*videoRender_, videoRender_->GetRectBitmap());
    for (const auto& object : objects_)
        object->RenderObject(zoom);
}

void TVisualObjectLinksRender::ObjectPressed(TObject* Sender) {
    // The cast holds because Load connects this handler to render objects only.
    pressedObject_ = static_cast<TVisualObjectLinksRenderObject*>(Sender);
}

void TVisualObjectLinksRender::ObjectReleased(TObject* Sender) {
    // Every object reports a press that misses it, so the comparison keeps one object from
    // clearing another that was just pressed.
    if (pressedObject_ == Sender)
        pressedObject_ = nullptr;
}

void TVisualObjectLinksRender::DoLinkEvent(TObject*, Qt::KeyboardModifiers Shift,
                                           const TVisualObjectLink& Link) {
    // The handlers get their own copy: the object that fired may be gone when they return.
    const TVisualObjectLink link = Link;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(kFarAway, kFarAway), QPointF(kFarAway, kFarAway),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // `sendEvent` returns only when the control has handled the release. Its press is therefore
    // over before the handlers run, which may open other views or load new links.
    QCoreApplication::sendEvent(videoRender_, &release);
    Events.Notify(this, Shift, link);
}
