/*
 * Runs the GrandEye dewarp engine on a fake clock and checks what reaches the library. The fixture
 * holds a spy that puts its own entry-point table into the global slot before a test builds an
 * engine; its replaced entries note a call and, unless painting, pass it on. The tests drive the
 * engine through toolbar events, PTZ calls and saved text, then compare library positions,
 * recorded renders or pixels. Engines are locals of the test bodies, so they are gone before the
 * spy puts the former table back.
 */
#include "presentation/dewarp/engines/DewarpEngineGrandEye1.h"

#include "foundation/l10n/DTraducao.h"
#include "presentation/dewarp/fisheye/FisheyeChart.h"
#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Records renders and absolute positions through the entry-point table; renders either pass on
// to our library or paint each view in a colour of its own.
struct TGrandEye1Spy {
    struct TRender {
        TGrandEyeView View;
        int Width, Height, Quality;
    };
    std::vector<TRender> Renders;
    int AbsoluteCalls = 0;
    bool Paint = false;
    std::map<TGrandEyeView, std::uint8_t> Colours;
    TGrandEye1EntryPoints Table = FisheyeGrandEye1EntryPoints();
    // Filled before the constructor body overwrites the slot, so it still holds the table the
    // destructor must put back.
    const TGrandEye1EntryPoints* Saved = GrandEye1Library();

    // The table takes plain function pointers, so its lambdas cannot capture the spy and find it
    // through this static pointer instead. That allows one spy at a time.
    static TGrandEye1Spy*& Current() {
        static TGrandEye1Spy* spy = nullptr;
        return spy;
    }
    TGrandEye1Spy() {
        Current() = this;
        Table.ViewCreate = [] {
            const TGrandEyeView view = FisheyeGrandEye1EntryPoints().ViewCreate();
            // The size is read before the new key goes in, so the first four views get 0x40, 0x60,
            // 0x80 and 0xA0, which tells the quarters apart by one byte.
            Current()->Colours[view] = std::uint8_t(0x40 + 0x20 * Current()->Colours.size());
            return view;
        };
        Table.ViewAbsolutePTZ = [](TGrandEyeView v, float p, float t, float z) {
            ++Current()->AbsoluteCalls;
            FisheyeGrandEye1EntryPoints().ViewAbsolutePTZ(v, p, t, z);
        };
        Table.ViewRenderFrame = [](TGrandEyeView v, const std::uint8_t* in, int size, int iw, int ih, int r,
                                   std::uint8_t* out, int ow, int oh, int q) {
            Current()->Renders.push_back({v, ow, oh, q});
            if (!Current()->Paint)
                return FisheyeGrandEye1EntryPoints().ViewRenderFrame(v, in, size, iw, ih, r, out, ow, oh, q);
            // Rows of 24-bit pixels are padded to a multiple of 4 bytes: 640 pixels need 1920
            // bytes as they are, 641 need 1923 and take 1924.
            std::memset(out, Current()->Colours[v],
                        std::size_t(size_t(ow) * 3 + 3) / 4 * 4 * std::size_t(oh));
            return 0;
        };
        GrandEye1Library() = &Table;
    }
    ~TGrandEye1Spy() {
        GrandEye1Library() = Saved;
        Current() = nullptr;
    }
};

QByteArray Lens(int WallAngle, int Quality = rqMedium) {
    T360DewarpEngineConfigGrandEye1 config;
    config.CameraPosition = WallAngle;
    config.DewarpMode = Quality;
    return config.Save();
}

class GrandEye1Engine : public FakeTimeTest {
protected:
    TGrandEye1Spy spy;
};

TEST_F(GrandEye1Engine, QuadDrawsFourQuartersEachAtItsPlace) {
    T360DewarpEngineGrandEyeV1 engine(Lens(90, rqSlow));
    // The toolbar counts virtual cameras from 1 and the engine from 0, so camera 2 is read back as
    // 1.
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 2);
    EXPECT_EQ(engine.VirtualCamera(), 1);
    spy.Paint = true;
    TFastDIB frame(1280, -720, 24);
    ASSERT_TRUE(engine.Dewarp({}, frame, 1280, 720));
    ASSERT_EQ(spy.Renders.size(), 4u);
    for (const auto& render : spy.Renders) {
        EXPECT_EQ(render.Width, 640);
        EXPECT_EQ(render.Height, 360);
        EXPECT_EQ(render.Quality, rqSlow);
    }
    const auto colour = [&](int index) { return spy.Colours[spy.Renders[std::size_t(index)].View]; };
    // The quarters meet at column 640 and row 360, so columns 10 and 700 on rows 10 and 400 fall
    // into one quarter each, in render order: top left, top right, bottom left, bottom right. The
    // last pixel proves that the fourth reaches the frame's corner.
    EXPECT_EQ(frame.Line(10)[10 * 3], colour(0));
    EXPECT_EQ(frame.Line(10)[700 * 3], colour(1));
    EXPECT_EQ(frame.Line(400)[10 * 3], colour(2));
    EXPECT_EQ(frame.Line(400)[700 * 3], colour(3));
    EXPECT_EQ(frame.Line(719)[1279 * 3], colour(3));

    // Any other view draws the first view over the whole frame.
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibFullPanorama, 1);
    // The colour lambda looks into Renders when it is called, so after this index 0 means the one
    // new render.
    spy.Renders.clear();
    ASSERT_TRUE(engine.Dewarp({}, frame, 1280, 720));
    ASSERT_EQ(spy.Renders.size(), 1u);
    EXPECT_EQ(spy.Renders[0].Width, 1280);
    EXPECT_EQ(frame.Line(400)[700 * 3], colour(0));
}

