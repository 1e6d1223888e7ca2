// TFadeButton: the image button of the program's own screens. Its look comes from one picture
// strip of three images (normal, hot, pressed) side by side, optionally with their blend masks in
// the strip's lower half; it cross-fades between states when the pointer enters or leaves and can
// be pinned down as a toggle.
//
// Contract:
//  1. A widget of the main thread (see TKestCustomControl). The fade runs on a shared timer and is
//     timed on the shared timers' clock, so a test moving that clock drives it.
//  2. The control takes the size of one image of the strip whenever the strip changes or the
//     control is resized. A new strip is converted and shown at the next paint.
//  3. FadeTime below 1 ms is taken as 1 ms (a fade divides by it).
//  4. While Pressed is set or the button is disabled, pointer, focus and key input change no
//     state; a disabled button fires no click.
#pragma once

#include "ui/controls/KestCustomControl.h"
#include "ui/controls/TmpObjBuffers.h"

#include "foundation/threads/Clock.h"

#include <functional>

class TSharedTimer;

enum TFadeButtonState { fbsNormal, fbsHot, fbsPressed, fbsFocused, fbsDisabled };

class TFadeButton : public TKestCustomControl {
public:
    explicit TFadeButton(QWidget* parent = nullptr);
    ~TFadeButton() override;

    const QImage& Buttons() const { return buttons_; }
    void SetButtons(const QImage& Value);
    bool Masked() const { return masked_; }
    void SetMasked(bool Value);
    bool Pressed() const { return pressed_; }
    void SetPressed(bool Value);
    bool FocusOnClick = true;
    int FadeTime() const { return fadeTime_; }
    void SetFadeTime(int Value);

    // Fires OnClick while enabled.
    virtual void Click();

    std::function<void(TFadeButton*)> OnClick;
    std::function<void(TFadeButton*)> OnFocus;
    std::function<void(TFadeButton*)> OnMouseEnter;
    std::function<void(TFadeButton*)> OnMouseLeave;

    TFadeButtonState ShownState() const { return shownState_; }
    TFadeButtonState TargetState() const { return targetState_; }
    bool Fading() const { return fading_; }
    int FadeAlpha() const { return fadeAlpha_; }

protected:
    void DrawBuffer(QImage& buffer) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum TBitmapBuffer { bbButtons, bbMain, bbMask, bbDisabled, bbFade };
    using TFadeButtonBuffers = TUIBitmapBuffers<TBitmapBuffer, bbFade>;

    void SetState(TFadeButtonState S);
    void ReturnState(bool CheckPointer);
    void EnabledChanged(bool Value);
    void LeftButtonDown();
    void LeftButtonUp(bool inside);
    void AdjustToImage();
    QSize ImageSize() const;
    void Compose(TFadeButtonState S, QImage& target);
    void FadeTimer(TObject*);

    QImage buttons_;
    bool masked_ = true;
    bool pressed_ = false;
    int fadeTime_ = 200;
    bool enabled_ = true;
    bool focused_ = false;
    bool leftDown_ = false;
    TFadeButtonState shownState_ = fbsNormal;
    TFadeButtonState targetState_ = fbsNormal;
    bool fading_ = false;
    TClockTime fadeStart_{};
    int fadeAlpha_ = 255;
    TSharedTimer* fadeTimer_;
    TFadeButtonBuffers buffers_;
};
