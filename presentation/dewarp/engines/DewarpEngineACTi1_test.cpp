#include "presentation/dewarp/engines/DewarpEngineACTi1.h"

#include "foundation/l10n/DTraducao.h"
#include "presentation/dewarp/DewarpTestSupport.h"
#include "presentation/dewarp/fisheye/FisheyeChart.h"
#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Records every call through the entry-point table and hands it on to our library.
struct TACTi1Spy {
    struct TTransform {
        int Mode;
        TACTi1ImageBlock Image;
        TACTi1ViewBlock View;
        TACTi1WorkBlock Work;
    };
    std::vector<TTransform> Transforms;
    QStringList Calls;
    TACTi1EntryPoints Table;
    const TACTi1EntryPoints* Saved = nullptr;

    static TACTi1Spy*& Current() {
        static TACTi1Spy* spy = nullptr;
        return spy;
    }

    TACTi1Spy() {
        Current() = this;
        const TACTi1EntryPoints& ours = FisheyeACTi1EntryPoints();
        Table = ours;
        Table.Initial = [](TACTi1Handle h, int a, int b) {
            Current()->Calls.append(QStringLiteral("Initial %1 %2").arg(a).arg(b));
            return FisheyeACTi1EntryPoints().Initial(h, a, b);
        };
        Table.Transform = [](TACTi1Handle h, int mode, TACTi1ImageBlock image, TACTi1ViewBlock view,
                             TACTi1WorkBlock* work) {
            Current()->Transforms.push_back({mode, image, view, *work});
            return FisheyeACTi1EntryPoints().Transform(h, mode, image, view, work);
        };
        Table.CloseInterface = [](TACTi1Handle h) {
            Current()->Calls.append(QStringLiteral("CloseInterface"));
            FisheyeACTi1EntryPoints().CloseInterface(h);
        };
        Saved = ACTi1Library();
        ACTi1Library() = &Table;
    }
    ~TACTi1Spy() {
        ACTi1Library() = Saved;
        Current() = nullptr;
    }
};

QByteArray Lens(int CameraPosition, int DewarpMode) {
    T360DewarpEngineConfigACTi1 config;
    config.CameraPosition = CameraPosition;
    config.DewarpMode = DewarpMode;
    return config.Save();
}

QRect Part(const TACTi1ViewBlock& View) {
    return {View.Integer(156), View.Integer(160), View.Integer(164), View.Integer(168)};
}

class ACTi1Engine : public FakeTimeTest {
protected:
    TACTi1Spy spy;
};

// The single view of a ceiling lens as a person sees it while zooming: the picture drawn from the
// direction chart and the angle its centre row spans from end to end, in degrees.
class ACTi1Zoom : public ACTi1Engine {
protected:
    struct TShown {
        TFastDIB Picture;
        double Span = 0;
        int Zoom = 0; // the library units the view was drawn at
        bool operator==(const TShown& Other) const {
            for (int y = 0; y < kHeight; ++y)
                if (std::memcmp(Picture.Line(y), Other.Picture.Line(y), kWidth * 3) != 0)
                    return false;
            return true;
        }
    };
    static constexpr int kWidth = 160, kHeight = 120;

    void SetUp() override {
        ACTi1Engine::SetUp();
        DrawDirectionChart(chart, TFisheyeMount::Ceiling, kWidth, kHeight);
        engine = std::make_unique<T360DewarpEngineACTi1>(Lens(0, 1));
    }

    TShown Shown() {
        TShown shown{TFastDIB(kWidth, -kHeight, 24)};
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(shown.Picture.Line(y), chart.Line(y), kWidth * 3);
        EXPECT_TRUE(engine->Dewarp({}, shown.Picture, kWidth, kHeight));
        TFisheyeVector left, right;
        EXPECT_TRUE(ReadChartDirection(shown.Picture.Line(kHeight / 2), left) &&
                    ReadChartDirection(shown.Picture.Line(kHeight / 2) + (kWidth - 1) * 3, right));
        const double dot = left[0] * right[0] + left[1] * right[1] + left[2] * right[2];
        shown.Span = std::acos(std::clamp(dot, -1.0, 1.0)) * 180 / std::numbers::pi;
        int pan, tilt;
        engine->Interface().GetPTZPosition(0, pan, tilt, shown.Zoom);
        return shown;
    }

