/*
 * Drives the Samsung engine through a spy over the library's entry-point table and checks what
 * reaches the library, what the frame shows and which position reads back. The fixture puts the
 * spy's table in `Samsung1Library()` before a test makes its engine, so calls go from engine to
 * spy to fisheye library, and the spy's lists tell which sizes, views and positions were sent.
 * Moves run on the fixture's fake time: a test starts one, lets `Finish` play it out and then
 * reads the position. Several tests clear `Positions` first so that only the calls in question are
 * counted.
 */
#include "presentation/dewarp/engines/DewarpEngineSamsung1.h"

#include "foundation/l10n/DTraducao.h"
#include "presentation/dewarp/fisheye/FisheyeChart.h"
#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Records the calls of the entry-point table and passes them on to our library.
struct TSamsung1Spy {
    struct TPosition {
        int View, SubView;
        TSamsung1PositionRecord Record;
    };
    std::vector<QSize> Outputs;
    std::vector<int> Views, CameraPositions;
    std::vector<TPosition> Positions;
    int Updates = 0;
    TSamsung1EntryPoints Table = FisheyeSamsung1EntryPoints();
    // Read by the member initialiser, so before the constructor body points the global at `Table`;
    // the destructor puts this pointer back.
    const TSamsung1EntryPoints* Saved = Samsung1Library();

    // The table holds plain function pointers, so its lambdas can capture nothing and find the spy
    // here. That allows one live spy at a time: a second one would take over the recording, and
    // its destructor would leave null for the first.
    static TSamsung1Spy*& Current() {
        static TSamsung1Spy* spy = nullptr;
        return spy;
    }
    static const TSamsung1EntryPoints& Ours() { return FisheyeSamsung1EntryPoints(); }

    TSamsung1Spy() {
        Current() = this;
        Table.SetOutputParams = [](TSamsung1Handle h, const TSamsung1PictureParams* p) {
            Current()->Outputs.push_back(QSize(int(p->Words[1]), int(p->Words[2])));
            return Ours().SetOutputParams(h, p);
        };
        Table.SetViewType = [](TSamsung1Handle h, int view) {
            Current()->Views.push_back(view);
            Ours().SetViewType(h, view);
        };
        Table.SetCameraPosition = [](TSamsung1Handle h, int position) {
            Current()->CameraPositions.push_back(position);
            Ours().SetCameraPosition(h, position);
        };
        Table.Update = [](TSamsung1Handle h) {
            ++Current()->Updates;
            return Ours().Update(h);
        };
        Table.SetPtzPosition = [](TSamsung1Handle h, int view, int sub, const TSamsung1PositionRecord* p) {
            Current()->Positions.push_back({view, sub, *p});
            Ours().SetPtzPosition(h, view, sub, p);
        };
        Samsung1Library() = &Table;
    }
    ~TSamsung1Spy() {
        Samsung1Library() = Saved;
        Current() = nullptr;
    }
};

QByteArray Lens(int Position) {
    T360DewarpEngineConfigSamsung1 config;
    config.CameraPosition = Position;
    return config.Save();
}

class Samsung1Engine : public FakeTimeTest {
protected:
    TSamsung1Spy spy;

    static TDewarpPosition Position(T360DewarpEngineSamsung1& engine) {
        TDewarpPosition p;
        engine.Interface().GetPTZPosition(p.Pan, p.Tilt, p.Zoom);
        return p;
    }
    // At most 200 rounds of 10, so a move that never ends lets the later checks fail instead of
    // hanging the test.
    void Finish(T360DewarpEngineSamsung1& engine) {
        for (int n = 0; n < 200 && engine.Motion().Moving(); ++n)
            Run(10);
    }
};

