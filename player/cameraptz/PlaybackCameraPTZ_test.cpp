/*
 * Drives a playback camera with synthetic mouse and wheel input and checks where each request ends
 * up: in the dewarp engine, the motion areas or the render's area of interest. The engine notes
 * the calls that reach it and paints a flat grey, so a test can read both its call lists and the
 * composed picture. Composition and PTZ operations run after the input call returns, which is why
 * the helpers wait before a result is read. The last test needs no camera and checks the driver
 * lookup against the device model catalogue.
 */
#include "player/cameraptz/PlaybackCameraPTZ.h"

#include "media/camera/DeviceModels.h"
#include "player/camera/PlaybackCameraTestSupport.h"
#include "player/cameraptz/CameraPTZServices.h"
#include "player/cameraptz/PlaybackCameraPTZTestSupport.h"
#include "presentation/dewarp/DewarpEngine.h"
#include "presentation/ptz/control/PTZControl.h"
#include "presentation/ptz/serial/PTZDriversAnalog.h"

#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Makes BarsHeight callable, since a test has to turn toolbar coordinates into widget coordinates.
class TTestCamera final : public TPlaybackCameraPTZ {
public:
    using TPlaybackCamera::BarsHeight;
    using TPlaybackCameraPTZ::TPlaybackCameraPTZ;
};

TCameraDataLens Lens(TCameraLensType Type) {
    TCameraDataLens lens;
    lens.LensType = Type;
    return lens;
}

// The red part is shifted down without a mask, so the pixel must come with a zero top byte:
// 0xFF000000 would give 65280 here and not count as black.
bool IsBlack(std::uint32_t c) {
    return (c >> 16) < 40 && ((c >> 8) & 0xFF) < 40 && (c & 0xFF) < 40;
}
bool IsWhite(std::uint32_t c) {
    return (c >> 16) > 230 && ((c >> 8) & 0xFF) > 230 && (c & 0xFF) > 230;
}
bool IsRed(std::uint32_t c) {
    return (c >> 16) > 180 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90;
}
// 0x40 times 0x010101 is 0x404040. The exact match works because the noting engine fills each byte
// of its target with the same value.
bool IsDewarpedGrey(std::uint32_t c) {
    return c == kDewarpedGrey * 0x010101u;
}

