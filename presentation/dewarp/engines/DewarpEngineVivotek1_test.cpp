/*
 * Drives the Vivotek engine through its public calls and checks what reaches the library's entry
 * points and what ends up in the frame. A spy table stands in front of our own library: it notes
 * the set-ups, frames and moves and then, as a rule, lets the real call run, so positions and
 * pictures are the library's own. Engines pick the table up when they are made, so the fixture
 * owns the spy and has it in place before a test body builds its first engine. Moves run on the
 * fixture's clock, which the tests advance by hand.
 */
#include "presentation/dewarp/engines/DewarpEngineVivotek1.h"

#include "foundation/l10n/DTraducao.h"
#include "presentation/dewarp/fisheye/FisheyeChart.h"
#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// Records the calls of the entry-point table and passes them on to our library; frames either
// render or paint each instance in a colour of its own.
struct TVivotek1Spy {
    // One SetPanTiltZoom call; Relative tells a step from an absolute target.
    struct TPTZCall {
        TVivotek1Handle Handle;
        int Relative;
        float Pan, Tilt, Zoom;
    };
    std::vector<TVivotek1OptionBlock> Options;
    std::vector<TVivotek1Handle> OptionHandles;
    std::vector<TVivotek1Handle> Frames;
    std::vector<TPTZCall> Moves;
    std::vector<TVivotek1Handle> Handles; // in creation order
    bool Paint = false;
    // Starts as a full copy of our table, so entries that the constructor does not replace go
    // straight to the library.
    TVivotek1EntryPoints Table = FisheyeVivotek1EntryPoints();
    // Read while the members are initialised, before the constructor body puts the spy's table in
    // place; the destructor needs the earlier pointer.
    const TVivotek1EntryPoints* Saved = Vivotek1Library();

    // The table holds plain function pointers, so its lambdas can capture nothing and find the spy
    // here. One spy can therefore be active at a time.
    static TVivotek1Spy*& Current() {
        static TVivotek1Spy* spy = nullptr;
        return spy;
    }
    static const TVivotek1EntryPoints& Ours() { return FisheyeVivotek1EntryPoints(); }
    // Each engine creates four handles in a row, so the remainder by four is the instance: index
    // 5, the second handle of the second engine, gives 1. An unknown handle gives -1.
    int Instance(TVivotek1Handle Handle) const {
        for (std::size_t n = 0; n < Handles.size(); ++n)
            if (Handles[n] == Handle)
                return int(n % 4);
        return -1;
    }

    TVivotek1Spy() {
        Current() = this;
        Table.Initial = [](TVivotek1Handle* h, std::uint32_t version) {
            const int result = Ours().Initial(h, version);
            // Noted after the library's call, because that call fills in the handle.
            Current()->Handles.push_back(*h);
            return result;
        };
        Table.SetOption = [](TVivotek1Handle h, const TVivotek1OptionBlock* block) {
            // The block is copied, so later changes by the engine to its own block do not alter
            // the record.
            Current()->Options.push_back(*block);
            Current()->OptionHandles.push_back(h);
            return Ours().SetOption(h, block);
        };
        Table.OneFrame = [](TVivotek1Handle h) {
            Current()->Frames.push_back(h);
            if (!Current()->Paint)
                return Ours().OneFrame(h);
            const auto& options = Current()->Options;
            // Walk back from the newest set-up to the last one of this handle whose first word is
            // 8447; it describes the buffer to paint. With none, n reaches 0 and the frame fails
            // with -1.
            std::size_t n = options.size();
            while (n > 0 && (Current()->OptionHandles[n - 1] != h || options[n - 1].Words[0] != 8447))
                --n;
            if (n == 0)
                return -1;
            const TVivotek1OptionBlock& block = options[n - 1];
            // Word 10 is the output address, and word 8 (bytes a row) times word 7 (rows) its
            // size: 1920 * 270 = 518400 bytes in a quarter of the quad test. Instances 0 to 3
            // paint 0x40, 0x60, 0x80 and 0xA0.
            std::memset(reinterpret_cast<void*>(block.Words[10]), 0x40 + 0x20 * Current()->Instance(h),
                        std::size_t(block.Words[8] * block.Words[7]));
            return 0;
        };
        Table.SetPanTiltZoom = [](TVivotek1Handle h, int relative, float p, float t, float z) {
            Current()->Moves.push_back({h, relative, p, t, z});
            return Ours().SetPanTiltZoom(h, relative, p, t, z);
        };
        Vivotek1Library() = &Table;
    }
    ~TVivotek1Spy() {
        // Engines local to a test body are destroyed before the fixture, so calls they make while
        // closing down still find this table.
        Vivotek1Library() = Saved;
        Current() = nullptr;
    }
    // Handles stay, since Instance and the index arithmetic of the tests count from the first
    // handle created.
    void Clear() {
        Options.clear();
        OptionHandles.clear();
        Frames.clear();
        Moves.clear();
    }
};