TEST(Samsung1OutputSizes, FollowTheFrameWidthAndTheView) {
    // The rows at width 1280 show that the height counts too: 720 gives 320x240 and 960 gives
    // 640x480. A width between the listed ones falls back, so 1440x900 gets 640x480 as well.
    const struct {
        int Width, Height, View;
        QSize Size;
    } cases[] = {
        {2560, 1920, dvSingleRectangle, {1024, 768}},
        {1920, 1080, dvSinglePanorama, {1280, 480}},
        {1920, 1080, dvQuad, {1024, 768}},
        {1600, 1200, dvSinglePanorama, {1280, 960}},
        {1280, 720, dvSingleRectangle, {320, 240}},
        {1280, 960, dvSingleRectangle, {640, 480}},
        {1440, 900, dvSingleRectangle, {640, 480}},
        {3840, 2160, dvOverview, {2048, 1536}},
        {900, 600, dvSingleRectangle, {320, 240}},
        {704, 576, dvSingleRectangle, {160, 120}},
        {720, 576, dvSingleRectangle, {160, 120}},
        {200, 150, dvSinglePanorama, {320, 240}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " view " << c.View);
        EXPECT_EQ(Samsung1OutputSize(c.Width, c.Height, c.View), c.Size);
    }
}

TEST_F(Samsung1Engine, ANewEngineDrawsTheSingleRectangleAtItsSizeAndStretchesItBack) {
    T360DewarpEngineSamsung1 engine(Lens(dpCeiling));
    EXPECT_EQ(spy.Views, std::vector<int>{dvSingleRectangle});
    EXPECT_TRUE(spy.CameraPositions.empty()); // position 0 is where the library starts
    TFastDIB frame(1920, 1080, 24);
    ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
    EXPECT_EQ(frame.Width(), 1920);
    EXPECT_EQ(frame.AbsHeight(), 1080);
    // The second frame has the same size and view, so the output size is sent once for both while
    // `Update` runs for each.
    ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
    EXPECT_EQ(spy.Outputs, std::vector<QSize>{QSize(640, 480)});
    EXPECT_EQ(spy.Updates, 2);

    // Virtual cameras count from 1 and sub-views from 0, so camera 3 is sub-view 2. The view
    // change alone brings the new set-up, as the frame size stays the same.
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 3);
    EXPECT_EQ(engine.Interface().SubView(), 2);
    ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
    EXPECT_EQ(spy.Outputs.back(), QSize(1024, 768));
}

TEST_F(Samsung1Engine, ASetViewSizeDrawsEveryViewAtItAndStillFillsTheFrame) {
    // Puts the size back however the test ends.
    struct TRestore {
        QSize Size = Samsung1ViewSize();
        ~TRestore() { Samsung1ViewSize() = Size; }
    } restore;
    Samsung1ViewSize() = QSize(24, 16);
    T360DewarpEngineSamsung1 engine(Lens(dpCeiling));
    TFastDIB frame(1920, 1080, 24);
    ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 1);
    ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
    // Two entries although the size did not change: the switch to quad forces a second set-up.
    EXPECT_EQ(spy.Outputs, (std::vector<QSize>{QSize(24, 16), QSize(24, 16)}));
    EXPECT_EQ(frame.Width(), 1920);
    EXPECT_EQ(frame.AbsHeight(), 1080);
}

TEST_F(Samsung1Engine, PanWrapsOnACeilingAndStopsOnAWallZoomStopsAtTen) {
    const struct {
        int Position;
        double Expected; // what every step below 0 sends
    } cases[] = {{dpCeiling, 1}, {dpWall, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Position);
        T360DewarpEngineSamsung1 engine(Lens(c.Position));
        engine.Interface().AbsolutePTZ(0.05, 0.5, 9.95);
        spy.Positions.clear();
        engine.SimplePTZ(ptzsLeft, 50);
        Finish(engine);
        int below = 0;
        for (const auto& p : spy.Positions) {
            // A step past 0 lands exactly on the end value and drops its excess: on a ceiling
            // -0.03 is sent as 1, not as 0.97. The 1e-9 allows for rounding at the start value.
            EXPECT_TRUE((p.Record.Pan >= 0.0 && p.Record.Pan <= 0.05 + 1e-9) || p.Record.Pan == c.Expected);
            below += p.Record.Pan == c.Expected;
            EXPECT_EQ(p.Record.Tilt, 0.5);
        }
        // Without a step below 0 the loop above would pass without having tested the limit.
        EXPECT_GT(below, 0);
        EXPECT_EQ(Position(engine).Pan, c.Expected);

        spy.Positions.clear();
        engine.SimplePTZ(ptzsZoomTele, 30);
        Finish(engine);
        ASSERT_FALSE(spy.Positions.empty());
        for (const auto& p : spy.Positions)
            EXPECT_LE(p.Record.Zoom, 10);
        EXPECT_EQ(Position(engine).Zoom, 10);
    }
}

