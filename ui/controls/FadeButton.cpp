/*
 * Draws an image button from a picture strip and cross-fades between its states. Pointer, focus,
 * key and enable events go through SetState, which records the target state and the start of the
 * fade and asks for a repaint. DrawBuffer blends the shown state into the target, works out the
 * alpha of the next frame and starts a timer whose handler stops it and repaints, until a frame
 * drawn with alpha 0 ends the fade. SetState refuses changes while pressed_ is set or enabled_ is
 * clear, so the order of setting those flags and calling it matters.
 */
#include "ui/controls/FadeButton.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/threads/SharedTimer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Focused shares the hot image; disabled uses the normal one, which Compose fades towards the
// background.
int StateColumn(TFadeButtonState S) {
    switch (S) {
    case fbsHot:
    case fbsFocused:
        return 1;
    case fbsPressed:
        return 2;
    case fbsNormal:
    case fbsDisabled:
        break;
    }
    return 0;
}

} // namespace

TFadeButton::TFadeButton(QWidget* parent) : TKestCustomControl(parent), fadeTimer_(NewSharedTimer()) {
    resize(75, 25);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    fadeTimer_->SetInterval(1);
    fadeTimer_->SetOnTimer(TNotifyEvent::Of<&TFadeButton::FadeTimer>(this));
}

TFadeButton::~TFadeButton() {
    ReleaseSharedTimer(fadeTimer_);
}

QSize TFadeButton::ImageSize() const {
    return QSize(buttons_.width() / 3, masked_ ? buttons_.height() / 2 : buttons_.height());
}

// An empty strip leaves the size alone. The size comparison also ends the recursion, since resize
// leads back here through resizeEvent.
void TFadeButton::AdjustToImage() {
    const QSize image = ImageSize();
    if (image.width() > 0 && image.height() > 0 && size() != image)
        resize(image);
}

void TFadeButton::SetButtons(const QImage& Value) {
    buttons_ = Value;
    // The converted strip is made again at the next paint, so the new picture shows at once.
    buffers_.ReleaseObjects();
    AdjustToImage();
    RepaintControl();
}

void TFadeButton::SetMasked(bool Value) {
    if (masked_ == Value)
        return;
    masked_ = Value;
    AdjustToImage();
    RepaintControl();
}

void TFadeButton::SetFadeTime(int Value) {
    fadeTime_ = std::max(Value, 1);
}

// Pressed and focused show at once, as does a change made while a fade is running; otherwise
// shownState_ stays and DrawBuffer fades away from it. fading_ is set by the first blended frame,
// not here, so changes made before that frame do not jump.
void TFadeButton::SetState(TFadeButtonState S) {
    if (pressed_ || !enabled_)
        return;
    targetState_ = S;
    if (S == fbsPressed || S == fbsFocused || fading_)
        shownState_ = S;
    fadeAlpha_ = 255;
    fadeStart_ = SharedTimerClock().Now();
    RepaintControl();
}

void TFadeButton::ReturnState(bool CheckPointer) {
    if (CheckPointer && underMouse())
        SetState(fbsHot);
    else if (focused_)
        SetState(fbsFocused);
    else
        SetState(fbsNormal);
}

void TFadeButton::SetPressed(bool Value) {
    if (pressed_ == Value)
        return;
    if (Value) {
        // Comes before pressed_ is set, as SetState would refuse afterwards; letting go clears the
        // flag first for the same reason. EnabledChanged follows the same order.
        SetState(fbsPressed);
        pressed_ = true;
        return;
    }
    pressed_ = false;
    ReturnState(true);
}

void TFadeButton::EnabledChanged(bool Value) {
    if (enabled_ == Value)
        return;
    if (Value) {
        enabled_ = true;
        ReturnState(true);
        return;
    }
    SetState(fbsDisabled);
    enabled_ = false;
}

void TFadeButton::Click() {
    if (enabled_ && OnClick)
        OnClick(this);
}

void TFadeButton::Compose(TFadeButtonState S, QImage& target) {
    bool buffered = false;
    QImage& strip = buffers_.GetTmpObj(bbButtons, buffered);
    if (!buffered)
        AssignAsBitmap32(buttons_, strip);
    const QSize image = ImageSize();
    if (image.isEmpty())
        return;
    const int x = StateColumn(S) * image.width();
    QImage& main = buffers_.GetTmpObj(bbMain);
    main = strip.copy(x, 0, image.width(), image.height());
    if (masked_) {
        QImage& mask = buffers_.GetTmpObj(bbMask);
        mask = strip.copy(x, image.height(), image.width(), image.height());
        if (!enabled_) {
            QImage& white = buffers_.GetTmpObj(bbDisabled);
            white = QImage(image, mask.format());
            white.fill(Qt::white);
            // The mask moves halfway to white: the picture shows half over the background.
            CrossFadeBitmap(mask, white, 127);
        }
        MaskBlendBitmap(target, main, mask, 0, 0);
        return;
    }
    if (enabled_) {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, main);
        return;
    }
    CrossFadeBitmap(target, main.convertToFormat(target.format()), 127);
}