QByteArray Lens(int Mount, int DewarpMode = 0, int Filter = 0) {
    T360DewarpEngineConfigVivotek1 config;
    config.CameraPosition = Mount;
    config.DewarpMode = DewarpMode;
    config.Filter = Filter;
    return config.Save();
}

class Vivotek1Engine : public FakeTimeTest {
protected:
    TVivotek1Spy spy;

    static TDewarpPosition Position(T360DewarpEngineVivotek1& engine, int Instance) {
        float pan = 0, tilt = 0, zoom = 0;
        engine.Interface().GetPosition(Instance, pan, tilt, zoom);
        return {pan, tilt, zoom};
    }
    // At most 200 steps of 10 ms, 2 s in all, against 800 ms for the longest move; a move that
    // does not end fails a later check instead of hanging the test.
    void Finish(T360DewarpEngineVivotek1& engine) {
        for (int n = 0; n < 200 && engine.Motion().Moving(); ++n)
            Run(10);
    }
};

TEST_F(Vivotek1Engine, TheSingleViewSetsUpTheFirstInstanceOnceAtTheScaleOfItsMode) {
    const struct {
        int DewarpMode, Width, Height;
    } cases[] = {{0, 960, 540}, {2, 480, 270}, {1, 1920, 1080}, {7, 1920, 1080}};
    // Mode 0 halves 1920 x 1080 to 960 x 540 and mode 2 quarters it to 480 x 270; 1 and the
    // unlisted 7 both keep the full size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DewarpMode);
        T360DewarpEngineVivotek1 engine(Lens(1, c.DewarpMode));
        spy.Clear();
        TFastDIB frame(1920, 1080, 24);
        ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
        EXPECT_EQ(frame.Width(), 1920);
        EXPECT_EQ(frame.AbsHeight(), 1080);
        ASSERT_EQ(spy.Options.size(), 1u);
        // Handles pile up over the cases, so the first instance of the newest engine is the fourth
        // from the end.
        EXPECT_EQ(spy.OptionHandles[0], spy.Handles[spy.Handles.size() - 4]);
        const auto* w = spy.Options[0].Words;
        // Words 5 and 10 are addresses that differ from run to run, so they are compared with
        // themselves here and only checked for non-zero below. The input row of 7680 bytes is 1920
        // * 4: the library gets 32-bit pixels although the frame has 24.
        const std::intptr_t expected[25] = {
            8447, 1920, 1080, 7680, 1, w[5], c.Width, c.Height, c.Width * 4, 1, w[10],   960,     540,
            540,  1,    0,    0,    0, 0,    100,     0,        0,           0, c.Width, c.Height};
        for (int n = 0; n < 25; ++n)
            EXPECT_EQ(w[n], expected[n]) << "word " << n;
        EXPECT_NE(w[5], 0);
        EXPECT_NE(w[10], 0);
        // A second frame of the same view renders without a new set-up.
        ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
        EXPECT_EQ(spy.Options.size(), 1u);
        EXPECT_EQ(spy.Frames.size(), 2u);
    }
}