TEST_F(Samsung1Engine, DownRightMovesRightAndDownAndTheJoystickReplacesAMove) {
    T360DewarpEngineSamsung1 engine(Lens(dpWall));
    engine.Interface().AbsolutePTZ(0.5, 0.5, 1);
    engine.SimplePTZ(ptzsDownRight, 100);
    Finish(engine);
    // One simple step is 0.1 an axis: right adds it to pan and down takes it from tilt, so 0.5 and
    // 0.5 become 0.6 and 0.4; down-left then gives 0.5 and 0.3.
    EXPECT_NEAR(Position(engine).Pan, 0.6, 1e-9);
    EXPECT_NEAR(Position(engine).Tilt, 0.4, 1e-9);
    engine.SimplePTZ(ptzsDownLeft, 100);
    Finish(engine);
    EXPECT_NEAR(Position(engine).Pan, 0.5, 1e-9);
    EXPECT_NEAR(Position(engine).Tilt, 0.3, 1e-9);

    engine.SimplePTZ(ptzsUp, 100);
    Run(20);
    ASSERT_TRUE(engine.Motion().Moving());
    spy.Positions.clear();
    engine.JoystickPTZ(10, 1, 100, -10, 10, 1, 100, 10, 10, 1, 100, 0);
    EXPECT_FALSE(engine.Motion().Moving());
    ASSERT_EQ(spy.Positions.size(), 1u);
    const TDewarpPosition after = Position(engine);
    // Here the fourth value of each group is 0: the drift must end, so 50 more of fake time leave
    // the position as it was.
    engine.JoystickPTZ(10, 1, 100, 0, 10, 1, 100, 0, 10, 1, 100, 0);
    Run(50);
    EXPECT_EQ(Position(engine), after);
    EXPECT_EQ(engine.Motion().DriftSteps(), (TDewarpPosition{0, 0, 0}));
}

// Pan and tilt run 0..1, so requests keep their fractions: rounded, every pan or tilt request would
// be none or a whole range.
TEST_F(Samsung1Engine, MappedRequestsKeepTheirFractions) {
    T360DewarpEngineSamsung1 engine(Lens(dpWall));
    engine.AbsolutePTZ(ptzarPan, 90, 50); // -180..180 onto 0..1
    Finish(engine);
    engine.AbsolutePTZ(ptzarTilt, -90, 50);
    Finish(engine);
    // 90 on -180..180 is (90 + 180) / 360 = 0.75, and -90 is 0.25; rounded to whole units they
    // would be 1 and 0.
    EXPECT_NEAR(Position(engine).Pan, 0.75, 1e-9);
    EXPECT_NEAR(Position(engine).Tilt, 0.25, 1e-9);
    // A change of the span's 1/720 a unit either way (the zoom's 9/200), the zoom a magnification.
    engine.RelativePTZ(ptzarPan, -72, 50);
    Finish(engine);
    engine.RelativePTZ(ptzarZoom, 20, 50);
    Finish(engine);
    // -72 / 720 takes 0.1 from pan 0.75, and 20 * 9 / 200 adds 0.9 to the starting zoom of 1.
    EXPECT_NEAR(Position(engine).Pan, 0.65, 1e-9);
    EXPECT_NEAR(Position(engine).Zoom, 1.9, 1e-9);
}