    // Wider shows a wider view than Narrower, in its units, its field of view and its picture (whose
    // span may seem to shrink by half a degree: the chart's colours tell a direction to about that).
    static void ExpectWider(const TShown& Narrower, const TShown& Wider) {
        EXPECT_GT(Wider.Zoom, Narrower.Zoom);
        EXPECT_GT(FisheyeACTi1FieldOfView(Wider.Zoom), FisheyeACTi1FieldOfView(Narrower.Zoom));
        EXPECT_FALSE(Wider == Narrower) << "the two pictures are alike";
        EXPECT_GT(Wider.Span, Narrower.Span - 0.5) << "the wider view spans less";
    }

    TFastDIB chart;
    std::unique_ptr<T360DewarpEngineACTi1> engine;
};

// Every press of the zoom, from the narrowest view to the widest and back, changes the view its
// way; the wheel's speed is 30.
TEST_F(ACTi1Zoom, EveryPressOverTheWholeRangeChangesTheViewItsWay) {
    const auto press = [&](TPTZSimpleOperation Operation) {
        engine->SimplePTZ(Operation, 30);
        Run(230);
        return Shown();
    };
    TShown shown = Shown();
    EXPECT_EQ(shown.Zoom, 128);
    for (int presses = 0; presses < 10; ++presses)
        shown = press(ptzsZoomTele);
    ASSERT_EQ(shown.Zoom, 32);
    for (const TPTZSimpleOperation operation : {ptzsZoomWide, ptzsZoomTele}) {
        const bool wide = operation == ptzsZoomWide;
        int presses = 0;
        while (shown.Zoom != (wide ? 1024 : 32) && presses < 120) {
            SCOPED_TRACE(testing::Message() << (wide ? "wide" : "tele") << " from zoom " << shown.Zoom);
            TShown next = press(operation);
            ++presses;
            if (wide)
                ExpectWider(shown, next);
            else
                ExpectWider(next, shown);
            shown = std::move(next);
        }
        EXPECT_EQ(presses, 100); // 99 presses of 10 and one of 2
        EXPECT_NEAR(shown.Span, wide ? 170 : 22, 1.5);
        EXPECT_TRUE(press(operation) == shown) << "the end of the range goes no further";
    }
}

// Each absolute zoom value shows a view of its own, and a relative request and its opposite from
// the middle of the range come back to the same picture.
TEST_F(ACTi1Zoom, AbsoluteValuesShowViewsOfTheirOwnAndRelativeOnesComeBack) {
    const auto request = [&](void (T360DewarpEngine::*Request)(TPTZAROperation, int, int), int Value) {
        ((*engine).*Request)(ptzarZoom, Value, 100);
        Run(510);
        return Shown();
    };
    TShown shown = request(&T360DewarpEngine::AbsolutePTZ, 1);
    EXPECT_EQ(shown.Zoom, 32);
    for (int value = 2; value <= 100; ++value) {
        SCOPED_TRACE(testing::Message() << "value " << value);
        TShown wider = request(&T360DewarpEngine::AbsolutePTZ, value);
        ExpectWider(shown, wider);
        shown = std::move(wider);
    }
    EXPECT_EQ(shown.Zoom, 1024);

    const TShown middle = request(&T360DewarpEngine::AbsolutePTZ, 50);
    for (const int value : {30, -30}) {
        SCOPED_TRACE(testing::Message() << "relative " << value);
        const TShown moved = request(&T360DewarpEngine::RelativePTZ, value);
        EXPECT_FALSE(moved == middle);
        EXPECT_EQ(value > 0, moved.Span < middle.Span) << "a positive value zooms in";
        const TShown back = request(&T360DewarpEngine::RelativePTZ, -value);
        EXPECT_EQ(back.Zoom, middle.Zoom);
        EXPECT_TRUE(back == middle) << "the opposite request did not come back";
    }
}