TEST_F(Vivotek1Engine, TheQuadViewDrawsFourQuartersAndTheSingleViewSetsUpAgainAfterIt) {
    T360DewarpEngineVivotek1 engine(Lens(1));
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 3);
    // Virtual cameras count from 1 and instances from 0, so camera 3 is instance 2.
    EXPECT_EQ(engine.Interface().CurrentInstance(), 2);
    EXPECT_EQ(engine.Interface().DewarpType(), 5);
    spy.Clear();
    spy.Paint = true;
    TFastDIB frame(1920, -1080, 32);
    ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
    ASSERT_EQ(spy.Options.size(), 4u);
    for (int n = 0; n < 4; ++n) {
        const auto* w = spy.Options[std::size_t(n)].Words;
        EXPECT_EQ(spy.Instance(spy.OptionHandles[std::size_t(n)]), n);
        EXPECT_EQ(w[0], 8447);
        EXPECT_EQ(w[6], 480);
        EXPECT_EQ(w[7], 270);
        EXPECT_EQ(w[8], 480 * 4);
        EXPECT_EQ(w[15], 0);
        EXPECT_EQ(w[13], 540);
    }
    ASSERT_EQ(spy.Frames.size(), 4u);
    // Painting sets all bytes of a pixel alike, so its first byte is enough to tell the instance.
    const auto colour = [&](int x, int y) { return frame.Line(y)[x * 4]; };
    // The quarters meet at x = 960, y = 540, and each point lies in another one. The last is the
    // frame's final pixel, so the stretch has to reach the very edge.
    EXPECT_EQ(colour(10, 10), 0x40);
    EXPECT_EQ(colour(1000, 10), 0x60);
    EXPECT_EQ(colour(10, 600), 0x80);
    EXPECT_EQ(colour(1919, 1079), 0xA0);

    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibSingle, 1);
    spy.Clear();
    ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
    ASSERT_EQ(spy.Options.size(), 1u);
    EXPECT_EQ(spy.Options[0].Words[0], 8447);
    EXPECT_EQ(spy.Options[0].Words[6], 960);
    EXPECT_EQ(spy.Options[0].Words[15], 0);
    EXPECT_EQ(spy.Frames, std::vector<TVivotek1Handle>{spy.Handles[0]});
    // This point lay in the fourth quarter before; 0x40 shows that the first instance now covers
    // it.
    EXPECT_EQ(colour(1000, 600), 0x40);
}

TEST_F(Vivotek1Engine, TheQuartersOfTheQuadViewStartLookingFourWays) {
    // Off a wall each instance starts 45° off the lens axis, a quarter turn on from the one before.
    const struct {
        int Mount;
        float Tilt;
    } cases[] = {{1, 45}, {2, -45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mount);
        T360DewarpEngineVivotek1 engine(Lens(c.Mount));
        engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 1);
        for (int n = 0; n < 4; ++n) {
            EXPECT_FLOAT_EQ(Position(engine, n).Pan, 90.0f * n) << n;
            EXPECT_FLOAT_EQ(Position(engine, n).Tilt, c.Tilt) << n;
        }
    }
    // A wall lens sees only 90° either way: every instance looks straight ahead.
    T360DewarpEngineVivotek1 wall(Lens(0));
    // The view is not changed here: the positions are checked as the constructor leaves them.
    for (int n = 0; n < 4; ++n)
        EXPECT_FLOAT_EQ(Position(wall, n).Pan, 0) << n;
}