class PlaybackCameraPTZTest : public TPlaybackCameraTest<TTestCamera> {
protected:
    // As a member it registers the classes before a test body can call SetLensData and unregisters
    // them before the base fixture is destroyed.
    TTestDewarpEngineClasses engines;
    // A fisheye camera with the noting engine, showing a frame, in the engine's PTZ mode.
    TNotingEngine& DewarpedCamera() {
        camera->SetLensData(Lens(ltFisheye), deACTi1);
        camera->PTZControl().SetPTZMode(pcmOwnerHandlers);
        PlayFakeFrames(NumberFrames(2, 0x5A5A));
        ShowVideoFrame(0);
        // Waiting for the grey proves that the composition already goes through the engine before
        // a test sends input.
        EXPECT_TRUE(
            ComposedUntil([](const TFastDIB& p) { return IsDewarpedGrey(CameraPixel(p, 160, 200)); }));
        // The cast holds because deACTi1 is registered to make a TNotingEngine. The camera owns
        // the engine, so the reference ends with the next SetLensData.
        return static_cast<TNotingEngine&>(*camera->DewarpEngine());
    }
    // The PTZ control runs its operations after the caller returns, so the click must settle
    // before the engine's lists are read.
    void Click(Qt::MouseButton Button, QPoint Point) {
        QTest::mousePress(camera, Button, Qt::NoModifier, Point);
        QTest::mouseRelease(camera, Button, Qt::NoModifier, Point);
        Settle();
    }
    // An angle delta of 120 is one notch of an ordinary wheel; the sign gives the direction.
    void Wheel(bool Up) {
        const QPointF at(100, 100);
        QWheelEvent event(at, camera->mapToGlobal(at), QPoint(), QPoint(0, Up ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(camera, &event);
        Run(300);
    }
};

TEST_F(PlaybackCameraPTZTest, ALeftClickOnTheToolbarIsTakenByTheEngineBeforeClickToCentre) {
    TNotingEngine& engine = DewarpedCamera();
    camera->ClickToCenter = true;
    const T360DewarpToolbarBitmap* button = engine.Toolbar()->Bitmaps().LocateBitmap(ibOpenClose);
    ASSERT_NE(button, nullptr);
    const T360DewarpToolbarButtonState open = engine.Toolbar()->OpenCloseButtonState;
    // The toolbar lies under the bars; its own hit test is four pixels lower.
    const QPoint onButton = button->HitRect.center() + QPoint(0, 4 + camera->BarsHeight());
    Click(Qt::LeftButton, onButton);
    // The changed button state shows that the engine got the click, and the empty list shows that
    // it went no further although ClickToCenter is set.
    EXPECT_NE(engine.Toolbar()->OpenCloseButtonState, open);
    EXPECT_TRUE(engine.Centred.empty());
    // Other buttons on the toolbar centre the view (the render keeps the right button for dragged
    // areas while they are allowed).
    camera->AreaSelectionEnabled = false;
    // The engine takes only left clicks on its toolbar, so the same point with the right button
    // falls through to centring.
    Click(Qt::RightButton, onButton);
    EXPECT_EQ(engine.Centred, (std::vector<QPoint>{onButton}));
}

TEST_F(PlaybackCameraPTZTest, ClickToCentreTakesEveryButtonBeforeTheMotionAreas) {
    TNotingEngine& engine = DewarpedCamera();
    // The window allows no dragged areas while motion areas show.
    camera->SetShowMotionAreas(true);
    camera->AreaSelectionEnabled = false;
    camera->ClickToCenter = true;
    const QPoint at(200, 150);
    // Each button is dragged 40 pixels before its release, so the list below also shows that the
    // view is centred on the point of the press and not of the release.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(camera, button, Qt::NoModifier, at);
        QTest::mouseMove(camera, at + QPoint(40, 40));
        QTest::mouseRelease(camera, button, Qt::NoModifier, at + QPoint(40, 40));
        Settle();
    }
    EXPECT_EQ(engine.Centred, (std::vector<QPoint>{at, at, at}));
    EXPECT_EQ(camera->MotionAreas().GetAreaCount(), 0);
    // Unlatched, the same left drag draws a motion area.
    camera->ClickToCenter = false;
    QTest::mousePress(camera, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(camera, at + QPoint(40, 40));
    QTest::mouseRelease(camera, Qt::LeftButton, Qt::NoModifier, at + QPoint(40, 40));
    Settle();
    // Still the three points from before: with the latch off the drag no longer reaches the
    // engine.
    EXPECT_EQ(engine.Centred.size(), 3u);
    EXPECT_EQ(camera->MotionAreas().GetAreaCount(), 1);
}

TEST_F(PlaybackCameraPTZTest, InTheEnginesModeTheWheelZoomsTheDewarpedViewAndLeavesTheAreaOfInterest) {
    TNotingEngine& engine = DewarpedCamera();
    const TRect whole = camera->GetTargetAreaOfInterest().Rect;
    Wheel(true);
    Wheel(false);
    // One notch up is one tele step and one notch down one wide step, both at speed 30.
    EXPECT_EQ(engine.Simple,
              (std::vector<std::pair<TPTZSimpleOperation, int>>{{ptzsZoomTele, 30}, {ptzsZoomWide, 30}}));
    EXPECT_EQ(camera->GetTargetAreaOfInterest().Rect, whole);
    // In image PTZ the render zooms its own area and the engine hears nothing.
    camera->PTZControl().SetPTZMode(pcmImagePTZ);
    Wheel(true);
    // The size stays at the two steps noted before the mode changed, so this notch went to the
    // render alone.
    EXPECT_EQ(engine.Simple.size(), 2u);
    EXPECT_NE(camera->GetTargetAreaOfInterest().Rect, whole);
}

TEST_F(PlaybackCameraPTZTest, AFisheyeWithoutEngineShowsTheCentredBoxOverTheRawPicture) {
    PlayFakeFrames(NumberFrames(2, 0x5A5A));
    ShowVideoFrame(0);
    // The box is 250 by 24 pixels around the centre: half of each is taken off here, and its last
    // pixel is at left + 249, top + 23.
    const int left = kCameraWidth / 2 - 125;
    const int top = kCameraHeight / 2 - 12;
    // Tells the box by black at two opposite corners, white just inside and some red in its middle
    // row. The whole row is searched because the place of the red pixels is not fixed. The frame
    // number read at row 200 shows that the raw picture is still there outside the box.
    const auto showsBox = [&](const TFastDIB& p) {
        bool red = false;
        for (int x = left; x < left + 250; ++x)
            red = red || IsRed(CameraPixel(p, x, top + 12));
        return IsBlack(CameraPixel(p, left, top)) && IsBlack(CameraPixel(p, left + 249, top + 23)) &&
               IsWhite(CameraPixel(p, left + 2, top + 2)) && red && ReadFrameNumber(p, 200) == 0x5A5A;
    };
    // No engine class for the type, and an engine that refuses its lens data.
    camera->SetLensData(Lens(ltFisheye), deVivotek1);
    EXPECT_EQ(camera->DewarpEngine(), nullptr);
    EXPECT_TRUE(ComposedUntil(showsBox));
    camera->SetLensData(Lens(ltNormal), deNone);
    // The number is read at the box's own top row, so this passes only once the box is gone. The
    // next case therefore can't pass on a box left from the last one.
    EXPECT_TRUE(ComposedUntil([&](const TFastDIB& p) { return ReadFrameNumber(p, top) == 0x5A5A; }));
    // The exception reaches the caller, yet the new lens data is in force: no engine, and the box
    // is back.
    EXPECT_THROW(camera->SetLensData(Lens(ltFisheye), deAxis1), std::runtime_error);
    EXPECT_EQ(camera->DewarpEngine(), nullptr);
    EXPECT_TRUE(ComposedUntil(showsBox));
    // A panomorph lens has no engine here either.
    camera->SetLensData(Lens(ltPanomorph), deACTi1);
    // The same engine type gives a fisheye its engine in DewarpedCamera, so here it is the lens
    // type that decides.
    EXPECT_EQ(camera->DewarpEngine(), nullptr);
    EXPECT_TRUE(ComposedUntil(showsBox));
}

TEST_F(PlaybackCameraPTZTest, ADraggedAreaZoomsThroughThePTZControl) {
    PlayFakeFrames(NumberFrames(2, 0x5A5A));
    ShowVideoFrame(0);
    // The PTZ control is still in the image mode it was made in, so its zoom shows up as a
    // narrower target area of interest.
    camera->AutoAreaZoom = false;
    const TRect whole = camera->GetTargetAreaOfInterest().Rect;
    QTest::mousePress(camera, Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
    QTest::mouseMove(camera, QPoint(200, 160));
    QTest::mouseRelease(camera, Qt::RightButton, Qt::NoModifier, QPoint(200, 160));
    Run(600);
    const TRect zoomed = camera->GetTargetAreaOfInterest().Rect;
    EXPECT_NE(zoomed, whole);
    EXPECT_LT(zoomed.Right - zoomed.Left, whole.Right - whole.Left);
}

TEST(CameraPTZServices, TheDriverLookupAnswersFromTheCameraCatalogue) {
    TCameraConnectionData camera;
    camera.SetDefaults();
    camera.Model = QStringLiteral("dome");
    camera.Firmware = QStringLiteral("2.0");
    camera.PTZ.PTZType = ptzAnalog;
    camera.PTZ.Driver = QStringLiteral("Pelco-D");
    RegisterCameraPTZServices();
    CreateDeviceModelCatalogues();
    // The catalogue exists but holds no model yet, so the driver name in the camera data is not
    // enough for an answer.
    EXPECT_TRUE(GetCameraPTZSupportList(camera).IsEmpty());
    // The model with one firmware, added while nothing reads the catalogue, as a loader would.
    auto model = std::make_unique<TMediaDeviceModel>();
    model->ModelName = QStringLiteral("Dome");
    auto firmware = std::make_unique<TFirmwareInfo>();
    firmware->Version = QStringLiteral("1.0");
    model->AddFirmware(std::move(firmware));
    // The model is added as "Dome" with firmware "1.0" while the camera says "dome" and "2.0". The
    // lookup must answer all the same, so neither letter case nor an unlisted firmware may stop
    // it.
    MediaDeviceModels()->AddModel(std::move(model));
    EXPECT_EQ(GetCameraPTZSupportList(camera),
              GetPTZDriverClassSupportList(FindAnalogPTZDriverClass(camera.PTZ.Driver)));
    EXPECT_TRUE(GetCameraPTZSupportList(camera).Contains(psSimplePTZ));
    FreeDeviceModelCatalogues();
    EXPECT_TRUE(GetCameraPTZSupportList(camera).IsEmpty());
    // The lookup is shared by the whole process, so it is emptied here for the tests that follow.
    SetCameraPTZDriverClassLookup({});
}

} // namespace