// The double panorama as a person drives it: the virtual-camera button chosen on the toolbar picks
// the band the controls turn (1 the upper, 2 the lower), and the other band stays as it was, on a
// ceiling and on a desk. The turn is read at the centre of the band, where the chart tells the
// direction shown.
TEST_F(ACTi1Engine, EachVirtualCameraOfTheDoublePanoramaTurnsItsOwnBand) {
    constexpr int kWidth = 160, kHeight = 120, kBand = kHeight / 2;
    // The rows either side of the seam, which the stretch back to the frame's size blends.
    constexpr int kSeam = 2;
    const auto azimuth = [](const TFastDIB& Frame, int Row) {
        TFisheyeVector d{};
        EXPECT_TRUE(ReadChartDirection(Frame.Line(Row) + kWidth / 2 * 3, d));
        return std::atan2(d[1], d[0]) * 180 / std::numbers::pi;
    };
    const auto sameRows = [](const TFastDIB& A, const TFastDIB& B, int From, int To) {
        for (int y = From; y < To; ++y)
            if (std::memcmp(A.Line(y), B.Line(y), kWidth * 3) != 0)
                return false;
        return true;
    };
    struct TMove {
        const char* Name;
        std::function<void(T360DewarpEngine&)> Make;
        double Degrees; // how far the band turns; 0: some way
    };
    const TMove moves[] = {
        {"right", [](T360DewarpEngine& e) { e.SimplePTZ(ptzsRight, 50); }, 1000 * 360.0 / 65536},
        {"up left", [](T360DewarpEngine& e) { e.SimplePTZ(ptzsUpLeft, 50); }, 1000 * 360.0 / 65536},
        {"relative pan", [](T360DewarpEngine& e) { e.RelativePTZ(ptzarPan, 30, 50); }, 30},
        {"absolute pan", [](T360DewarpEngine& e) { e.AbsolutePTZ(ptzarPan, 45, 50); }, 90},
        {"joystick",
         [](T360DewarpEngine& e) { e.JoystickPTZ(100, 0, 100, 50, 100, 0, 100, 0, 100, 0, 100, 0); }, 0},
    };
    for (const auto& [position, mount] :
         {std::pair(0, TFisheyeMount::Ceiling), std::pair(1, TFisheyeMount::Desk)}) {
        TFastDIB chart;
        DrawDirectionChart(chart, mount, kWidth, kHeight);
        const auto shown = [&](T360DewarpEngine& engine) {
            TFastDIB frame(kWidth, -kHeight, 24);
            std::memcpy(frame.Bits(), chart.Bits(), chart.SizeImage());
            EXPECT_TRUE(engine.Dewarp({}, frame, kWidth, kHeight));
            return frame;
        };
        for (const int camera : {2, 1})
            for (const TMove& move : moves) {
                SCOPED_TRACE(testing::Message() << "position " << position << ", virtual camera " << camera
                                                << ", " << move.Name);
                T360DewarpEngineACTi1 engine(Lens(position, 0));
                ASSERT_TRUE(ClickToolbarButton(engine, ibPanoramaDouble));
                ASSERT_TRUE(ClickToolbarButton(engine, camera == 1 ? ibVirtualCamera1 : ibVirtualCamera2));
                const TFastDIB before = shown(engine);
                move.Make(engine);
                Run(600);
                engine.JoystickPTZ(100, 0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 0);
                const TFastDIB after = shown(engine);
                // The band of the virtual camera chosen, and the other one.
                const int turnedRow = camera == 1 ? kBand / 2 : kBand + kBand / 2;
                const auto [stillFrom, stillTo] =
                    camera == 1 ? std::pair(kBand + kSeam, kHeight) : std::pair(0, kBand - kSeam);
                EXPECT_TRUE(sameRows(before, after, stillFrom, stillTo)) << "the other band turned";
                const double turned =
                    std::abs(std::remainder(azimuth(after, turnedRow) - azimuth(before, turnedRow), 360.0));
                if (move.Degrees > 0)
                    EXPECT_NEAR(turned, move.Degrees, 1.5);
                else
                    EXPECT_GT(turned, 1.5) << "the band did not turn";
            }
    }
}

