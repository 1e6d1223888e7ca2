/*
 * Keeps a small state machine for each part of the joystick. The mouse handlers hit-test the
 * pointer and call SetPartState, which records the new state and the start of a fade; DrawBuffer
 * paints the fade, works out its next level from the clock and starts the repaint timer while it
 * is unfinished, so painting drives the animation. Commands leave through the callbacks at the
 * press, while the release waits in a single pending slot served by a second timer. Hit-testing
 * follows the order in which LoadParts stores the parts.
 */
#include "presentation/ptz/VisualPTZControls.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/threads/SharedTimer.h"
#include "presentation/ptz/PTZPictures.h"

#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr int kStates = 3;
// One past the last state column (0 to 2), so it cannot be taken for a state.
constexpr int kWholePicture = 3;
// Milliseconds from a press to the earliest OnButtonUp.
constexpr int kMinimumPress = 500;

// The ball is left out because it has a click but no down and up. The range test relies on the
// arrows and zoom buttons being consecutive in TPartId.
bool IsCommandPart(int id) {
    return id >= TVisualPTZControls::piUp && id <= TVisualPTZControls::piZoomOut;
}

// Parts 2 to 8 raise commands 1 to 7.
int CommandOf(int id) {
    // Command numbers hang on the order of TPartId: a part inserted before piUp would shift every
    // command after it.
    return id - 1;
}

} // namespace

TVisualPTZControls::TVisualPTZControls(QWidget* parent)
    : TKestCustomControl(parent), repaintTimer_(NewSharedTimer()), releaseTimer_(NewSharedTimer()) {
    // The short interval lets DrawBuffer return before the next repaint; the handler stops the
    // timer, so each frame of a fade has to ask for the next one.
    repaintTimer_->SetInterval(1);
    repaintTimer_->SetOnTimer(TNotifyEvent::Of<&TVisualPTZControls::RepaintTimer>(this));
    releaseTimer_->SetOnTimer(TNotifyEvent::Of<&TVisualPTZControls::ReleaseTimer>(this));
    // Without tracking, Qt sends moves only while a button is held, and mouseMoveEvent ignores
    // those, so no part would show its hover.
    setMouseTracking(true);
    LoadParts();
}

TVisualPTZControls::~TVisualPTZControls() {
    ReleaseSharedTimer(repaintTimer_);
    ReleaseSharedTimer(releaseTimer_);
}

void TVisualPTZControls::LoadParts() {
    const struct {
        TPartId Id;
        const char* Resource;
        int States;
    } pictures[] = {
        {piRing, "PTZ_CONTROL_BALL_BORDER", 1},     {piBall, "PTZ_CONTROL_BALL", kStates},
        {piUp, "PTZ_CONTROL_UP", kStates},          {piRight, "PTZ_CONTROL_RIGHT", kStates},
        {piDown, "PTZ_CONTROL_DOWN", kStates},      {piLeft, "PTZ_CONTROL_LEFT", kStates},
        {piZoomIn, "PTZ_CONTROL_ZOOM_IN", kStates}, {piZoomOut, "PTZ_CONTROL_ZOOM_OUT", kStates},
    };
    // The order of the table becomes the hit-test order, and the ring must stay first because its
    // size is read from parts_[0].
    for (const auto& picture : pictures) {
        TPart part;
        part.Id = picture.Id;
        LoadPTZPicture(QString::fromLatin1(picture.Resource), part.Picture, part.Mask);
        if (!part.Picture.isNull())
            part.Rect = QRect(0, 0, part.Picture.width() / picture.States, part.Picture.height());
        parts_.push_back(part);
    }
    const QRect ring = parts_[0].Rect;
    resize(ring.width() + 15, ring.height());
    // Read after the resize, since the places hang on the height. At 116 it is 58, which puts the
    // up arrow's top at 6 and the down arrow's at 77.
    const int y0 = height() / 2;
    const struct {
        TPartId Id;
        int Left;
        int Top;
    } places[] = {
        {piRing, 57 - ring.width() / 2, y0 - ring.height() / 2},
        {piBall, 57 - Part(piBall)->Rect.width() / 2, y0 - Part(piBall)->Rect.height() / 2},
        {piUp, 20, y0 - 52},
        {piRight, 76, y0 - 37},
        {piDown, 20, y0 + 19},
        {piLeft, 5, y0 - 37},
        {piZoomIn, 107, y0 - 30},
        {piZoomOut, 107, y0},
    };
    // Part finds every id here, because a part is stored even when its picture did not load.
    for (const auto& place : places)
        Part(place.Id)->Rect.moveTo(place.Left, place.Top);
}

// The pointer stays valid because parts_ does not grow after LoadParts.
TVisualPTZControls::TPart* TVisualPTZControls::Part(int Id) {
    for (TPart& part : parts_) {
        if (part.Id == Id)
            return &part;
    }
    return nullptr;
}

