// The PTZ pane driving a camera's digital zoom: presses on the pane's real joystick reach a PTZ
// control in image PTZ mode, which moves the area of interest of a fake render. The pane's events
// are bound as the player window binds them.
#include "presentation/ptz/VisualPTZControl.h"

#include "presentation/ptz/VisualPTZControls.h"
#include "presentation/ptz/control/PTZControl.h"
#include "ui/controls/ControlsTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Points of the joystick, inside the pictures of the up arrow, the zoom-in button, the ball and
// the ring's band.
const QPoint kUp(57, 20), kZoomIn(120, 42), kBall(57, 58), kRing(57, 3);

class VisualPTZPane : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        TCameraConnectionData data;
        data.SetDefaults();
        control = std::make_unique<TPTZControl>(data);
        control->SetPTZMode(pcmImagePTZ);
        control->OnGetAreaOfInterest = [this](TPTZControl*, TVideoRenderAreaOfInterest& Area) {
            Area = area;
        };
        control->OnSetAreaOfInterest = [this](TPTZControl*, const TVideoRenderAreaOfInterest& Area,
                                              int AnimationTime) {
            area = Area;
            animationTimes.push_back(AnimationTime);
        };
        area.Rect = {300, 300, 700, 500};
        area.ProportionalWidth = 1000;
        area.ProportionalHeight = 500;

        pane = std::make_unique<TVisualPTZControl>();
        pane->resize(pane->width(), 156);
        pane->SetCameraData(control->CameraData().PTZ, control->PTZSupport());
        pane->OnButtonDown = [this](TVisualPTZControl*, int Command) { JoystickDown(Command); };
        pane->OnButtonUp = [this](TVisualPTZControl*, int) {
            if (control->PTZSupport(psJoystickPTZ))
                control->JoystickPTZ(-1, Centred(100, 0, 100));
        };
    }
    void TearDown() override {
        pane.reset();
        control.reset();
        FakeTimeTest::TearDown();
    }
    static TPTZJoystickData Centred(int scale, int min, int max) {
        const TPTZJoystickAxis axis{scale, min, max, 0};
        return {axis, axis, axis, axis, axis};
    }
    // A joystick move at the slider's speed, each arrow or zoom button on its own axis.
    void JoystickDown(int Command) {
        const int value = pane->GetSpeed();
        TPTZJoystickData joystick = Centred(pane->GetSpeedMax(), pane->GetSpeedMin(), pane->GetSpeedMax());
        const TPTZJoystickSupportList axes = control->PTZJoystickSupport();
        if (axes.Contains(pjTilt) && (Command == 2 || Command == 4))
            joystick.Tilt.Pos = Command == 2 ? -value : value;
        if (axes.Contains(pjPan) && (Command == 3 || Command == 5))
            joystick.Pan.Pos = Command == 3 ? value : -value;
        if (axes.Contains(pjZoom) && (Command == 6 || Command == 7))
            joystick.Zoom.Pos = Command == 6 ? value : -value;
        control->JoystickPTZ(-1, joystick);
    }
    void Press(QPoint at, int ms) {
        QTest::mousePress(pane->Joystick(), Qt::LeftButton, Qt::NoModifier, at);
        Run(ms);
        QTest::mouseRelease(pane->Joystick(), Qt::LeftButton, Qt::NoModifier, at);
    }

    std::unique_ptr<TPTZControl> control;
    std::unique_ptr<TVisualPTZControl> pane;
    TVideoRenderAreaOfInterest area;
    std::vector<int> animationTimes;
};

} // namespace

TEST_F(VisualPTZPane, AShortPressOnUpPansTheViewUpForHalfASecond) {
    Press(kUp, 100);
    Run(1000);
    // Speed 80 of 0..100: 16 % of the frame's height per 200 ms step, three steps in 500 ms.
    EXPECT_EQ(area.Rect, (TRect{300, 60, 700, 260}));
    EXPECT_EQ(animationTimes, std::vector<int>({250, 250, 250, 0}));
    EXPECT_FALSE(control->ImageDriver().JoystickRunning());
}

TEST_F(VisualPTZPane, ZoomInShrinksTheViewWhileHeld) {
    TVideoRenderAreaOfInterest expected = area;
    for (int step = 0; step < 4; ++step)
        expected.Inflate(-16);
    Press(kZoomIn, 700);
    Run(1000);
    EXPECT_EQ(area.Rect, expected.Rect);
    EXPECT_EQ(animationTimes.back(), 0);
}

TEST_F(VisualPTZPane, TheRingAndTheBallMoveNothing) {
    Press(kRing, 100);
    Press(kBall, 100);
    Run(1000);
    EXPECT_EQ(area.Rect, (TRect{300, 300, 700, 500}));
    EXPECT_TRUE(animationTimes.empty());
    EXPECT_TRUE(pane->GetClickToCenter());
}