TEST_F(ACTi1Engine, QuadOnADeskDrawsFourQuartersWithTheSingleViewModeEveryFrame) {
    T360DewarpEngineACTi1 engine(Lens(1, 1));
    EXPECT_EQ(spy.Calls, QStringList{QStringLiteral("Initial 999 1")});
    EXPECT_EQ(engine.Interface().Mode(), 5);
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 3);
    EXPECT_EQ(engine.Interface().Mode(), 8);
    EXPECT_EQ(engine.Interface().VirtualCamera(), 2);

    TFastDIB frame(1280, -720, 24);
    for (int round = 0; round < 2; ++round) {
        spy.Transforms.clear();
        ASSERT_TRUE(engine.Dewarp({}, frame, 1280, 720));
        ASSERT_EQ(spy.Transforms.size(), 4u);
        const QRect quarters[] = {
            {0, 0, 640, 360}, {640, 0, 640, 360}, {0, 360, 640, 360}, {640, 360, 640, 360}};
        for (int n = 0; n < 4; ++n) {
            const auto& call = spy.Transforms[std::size_t(n)];
            EXPECT_EQ(call.Mode, 5);
            EXPECT_EQ(call.View.Integer(152), n + 1);
            EXPECT_EQ(Part(call.View), quarters[n]);
            EXPECT_EQ(call.View.Integer(48), 128); // every virtual camera starts at zoom 128
            EXPECT_EQ(call.Work.Count, 2000);
            EXPECT_NE(call.Work.Buffer1, nullptr);
        }
    }
    // The home view of the desk goes back to one transform of mode 5.
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibSingle, 1);
    spy.Transforms.clear();
    ASSERT_TRUE(engine.Dewarp({}, frame, 1280, 720));
    ASSERT_EQ(spy.Transforms.size(), 1u);
    EXPECT_EQ(spy.Transforms[0].Mode, 5);
}

TEST_F(ACTi1Engine, WorksAtTheScaleOfItsDewarpModeAndStretchesTheViewBack) {
    const struct {
        int Width, Height, DewarpMode, OutWidth, OutHeight;
    } cases[] = {{2560, 1440, 0, 960, 540},
                 {1920, 1080, 2, 480, 270},
                 {1280, 720, 1, 1280, 720},
                 {640, -480, 0, 320, 240}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " mode " << c.DewarpMode);
        T360DewarpEngineACTi1 engine(Lens(0, c.DewarpMode));
        TFastDIB frame(c.Width, c.Height, 24);
        spy.Transforms.clear();
        ASSERT_TRUE(engine.Dewarp({}, frame, 800, 600));
        ASSERT_EQ(spy.Transforms.size(), 1u);
        const TACTi1ImageBlock& image = spy.Transforms[0].Image;
        EXPECT_EQ(image.InputWidth, c.Width);
        EXPECT_EQ(image.InputHeight, std::abs(c.Height));
        EXPECT_EQ(image.OutputWidth, c.OutWidth);
        EXPECT_EQ(image.OutputHeight, c.OutHeight);
        EXPECT_EQ(Part(spy.Transforms[0].View), QRect(0, 0, c.OutWidth, c.OutHeight));
        EXPECT_EQ(frame.Width(), c.Width);
        EXPECT_EQ(frame.Height(), c.Height);
    }
}

TEST_F(ACTi1Engine, MovesInLibraryUnitsOverTheDurationOfTheirSpeed) {
    // A wall camera starts in mode 0: pan -16384..16384.
    T360DewarpEngineACTi1 wall(Lens(2, 0));
    EXPECT_EQ(wall.Interface().Mode(), 0);
    wall.AbsolutePTZ(ptzarPan, 180, 100);
    Run(600);
    int pan, tilt, zoom;
    wall.Interface().GetPTZPosition(0, pan, tilt, zoom);
    EXPECT_EQ(pan, 16384);
    // The half panorama has no pan: the request maps to 0 and starts nothing.
    wall.Toolbar()->OnViewChange(wall.Toolbar(), ibHalfPanorama, 1);
    wall.AbsolutePTZ(ptzarPan, 90, 100);
    EXPECT_FALSE(wall.Motion().Moving());

    // Zoom tele at speed 30 takes Round(100 + 400 * 29 / 99) = 217 ms to go 10 closer.
    T360DewarpEngineACTi1 ceiling(Lens(0, 0));
    const TClockTime start = clock.Now();
    ceiling.SimplePTZ(ptzsZoomTele, 30);
    while (ceiling.Motion().Moving() && clock.ElapsedMs(start) < 1000)
        Run(10);
    EXPECT_GE(clock.ElapsedMs(start), 217);
    EXPECT_LT(clock.ElapsedMs(start), 230);
    ceiling.Interface().GetPTZPosition(0, pan, tilt, zoom);
    EXPECT_EQ(zoom, 118);
}