TEST_F(Vivotek1Engine, RangesFollowTheMountAndTheView) {
    // Views with a zoom range of 1 to 1 cannot zoom. Mount 2 turns the tilt negative in the single
    // and aerial views, yet its double panorama keeps 0 to 90, so the view has to be considered
    // along with the mount.
    const struct {
        int Mount;
        T360DewarpToolbarButton View;
        double PanMin, PanMax, TiltMin, TiltMax, ZoomMin, ZoomMax;
    } cases[] = {
        {0, ibSingle, -90, 90, -90, 90, 0.7, 12},    {1, ibHalfPanorama, 0, 360, 0, 90, 1, 1},
        {1, ibSingle, 0, 360, 0, 90, 0.7, 12},       {2, ibSingle, 0, 360, -90, 0, 0.7, 12},
        {2, ibAerial, -90, 90, -90, 0, 1, 12},       {1, ibQuad, -90, 90, 0, 90, 1, 1},
        {2, ibPanoDoubleFixed, 0, 360, 0, 90, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Mount << " " << int(c.View));
        T360DewarpEngineVivotek1 engine(Lens(c.Mount));
        engine.Toolbar()->OnViewChange(engine.Toolbar(), c.View, 1);
        const T360DewarpInterfaceVivotek1& i = engine.Interface();
        EXPECT_EQ(i.GetPanMinValue(), c.PanMin);
        EXPECT_EQ(i.GetPanMaxValue(), c.PanMax);
        EXPECT_EQ(i.GetTiltMinValue(), c.TiltMin);
        EXPECT_EQ(i.GetTiltMaxValue(), c.TiltMax);
        EXPECT_EQ(i.GetZoomMinValue(), c.ZoomMin);
        EXPECT_EQ(i.GetZoomMaxValue(), c.ZoomMax);
    }
    T360DewarpToolbarVivotek1 toolbar;
    EXPECT_EQ(toolbar.GetAvailableButtons(), (T360DewarpToolbarButtons{ibSingle, ibHalfPanorama}));
    toolbar.CameraPosition = 1;
    EXPECT_TRUE(toolbar.GetAvailableButtons().Contains(ibQuad));
}

TEST_F(Vivotek1Engine, SimpleMovesGoTheirWayInTheirTime) {
    // A wall starts at pan 0, tilt 0, zoom 1.
    const struct {
        // A step is 20 degrees or a zoom of 1. Wide would take the zoom from 1 to 0, so it stops
        // at the lower limit, 0.7.
        TPTZSimpleOperation Operation;
        TDewarpPosition End;
    } cases[] = {
        {ptzsLeft, {-20, 0, 1}},    {ptzsUp, {0, 20, 1}},          {ptzsDown, {0, -20, 1}},
        {ptzsUpLeft, {-20, 20, 1}}, {ptzsDownLeft, {-20, -20, 1}}, {ptzsDownRight, {20, -20, 1}},
        {ptzsZoomTele, {0, 0, 2}},  {ptzsZoomWide, {0, 0, 0.7f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Operation));
        T360DewarpEngineVivotek1 engine(Lens(0));
        engine.SimplePTZ(c.Operation, 100);
        Finish(engine);
        EXPECT_EQ(Position(engine, 0), c.End);
    }
    EXPECT_EQ(T360DewarpEngineVivotek1::MoveDuration(1), 250);
    EXPECT_EQ(T360DewarpEngineVivotek1::MoveDuration(100), 800);
    EXPECT_EQ(T360DewarpEngineVivotek1::MoveDuration(0), 0);

    T360DewarpEngineVivotek1 engine(Lens(0));
    const TClockTime start = clock.Now();
    engine.SimplePTZ(ptzsRight, 1);
    // Speed 1 takes 250 ms, so an even move of 20 degrees stands near 20 * 120 / 250 = 9.6 now;
    // the bounds leave room for the timer's steps.
    Run(120);
    EXPECT_GT(Position(engine, 0).Pan, 5);
    EXPECT_LT(Position(engine, 0).Pan, 15);
    Finish(engine);
    // Finish looks every 10 ms, so the end may be noticed a little after 250 ms.
    EXPECT_LE(clock.ElapsedMs(start), 270);
    EXPECT_EQ(Position(engine, 0).Pan, 20);
}