const TVisualPTZControls::TPart* TVisualPTZControls::Part(int Id) const {
    return const_cast<TVisualPTZControls*>(this)->Part(Id);
}

QRect TVisualPTZControls::PartRect(int Id) const {
    const TPart* part = Part(Id);
    return part ? part->Rect : QRect();
}

int TVisualPTZControls::PartFromState(int Id) const {
    const TPart* part = Part(Id);
    return part ? part->FromState : 0;
}

int TVisualPTZControls::PartToState(int Id) const {
    const TPart* part = Part(Id);
    return part ? part->ToState : 0;
}

int TVisualPTZControls::PartFadeLevel(int Id) const {
    const TPart* part = Part(Id);
    return part ? part->FadeLevel : 0;
}

// The latch has no field of its own: it is the ball's Down flag, which SetPartState sets for state
// 2 and clears for the others.
bool TVisualPTZControls::BallLatched() const {
    const TPart* ball = Part(piBall);
    return ball && ball->Down;
}

// Fires no callback. Unlatching goes to hover or normal, depending on where the pointer is; on a
// disabled control SetPartState returns early and the latch stays as it was.
void TVisualPTZControls::SetBallLatched(bool Value) {
    if (Value == BallLatched())
        return;
    if (Value)
        SetPartState(piBall, 2);
    else
        UpdatePartHover(piBall);
}

int TVisualPTZControls::HitTest(int X, int Y) const {
    for (const TPart& part : parts_) {
        if (part.Picture.isNull() || !part.Rect.contains(X, Y))
            continue;
        // The offset lies within one state's width, so the first column is read whatever state is
        // showing.
        const QRgb pixel = part.Picture.pixel(X - part.Rect.left(), Y - part.Rect.top());
        if (qRed(pixel) > 5 || qGreen(pixel) > 5 || qBlue(pixel) > 5)
            return part.Id;
    }
    return piNone;
}

void TVisualPTZControls::SetPartState(int Id, int S) {
    TPart* part = Part(Id);
    // Asking for the state already aimed at must not restart a running fade.
    if (part == nullptr || !isEnabled() || S == part->ToState)
        return;
    const TClockTime now = SharedTimerClock().Now();
    if (part->Fading && S != 2) {
        // Turned round: the new fade starts from the level the old one had reached.
        part->FromState = part->ToState;
        part->ToState = std::uint8_t(S);
        part->FadeLevel = 255 - part->FadeLevel;
        // Backdated so that the time left matches the mirrored level. Turned round 50 ms into 200,
        // a level of 191 becomes 64 and the start becomes 150 ms ago, leaving 50 ms, which is 63
        // on the same scale.
        part->FadeStart = now - std::chrono::milliseconds(fadeTime_) + (now - part->FadeStart);
    } else {
        part->ToState = std::uint8_t(S);
        // A press sets both ends to 2, so DrawBuffer paints it at once without a fade.
        if (S == 2 || part->Fading)
            part->FromState = std::uint8_t(S);
        part->FadeLevel = 255;
        part->FadeStart = now;
    }
    part->Down = S == 2;
    RepaintControl();
}

// Works from the stored pointer_, so a handler must save the event's position before calling
// anything that leads here.
void TVisualPTZControls::UpdatePartHover(int Id) {
    SetPartState(Id, HitTest(pointer_.x(), pointer_.y()) == Id ? 1 : 0);
}

// Leaving the ball out is what preserves its latch, since a hover or normal state would clear
// Down.
void TVisualPTZControls::RefreshPartStates(bool IncludeBall) {
    for (const TPart& part : parts_) {
        if (part.Id != piBall || IncludeBall)
            UpdatePartHover(part.Id);
    }
    hoverPart_ = piNone;
}

void TVisualPTZControls::StartTimedRelease(int Command, int Delay) {
    // There is one slot for a pending release, so the earlier one is delivered before it is
    // overwritten.
    FinishPendingRelease();
    pendingRelease_ = Command;
    if (Delay < 2) {
        FinishPendingRelease();
        return;
    }
    releaseTimer_->SetInterval(Delay);
    releaseTimer_->Start();
}

void TVisualPTZControls::FinishPendingRelease() {
    if (pendingRelease_ == 0)
        return;
    releaseTimer_->Stop();
    const int command = pendingRelease_;
    // Cleared before the callback, so a call back into this control from OnButtonUp cannot deliver
    // the same release twice.
    pendingRelease_ = 0;
    if (OnButtonUp)
        OnButtonUp(this, command);
}

void TVisualPTZControls::ReleaseTimer(TObject*) {
    FinishPendingRelease();
}

void TVisualPTZControls::RepaintTimer(TObject*) {
    repaintTimer_->Stop();
    RepaintControl();
}

QImage TVisualPTZControls::Column(const QImage& picture, const TPart& part, int state) const {
    if (state == kWholePicture)
        return picture;
    return picture.copy(state * part.Rect.width(), 0, part.Rect.width(), part.Rect.height());
}

