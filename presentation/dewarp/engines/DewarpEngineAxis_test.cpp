/*
 * Tests the engines of both Axis generations on top of the built-in fisheye library, with a spy
 * between engine and library that counts and records calls. A test builds engines from a small
 * lens blob, sends them PTZ commands or frames and lets fake time pass with Run. It then checks
 * the interface wrapper, the spy's records or the dewarped pixels. The fixture owns the spy, so it
 * is in place before an engine is made and outlives it.
 */
#include "presentation/dewarp/engines/DewarpEngineAxis1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis2.h"

#include "foundation/l10n/DTraducao.h"
#include "presentation/dewarp/fisheye/FisheyeChart.h"
#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Counts the calls through the two entry-point tables and hands them on to our library.
struct TAxisSpy {
    int Relative = 0;
    int Absolute = 0;
    QList<TDewarpPosition> FirstPositions; // every absolute position of the first generation
    QList<QSize> Adjusted;
    // Copies of the library's tables: an entry that is not replaced still leads straight to the
    // library, and a test can clear or swap one without touching the original.
    TAxis1EntryPoints First = FisheyeAxis1EntryPoints();
    TAxis2EntryPoints Second = FisheyeAxis2EntryPoints();
    const TAxis1EntryPoints* SavedFirst = Axis1Library();
    const TAxis2EntryPoints* SavedSecond = Axis2Library();

    // The hooks capture nothing and find the spy through this static slot. It holds one spy at a
    // time; a second one would take over the calls of the first.
    static TAxisSpy*& Current() {
        static TAxisSpy* spy = nullptr;
        return spy;
    }
    TAxisSpy() {
        Current() = this;
        // Forwards to the library's own table and not to First, whose entry is this very hook and
        // would recurse without end.
        First.SetRelativePosition = [](TAxisHandle h, float p, float t, float f) {
            ++Current()->Relative;
            FisheyeAxis1EntryPoints().SetRelativePosition(h, p, t, f);
        };
        First.SetAbsolutePosition = [](TAxisHandle h, float p, float t, float f) {
            ++Current()->Absolute;
            Current()->FirstPositions.append({p, t, f});
            FisheyeAxis1EntryPoints().SetAbsolutePosition(h, p, t, f);
        };
        Second.AdjustOutputBuffer = [](TAxisHandle h, int w, int height) {
            Current()->Adjusted.append(QSize(w, height));
            FisheyeAxis2EntryPoints().AdjustOutputBuffer(h, w, height);
        };
        Axis1Library() = &First;
        Axis2Library() = &Second;
    }
    ~TAxisSpy() {
        Axis1Library() = SavedFirst;
        Axis2Library() = SavedSecond;
        Current() = nullptr;
    }
};

// The same position number means different mountings to the two generations: a wall is 1 for the
// first and 0 for the second.
QByteArray Lens(int CameraPosition, int DewarpMode = 0) {
    T360DewarpEngineConfigAxis2 config;
    config.CameraPosition = CameraPosition;
    config.DewarpMode = DewarpMode;
    return config.Save(); // the first generation reads "CameraPosition" of the same blob
}

class AxisEngines : public FakeTimeTest {
protected:
    TAxisSpy spy;
};

// Three dewarps of one frame size may ask for the output size just once, at a quarter of each
// side: 480 x 270 for 1920 x 1080. A new frame size asks again.
TEST_F(AxisEngines, SecondGenerationAsksItsScaledOutputOncePerFrameSize) {
    T360DewarpEngineAxis2 engine(Lens(1, 2));
    EXPECT_EQ(engine.Interface().GetTiltOrientation(), toAxis2Ceiling);
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 1);
    EXPECT_EQ(engine.Interface().GetViewType(), vtQuad);
    TFastDIB frame(1920, -1080, 24);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
    EXPECT_EQ(spy.Adjusted, QList<QSize>{QSize(480, 270)});
    EXPECT_EQ(frame.Width(), 1920);
    EXPECT_EQ(frame.Height(), -1080);
    TFastDIB smaller(1280, -720, 24);
    ASSERT_TRUE(engine.Dewarp({}, smaller, 1280, 720));
    EXPECT_EQ(spy.Adjusted.last(), QSize(320, 180));
}

// Zooming wide widens the field of view. After 100 of the 200 ms it must lie strictly between
// start and start + 5, which a jump would fail.
TEST_F(AxisEngines, SecondGenerationZoomsWideByFiveOverTwoHundredMilliseconds) {
    T360DewarpEngineAxis2 engine(Lens(1));
    double pan, tilt, fov;
    engine.Interface().GetPTZPosition(pan, tilt, fov);
    const double start = fov;
    const TClockTime began = clock.Now();
    engine.SimplePTZ(ptzsZoomWide, 100);
    Run(100);
    engine.Interface().GetPTZPosition(pan, tilt, fov);
    EXPECT_GT(fov, start);
    EXPECT_LT(fov, start + 5);
    // Steps of 10 ms are fine enough for the 220 ms bound below, and the cap of 1000 ms ends the
    // loop for a move that never stops.
    while (engine.Motion().Moving() && clock.ElapsedMs(began) < 1000)
        Run(10);
    EXPECT_GE(clock.ElapsedMs(began), 200);
    EXPECT_LT(clock.ElapsedMs(began), 220);
    engine.Interface().GetPTZPosition(pan, tilt, fov);
    EXPECT_DOUBLE_EQ(fov, start + 5);
}