TEST_F(GrandEye1Engine, AMoveSetsItsClampedTargetAtOnceAndHoldsItForItsDuration) {
    T360DewarpEngineGrandEyeV1 engine(Lens(90));
    auto* view = engine.Interface().View(0);
    view->SetAbsolutePosition(100, 90, 165);
    // Placing the view just above went through the spied entry too and must not count as part of
    // the move.
    spy.AbsoluteCalls = 0;
    const TClockTime start = clock.Now();
    engine.SimplePTZ(ptzsZoomWide, 100);
    float pan, tilt, zoom;
    view->GetPTZPosition(pan, tilt, zoom);
    // The wide step adds 10 degrees to 165; the sum of 175 is cut to the upper limit of 170,
    // before the clock has advanced at all.
    EXPECT_EQ(zoom, 170);
    EXPECT_EQ(pan, 100);
    // The second condition ends the loop if the move never finishes, so a failure shows in the
    // checks below and not as a hang.
    while (engine.Motion().Moving() && clock.ElapsedMs(start) < 2000)
        Run(10);
    EXPECT_GE(clock.ElapsedMs(start), 800);
    EXPECT_LT(clock.ElapsedMs(start), 820);
    // 800 ms in steps of 10 ms make 80 rounds, and the target is set again in each of them.
    EXPECT_GE(spy.AbsoluteCalls, 80);
    view->GetPTZPosition(pan, tilt, zoom);
    EXPECT_EQ(zoom, 170);
}

TEST_F(GrandEye1Engine, DiagonalsMoveLikeTheirTwoDirections) {
    const struct {
        TPTZSimpleOperation Operation;
        float Pan, Tilt;
    } cases[] = {{ptzsDownLeft, 40, 40}, {ptzsDownRight, 60, 40}, {ptzsUpLeft, 40, 60}, {ptzsUp, 50, 60}};
    for (const auto& c : cases) {
        // A new engine per case puts the view back at pan 50 and tilt 50, so a step of 10 gives 40
        // or 60 and an untouched axis stays at 50.
        T360DewarpEngineGrandEyeV1 engine(Lens(90));
        engine.SimplePTZ(c.Operation, 0); // no duration: lands at once
        float pan, tilt, zoom;
        engine.Interface().View(0)->GetPTZPosition(pan, tilt, zoom);
        EXPECT_EQ(pan, c.Pan) << int(c.Operation);
        EXPECT_EQ(tilt, c.Tilt) << int(c.Operation);
    }
}

TEST_F(GrandEye1Engine, JoystickStepsFollowTheWallAngleMirror) {
    T360DewarpEngineGrandEyeV1 mirrored(Lens(-90));
    // Full deflection gives a drift of 1 against the stick: pan 100 would be -1 and the mirror
    // makes it 1, while tilt -100 gives 1 without any mirror.
    mirrored.JoystickPTZ(100, 1, 100, 100, 100, 1, 100, -100, 100, 1, 100, 0);
    EXPECT_DOUBLE_EQ(mirrored.Motion().DriftSteps().Pan, 1); // negative for a positive position, mirrored
    EXPECT_DOUBLE_EQ(mirrored.Motion().DriftSteps().Tilt, 1);
    mirrored.Toolbar()->OnViewChange(mirrored.Toolbar(), ibHalfPanorama, 1);
    mirrored.JoystickPTZ(100, 1, 100, 100, 100, 1, 100, 0, 100, 1, 100, 0);
    // The half panorama is not mirrored, so the same pan deflection now gives -1 at the same wall
    // angle.
    EXPECT_DOUBLE_EQ(mirrored.Motion().DriftSteps().Pan, -1);
}