TEST_F(Vivotek1Engine, MappedRequestsAndTheJoystickMoveTheCurrentInstance) {
    T360DewarpEngineVivotek1 engine(Lens(1));
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibVirtualCamera2, 2);
    // Pan -180..180 onto 0..360, tilt onto 0..90, zoom 1..100 onto 0.7..12 (rounded).
    engine.AbsolutePTZ(ptzarPan, 90, 50);
    Finish(engine);
    engine.AbsolutePTZ(ptzarZoom, 100, 50);
    Finish(engine);
    // Tilt 45 is still the start value: an absolute request for one axis leaves the others alone.
    EXPECT_EQ(Position(engine, 1), (TDewarpPosition{270, 45, 12}));
    // +360 asks half the tilt range's span (45) more.
    engine.RelativePTZ(ptzarTilt, 360, 50);
    Finish(engine);
    EXPECT_EQ(Position(engine, 1).Tilt, 90);
    EXPECT_EQ(Position(engine, 0), (TDewarpPosition{0, 45, 1}));

    // A joystick command while a move runs replaces the move: its steps are sent at once.
    engine.SimplePTZ(ptzsLeft, 100);
    // At speed 100 the move lasts 800 ms, so it is surely still running when the joystick command
    // arrives.
    Run(20);
    ASSERT_TRUE(engine.Motion().Moving());
    spy.Clear();
    // The last number of each group of four is the deflection. At 10, 10 and -10 it gives the
    // largest steps of JoystickDrift, 2 degrees and 0.05 zoom, with the tilt's sign reversed.
    engine.JoystickPTZ(10, 1, 100, 10, 10, 1, 100, 10, 10, 1, 100, -10);
    EXPECT_FALSE(engine.Motion().Moving());
    ASSERT_EQ(spy.Moves.size(), 1u);
    EXPECT_EQ(spy.Moves[0].Relative, 1);
    EXPECT_EQ(spy.Moves[0].Handle, spy.Handles[1]);
    EXPECT_FLOAT_EQ(spy.Moves[0].Pan, 2);
    EXPECT_FLOAT_EQ(spy.Moves[0].Tilt, -2);
    EXPECT_FLOAT_EQ(spy.Moves[0].Zoom, -0.05f);
    Run(50);
    const std::size_t drifted = spy.Moves.size();
    EXPECT_GE(drifted, 4u);
    // Zero deflection on all axes ends the drift and sends no move itself.
    engine.JoystickPTZ(10, 1, 100, 0, 10, 1, 100, 0, 10, 1, 100, 0);
    Run(30);
    EXPECT_EQ(spy.Moves.size(), drifted);
}

TEST_F(Vivotek1Engine, LoadedQuadPositionsAreSentOnceAfterTheFirstQuadFrame) {
    QString text;
    {
        T360DewarpEngineVivotek1 engine(Lens(1));
        engine.Toolbar()->ViewType = ibQuad;
        engine.Toolbar()->VirtualCamera = 4;
        engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 4);
        for (int n = 0; n < 4; ++n) {
            // AbsolutePTZ acts on the current instance alone, so each one is selected before its
            // position is set.
            engine.Interface().SetCurrentInstance(n);
            engine.Interface().AbsolutePTZ(float(10 * n + 5), 30.5f, 2);
        }
        text = engine.SaveEngineData();
    }
    T360DewarpEngineVivotek1 engine(Lens(1));
    spy.Clear();
    engine.LoadEngineData(text);
    // Loading switches the view at once but holds the positions back until a frame has been
    // dewarped.
    EXPECT_TRUE(spy.Moves.empty());
    EXPECT_EQ(engine.View(), ibQuad);
    EXPECT_EQ(engine.Interface().DewarpType(), 5);
    TFastDIB frame(640, 480, 24);
    ASSERT_TRUE(engine.Dewarp({}, frame, 640, 480));
    ASSERT_EQ(spy.Moves.size(), 4u);
    for (int n = 0; n < 4; ++n) {
        // Handles 0 to 3 belong to the engine that wrote the text, so this engine's start at 4.
        EXPECT_EQ(spy.Moves[std::size_t(n)].Handle, spy.Handles[std::size_t(4 + n)]);
        EXPECT_EQ(Position(engine, n), (TDewarpPosition{10.0 * n + 5, 30.5, 2}));
    }
    // The saved virtual camera 4 must still be selected after all four instances have been sent
    // their positions.
    EXPECT_EQ(engine.Interface().CurrentInstance(), 3);
    ASSERT_TRUE(engine.Dewarp({}, frame, 640, 480));
    EXPECT_EQ(spy.Moves.size(), 4u);

    // A text of another mount restores only the enabled flag; the frames take the single view.
    T360DewarpEngineVivotek1 desk(Lens(2));
    // The toolbar is set to quad and dewarping switched off beforehand, to show which of the two
    // the text changes.
    desk.Toolbar()->ViewType = ibQuad;
    desk.SetDewarpEnabled(false);
    desk.LoadEngineData(text);
    EXPECT_TRUE(desk.DewarpEnabled());
    EXPECT_EQ(desk.View(), ibSingle);
    EXPECT_EQ(desk.Toolbar()->ViewType, ibQuad);
    spy.Clear();
    ASSERT_TRUE(desk.Dewarp({}, frame, 640, 480));
    EXPECT_EQ(spy.Frames.size(), 1u);
    EXPECT_TRUE(spy.Moves.empty());
}