// Both get speed 0 but differ in how they move: down-left takes the first generation to -10, -10
// over PressTicks ticks, while the second already stands at -20, -20 before any time has run.
TEST_F(AxisEngines, DiagonalsMoveLikeTheirTwoDirections) {
    const struct {
        TPTZSimpleOperation Operation;
        double Pan, Tilt;
    } cases[] = {{ptzsDownLeft, -1, -1}, {ptzsDownRight, 1, -1}, {ptzsUpLeft, -1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Operation));
        T360DewarpEngineAxis1 first(Lens(1)); // a wall: pan 0, tilt 0
        first.SimplePTZ(c.Operation, 0);
        Run(T360DewarpEngineAxis1::PressTicks * TDewarpMotion::TickMs);
        float pan, tilt, fov;
        first.Interface().GetPTZPosition(pan, tilt, fov);
        EXPECT_FLOAT_EQ(pan, float(c.Pan * 10));
        EXPECT_FLOAT_EQ(tilt, float(c.Tilt * 10));
        T360DewarpEngineAxis2 second(Lens(0)); // a wall
        second.SimplePTZ(c.Operation, 0);
        double pan2, tilt2, fov2;
        second.Interface().GetPTZPosition(pan2, tilt2, fov2);
        EXPECT_DOUBLE_EQ(pan2, c.Pan * 20);
        EXPECT_DOUBLE_EQ(tilt2, c.Tilt * 20);
    }
}

// A step of half a degree is too small to see: a press takes it twenty times, at once and at every
// tick after, each position it reaches set as it is, at any speed.
TEST_F(AxisEngines, FirstGenerationPressTakesItsStepTwentyTimesOneTickApart) {
    const struct {
        TPTZSimpleOperation Operation;
        TDewarpPosition Step; // pan, tilt and the zoom (180 less the field of view)
    } cases[] = {{ptzsLeft, {-0.5, 0, 0}}, {ptzsZoomTele, {0, 0, 0.5}}};
    for (const auto& c : cases)
        for (const int speed : {1, 30, 100}) {
            SCOPED_TRACE(testing::Message() << int(c.Operation) << " at speed " << speed);
            T360DewarpEngineAxis1 engine(Lens(1));
            engine.Interface().SetAbsolutePosition(30, 5, 90);
            spy.FirstPositions.clear();
            spy.Relative = 0;
            engine.SimplePTZ(c.Operation, speed);
            // Runs two ticks longer than the press needs, so that a twenty-first step would be
            // recorded.
            Run((T360DewarpEngineAxis1::PressTicks + 2) * TDewarpMotion::TickMs);
            EXPECT_FALSE(engine.Motion().Moving());
            EXPECT_EQ(spy.Relative, 0);
            ASSERT_EQ(spy.FirstPositions.size(), T360DewarpEngineAxis1::PressTicks);
            // Built up step by step to check each position on the way: left goes 29.5, 29 and on
            // to 20, tele 90.5, 91 and on to 100. The tolerance allows for the hook's float
            // arguments.
            TDewarpPosition expected{30, 5, 90};
            for (const TDewarpPosition& sent : spy.FirstPositions) {
                expected = {expected.Pan + c.Step.Pan, expected.Tilt + c.Step.Tilt,
                            expected.Zoom + c.Step.Zoom};
                EXPECT_NEAR(sent.Pan, expected.Pan, 1e-4);
                EXPECT_NEAR(sent.Tilt, expected.Tilt, 1e-4);
                EXPECT_NEAR(sent.Zoom, expected.Zoom, 1e-4);
            }
        }
}

TEST_F(AxisEngines, FirstGenerationRestoresOnlyTheEnabledFlagForAnotherOrientation) {
    T360DewarpEngineAxis1 source(Lens(2));
    source.Interface().SetAbsolutePosition(33, 44, 55);
    const QString text = source.SaveEngineData();

    T360DewarpEngineAxis1 same(Lens(2));
    same.LoadEngineData(text);
    float pan, tilt, fov;
    same.Interface().GetPTZPosition(pan, tilt, fov);
    EXPECT_FLOAT_EQ(pan, 33);
    EXPECT_FLOAT_EQ(fov, 55);
    // The restored position holds over the next dewarp.
    same.Interface().SetAbsolutePosition(0, 45, 90);
    TFastDIB frame(64, -48, 24);
    ASSERT_TRUE(same.Dewarp({}, frame, 64, 48));
    same.Interface().GetPTZPosition(pan, tilt, fov);
    EXPECT_FLOAT_EQ(pan, 33);

    T360DewarpEngineAxis1 other(Lens(0));
    // Switched off first, so that the flag can become true only through the loaded text. Pan
    // staying at 0 instead of 33 shows that the position was not taken over.
    other.SetDewarpEnabled(false);
    other.LoadEngineData(text);
    EXPECT_TRUE(other.DewarpEnabled());
    other.Interface().GetPTZPosition(pan, tilt, fov);
    EXPECT_FLOAT_EQ(pan, 0);
}

