// The main window with the PTZ part over recorded cameras of several lenses: each camera's PTZ
// mode, the PTZ pane's joystick and buttons acting on the selected camera, and the latched ball
// that keeps the selection.
#include "player/windowptz/MediaPlayerPTZ.h"

#include "foundation/threads/FakeClock.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "player/camera/PlaybackPoolsTestSupport.h"
#include "player/cameraptz/PlaybackCameraPTZTestSupport.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/windowptz/WindowPartsTestSupport.h"
#include "presentation/ptz/VisualPTZControl.h"
#include "presentation/ptz/control/PTZControl.h"
#include "presentation/render/VideoRenderOverlay.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/PanelImage.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The pools the window's real cameras need.
const testing::Environment* const kPools = testing::AddGlobalTestEnvironment(
    new TPlaybackPoolsEnvironment({.Decoding = true, .Timeline = true, .Render = true}));

struct TLensCase {
    const char* Name;
    TCameraLensType Lens;
    T360DewarpEngineType Engine;
};

// Cam1 to Cam5 in this order.
const TLensCase kLenses[] = {
    {"ordinary", ltNormal, deNone},
    {"fisheye without engine type", ltFisheye, deNone},
    {"fisheye", ltFisheye, deACTi1},
    {"panomorph", ltPanomorph, deNone},
    {"fisheye whose engine refuses the lens data", ltFisheye, deAxis1},
    {"second fisheye", ltFisheye, deACTi1},
};

class MediaPlayerPTZTest : public TWindowPartsTest {
protected:
    void SetUp() override {
        std::vector<TTestLens> lenses;
        for (const TLensCase& lens : kLenses)
            lenses.push_back({lens.Lens, lens.Engine});
        Open(lenses, {&MakeMediaPlayerPTZ});
        part_ = dynamic_cast<TMediaPlayerPTZ*>(window_->Parts().back().get());
        ASSERT_NE(part_, nullptr);
        pane_ = part_->VisualPTZControl();
        ASSERT_EQ(window_->Collaborators.PTZPane, pane_);
    }
    TPlaybackCameraPTZ& Camera(int Index) const { return Pane(Index); }
    TNotingEngine& Engine(int Index) const {
        return *dynamic_cast<TNotingEngine*>(Camera(Index).DewarpEngine());
    }
    // Runs the queued PTZ operations.
    void Settle() { Run(5); }

    TTestDewarpEngineClasses engines_;
    TMediaPlayerPTZ* part_ = nullptr;
    TVisualPTZControl* pane_ = nullptr;
};

TEST_F(MediaPlayerPTZTest, EachLensGetsItsModeAndEveryCameraIsPlaced) {
    const struct {
        TPTZControlMode Mode;
        bool HasEngine;
        bool AreaSelection;
    } expected[] = {
        {pcmImagePTZ, false, true},
        {pcmImagePTZ, false, true},
        {pcmOwnerHandlers, true, true},
        // No panomorph engine here: the engine's PTZ without an engine offers nothing to zoom to.
        {pcmOwnerHandlers, false, false},
        {pcmOwnerHandlers, false, false},
        {pcmOwnerHandlers, true, true},
    };
    for (int i = 0; i < int(std::size(kLenses)); ++i) {
        TPlaybackCameraPTZ& camera = Camera(i);
        EXPECT_EQ(camera.Lens().LensType, kLenses[i].Lens) << kLenses[i].Name;
        EXPECT_EQ(camera.PTZControl().PTZMode(), expected[i].Mode) << kLenses[i].Name;
        EXPECT_EQ(camera.DewarpEngine() != nullptr, expected[i].HasEngine) << kLenses[i].Name;
        EXPECT_EQ(camera.AreaSelectionEnabled, expected[i].AreaSelection) << kLenses[i].Name;
        EXPECT_FALSE(camera.AutoAreaZoom) << kLenses[i].Name;
    }
}