TEST_F(GrandEye1Engine, AWallAngleOfZeroOffersOnlyTheSingleView) {
    T360DewarpEngineGrandEyeV1 engine(Lens(0));
    const T360DewarpToolbarButtons buttons = engine.Toolbar()->GetAvailableButtons();
    EXPECT_TRUE(buttons.Contains(ibSingle));
    for (const auto view : {ibQuad, ibHalfPanorama, ibFullPanorama, ibPanoDoubleFixed})
        EXPECT_FALSE(buttons.Contains(view));
}

TEST_F(GrandEye1Engine, WithoutACompleteLibraryNothingIsReached) {
    // The gap must exist before the engine is built, because the wrapper takes the table when it
    // is made.
    spy.Table.Required[30] = nullptr;
    T360DewarpEngineGrandEyeV1 engine(Lens(90));
    TFastDIB frame(320, -240, 24);
    EXPECT_FALSE(engine.Dewarp({}, frame, 320, 240));
    EXPECT_EQ(engine.ErrorMessage(), GetLocalizedText(QStringLiteral("IDS_104000")));
    EXPECT_TRUE(engine.SaveEngineData().isEmpty());
    engine.SimplePTZ(ptzsRight, 0);
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 4);
    EXPECT_TRUE(spy.Renders.empty());
}

TEST_F(GrandEye1Engine, EngineDataRestoresPositionsForTheSameWallAngle) {
    QString text;
    {
        T360DewarpEngineGrandEyeV1 engine(Lens(90));
        engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 3);
        // The event handler is called directly, so the toolbar's own fields are set here for the
        // saved text to carry them.
        engine.Toolbar()->ViewType = ibQuad;
        engine.Toolbar()->VirtualCamera = 3;
        engine.SimplePTZ(ptzsLeft, 0);
        text = engine.SaveEngineData();
    }
    T360DewarpEngineGrandEyeV1 same(Lens(90));
    same.LoadEngineData(text);
    EXPECT_EQ(same.VirtualCamera(), 2);
    float pan, tilt, zoom;
    same.Interface().View(2)->GetPTZPosition(pan, tilt, zoom);
    EXPECT_EQ(pan, 40);
    EXPECT_EQ(same.Toolbar()->ViewType, ibQuad);

    // Without "CA" the text counts as made at a wall angle of 90.
    T360DewarpEngineGrandEyeV1 noAngle(Lens(90));
    // Replaces everything in front of the toolbar entry by an enabled flag. The cut starts two
    // characters before "-TO:" to keep the prefix that belongs to that entry, as the 4 belongs to
    // "EN:1".
    noAngle.LoadEngineData(QStringLiteral("4-EN:1") + text.mid(text.indexOf(QStringLiteral("-TO:")) - 2));
    noAngle.Interface().View(2)->GetPTZPosition(pan, tilt, zoom);
    EXPECT_EQ(pan, 40);
    T360DewarpEngineGrandEyeV1 other(Lens(30));
    // The text was saved at 90 and this engine stands at 30, so its positions are ignored and pan
    // stays at the initial 50, not 40.
    other.LoadEngineData(text);
    other.Interface().View(2)->GetPTZPosition(pan, tilt, zoom);
    EXPECT_EQ(pan, 50);
}

TEST_F(GrandEye1Engine, TheDefaultViewShowsTheChartSectorOfItsPosition) {
    // Every view starts at pan 50, tilt 50, zoom 50; on a wall pan 0..360 spans 90° either way of
    // ahead.
    const struct {
        int WallAngle;
        TFisheyeMount Mount;
        // On the wall, pan 50 of 360 is 25 of the 180 degrees shown, and counted from -90 that is
        // -65; tilt 50 counted from -90 is -40.
        double Pan, Tilt;
    } cases[] = {{0, TFisheyeMount::Ceiling, 50, 65}, {90, TFisheyeMount::Wall, -65, -40}};
    TFastDIB chart;
    DrawFisheyeChart(chart, 640, 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.WallAngle);
        T360DewarpEngineGrandEyeV1 engine(Lens(c.WallAngle));
        TFastDIB frame(640, 480, 24); // bottom-up: the library gets its rows top-down
        for (int y = 0; y < 480; ++y)
            std::memcpy(frame.Line(y), chart.Line(y), 640 * 3);
        ASSERT_TRUE(engine.Dewarp({}, frame, 640, 480));
        // Row 240 and column 320 are the middle of the frame, where the direction the view points
        // at appears. Comparing sector and ring leaves room for small differences in resampling.
        const TChartPlace shown = ReadChartPlace(frame.Line(240) + 320 * 3);
        const TChartPlace expected = ExpectedPlace(c.Mount, c.Pan, c.Tilt);
        EXPECT_EQ(shown.Sector, expected.Sector);
        EXPECT_EQ(shown.Ring, expected.Ring);
    }
}

} // namespace