TEST_F(ACTi1Engine, DiagonalsMoveLikeTheirTwoDirections) {
    // Speed 0 gives a move without duration, which lands at once.
    const struct {
        int Position;
        TPTZSimpleOperation Operation;
        int Pan, Tilt;
    } cases[] = {
        {0, ptzsUp, 0, 1000},
        {0, ptzsDown, 0, 0}, // tilt starts at its minimum 0
        {0, ptzsDownLeft, -1000, 0},
        {0, ptzsDownRight, 1000, 0},
        {1, ptzsUp, 0, 0},
        {1, ptzsDown, 0, 1000},
        {1, ptzsDownLeft, -1000, 1000},
        {1, ptzsDownRight, 1000, 1000},
        {0, ptzsUpLeft, -1000, 1000},
        {0, ptzsHome, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Position << " " << int(c.Operation));
        T360DewarpEngineACTi1 engine(Lens(c.Position, 0));
        engine.SimplePTZ(c.Operation, 0);
        int pan, tilt, zoom;
        engine.Interface().GetPTZPosition(0, pan, tilt, zoom);
        EXPECT_EQ(pan, c.Pan);
        EXPECT_EQ(tilt, c.Tilt);
        EXPECT_EQ(zoom, 128);
    }
}

TEST_F(ACTi1Engine, JoystickDriftsWithTheSignsOfTheCameraPosition) {
    T360DewarpEngineACTi1 ceiling(Lens(0, 0));
    // Full deflection at speeds 1..100: pan and tilt map onto 30..100, zoom onto 1..100.
    ceiling.JoystickPTZ(100, 1, 100, -100, 100, 1, 100, -100, 100, 1, 100, 100);
    EXPECT_EQ(ceiling.Motion().DriftSteps(), (TDewarpPosition{-100, 100, -100}));
    T360DewarpEngineACTi1 desk(Lens(1, 0));
    desk.JoystickPTZ(100, 1, 100, 0, 100, 1, 100, -100, 100, 1, 100, -1);
    EXPECT_EQ(desk.Motion().DriftSteps(), (TDewarpPosition{0, -100, 1}));
    // Beyond the scale maps to no step; all steps 0 stop the drift.
    desk.JoystickPTZ(100, 1, 100, 0, 100, 1, 100, 101, 100, 1, 100, 0);
    EXPECT_FALSE(desk.Motion().Drifting());
}

TEST_F(ACTi1Engine, WithoutACompleteLibraryShowsTheMessageAndIgnoresPTZ) {
    spy.Table.GetCircle = nullptr;
    T360DewarpEngineACTi1 engine(Lens(0, 0));
    EXPECT_FALSE(engine.Interface().IsInitialized());
    EXPECT_TRUE(spy.Calls.isEmpty());
    TFastDIB frame(320, -240, 24);
    std::memset(frame.Bits(), 0x33, frame.SizeImage());
    EXPECT_FALSE(engine.Dewarp({}, frame, 320, 240));
    EXPECT_EQ(engine.ErrorMessage(), GetLocalizedText(QStringLiteral("IDS_104000")));
    EXPECT_EQ(frame.Bits()[100], 0x33);
    engine.SimplePTZ(ptzsRight, 0);
    int pan, tilt, zoom;
    engine.Interface().GetPTZPosition(0, pan, tilt, zoom);
    EXPECT_EQ(pan, 0);
    EXPECT_TRUE(spy.Transforms.empty());
}