TEST_F(MediaPlayerPTZTest, TheDigitalPTZButtonSwitchesTheSelectedCameraAndTheIndicatorFollows) {
    window_->ppsPlayerPaneSelectionChangeSelection(cpPTZ);
    Select(2);
    ASSERT_TRUE(pane_->isVisible());
    EXPECT_TRUE(pane_->HasCameraData());
    EXPECT_FALSE(pane_->DigitalPTZIndicator()->isVisibleTo(pane_));
    TFadeButton* button = pane_->Button(TVisualPTZControl::pcDigitalPTZ);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Camera(2).PTZControl().PTZMode(), pcmImagePTZ);
    EXPECT_TRUE(pane_->DigitalPTZIndicator()->isVisibleTo(pane_));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Camera(2).PTZControl().PTZMode(), pcmOwnerHandlers);
    EXPECT_FALSE(pane_->DigitalPTZIndicator()->isVisibleTo(pane_));
    // A fisheye without engine type stays in image PTZ.
    Select(1);
    EXPECT_TRUE(pane_->DigitalPTZIndicator()->isVisibleTo(pane_));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Camera(1).PTZControl().PTZMode(), pcmImagePTZ);
    // The selection's mode sticks: image PTZ stays when the motion-search panel closes.
    Select(2);
    QTest::mouseClick(button, Qt::LeftButton);
    window_->Collaborators.ToolPanelClosed(mtMotionSearch);
    EXPECT_EQ(Camera(2).PTZControl().PTZMode(), pcmImagePTZ);
    EXPECT_EQ(Camera(0).PTZControl().PTZMode(), pcmImagePTZ);
}

TEST_F(MediaPlayerPTZTest, JoystickArrowsMoveTheSelectedCameraAndTheReleaseStopsTheCameraThePressMoved) {
    Select(2);
    const int speed = pane_->GetSpeed();
    const int top = pane_->GetSpeedMax();
    const int bottom = pane_->GetSpeedMin();
    ASSERT_GT(speed, 0);
    // Pan, tilt and zoom positions by joystick command.
    const struct {
        int Command;
        int Pan;
        int Tilt;
        int Zoom;
    } arrows[] = {
        {2, 0, -speed, 0}, {4, 0, speed, 0}, {3, speed, 0, 0},
        {5, -speed, 0, 0}, {6, 0, 0, speed}, {7, 0, 0, -speed},
    };
    TNotingEngine& engine = Engine(2);
    for (const auto& arrow : arrows) {
        engine.Joystick.clear();
        pane_->OnButtonDown(pane_, arrow.Command);
        Settle();
        ASSERT_EQ(engine.Joystick.size(), 1u) << arrow.Command;
        EXPECT_EQ(engine.Joystick[0], (std::vector<int>{top, bottom, top, arrow.Pan, top, bottom, top,
                                                        arrow.Tilt, top, bottom, top, arrow.Zoom}))
            << arrow.Command;
        pane_->OnButtonUp(pane_, arrow.Command);
        Settle();
        ASSERT_EQ(engine.Joystick.size(), 2u) << arrow.Command;
        EXPECT_EQ(engine.Joystick[1], (std::vector<int>{100, 0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 0}));
    }
    // The selection moves to another camera while the arrow is held: the moved camera stops, the
    // other one hears nothing of it, neither then nor at the release.
    engine.Joystick.clear();
    pane_->OnButtonDown(pane_, 3);
    Select(5);
    Settle();
    ASSERT_EQ(engine.Joystick.size(), 2u);
    EXPECT_EQ(engine.Joystick[1][3], 0);
    pane_->OnButtonUp(pane_, 3);
    Settle();
    EXPECT_EQ(engine.Joystick.size(), 2u);
    EXPECT_TRUE(Engine(5).Joystick.empty());
}

TEST_F(MediaPlayerPTZTest, WhileTheBallIsLatchedClicksCentreTheSelectedCameraAndKeepTheSelection) {
    Select(2);
    pane_->SetClickToCenter(true);
    pane_->OnButtonClick(pane_, 1);
    EXPECT_TRUE(Camera(2).ClickToCenter);
    const QPoint inside = Camera(2).rect().center() + QPoint(0, 40);
    QTest::mouseClick(&Camera(2), Qt::LeftButton, Qt::NoModifier, inside);
    Settle();
    EXPECT_EQ(Engine(2).Centred.size(), 1u);
    QTest::mouseClick(&Camera(0), Qt::LeftButton, Qt::NoModifier, Camera(0).rect().center());
    Run(5);
    EXPECT_EQ(window_->Matrix().SelectedIndex(), 2);
    // Unselected, the camera lets go of the latch with the pane.
    window_->Matrix().SetSelectedIndex(-1);
    Run(1);
    EXPECT_FALSE(pane_->GetClickToCenter());
    EXPECT_FALSE(pane_->HasCameraData());
    EXPECT_FALSE(Camera(2).ClickToCenter);
    QTest::mouseClick(&Camera(0), Qt::LeftButton, Qt::NoModifier, Camera(0).rect().center());
    Run(5);
    EXPECT_EQ(window_->Matrix().SelectedIndex(), 0);
}

} // namespace
