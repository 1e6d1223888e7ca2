/*
 * Drives the Dynacolor engine with real and faked library entries and checks the calls made, the
 * size of the frame and its pixels. A spy replaces the process-wide table and forwards each
 * recorded call to the real library. It has to be declared before the engine, because the wrapper
 * takes the table pointer when it is built and frees its object through it at the end. As the
 * wrapper holds a pointer and not a copy, entries changed later in the spy's table also reach
 * engines that already exist.
 */
#include "presentation/dewarp/engines/DewarpEngineDynacolor1.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/l10n/DTraducao.h"
#include "presentation/dewarp/engines/DewarpEngines.h"
#include "presentation/dewarp/fisheye/FisheyeChart.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Records the calls through the entry-point table and hands them on to our library.
struct TDynacolor1Spy {
    // Holds one text per recorded call, in call order, with the width first; the tests clear it
    // between frames.
    QStringList Calls;
    float CenterX = 0, Diameter = 0;
    // A copy of the real table, so entries that are not replaced below, such as NewObj and Free,
    // run unrecorded.
    TDynacolor1EntryPoints Table = FisheyeDynacolor1EntryPoints();
    // Initialized before the constructor body installs Table, so it still holds the table that was
    // in use before.
    const TDynacolor1EntryPoints* Saved = Dynacolor1Library();

    // Lambdas stored as plain function pointers cannot capture the spy, so they find it through
    // this static pointer. That allows one live spy at a time.
    static TDynacolor1Spy*& Current() {
        static TDynacolor1Spy* spy = nullptr;
        return spy;
    }
    TDynacolor1Spy() {
        Current() = this;
        // This entry takes the width before the height, whereas the draw entries below take the
        // height first.
        Table.SetParameters = [](int o, int w, int h, float cx, float cy, float d, float f, int a, int b,
                                 const TDynacolorBitmapHeader* header) {
            Current()->Calls.append(QStringLiteral("SetParameters %1x%2").arg(w).arg(h));
            Current()->CenterX = cx;
            Current()->Diameter = d;
            FisheyeDynacolor1EntryPoints().SetParameters(o, w, h, cx, cy, d, f, a, b, header);
        };
        // The recorded text swaps the order back: h 600 and w 800 are written as 800x600.
        Table.Dewarp = [](int o, int a, int h, int w, std::uint8_t* out, std::uint8_t* r,
                          const std::uint8_t* p, const TDynacolorBitmapHeader* header, float s, int b) {
            Current()->Calls.append(QStringLiteral("Dewarp %1x%2").arg(w).arg(h));
            return FisheyeDynacolor1EntryPoints().Dewarp(o, a, h, w, out, r, p, header, s, b);
        };
        Table.FWallDewarp = [](int o, int a, int h, int w, std::uint8_t* out, std::uint8_t* r,
                               const std::uint8_t* p, const TDynacolorBitmapHeader* header, float s, int b) {
            Current()->Calls.append(QStringLiteral("FWallDewarp %1x%2").arg(w).arg(h));
            return FisheyeDynacolor1EntryPoints().FWallDewarp(o, a, h, w, out, r, p, header, s, b);
        };
        Table.F360Standard = [](int o, int a, int h, int w, std::uint8_t* out, std::uint8_t* r,
                                const std::uint8_t* p, const TDynacolorBitmapHeader* header, int b, int c,
                                int d, int degrees) {
            Current()->Calls.append(QStringLiteral("F360Standard %1x%2").arg(w).arg(h));
            return FisheyeDynacolor1EntryPoints().F360Standard(o, a, h, w, out, r, p, header, b, c, d,
                                                               degrees);
        };
        // Here the header is the second argument instead of following the source pixels.
        Table.FWall180Panorama = [](int o, const TDynacolorBitmapHeader* header, int h, int w,
                                    std::uint8_t* out, std::uint8_t* r, const std::uint8_t* p) {
            Current()->Calls.append(QStringLiteral("FWall180Panorama %1x%2").arg(w).arg(h));
            return FisheyeDynacolor1EntryPoints().FWall180Panorama(o, header, h, w, out, r, p);
        };
        Dynacolor1Library() = &Table;
    }
    ~TDynacolor1Spy() {
        Dynacolor1Library() = Saved;
        Current() = nullptr;
    }
};

// Builds a blob with both required values. CenterX stays empty, which the geometry check in the
// first test relies on.
QByteArray Lens(int CameraPosition) {
    T360DewarpEngineConfigDynacolor1 config;
    config.CameraPosition = CameraPosition;
    config.Resolution = 3;
    config.Diameter = QStringLiteral("1992");
    return config.Save();
}

