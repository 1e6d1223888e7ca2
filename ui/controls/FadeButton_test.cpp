/*
 * Tests the fade button on a fake clock, with a tiny strip whose pixels can be worked out by hand.
 * Events are sent straight to the button, Shown renders one frame and returns a pixel of it, and
 * Blend gives the colour to expect. Rendering is part of the test: a frame drawn during a fade
 * also computes the alpha for the next one, so the number and order of Shown calls matter as much
 * as the time moved between them.
 */
#include "ui/controls/FadeButton.h"

#include "ui/controls/ControlsTestSupport.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr QRgb kBackground = 0x204060;
constexpr QRgb kNormal = 0xFF0000, kHot = 0x00FF00, kPressed = 0x0000FF;

// Three 3 x 2 images side by side (red, green, blue); when masked, their masks below: in every
// image the left column shows the picture (0), the middle keeps the background (255) and the right
// one blends half (128).
QImage Strip(bool masked) {
    QImage strip(9, masked ? 4 : 2, QImage::Format_RGB32);
    const QRgb colours[3] = {kNormal, kHot, kPressed};
    const int maskLevels[3] = {0, 255, 128};
    for (int cell = 0; cell < 3; ++cell) {
        for (int x = 0; x < 3; ++x) {
            for (int y = 0; y < 2; ++y)
                strip.setPixel(cell * 3 + x, y, colours[cell] | 0xFF000000u);
            for (int y = 2; masked && y < 4; ++y)
                strip.setPixel(cell * 3 + x, y, qRgb(maskLevels[x], maskLevels[x], maskLevels[x]));
        }
    }
    return strip;
}

// src + (dest - src) * mask / 256 for each colour byte.
QRgb Blend(QRgb src, QRgb dest, int mask) {
    QRgb out = 0;
    for (int shift : {0, 8, 16}) {
        const int s = int(src >> shift) & 0xFF, d = int(dest >> shift) & 0xFF;
        // Integer division cuts towards zero: red 0xFF over 0x20 at 128 gives 255 - 111 = 144. A
        // mask of 255 still keeps a trace of the source: 255 - 222 = 33, not 32.
        out |= QRgb(s + (d - s) * mask / 256) << shift;
    }
    return out;
}

class FadeButton : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        QPalette palette = parent.palette();
        // The masks let this colour through, so the expected blends are computed against it.
        palette.setColor(QPalette::Window, QColor::fromRgb(kBackground));
        parent.setPalette(palette);
        button = new TFadeButton(&parent);
        button->SetButtons(Strip(true));
        button->OnClick = [this](TFadeButton*) { ++clicks; };
    }

    QRgb Shown(int x) {
        button->RenderBuffer();
        return Colour(button->Buffer(), x, 0);
    }
    void Enter() {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(button, &event);
    }
    void Leave() {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(button, &event);
    }
    void Focus() {
        QFocusEvent event(QEvent::FocusIn);
        QCoreApplication::sendEvent(button, &event);
    }
    void Key(QEvent::Type type, int key) {
        QKeyEvent event(type, key, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &event);
    }

    QWidget parent;
    TFadeButton* button = nullptr;
    int clicks = 0;
};

TEST_F(FadeButton, TakesTheSizeOfOneImageOfTheStrip) {
    // Hidden widgets learn of a resize only when shown.
    parent.show();
    // The pixels are left unset because just the size counts: 225 / 3 = 75 wide, and 50 / 2 = 25
    // high with masks or 50 without.
    QImage strip(225, 50, QImage::Format_RGB32);
    button->SetButtons(strip);
    EXPECT_EQ(button->size(), QSize(75, 25));
    button->SetMasked(false);
    EXPECT_EQ(button->size(), QSize(75, 50));
    button->resize(10, 10);
    EXPECT_EQ(button->size(), QSize(75, 50));
}

TEST_F(FadeButton, BlendsEachStateThroughItsMask) {
    EXPECT_EQ(button->size(), QSize(3, 2));
    EXPECT_EQ(Shown(0), kNormal);
    EXPECT_EQ(Shown(1), Blend(kNormal, kBackground, 255));
    EXPECT_EQ(Shown(2), Blend(kNormal, kBackground, 128));

    // Pressing shows column 2 at once, without a fade.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    EXPECT_EQ(button->ShownState(), fbsPressed);
    EXPECT_EQ(Shown(0), kPressed);
    EXPECT_EQ(Shown(2), Blend(kPressed, kBackground, 128));
}