TEST_F(Vivotek1Engine, WithoutTheFirstInstanceNothingIsReached) {
    // A zero handle is what IsInitialized tests for, so this engine counts as having no library.
    spy.Table.Initial = [](TVivotek1Handle* h, std::uint32_t) {
        *h = 0;
        return -1;
    };
    T360DewarpEngineVivotek1 engine(Lens(1));
    TFastDIB frame(64, 48, 24);
    std::memset(frame.Bits(), 0x33, frame.SizeImage());
    EXPECT_FALSE(engine.Dewarp({}, frame, 64, 48));
    EXPECT_EQ(engine.ErrorMessage(), GetLocalizedText(QStringLiteral("IDS_104000")));
    EXPECT_EQ(frame.Line(10)[10], 0x33);
    engine.SimplePTZ(ptzsLeft, 100);
    Finish(engine);
    EXPECT_TRUE(spy.Moves.empty());
    EXPECT_TRUE(spy.Options.empty());
    // A failed set-up keeps the frame as it was.
    spy.Table = FisheyeVivotek1EntryPoints();
    // The installed pointer refers to this table, so changing it in place is enough for the next
    // engine. That engine gets its instances, but its set-up fails.
    spy.Table.SetOption = [](TVivotek1Handle, const TVivotek1OptionBlock*) { return -1; };
    T360DewarpEngineVivotek1 failing(Lens(1));
    EXPECT_FALSE(failing.Dewarp({}, frame, 64, 48));
    EXPECT_EQ(frame.Line(10)[10], 0x33);
}

TEST_F(Vivotek1Engine, TheSingleViewShowsTheChartRingOfItsTilt) {
    TFastDIB chart;
    DrawFisheyeChart(chart, 640, 480);
    // On a ceiling the library's tilt is the angle from the lens axis.
    const struct { float Pan, Tilt; } cases[] = {{0, 0}, {90, 45}, {200, 75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tilt);
        // Mode 1 renders at full size, so the pixel read below comes from the view without any
        // stretching.
        T360DewarpEngineVivotek1 engine(Lens(1, 1, 1));
        engine.Interface().AbsolutePTZ(c.Pan, c.Tilt, 2);
        TFastDIB frame(640, 480, 24);
        for (int y = 0; y < 480; ++y)
            std::memcpy(frame.Line(y), chart.Line(y), 640 * 3);
        ASSERT_TRUE(engine.Dewarp({}, frame, 640, 480));
        // The middle pixel, three bytes each, shows the point the view is aimed at.
        const TChartPlace shown = ReadChartPlace(frame.Line(240) + 320 * 3);
        // The chart counts its angle from the other end: library tilt 75 becomes 15, and 0, along
        // the lens axis, becomes 90.
        const TChartPlace expected = ExpectedPlace(TFisheyeMount::Ceiling, c.Pan, 90 - c.Tilt);
        EXPECT_EQ(shown.Ring, expected.Ring);
        // On the lens axis all sectors meet, so the sector says nothing there.
        if (c.Tilt > 0) {
            EXPECT_EQ(shown.Sector, expected.Sector);
        }
    }
}

} // namespace