void TVisualPTZControls::DrawBuffer(QImage& buffer) {
    for (TPart& part : parts_) {
        if (part.Picture.isNull())
            continue;
        const QPoint at = part.Rect.topLeft();
        if (part.Id == piRing) {
            MaskBlendBitmap(buffer, part.Picture, part.Mask, at.y(), at.x());
            continue;
        }
        if (part.FromState == part.ToState) {
            part.Fading = false;
            MaskBlendBitmap(buffer, Column(part.Picture, part, part.ToState),
                            Column(part.Mask, part, part.ToState), at.y(), at.x());
            continue;
        }
        QImage& fadeOld = buffers_.GetTmpObj(bbFadeOld);
        QImage& fadeNew = buffers_.GetTmpObj(bbFadeNew);
        fadeOld = Column(part.Picture, part, part.FromState);
        fadeNew = Column(part.Picture, part, part.ToState);
        CrossFadeBitmap(fadeOld, fadeNew, std::uint8_t(std::clamp(part.FadeLevel, 0, 255)));
        // While two states are mixed, the mask of the normal state serves for both.
        MaskBlendBitmap(buffer, fadeOld, Column(part.Mask, part, 0), at.y(), at.x());
        // The new picture has just been painted at level 0, so the fade ends here without starting
        // the timer, and the next paint takes the plain branch above.
        if (part.FadeLevel <= 0) {
            part.Fading = false;
            part.FromState = part.ToState;
            continue;
        }
        part.Fading = true;
        const std::int64_t remaining =
            std::max<std::int64_t>(0, fadeTime_ - SharedTimerClock().ElapsedMs(part.FadeStart));
        // This level is for the next frame: 50 ms into 200 it is 150 * 255 / 200 = 191. A late
        // frame gets 0, not a negative level.
        part.FadeLevel = int(remaining * 255 / fadeTime_);
        repaintTimer_->Start();
    }
}

void TVisualPTZControls::mousePressEvent(QMouseEvent* event) {
    pointer_ = event->position().toPoint();
    if (event->button() != Qt::LeftButton)
        return TKestCustomControl::mousePressEvent(event);
    pressedPart_ = HitTest(pointer_.x(), pointer_.y());
    if (pressedPart_ == piNone)
        return;
    pressTick_ = SharedTimerClock().Now();
    // Comes before the new OnButtonDown, so the old command's up is never reported after the new
    // command's down. A press that hits no part leaves the pending release to its timer.
    FinishPendingRelease();
    if (pressedPart_ == piBall && BallLatched())
        UpdatePartHover(piBall);
    else
        SetPartState(pressedPart_, 2);
    if (pressedPart_ == piBall) {
        if (OnButtonClick)
            OnButtonClick(this, CommandOf(piBall));
    } else if (IsCommandPart(pressedPart_)) {
        const int command = CommandOf(pressedPart_);
        if (OnButtonDown)
            OnButtonDown(this, command);
        if (OnButtonClick)
            OnButtonClick(this, command);
    }
}

void TVisualPTZControls::mouseReleaseEvent(QMouseEvent* event) {
    pointer_ = event->position().toPoint();
    if (event->button() != Qt::LeftButton)
        return TKestCustomControl::mouseReleaseEvent(event);
    RefreshPartStates(false);
    if (IsCommandPart(pressedPart_)) {
        const std::int64_t held = SharedTimerClock().ElapsedMs(pressTick_);
        // Held for 120 ms, the release waits another 380; held for 500 or more, the delay is 0 and
        // it goes out at once. The command is that of the part pressed, even if the pointer has
        // since moved off it.
        StartTimedRelease(CommandOf(pressedPart_),
                          int(kMinimumPress - std::min<std::int64_t>(held, kMinimumPress)));
    }
}

void TVisualPTZControls::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = event->position().toPoint();
    const Qt::KeyboardModifiers shift = event->modifiers();
    const bool plainShift = shift == Qt::NoModifier || shift == Qt::ShiftModifier ||
                            shift == Qt::AltModifier || shift == Qt::ControlModifier;
    // Hover changes only with no button held and at most one modifier key, so a pressed arrow
    // keeps its look while the pointer is dragged.
    if (event->buttons() != Qt::NoButton || !plainShift)
        return;
    const int id = HitTest(pointer_.x(), pointer_.y());
    if (id == piNone) {
        RefreshPartStates(!BallLatched());
        return;
    }
    if (id == hoverPart_)
        return;
    RefreshPartStates(!BallLatched());
    // Hover on a latched ball would set state 1 and so release the latch.
    if (id == piBall && BallLatched())
        return;
    SetPartState(id, 1);
    hoverPart_ = id;
}

void TVisualPTZControls::leaveEvent(QEvent* event) {
    // A part keeps no hover once the pointer has left the joystick.
    pointer_ = QPoint(-1, -1);
    RefreshPartStates(!BallLatched());
    TKestCustomControl::leaveEvent(event);
}