TEST_F(FadeButton, FadesOverFadeTimeOnTheTimerClock) {
    Shown(0);
    Enter();
    EXPECT_EQ(button->TargetState(), fbsHot);
    EXPECT_EQ(button->ShownState(), fbsNormal);
    // The first frame of a fade shows the old state (alpha 255 keeps nearly all of it).
    EXPECT_EQ(Shown(0), Blend(kHot, kNormal, 255));
    EXPECT_TRUE(button->Fading());
    EXPECT_EQ(button->FadeAlpha(), 255);
    // The elapsed time adds up to 50, 150, 199 and 200 ms, so 150, 50, 1 and 0 ms remain, each
    // times 255 / 200. The frame at 200 ms is still drawn with alpha 1; it takes one more to use
    // the 0.
    const struct {
        int AdvanceMs;
        int Alpha;
    } steps[] = {{50, 191}, {100, 63}, {49, 1}, {1, 0}};
    for (const auto& step : steps) {
        clock.Advance(std::chrono::milliseconds(step.AdvanceMs));
        Shown(0);
        EXPECT_EQ(button->FadeAlpha(), step.Alpha) << step.AdvanceMs;
    }
    // The frame drawn with alpha 0 shows the new state and ends the fade.
    EXPECT_EQ(Shown(0), kHot);
    EXPECT_EQ(button->ShownState(), fbsHot);
    EXPECT_FALSE(button->Fading());
}

TEST_F(FadeButton, StateChangeDuringAFadeJumpsAndFadeTimeIsAtLeastOneMs) {
    Shown(0);
    Enter();
    // This frame sets fading_, without which the Leave would not count as a change during a fade.
    Shown(0);
    Leave();
    EXPECT_EQ(button->ShownState(), fbsNormal);
    EXPECT_EQ(button->TargetState(), fbsNormal);
    // This frame also clears fading_, so the Enter below starts a new fade instead of jumping.
    EXPECT_EQ(Shown(0), kNormal);

    button->SetFadeTime(0);
    EXPECT_EQ(button->FadeTime(), 1);
    button->SetFadeTime(-5);
    EXPECT_EQ(button->FadeTime(), 1);
    Enter();
    Shown(0);
    clock.Advance(std::chrono::milliseconds(1));
    Shown(0);
    EXPECT_EQ(button->FadeAlpha(), 0);
    EXPECT_EQ(Shown(0), kHot);
}

TEST_F(FadeButton, PinnedButtonStaysDownAndDisabledButtonIgnoresInput) {
    button->SetPressed(true);
    Enter();
    Leave();
    Focus();
    EXPECT_EQ(button->ShownState(), fbsPressed);
    EXPECT_EQ(Shown(0), kPressed);
    // Unpinned, the button takes the focused state, since the FocusIn above was recorded although
    // it changed no look.
    button->SetPressed(false);

    button->SetMasked(false);
    button->SetButtons(Strip(false));
    Shown(0);
    button->setEnabled(false);
    // Disabling fades to column 0 drawn half over the background.
    clock.Advance(std::chrono::milliseconds(300));
    // The first frame uses alpha 255 and finds the time used up; the second uses 0 and ends the
    // fade.
    Shown(0);
    Shown(0);
    EXPECT_EQ(button->ShownState(), fbsDisabled);
    EXPECT_EQ(Shown(0), Blend(kNormal, kBackground, 127));
    Enter();
    button->Click();
    EXPECT_EQ(button->TargetState(), fbsDisabled);
    EXPECT_EQ(clicks, 0);
    // ReturnState puts hot before focused, so the pointer has to be gone before the button is
    // enabled again.
    Leave();

    // Enabled again it returns to the focused look: it kept the focus it was given above.
    button->setEnabled(true);
    EXPECT_EQ(button->TargetState(), fbsFocused);
}

TEST_F(FadeButton, SpaceClicksOnReleaseAndEnterOnPress) {
    Focus();
    Key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(button->ShownState(), fbsPressed);
    EXPECT_EQ(clicks, 0);
    Key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    Key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
    // Return clicked on its press, so its release must add nothing.
    Key(QEvent::KeyRelease, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
}

TEST_F(FadeButton, NewStripIsShownAtOnce) {
    // Rendering once fills the buffer of the converted strip, so a stale copy would still show red
    // after SetButtons.
    EXPECT_EQ(Shown(0), kNormal);
    QImage other = Strip(true);
    // Just the normal picture turns yellow; its mask is 0 in column 0, so that pixel shows
    // unblended.
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            other.setPixel(x, y, 0xFFFFFF00u);
    button->SetButtons(other);
    EXPECT_EQ(Shown(0), 0xFFFF00u);
}

} // namespace