void TFadeButton::DrawBuffer(QImage& buffer) {
    if (buffer.isNull())
        return;
    if (shownState_ == targetState_) {
        fading_ = false;
        Compose(shownState_, buffer);
        return;
    }
    // Copied before the first Compose, so that both states are drawn over the same background. It
    // has a slot of its own because Compose uses the others.
    QImage& fade = buffers_.GetTmpObj(bbFade);
    fade = buffer.copy();
    Compose(shownState_, buffer);
    Compose(targetState_, fade);
    CrossFadeBitmap(buffer, fade, std::uint8_t(fadeAlpha_));
    if (fadeAlpha_ < 1) {
        fading_ = false;
        shownState_ = targetState_;
        return;
    }
    fading_ = true;
    const std::int64_t elapsed = SharedTimerClock().ElapsedMs(fadeStart_);
    const std::int64_t remaining = std::max<std::int64_t>(0, fadeTime_ - elapsed);
    // This alpha applies to the next frame: 50 ms into a fade of 200 ms gives 150 * 255 / 200 =
    // 191. It follows the clock, so late frames skip levels instead of lengthening the fade.
    fadeAlpha_ = int(remaining * 255 / fadeTime_);
    fadeTimer_->Start();
}

void TFadeButton::FadeTimer(TObject*) {
    fadeTimer_->Stop();
    RepaintControl();
}

void TFadeButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        EnabledChanged(isEnabled());
    TKestCustomControl::changeEvent(event);
}

void TFadeButton::enterEvent(QEnterEvent* event) {
    SetState(fbsHot);
    if (OnMouseEnter)
        OnMouseEnter(this);
    TKestCustomControl::enterEvent(event);
}

void TFadeButton::leaveEvent(QEvent* event) {
    ReturnState(false);
    if (OnMouseLeave)
        OnMouseLeave(this);
    TKestCustomControl::leaveEvent(event);
}

void TFadeButton::focusInEvent(QFocusEvent* event) {
    // Recorded even when SetState refuses, so that ReturnState finds the focus once the button is
    // unpinned or enabled.
    focused_ = true;
    SetState(fbsFocused);
    if (OnFocus)
        OnFocus(this);
    RepaintControl();
    TKestCustomControl::focusInEvent(event);
}

void TFadeButton::focusOutEvent(QFocusEvent* event) {
    focused_ = false;
    ReturnState(true);
    RepaintControl();
    TKestCustomControl::focusOutEvent(event);
}

// The focus goes first: setFocus can run focusInEvent at once, and its focused state would
// otherwise replace the pressed look.
void TFadeButton::LeftButtonDown() {
    if (!focused_ && FocusOnClick && focusPolicy() != Qt::NoFocus && enabled_)
        setFocus(Qt::MouseFocusReason);
    SetState(fbsPressed);
    leftDown_ = true;
}

// leftDown_ keeps a release without a press on this button from clicking. State and flag are
// settled before Click runs the handler.
void TFadeButton::LeftButtonUp(bool inside) {
    ReturnState(true);
    const bool click = leftDown_ && inside;
    leftDown_ = false;
    if (click)
        Click();
}

void TFadeButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        LeftButtonDown();
    TKestCustomControl::mousePressEvent(event);
}

// Qt sends the second press of a quick pair as this event; without the forward leftDown_ would
// stay false and the second release would not click.
void TFadeButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click counts as a plain click.
    mousePressEvent(event);
}

void TFadeButton::mouseReleaseEvent(QMouseEvent* event) {
    // Qt keeps sending the mouse to the pressed widget, so a release outside arrives here too and
    // cancels the click.
    if (event->button() == Qt::LeftButton)
        LeftButtonUp(rect().contains(event->position().toPoint()));
    TKestCustomControl::mouseReleaseEvent(event);
}

void TFadeButton::keyPressEvent(QKeyEvent* event) {
    if (focused_ && event->key() == Qt::Key_Space) {
        // Repeats of a held space are swallowed, so one hold gives one press and one click.
        if (!event->isAutoRepeat())
            LeftButtonDown();
        return;
    }
    if (focused_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Click();
        return;
    }
    TKestCustomControl::keyPressEvent(event);
}

void TFadeButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        if (!event->isAutoRepeat())
            LeftButtonUp(true);
        return;
    }
    TKestCustomControl::keyReleaseEvent(event);
}

void TFadeButton::resizeEvent(QResizeEvent* event) {
    AdjustToImage();
    TKestCustomControl::resizeEvent(event);
}