TEST_F(AxisEngines, WithoutACompleteLibraryNothingIsCalled) {
    // One entry is taken out of each table before the engines are made. That alone must make
    // Dewarp fail with a message and turn SimplePTZ into a command without effect.
    spy.First.GetTiltOrientation = nullptr;
    spy.Second.CheckDewarpCapabilities = nullptr;
    T360DewarpEngineAxis1 first(Lens(0));
    T360DewarpEngineAxis2 second(Lens(0));
    TFastDIB frame(64, -48, 24);
    std::memset(frame.Bits(), 0x5A, frame.SizeImage());
    for (T360DewarpEngine* engine : std::initializer_list<T360DewarpEngine*>{&first, &second}) {
        EXPECT_FALSE(engine->Dewarp({}, frame, 64, 48));
        EXPECT_EQ(engine->ErrorMessage(), GetLocalizedText(QStringLiteral("IDS_104000")));
        engine->SimplePTZ(ptzsRight, 0);
    }
    EXPECT_EQ(frame.Bits()[10], 0x5A);
    EXPECT_EQ(first.Interface().GetTiltOrientation(), toAxis1Undef);
    EXPECT_EQ(spy.Absolute, 0);
}

TEST_F(AxisEngines, TheViewShowsTheChartSectorOfItsPosition) {
    TFastDIB chart;
    DrawFisheyeChart(chart, 640, 480);
    TFastDIB frame(640, 480, 24); // bottom-up
    // Dewarp puts its result into the frame it is given, so the chart must be copied in again
    // before each call, 640 pixels of three bytes a line.
    const auto load = [&] {
        for (int y = 0; y < 480; ++y)
            std::memcpy(frame.Line(y), chart.Line(y), 640 * 3);
    };
    const auto centre = [&] { return ReadChartPlace(frame.Line(240) + 320 * 3); };

    T360DewarpEngineAxis1 ceiling(Lens(0));
    // On a ceiling the library's tilt is the angle up from the lens axis.
    ceiling.Interface().SetAbsolutePosition(112.5, 25, 60);
    load();
    ASSERT_TRUE(ceiling.Dewarp({}, frame, 640, 480));
    // The chart counts this tilt from the other end, so the library's 25 becomes 90 - 25 = 65.
    TChartPlace expected = ExpectedPlace(TFisheyeMount::Ceiling, 112.5, 65);
    EXPECT_EQ(centre().Sector, expected.Sector);
    EXPECT_EQ(centre().Ring, expected.Ring);

    T360DewarpEngineAxis2 wall(Lens(0, 1));
    wall.Interface().SetAbsolutePosition(-40, 30, 60);
    load();
    ASSERT_TRUE(wall.Dewarp({}, frame, 640, 480));
    expected = ExpectedPlace(TFisheyeMount::Wall, -40, 30);
    EXPECT_EQ(centre().Sector, expected.Sector);
    EXPECT_EQ(centre().Ring, expected.Ring);
}

TEST_F(AxisEngines, SecondGenerationAnswerShorterOrLongerThanItsHeaderLeavesTheFrame) {
    for (const int change : {-4, 4, 0}) {
        SCOPED_TRACE(change);
        static int sizeChange;
        sizeChange = change;
        spy.Second.Dewarp = [](TAxisHandle h, const std::uint8_t* in, int bytes, int w, int height,
                               std::uint8_t** out, int* outBytes, TBitmapInfoHeader* header) {
            // The library answers first, then only the byte count is changed. The header still
            // describes the whole picture, so the two disagree by 4 bytes, or agree when the
            // change is 0.
            const int result =
                FisheyeAxis2EntryPoints().Dewarp(h, in, bytes, w, height, out, outBytes, header);
            *outBytes += sizeChange;
            return result;
        };
        T360DewarpEngineAxis2 engine(Lens(0));
        TFastDIB chart, frame;
        DrawFisheyeChart(chart, 320, 240);
        DrawFisheyeChart(frame, 320, 240);
        // At 0 the dewarp succeeds and the frame must differ from the chart; at -4 and 4 it fails
        // and the frame must still match the second drawing byte for byte.
        EXPECT_EQ(engine.Dewarp({}, frame, 320, 240), change == 0);
        EXPECT_EQ(frame.Width(), 320);
        EXPECT_EQ(std::memcmp(frame.Bits(), chart.Bits(), chart.SizeImage()) == 0, change != 0);
    }
}

} // namespace