// Each case selects a view and expects two recorded calls per frame: SetParameters with the source
// size, then the one draw entry for that mount and view. Position 2 stands for the wall, since
// every value but 0 counts as one.
TEST(Dynacolor1Engine, EachViewLeavesTheFrameAtItsOwnSizeThroughTheEntriesOfTheMount) {
    const struct {
        int Position;
        T360DewarpToolbarButton View;
        QString Call;
        int Height;
        // Cases that name no size get the default of 800 x 600.
        TDynacolorViewSize Size{};
    } cases[] = {
        {0, ibSingle, QStringLiteral("Dewarp 800x600"), 600},
        {0, ibHalfPanorama, QStringLiteral("F360Standard 800x200"), 200},
        {2, ibSingle, QStringLiteral("FWallDewarp 800x600"), 600},
        {2, ibHalfPanorama, QStringLiteral("FWall180Panorama 800x200"), 200},
        // A smaller size set for tests: the frame takes the size the library is asked for.
        {0, ibSingle, QStringLiteral("Dewarp 24x8"), 8, {24, 8}},
        {2, ibHalfPanorama, QStringLiteral("FWall180Panorama 24x6"), 6, {24, 8}},
    };
    // Puts the size back however the test ends.
    struct TRestore {
        // Copied when restore is declared, before the loop writes its first size; the destructor
        // also runs when a failed ASSERT leaves the test early.
        TDynacolorViewSize Size = Dynacolor1ViewSize();
        ~TRestore() { Dynacolor1ViewSize() = Size; }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Call.toStdString());
        Dynacolor1ViewSize() = c.Size;
        TDynacolor1Spy spy;
        T360DewarpEngineDynacolor1 engine(Lens(c.Position));
        EXPECT_TRUE(engine.GetPTZSupportList().IsEmpty());
        engine.Toolbar()->OnViewChange(engine.Toolbar(), c.View, 1);
        // The view is 24 bits deep for a 32-bit source too.
        for (const int bpp : {32, 24}) {
            TFastDIB frame(1280, 720, bpp);
            spy.Calls.clear();
            ASSERT_TRUE(engine.Dewarp({}, frame, 1280, 720));
            // The panorama's height query is not replaced by the spy, so it does not appear in
            // this list.
            EXPECT_EQ(spy.Calls, (QStringList{QStringLiteral("SetParameters 1280x720"), c.Call}));
            EXPECT_EQ(frame.Width(), c.Size.Width);
            EXPECT_EQ(frame.Height(), c.Height); // the frame's row order is kept
            EXPECT_EQ(frame.Bpp(), 24);
        }
        // The blob has no centre, so 1303 can only come from the engine's fixed geometry.
        EXPECT_EQ(spy.CenterX, 1303);
        EXPECT_EQ(spy.Diameter, 1992);
    }
}

TEST(Dynacolor1Engine, LensDataWithoutItsRequiredValuesMakesNoEngine) {
    RegisterBuiltInDewarpEngines();
    EXPECT_NE(CreateLensDewarpEngine(ltFisheye, deDynacolor1, Lens(0)), nullptr);
    // Bytes that cannot be parsed leave the config at its defaults, and position 0 still makes an
    // engine.
    EXPECT_NE(CreateLensDewarpEngine(ltFisheye, deDynacolor1, QByteArray("no blob")), nullptr);
    TCommParams onlyPosition;
    onlyPosition.CreateIntegerParam(QStringLiteral("CameraPosition"), 0);
    EXPECT_EQ(CreateLensDewarpEngine(ltFisheye, deDynacolor1, onlyPosition.Serialize()), nullptr);
    // A text "0" does not pass for the integer 0: the strict read refuses a value of the wrong
    // type.
    TCommParams wrongType;
    wrongType.CreateStringParam(QStringLiteral("CameraPosition"), QStringLiteral("0"));
    wrongType.CreateIntegerParam(QStringLiteral("Resolution"), 1);
    EXPECT_EQ(CreateLensDewarpEngine(ltFisheye, deDynacolor1, wrongType.Serialize()), nullptr);
}