TEST_F(Samsung1Engine, EngineDataRestoresTheViewAndItsSubViewsForTheSamePosition) {
    QString text;
    {
        T360DewarpEngineSamsung1 engine(Lens(dpGround));
        engine.Toolbar()->ViewType = ibOverView3R;
        engine.Toolbar()->VirtualCamera = 2;
        engine.Toolbar()->OnViewChange(engine.Toolbar(), ibOverView3R, 2);
        // Pans of 0, 0.25 and 0.5 tell the sub-views apart and, like the zoom 2.5, are exact in
        // binary, so the checks after loading can compare with `EXPECT_EQ`.
        for (int n = 0; n < 3; ++n)
            engine.Interface().AbsolutePTZ(n, 0.25 * n, 0.75, 2.5);
        text = engine.SaveEngineData();
    }
    T360DewarpEngineSamsung1 engine(Lens(dpGround));
    engine.SetDewarpEnabled(false);
    spy.Positions.clear();
    engine.LoadEngineData(text);
    EXPECT_TRUE(engine.DewarpEnabled());
    EXPECT_EQ(engine.Interface().View(), dvOverview3Rectangle);
    EXPECT_EQ(engine.Interface().SubView(), 1);
    EXPECT_EQ(engine.Toolbar()->ViewType, ibOverView3R);
    ASSERT_EQ(spy.Positions.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(spy.Positions[std::size_t(n)].SubView, n);
        EXPECT_EQ(spy.Positions[std::size_t(n)].View, dvOverview3Rectangle);
        EXPECT_EQ(spy.Positions[std::size_t(n)].Record.Pan, 0.25 * n);
        EXPECT_EQ(spy.Positions[std::size_t(n)].Record.Zoom, 2.5);
    }

    T360DewarpEngineSamsung1 wall(Lens(dpWall));
    spy.Positions.clear();
    wall.LoadEngineData(text);
    EXPECT_TRUE(wall.DewarpEnabled());
    EXPECT_EQ(wall.Interface().View(), dvSingleRectangle);
    EXPECT_TRUE(spy.Positions.empty());
}

TEST_F(Samsung1Engine, WithoutTheLibraryNothingIsReachedAndAFailedUpdateKeepsTheFrame) {
    // Has to be set before the engine is made; a handle of 0 is what `IsInitialized` reads as no
    // library.
    spy.Table.APICreate = [] { return TSamsung1Handle(0); };
    T360DewarpEngineSamsung1 engine(Lens(dpCeiling));
    TFastDIB frame(64, 48, 24);
    std::memset(frame.Bits(), 0x33, frame.SizeImage());
    EXPECT_FALSE(engine.Dewarp({}, frame, 64, 48));
    EXPECT_EQ(engine.ErrorMessage(), GetLocalizedText(QStringLiteral("IDS_104000")));
    engine.SimplePTZ(ptzsLeft, 100);
    Finish(engine);
    EXPECT_TRUE(spy.Positions.empty());
    EXPECT_EQ(Position(engine), (TDewarpPosition{0, 0, 0}));

    // A fresh table drops the recording hooks; then `Update` answers 0, its failure value, so that
    // the drawing step is what fails.
    spy.Table = FisheyeSamsung1EntryPoints();
    spy.Table.Update = [](TSamsung1Handle) { return 0; };
    T360DewarpEngineSamsung1 failing(Lens(dpCeiling));
    EXPECT_FALSE(failing.Dewarp({}, frame, 64, 48));
    EXPECT_EQ(frame.Line(10)[10], 0x33);
}

TEST_F(Samsung1Engine, TheSingleRectangleShowsTheChartPlaceOfItsPosition) {
    TFastDIB chart;
    DrawFisheyeChart(chart, 640, 480);
    // Pan 0..1 is one turn; on a ceiling tilt 0..1 is 0..90° up from the lens axis.
    const struct { double Pan, Tilt; } cases[] = {{0.3, 0.5}, {0.7, 0.8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pan);
        T360DewarpEngineSamsung1 engine(Lens(dpCeiling));
        engine.Interface().AbsolutePTZ(c.Pan, c.Tilt, 4);
        TFastDIB frame(640, 480, 24);
        // Each round starts from a fresh copy because `Dewarp` draws over the frame it reads;
        // going by `Line` keeps the copy independent of how either bitmap orders or pads its rows.
        for (int y = 0; y < 480; ++y)
            std::memcpy(frame.Line(y), chart.Line(y), 640 * 3);
        ASSERT_TRUE(engine.Dewarp({}, frame, 640, 480));
        const TChartPlace shown = ReadChartPlace(frame.Line(240) + 320 * 3);
        // The first case is 0.3 * 360 = 108° of pan and 90 - 0.5 * 90 = 45° of tilt, the second
        // 252° and 18°.
        const TChartPlace expected = ExpectedPlace(TFisheyeMount::Ceiling, c.Pan * 360, 90 - c.Tilt * 90);
        EXPECT_EQ(shown.Sector, expected.Sector);
        EXPECT_EQ(shown.Ring, expected.Ring);
    }
}

} // namespace