TEST_F(ACTi1Engine, EngineDataRestoresViewsAndPositionsOnlyForTheSameCameraPosition) {
    QString text;
    {
        T360DewarpEngineACTi1 engine(Lens(0, 0));
        engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 2);
        engine.Toolbar()->ViewType = ibQuad;
        engine.Toolbar()->VirtualCamera = 2;
        engine.SimplePTZ(ptzsRight, 0); // virtual camera 1 (the second)
        engine.SimplePTZ(ptzsZoomWide, 0);
        text = engine.SaveEngineData();
    }
    T360DewarpEngineACTi1 same(Lens(0, 0));
    same.LoadEngineData(text);
    EXPECT_EQ(same.Interface().Mode(), 9);
    EXPECT_EQ(same.Interface().VirtualCamera(), 1);
    EXPECT_EQ(same.Toolbar()->ViewType, ibQuad);
    int pan, tilt, zoom;
    same.Interface().GetPTZPosition(1, pan, tilt, zoom);
    EXPECT_EQ(pan, 1000);
    EXPECT_EQ(zoom, 138);
    EXPECT_TRUE(same.DewarpEnabled());

    // A text without "CA" was made at camera position 0.
    ASSERT_TRUE(text.contains(QStringLiteral("4-CA:0")));
    T360DewarpEngineACTi1 noPosition(Lens(0, 0));
    noPosition.LoadEngineData(QString(text).remove(QStringLiteral("4-CA:0")));
    EXPECT_EQ(noPosition.Interface().Mode(), 9);

    T360DewarpEngineACTi1 other(Lens(1, 0));
    other.SetDewarpEnabled(false);
    other.LoadEngineData(text);
    EXPECT_TRUE(other.DewarpEnabled());
    EXPECT_EQ(other.Interface().Mode(), 5);
    other.Interface().GetPTZPosition(1, pan, tilt, zoom);
    EXPECT_EQ(pan, 0);
}

TEST_F(ACTi1Engine, TheSingleViewShowsTheChartSectorOfItsPosition) {
    const struct {
        int Position;
        TFisheyeMount Mount;
        int Pan, Tilt;          // library units
        double OurPan, OurTilt; // degrees, ours
    } cases[] = {
        {0, TFisheyeMount::Ceiling, 20480, 8192, 112.5, 45}, // 112.5°, 45° off the axis
        {1, TFisheyeMount::Desk, 20480, 2731, 112.5, 75},
        {2, TFisheyeMount::Wall, -7282, 5461, -40, 30},
    };
    TFastDIB chart;
    DrawFisheyeChart(chart, 640, 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Position);
        T360DewarpEngineACTi1 engine(Lens(c.Position, 1));
        engine.Interface().AbsolutePTZ(c.Pan, c.Tilt, 64);
        TFastDIB frame(640, -480, 24);
        std::memcpy(frame.Bits(), chart.Bits(), chart.SizeImage());
        ASSERT_TRUE(engine.Dewarp({}, frame, 640, 480));
        const TChartPlace shown = ReadChartPlace(frame.Line(240) + 320 * 3);
        const TChartPlace expected = ExpectedPlace(c.Mount, c.OurPan, c.OurTilt);
        EXPECT_EQ(shown.Sector, expected.Sector);
        EXPECT_EQ(shown.Ring, expected.Ring);
    }
}

TEST_F(ACTi1Engine, AFrameStoredBottomUpShowsTheViewOfTheSamePictureStoredTopDown) {
    // The library reads a top-down frame where it lies and a bottom-up one through a copy; in the
    // single view and the quad, at half and full size.
    TFastDIB chart;
    DrawFisheyeChart(chart, 640, 480);
    for (const int dewarpMode : {0, 1})
        for (const T360DewarpToolbarButton view : {ibSingle, ibQuad}) {
            SCOPED_TRACE(testing::Message() << "mode " << dewarpMode << ", view " << int(view));
            TFastDIB shown[2];
            for (const int sign : {-1, 1}) {
                T360DewarpEngineACTi1 engine(Lens(0, dewarpMode));
                engine.Toolbar()->OnViewChange(engine.Toolbar(), view, 1);
                engine.Interface().AbsolutePTZ(20480, 8192, 64);
                TFastDIB& frame = shown[sign > 0];
                frame.SetSize(640, sign * 480, 24);
                for (int y = 0; y < 480; ++y)
                    std::memcpy(frame.Line(y), chart.Line(y), 640 * 3);
                // The second frame is drawn over the memory the first one left.
                ASSERT_TRUE(engine.Dewarp({}, frame, 640, 480));
                for (int y = 0; y < 480; ++y)
                    std::memcpy(frame.Line(y), chart.Line(y), 640 * 3);
                ASSERT_TRUE(engine.Dewarp({}, frame, 640, 480));
                ASSERT_EQ(frame.Height(), sign * 480);
            }
            int differ = 0;
            for (int y = 0; y < 480; ++y)
                differ += std::memcmp(shown[0].Line(y), shown[1].Line(y), 640 * 3) != 0;
            EXPECT_EQ(differ, 0);
            EXPECT_NE(std::memcmp(shown[0].Line(240), chart.Line(240), 640 * 3), 0); // a view was drawn
        }
}

} // namespace