// One bottom-up or top-down frame goes through three engines in turn, and none may change its size
// or its fill.
TEST(Dynacolor1Engine, TurnedOffOrWithoutLibraryTheFrameStaysAsItCame) {
    TDynacolor1Spy spy;
    T360DewarpEngineDynacolor1 engine(Lens(0));
    // A click on the selected single view turns dewarping off.
    engine.Toolbar()->OnDewarpChange(engine.Toolbar(), false);
    TFastDIB frame(320, -240, 24);
    // A non-zero fill, so that black or drawn pixels would show. Byte 500 lies in the first row of
    // 960 bytes.
    std::memset(frame.Bits(), 0x21, frame.SizeImage());
    // Being turned off is no failure: the call answers true and leaves the frame alone.
    EXPECT_TRUE(engine.Dewarp({}, frame, 320, 240));
    EXPECT_EQ(frame.Width(), 320);
    EXPECT_EQ(frame.Bits()[500], 0x21);

    // One null entry makes the table incomplete, even one the wrapper does not call itself, so the
    // next engine gets no library object.
    spy.Table.GetPTValue = nullptr;
    T360DewarpEngineDynacolor1 missing(Lens(0));
    EXPECT_FALSE(missing.Dewarp({}, frame, 320, 240));
    EXPECT_EQ(missing.ErrorMessage(), GetLocalizedText(QStringLiteral("IDS_104000")));
    EXPECT_EQ(frame.Width(), 320);
    EXPECT_EQ(frame.Bits()[500], 0x21);

    // A library that raises: the frame keeps its size and pixels.
    spy.Table.GetPTValue = FisheyeDynacolor1EntryPoints().GetPTValue;
    // Clears 100 bytes before it throws, so the check of byte 50 would fail if the library had
    // drawn into the frame itself.
    spy.Table.Dewarp = [](int, int, int, int, std::uint8_t* out, std::uint8_t*, const std::uint8_t*,
                          const TDynacolorBitmapHeader*, float, int) -> int {
        std::memset(out, 0, 100);
        throw std::runtime_error("library fault");
    };
    T360DewarpEngineDynacolor1 faulty(Lens(0));
    EXPECT_FALSE(faulty.Dewarp({}, frame, 320, 240));
    EXPECT_EQ(frame.Width(), 320);
    EXPECT_EQ(frame.Bits()[50], 0x21);
}

TEST(Dynacolor1Engine, TheSingleViewShowsTheChartUnderTheCeilingOrAheadOnTheWall) {
    // A 1280 x 720 frame cannot hold the fixed circle: the default circle is dewarped.
    TFastDIB chart;
    DrawFisheyeChart(chart, 1280, 720);
    const struct {
        int Position;
        TFisheyeMount Mount;
        double Pan, Tilt;
    } cases[] = {{0, TFisheyeMount::Ceiling, 0, 45}, {2, TFisheyeMount::Wall, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Position);
        T360DewarpEngineDynacolor1 engine(Lens(c.Position));
        TFastDIB frame(1280, -720, 24);
        // Copies raw memory, so the frame must have the chart's row order and depth.
        std::memcpy(frame.Bits(), chart.Bits(), chart.SizeImage());
        ASSERT_TRUE(engine.Dewarp({}, frame, 1280, 720));
        // A little below and right of the centre, off the sector edges the centre lies on.
        const TChartPlace shown = ReadChartPlace(frame.Line(310) + 440 * 3);
        // The point read is 40 columns right of and 10 rows below the centre 400, 300. Its ring
        // must match that of the expected direction, while its sector only has to be a valid one.
        EXPECT_EQ(shown.Ring, ExpectedPlace(c.Mount, c.Pan, c.Tilt).Ring);
        EXPECT_GE(shown.Sector, 0);
    }
}

TEST(Dynacolor1Engine, TheFrameBecomesTheLibraryViewOrBlackWhenTheLibraryDrawsNothing) {
    TFastDIB chart;
    DrawFisheyeChart(chart, 1280, 720);
    // Compared byte for byte below, so it needs the same size and row layout as the engine's view.
    const TFastDIB expected = DrawBareChartView(chart, TFisheyeMount::Ceiling, {0, 45, 90}, 800, 600);
    ASSERT_FALSE(expected.IsEmpty());

    TDynacolor1Spy spy;
    T360DewarpEngineDynacolor1 engine(Lens(0));
    TFastDIB frame;
    // Twice, so that the second view is drawn over the memory of an earlier frame.
    for (int round = 0; round < 2; ++round) {
        // Dewarp replaces the frame with the view, so each round needs a fresh copy of the chart.
        CopyDIB(chart, frame);
        ASSERT_TRUE(engine.Dewarp({}, frame, 1280, 720));
        // The chart is top-down, and the view takes over that sign. As an ASSERT it also stops the
        // test before memcmp reads a buffer of another size.
        ASSERT_EQ(frame.Height(), -600);
        EXPECT_EQ(std::memcmp(frame.Bits(), expected.Bits(), expected.SizeImage()), 0);
    }

    // A library that answers a failure without drawing leaves a black view, not earlier pixels.
    spy.Table.Dewarp = [](int, int, int, int, std::uint8_t*, std::uint8_t*, const std::uint8_t*,
                          const TDynacolorBitmapHeader*, float, int) { return -1; };
    CopyDIB(chart, frame);
    ASSERT_TRUE(engine.Dewarp({}, frame, 1280, 720));
    ASSERT_EQ(frame.Height(), -600);
    // Every byte has to be 0, so a single leftover of the chart or of the earlier view fails the
    // test.
    EXPECT_EQ(std::count(frame.Bits(), frame.Bits() + frame.SizeImage(), 0),
              std::ptrdiff_t(frame.SizeImage()));
}

} // namespace
