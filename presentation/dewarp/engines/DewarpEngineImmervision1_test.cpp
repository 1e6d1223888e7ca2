/*
 * Drives the engine through its public calls and checks what reaches the library, where the views
 * end up, which message is given and what the frame's pixels show. A recording copy of the
 * entry-point table stands between the engine and the library, so the real geometry still runs
 * while call order and arguments are kept. The table has to be in place before an engine is made
 * and has to outlive it, which the fixture's member takes care of. Moves run on the fixture's fake
 * time, so a test advances it before reading an end position. The chart tests close the loop by
 * finding a known place in the drawn picture before and after a move.
 */
#include "presentation/dewarp/engines/DewarpEngineImmervision1.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/l10n/DTraducao.h"
#include "presentation/dewarp/engines/DewarpEngines.h"
#include "presentation/dewarp/fisheye/FisheyeChart.h"
#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

// Records the calls of the entry-point table in order and passes them on to our library; the
// results of "SetVideoParams" and "Update" can be replaced.
struct TImmervision1Spy {
    struct TCall {
        std::string Name;
        std::vector<double> Args;
    };
    // The blocks are kept by value, because the engine passes pointers to blocks it goes on using
    // and a test reads them after the call has returned.
    struct TVideoParams {
        TIMVBlock Input, Output;
        int ColorFormat;
        int ViewType;
        int CameraPosition;
    };
    std::vector<TCall> Calls;
    std::vector<TVideoParams> Params;
    // An empty value lets the library's own result through. A set one stays in force for later
    // calls and engines until it is reset.
    std::optional<int> VideoParamsResult, UpdateResult;
    // A copy, so replacing entries leaves the library's own table as it was. An entry that is not
    // replaced goes straight to the library and leaves no record in Calls.
    TImmervision1EntryPoints Table = FisheyeImmervision1EntryPoints();
    // Read while the members are initialised, which is before the constructor's body puts Table in
    // its place; the destructor needs the earlier pointer.
    const TImmervision1EntryPoints* Saved = Immervision1Library();

    // The lambdas in the table capture nothing, so they find their spy through this one pointer.
    // Only one spy may be alive at a time: a second would take over the records, and its end would
    // leave the pointer null for the first.
    static TImmervision1Spy*& Current() {
        static TImmervision1Spy* spy = nullptr;
        return spy;
    }
    static const TImmervision1EntryPoints& Ours() { return FisheyeImmervision1EntryPoints(); }
    static void Log(const char* name, std::vector<double> args = {}) {
        Current()->Calls.push_back({name, std::move(args)});
    }

    TImmervision1Spy() {
        Current() = this;
        Table.SetVideoParams = [](TIMVHandle h, const TIMVBlock* in, const TIMVBlock* out, int color,
                                  std::uint8_t view, int position) {
            Log("SetVideoParams");
            Current()->Params.push_back({*in, *out, color, view, position});
            // The library is called even when its result is about to be replaced. A test of a
            // failed preparation therefore fails only in the engine's eyes, and the library itself
            // is prepared as usual.
            const int result = Ours().SetVideoParams(h, in, out, color, view, position);
            return Current()->VideoParamsResult.value_or(result);
        };
        Table.SetViewType = [](TIMVHandle h, std::uint8_t view) {
            Log("SetViewType", {double(view)});
            Ours().SetViewType(h, view);
        };
        Table.SetCameraPosition = [](TIMVHandle h, int position) {
            Log("SetCameraPosition", {double(position)});
            Ours().SetCameraPosition(h, position);
        };
        Table.SetZoomLimits = [](TIMVHandle h, float min, float max) {
            Log("SetZoomLimits", {min, max});
            Ours().SetZoomLimits(h, min, max);
        };
        // The values are recorded before the call is passed on, because the pointers are not const
        // and the library could write through them. The order in Args is pan, tilt, zoom, relative
        // flag, view.
        Table.SetPosition = [](TIMVHandle h, float* pan, float* tilt, float* zoom, int relative, int view) {
            Log("SetPosition", {*pan, *tilt, *zoom, double(relative), double(view)});
            Ours().SetPosition(h, pan, tilt, zoom, relative, view);
        };
        Table.Update = [](TIMVHandle h) {
            Log("Update");
            const int result = Ours().Update(h);
            return Current()->UpdateResult.value_or(result);
        };
        Table.SetLens = [](TIMVHandle h, const char* lens) {
            // Args holds numbers only, so the lens identifier becomes part of the name, as in
            // "SetLens B9VVT". Named compares whole names and does not find such a call under
            // "SetLens" alone.
            Log(("SetLens " + std::string(lens)).c_str());
            Ours().SetLens(h, lens);
        };
        Table.SetFiltering = [](TIMVHandle h, int filter) {
            Log("SetFiltering", {double(filter)});
            Ours().SetFiltering(h, filter);
        };
        Table.SetProjectionType = [](TIMVHandle h, int projection, const float* value) {
            Log("SetProjectionType", {double(projection), *value});
            Ours().SetProjectionType(h, projection, value);
        };
        Table.GetPositionFromOutputVideoPoint = [](TIMVHandle h, int x, int y, float* pan, float* tilt) {
            Log("GetPositionFromOutputVideoPoint", {double(x), double(y)});
            return Ours().GetPositionFromOutputVideoPoint(h, x, y, pan, tilt);
        };
        // Four corners are recorded whatever the count says, so the engine must pass at least
        // four. Args holds the count first and then x and y of each corner in turn.
        Table.GetPositionFromOutputVideoPolygon_1 = [](TIMVHandle h, int count, const int* x, const int* y,
                                                       float* pan, float* tilt, float* zoom) {
            Log("GetPositionFromOutputVideoPolygon_1",
                {double(count), double(x[0]), double(y[0]), double(x[1]), double(y[1]), double(x[2]),
                 double(y[2]), double(x[3]), double(y[3])});
            return Ours().GetPositionFromOutputVideoPolygon_1(h, count, x, y, pan, tilt, zoom);
        };
        Immervision1Library() = &Table;
    }
    // An engine keeps a pointer to Table, and the lambdas follow Current without a check, so
    // engines have to be gone by now. Those in the tests are locals of the test body and end
    // before the fixture does.
    ~TImmervision1Spy() {
        Immervision1Library() = Saved;
        Current() = nullptr;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const TCall& call : Calls)
            names.push_back(call.Name);
        return names;
    }
    std::vector<TCall> Named(const std::string& name) const {
        std::vector<TCall> calls;
        for (const TCall& call : Calls)
            if (call.Name == name)
                calls.push_back(call);
        return calls;
    }
};

// Returns the settings in their saved form, which is what the engine's constructor takes, so the
// tests depend on Save and Load agreeing with each other.
QByteArray Lens(int CameraPosition, int DewarpMode = dmNormal, int Filter = ifFilterNone,
                const QString& LensType = QString()) {
    T360DewarpEngineConfigImmervision1 config;
    config.CameraPosition = CameraPosition;
    config.DewarpMode = DewarpMode;
    config.Filter = Filter;
    config.LensType = LensType;
    return config.Save();
}

using TArgs = std::vector<double>;

class Immervision1Engine : public FakeTimeTest {
protected:
    // As a member it is made before the test body runs, so every engine made there picks up the
    // recording table.
    TImmervision1Spy spy;

    // View 0 reads whichever view is current; 1 to 4 read that view without making it current.
    static TDewarpPosition Position(T360DewarpEngineImmervision1& engine, int View = 0) {
        float pan = 0, tilt = 0, zoom = 0;
        if (View == 0)
            engine.Interface().GetPosition(pan, tilt, zoom);
        else
            engine.Interface().GetPosition(View, pan, tilt, zoom);
        return {pan, tilt, zoom};
    }
    // Runs at most 200 steps of 10 ms, which is 2000 ms and well past the longest move of 800 ms.
    // The limit keeps a move that never ends from hanging the test; the position checks that
    // follow would then fail.
    void Finish(T360DewarpEngineImmervision1& engine) {
        for (int n = 0; n < 200 && engine.Motion().Moving(); ++n)
            Run(10);
    }
};

TEST_F(Immervision1Engine, CreationAndTheQuadViewSendTheDefaultPositionsBeforeTheLibraryHearsOfThem) {
    T360DewarpEngineImmervision1 engine(Lens(1, dmNormal, ifFilterBilinear, QStringLiteral("B9VVT")));
    const std::vector<std::string> creation = {
        "SetZoomLimits", "SetPosition", // camera position 0 at creation
        "SetLens B9VVT", "SetZoomLimits", "SetPosition", "SetCameraPosition", "SetFiltering"};
    EXPECT_EQ(spy.Names(), creation);
    // The indexes follow the order of the list above: call 1 is the wall's default position 0, 0,
    // 115 and call 4 the ceiling's 0, 45, 115, which goes out before the library is told of camera
    // position 1 in call 5. Neither the projection nor the picture sizes are sent at creation;
    // they wait for the first frame.
    EXPECT_EQ(spy.Calls[0].Args, (TArgs{23, 180}));
    EXPECT_EQ(spy.Calls[1].Args, (TArgs{0, 0, 115, 0, 1}));
    EXPECT_EQ(spy.Calls[4].Args, (TArgs{0, 45, 115, 0, 1}));
    EXPECT_EQ(spy.Calls[5].Args, TArgs{1});
    EXPECT_EQ(spy.Calls[6].Args, TArgs{1});
    EXPECT_EQ(engine.GetPTZSupportList(), (TPTZSupportList{psSimplePTZ, psRelativePTZ, psSimultaneousPT,
                                                           psAbsolutePTZ, psAreaZoom, psJoystickPTZ}));
    EXPECT_EQ(engine.Toolbar()->GetAvailableButtons(),
              (T360DewarpToolbarButtons{ibSingle, ibQuad, ibHalfPanorama, ibVirtualCamera1, ibVirtualCamera2,
                                        ibVirtualCamera3, ibVirtualCamera4}));

    spy.Calls.clear();
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 3);
    EXPECT_EQ(spy.Names(), (std::vector<std::string>{"SetZoomLimits", "SetPosition", "SetPosition",
                                                     "SetPosition", "SetPosition", "SetViewType"}));
    // Call 0 is the zoom limits, so the call index equals the view number here. The view type
    // follows as call 5, after all four positions.
    for (int view = 1; view <= 4; ++view)
        EXPECT_EQ(spy.Calls[std::size_t(view)].Args, (TArgs{0, 45, 115, 0, double(view)}));
    EXPECT_EQ(spy.Calls[5].Args, TArgs{1});
    EXPECT_EQ(engine.Interface().ViewIndex(), 3);
    // The same view again changes nothing in the library; the panorama starts at 0, 0, 0.
    spy.Calls.clear();
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 2);
    EXPECT_TRUE(spy.Calls.empty());
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibHalfPanorama, 1);
    // A panorama counts as one view, so a single position is sent, for view 1.
    ASSERT_EQ(spy.Named("SetPosition").size(), 1u);
    EXPECT_EQ(spy.Named("SetPosition")[0].Args, (TArgs{0, 0, 0, 0, 1}));

    // A panomorph lens gets this engine whatever engine type is stored.
    RegisterBuiltInDewarpEngines();
    const auto created = CreateLensDewarpEngine(ltPanomorph, deACTi1, Lens(1));
    EXPECT_NE(dynamic_cast<T360DewarpEngineImmervision1*>(created.get()), nullptr);
}

TEST_F(Immervision1Engine, PreparesThePicturesOncePerFrameSizeAtTheScaleOfItsMode) {
    // The divisors are 2, 4 and 1, so 1920 x 1080 becomes 960 x 540, 480 x 270 or stays as it is.
    // Mode 9 is none of the enum's values and has to fall back to divisor 1.
    const struct {
        int DewarpMode, Width, Height;
    } cases[] = {
        {dmNormal, 960, 540}, {dmHighPerformance, 480, 270}, {dmHighQuality, 1920, 1080}, {9, 1920, 1080}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DewarpMode);
        T360DewarpEngineImmervision1 engine(Lens(2, c.DewarpMode));
        spy.Calls.clear();
        spy.Params.clear();
        TFastDIB frame(1920, 1080, 24);
        ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
        EXPECT_EQ(frame.Width(), 1920);
        EXPECT_EQ(frame.AbsHeight(), 1080);
        EXPECT_EQ(spy.Names(), (std::vector<std::string>{"SetVideoParams", "SetProjectionType", "Update"}));
        EXPECT_EQ(spy.Calls[1].Args, (TArgs{ipLinear, 1.0}));
        ASSERT_EQ(spy.Params.size(), 1u);
        const auto& p = spy.Params[0];
        // The first six words of a block are width and height, two zeros, then width and height
        // again. The input has the frame's size and the output the divided one.
        const std::intptr_t input[6] = {1920, 1080, 0, 0, 1920, 1080};
        const std::intptr_t output[6] = {c.Width, c.Height, 0, 0, c.Width, c.Height};
        for (int n = 0; n < 6; ++n) {
            EXPECT_EQ(p.Input.Words[n], input[n]) << "input word " << n;
            EXPECT_EQ(p.Output.Words[n], output[n]) << "output word " << n;
        }
        EXPECT_NE(p.Input.Words[6], 0);
        EXPECT_NE(p.Output.Words[6], 0);
        EXPECT_EQ(p.ColorFormat, 260);
        EXPECT_EQ(p.ViewType, 0);
        EXPECT_EQ(p.CameraPosition, 2);
        // A steady frame only updates; a frame of another size prepares again.
        spy.Calls.clear();
        ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
        EXPECT_EQ(spy.Names(), std::vector<std::string>{"Update"});
        // The second frame differs in size, in depth and in the sign of its height. The depth
        // changes the colour format from 260 for 24 bits to 261 for 32 bits.
        TFastDIB other(1280, -720, 32);
        ASSERT_TRUE(engine.Dewarp({}, other, 1280, 720));
        // Params was not cleared after the first frame, so entry 1 is the new preparation. Its
        // output width keeps the mode's divisor: for the normal mode 1280 * 960 / 1920 = 640.
        ASSERT_EQ(spy.Params.size(), 2u);
        EXPECT_EQ(spy.Params[1].ColorFormat, 261);
        EXPECT_EQ(spy.Params[1].Output.Words[0], 1280 * c.Width / 1920);
    }
}

TEST_F(Immervision1Engine, FailuresKeepTheFrameAndSayWhy) {
    const struct {
        const char* Step;
        int Code;
        QString Message;
    } cases[] = {
        {"prepare", ecNotPanomorph, GetLocalizedText(QStringLiteral("IDS_104001"))},
        {"prepare", ecNotInitialized, GetLocalizedText(QStringLiteral("IDS_104000"))},
        {"prepare", ecColorInvalid, QString::fromUtf8("Formato de cor inválido")},
        {"update", ecNotPanomorph, GetLocalizedText(QStringLiteral("IDS_104001"))},
        {"update", ecOutOfMemory, QString::fromUtf8("Memória insuficiente")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Step << " " << c.Code);
        // The engine is made first and the result replaced afterwards. The bits of 0x7700 are
        // added to the code, yet the message has to be that of the bare code, so the engine must
        // go by the low byte alone.
        T360DewarpEngineImmervision1 engine(Lens(1));
        (std::string(c.Step) == "prepare" ? spy.VideoParamsResult : spy.UpdateResult) = c.Code | 0x7700;
        TFastDIB frame(64, 48, 24);
        // A uniform fill makes a drawn pixel stand out: the byte read back after the failure must
        // still be 0x33.
        std::memset(frame.Bits(), 0x33, frame.SizeImage());
        EXPECT_FALSE(engine.Dewarp({}, frame, 64, 48));
        EXPECT_EQ(engine.ErrorMessage(), c.Message);
        EXPECT_EQ(frame.Line(10)[10], 0x33);
        // A failed preparation is made again with the next frame; success clears the message.
        spy.VideoParamsResult.reset();
        spy.UpdateResult.reset();
        spy.Params.clear();
        EXPECT_TRUE(engine.Dewarp({}, frame, 64, 48));
        // After a failed update the pictures are still valid, so the next frame only updates and
        // records no preparation; after a failed preparation exactly one is made.
        EXPECT_EQ(spy.Params.size(), std::string(c.Step) == "prepare" ? 1u : 0u);
        EXPECT_EQ(engine.ErrorMessage(), QString());
    }

    // Dewarping off: the frame as it came, no message.
    T360DewarpEngineImmervision1 off(Lens(1));
    // The failing result stays set through both calls below. The first call leaves a message
    // behind, so the second proves that a disabled engine neither depends on the update's result
    // nor keeps the old message.
    spy.UpdateResult = ecOutOfMemory;
    TFastDIB frame(64, 48, 24);
    EXPECT_FALSE(off.Dewarp({}, frame, 64, 48));
    off.Toolbar()->OnDewarpChange(off.Toolbar(), false);
    std::memset(frame.Bits(), 0x44, frame.SizeImage());
    EXPECT_TRUE(off.Dewarp({}, frame, 64, 48));
    EXPECT_EQ(off.ErrorMessage(), QString());
    EXPECT_EQ(frame.Line(20)[30], 0x44);
}

TEST_F(Immervision1Engine, WithoutTheLibraryNothingIsReached) {
    // Has to be replaced before the engine is made, because the wrapper asks for its handle then.
    spy.Table.NewInterface = [] { return TIMVHandle(0); };
    T360DewarpEngineImmervision1 engine(Lens(1));
    TFastDIB frame(64, 48, 24);
    EXPECT_FALSE(engine.Dewarp({}, frame, 64, 48));
    EXPECT_EQ(engine.ErrorMessage(), GetLocalizedText(QStringLiteral("IDS_104000")));
    engine.SimplePTZ(ptzsLeft, 100);
    engine.SimultaneousPT(10, 10, 64, 48, 50);
    engine.AreaZoom(QRect(0, 0, 20, 20), 64, 48, 50);
    Finish(engine);
    // The list was not cleared after the engine was made, so this covers the settings sent at
    // creation as well as the three moves.
    EXPECT_TRUE(spy.Calls.empty());
    EXPECT_EQ(Position(engine), TDewarpPosition{});
}

TEST_F(Immervision1Engine, SimpleMovesClampToTheRangesOfTheCameraPosition) {
    // Ceiling: pan -180..180, tilt 0..90, zoom 23..180; the default position is 0, 45, 115.
    const struct {
        TPTZSimpleOperation Operation;
        TDewarpPosition From, End;
    } cases[] = {
        {ptzsUp, {0, 85, 115}, {0, 90, 115}},         {ptzsLeft, {-175, 45, 115}, {-180, 45, 115}},
        {ptzsRight, {0, 45, 115}, {10, 45, 115}},     {ptzsDown, {0, 5, 115}, {0, 0, 115}},
        {ptzsUpLeft, {0, 45, 115}, {-10, 55, 115}},   {ptzsUpRight, {0, 45, 115}, {10, 55, 115}},
        {ptzsDownLeft, {0, 45, 115}, {-10, 35, 115}}, {ptzsDownRight, {0, 45, 115}, {10, 35, 115}},
        {ptzsZoomTele, {0, 45, 30}, {0, 45, 23}},     {ptzsZoomWide, {0, 45, 175}, {0, 45, 180}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Operation));
        T360DewarpEngineImmervision1 engine(Lens(1));
        // Sets the position directly, without a timed move. The record is cleared next so that the
        // loop below sees the steps of the move alone.
        engine.Interface().AbsolutePTZ(float(c.From.Pan), float(c.From.Tilt), float(c.From.Zoom));
        spy.Calls.clear();
        engine.SimplePTZ(c.Operation, 100);
        Finish(engine);
        EXPECT_EQ(Position(engine), c.End);
        // No step ever went past the end.
        for (const auto& call : spy.Named("SetPosition")) {
            // The arguments are read as absolute positions. A simple move must therefore send
            // positions and not differences: a relative step down would have a negative tilt and
            // fail here.
            EXPECT_GE(call.Args[1], 0);
            EXPECT_LE(call.Args[1], 90);
            EXPECT_GE(call.Args[0], -180);
        }
    }
    // A wall pans -90..90 and tilts both ways; a desk tilts -90..0.
    T360DewarpEngineImmervision1 wall(Lens(0));
    // The step of 10 would lead to pan 95 and tilt -95, so both axes are cut at their own limits
    // in the same move.
    wall.Interface().AbsolutePTZ(85, -85, 115);
    wall.SimplePTZ(ptzsDownRight, 100);
    Finish(wall);
    EXPECT_EQ(Position(wall), (TDewarpPosition{90, -90, 115}));
    T360DewarpEngineImmervision1 desk(Lens(2));
    EXPECT_EQ(Position(desk), (TDewarpPosition{0, -45, 115}));
    desk.Interface().AbsolutePTZ(0, -5, 115);
    desk.SimplePTZ(ptzsUp, 100);
    Finish(desk);
    EXPECT_EQ(Position(desk).Tilt, 0);
}

TEST_F(Immervision1Engine, ZoomTeleAtSpeed30NarrowsTheViewOver411Milliseconds) {
    T360DewarpEngineImmervision1 engine(Lens(1));
    // Speeds 1 to 100 lie on a straight line from 250 to 800 ms: 250 + 550 * 29 / 99 = 411.1, cut
    // to 411.
    EXPECT_EQ(T360DewarpEngineImmervision1::MoveDuration(30), 411);
    EXPECT_EQ(T360DewarpEngineImmervision1::MoveDuration(101), 0);
    engine.SimplePTZ(ptzsZoomTele, 30);
    // The first step is applied at once.
    EXPECT_FLOAT_EQ(float(Position(engine).Zoom), 115 - 0.1f);
    // 400 ms is just short of the 411 ms and the later 420 ms just past it, so the two checks
    // enclose the end of the move. The end itself is exact: 115 - 10 = 105.
    Run(400);
    EXPECT_TRUE(engine.Motion().Moving());
    EXPECT_GT(Position(engine).Zoom, 105);
    Run(20);
    EXPECT_FALSE(engine.Motion().Moving());
    EXPECT_EQ(Position(engine), (TDewarpPosition{0, 45, 105}));
}

TEST_F(Immervision1Engine, MappedRequestsAndTheJoystickMoveTheCurrentView) {
    T360DewarpEngineImmervision1 engine(Lens(1));
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 2);
    // Absolute: pan -180..180 as is, tilt -180..180 onto 0..90, zoom 1..100 onto 23..180; rounded.
    engine.AbsolutePTZ(ptzarPan, 90, 50);
    // Each move is finished before the next request, so the expected values do not depend on how a
    // new move treats one still running.
    Finish(engine);
    engine.AbsolutePTZ(ptzarTilt, 90, 50);
    Finish(engine);
    engine.AbsolutePTZ(ptzarZoom, 50, 50);
    Finish(engine);
    // Tilt 90 lies 270 / 360 of the way along its source range, which gives 67.5 of 90 degrees and
    // rounds to 68. Zoom 50 gives 23 + 157 * 49 / 99 = 100.7, rounded to 101.
    EXPECT_EQ(Position(engine, 2), (TDewarpPosition{90, 68, 101}));
    // Relative: -360..360 onto the span, either end half of it, added; out of the source range
    // requests nothing.
    engine.RelativePTZ(ptzarPan, -180, 50);
    Finish(engine);
    engine.RelativePTZ(ptzarZoom, 400, 50);
    Finish(engine);
    // Pan -180 of -360..360 maps to -90 of -180..180, and 90 - 90 = 0. Zoom 400 is outside the
    // source range and leaves 101 alone.
    EXPECT_EQ(Position(engine, 2), (TDewarpPosition{0, 68, 101}));
    EXPECT_EQ(Position(engine, 1), (TDewarpPosition{0, 45, 115}));

    // The joystick's steps replace a running move's targets: sent at once and every tick after.
    engine.SimplePTZ(ptzsLeft, 100);
    Run(20);
    ASSERT_TRUE(engine.Motion().Moving());
    spy.Calls.clear();
    engine.JoystickPTZ(10, 1, 100, 10, 10, 1, 100, 10, 10, 1, 100, -10);
    EXPECT_FALSE(engine.Motion().Moving());
    ASSERT_EQ(spy.Calls.size(), 1u);
    // Tilt and zoom come out with the opposite sign of the joystick's value, while pan keeps its
    // sign. The last two numbers say that the step is relative and goes to view 2.
    EXPECT_EQ(spy.Calls[0].Args, (TArgs{1.0, -1.0, 1.0, 1, 2}));
    engine.JoystickPTZ(10, 1, 100, -1, 10, 1, 100, 0, 10, 1, 100, 0);
    ASSERT_EQ(spy.Calls.size(), 2u);
    EXPECT_FLOAT_EQ(float(spy.Calls[1].Args[0]), -0.1f);
    Run(50);
    const std::size_t drifted = spy.Calls.size();
    // Two steps were sent before the 50 ms, so at least four more must have come from the ticks.
    EXPECT_GE(drifted, 6u);
    // Zero on all three axes ends the drift and sends no step of its own, so the count stays the
    // same.
    engine.JoystickPTZ(10, 1, 100, 0, 10, 1, 100, 0, 10, 1, 100, 0);
    Run(30);
    EXPECT_EQ(spy.Calls.size(), drifted);
}

TEST_F(Immervision1Engine, ClicksAndAreasReachTheLibraryInItsOutputPixels) {
    T360DewarpEngineImmervision1 engine(Lens(1));
    TFastDIB frame(1920, 1080, 24);
    // A frame has to be drawn first: control points are scaled to the size of the last frame, and
    // the library places points in pictures already prepared.
    ASSERT_TRUE(engine.Dewarp({}, frame, 1920, 1080));
    spy.Calls.clear();
    // A 960 x 540 control over a 1920 x 1080 frame drawn at half size: control pixels are output
    // pixels.
    engine.SimultaneousPT(700, 100, 960, 540, 50);
    engine.AreaZoom(QRect(QPoint(100, 50), QPoint(299, 149)), 960, 540, 50);
    const auto point = spy.Named("GetPositionFromOutputVideoPoint");
    ASSERT_EQ(point.size(), 1u);
    // The click is scaled up to frame pixel 1400, 200 and then divided by the mode's 2, which
    // gives 700, 100 again.
    EXPECT_EQ(point[0].Args, (TArgs{700, 100}));
    const auto area = spy.Named("GetPositionFromOutputVideoPolygon_1");
    ASSERT_EQ(area.size(), 1u);
    // A QRect made from two points includes both, so 100 to 299 is 200 pixels wide. The corners
    // sent use the outer edge, 100 + 200 = 300, and go round from the top left by way of the top
    // right.
    EXPECT_EQ(area[0].Args, (TArgs{4, 100, 50, 300, 50, 300, 150, 100, 150}));

    // A place at pan 0 and tilt 0 (straight down) is a target like any other.
    Finish(engine);
    engine.Interface().AbsolutePTZ(30, 45, 115);
    // The engine holds a pointer to the table, so an entry replaced now takes effect at its next
    // call. The result 0 stands for a point that was placed.
    spy.Table.GetPositionFromOutputVideoPoint = [](TIMVHandle, int, int, float* pan, float* tilt) {
        *pan = 0.2f;
        *tilt = 0;
        return 0;
    };
    engine.SimultaneousPT(10, 10, 960, 540, 50);
    Finish(engine);
    // Pan 0.2 is rounded to 0. StartMove takes a request of 0 as an axis to leave alone, so a
    // placed zero must not be lost on the way: pan has to leave 30 and tilt 45.
    EXPECT_EQ(Position(engine), (TDewarpPosition{0, 0, 115}));

    // A point or area the library cannot place starts nothing.
    const TDewarpPosition before = Position(engine);
    spy.Table.GetPositionFromOutputVideoPoint = [](TIMVHandle, int, int, float*, float*) { return 11; };
    spy.Table.GetPositionFromOutputVideoPolygon_1 = [](TIMVHandle, int, const int*, const int*, float*,
                                                       float*, float*) { return 11; };
    engine.SimultaneousPT(10, 10, 960, 540, 50);
    engine.AreaZoom(QRect(0, 0, 50, 50), 960, 540, 50);
    EXPECT_FALSE(engine.Motion().Moving());
    EXPECT_EQ(Position(engine), before);
}

// The centre of the places where the chart's 90° ray (sectors 1 and 2) crosses the ring 60° off
// the lens axis (rings 1 and 2); (-1, -1) when it is not in the frame.
QPointF RayCrossing(const TFastDIB& Frame) {
    const int width = Frame.Width(), height = Frame.AbsHeight();
    // One bit for each of the four places next to the crossing.
    std::vector<int> bits(std::size_t(width) * std::size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Steps three bytes per pixel, so the frame must have 24 bits.
            const TChartPlace place = ReadChartPlace(Frame.Line(y) + x * 3);
            // Sector 1 gives bits 1 and 2 for rings 1 and 2, sector 2 gives 4 and 8. Other places
            // keep 0 and do not count.
            if ((place.Sector == 1 || place.Sector == 2) && (place.Ring == 1 || place.Ring == 2))
                bits[std::size_t(y * width + x)] = 1 << ((place.Sector - 1) * 2 + place.Ring - 1);
        }
    double sumX = 0, sumY = 0;
    int count = 0;
    // The outermost pixels are left out so that the 3 x 3 neighbourhood never reaches outside the
    // picture.
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            int seen = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    seen |= bits[std::size_t((y + dy) * width + x + dx)];
            // 15 is 1 + 2 + 4 + 8: all four places meet within this neighbourhood. Several pixels
            // round the crossing pass, and the mean of their centres, hence the 0.5, is the
            // result.
            if (seen == 15) {
                sumX += x + 0.5;
                sumY += y + 0.5;
                ++count;
            }
        }
    return count ? QPointF(sumX / count, sumY / count) : QPointF(-1, -1);
}

TEST_F(Immervision1Engine, ClickingAPlaceOfTheChartBringsItToTheCentre) {
    TFastDIB chart;
    DrawFisheyeChart(chart, 640, 480);
    const auto dewarp = [&](T360DewarpEngineImmervision1& engine) {
        TFastDIB frame;
        // Dewarp draws over the frame it is given, so each call works on a fresh copy of the
        // chart.
        CopyDIB(chart, frame);
        EXPECT_TRUE(engine.Dewarp({}, frame, 640, 480));
        return frame;
    };
    for (const bool area : {false, true}) {
        SCOPED_TRACE(area ? "area zoom" : "click");
        // High quality has divisor 1, so one output pixel is one frame pixel and the place can be
        // located closely.
        T360DewarpEngineImmervision1 engine(Lens(1, dmHighQuality));
        engine.Interface().AbsolutePTZ(60, 45, 115);
        const QPointF before = RayCrossing(dewarp(engine));
        ASSERT_GT(before.x(), 0);
        // The place must start well away from the centre at 320, 240; otherwise a click that moved
        // nothing would pass the checks below.
        ASSERT_GT(std::abs(before.x() - 320) + std::abs(before.y() - 240), 40);
        if (area) {
            // A 160 x 120 area round the place.
            const QRect rect(int(before.x()) - 80, int(before.y()) - 60, 160, 120);
            engine.AreaZoom(rect, 640, 480, 50);
        } else {
            engine.SimultaneousPT(int(before.x()), int(before.y()), 640, 480, 50);
        }
        Finish(engine);
        const QPointF after = RayCrossing(dewarp(engine));
        EXPECT_NEAR(after.x(), 320, 2);
        EXPECT_NEAR(after.y(), 240, 2);
        const double zoom = Position(engine).Zoom;
        if (!area) {
            EXPECT_EQ(zoom, 115);
            continue;
        }
        // The view now spans the area's width: the angle between the middles of its sides as the
        // 115° perspective view saw them.
        const double focal = 320 / std::tan(115.0 / 2 * std::numbers::pi / 180);
        // The height of the middle of the area's sides, measured from the frame's centre: the top
        // edge is 60 above the place, half the area's height is 60, and the centre row is 240.
        const double y = std::floor(before.y()) - 60 + 60 - 240;
        const double left = std::floor(before.x()) - 80 - 320, right = left + 160;
        // The angle between the rays (left, y, focal) and (right, y, focal), from their dot
        // product over their lengths. The focal length is 320 / tan 57.5° = 203.9 pixels, so an
        // area of 160 pixels in the middle of the view would span about 42.8°, and one off the
        // centre less.
        const double cosine =
            (left * right + y * y + focal * focal) /
            std::sqrt((left * left + y * y + focal * focal) * (right * right + y * y + focal * focal));
        EXPECT_NEAR(zoom, std::acos(cosine) * 180 / std::numbers::pi, 1.0);
        EXPECT_LT(zoom, 60);
    }
}

// The quarters of the quad view look four ways from their positions: a click in the quarter of the
// current view brings the place clicked to that quarter's centre.
TEST_F(Immervision1Engine, AClickInAQuarterOfTheQuadViewBringsItsPlaceToThatQuartersCentre) {
    TFastDIB chart;
    DrawFisheyeChart(chart, 640, 480);
    T360DewarpEngineImmervision1 engine(Lens(1, dmHighQuality));
    engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 2);
    engine.Interface().AbsolutePTZ(2, -30, 45, 115);
    const auto topRight = [&] {
        TFastDIB frame;
        CopyDIB(chart, frame);
        EXPECT_TRUE(engine.Dewarp({}, frame, 640, 480));
        // The quarter is cut out into a picture of its own, so a crossing seen by another view
        // cannot enter the mean. Its rows start at pixel 320, three bytes each.
        TFastDIB quarter(320, -240, 24);
        for (int y = 0; y < 240; ++y)
            std::memcpy(quarter.Line(y), frame.Line(y) + 320 * 3, 320 * 3);
        return RayCrossing(quarter);
    };
    const QPointF before = topRight();
    ASSERT_GT(before.x(), 0);
    ASSERT_GT(std::abs(before.x() - 160) + std::abs(before.y() - 120), 30);
    // The place was found in the quarter's own coordinates, so 320 is added to get back to the
    // frame.
    engine.SimultaneousPT(320 + int(before.x()), int(before.y()), 640, 480, 50);
    Finish(engine);
    const QPointF after = topRight();
    EXPECT_NEAR(after.x(), 160, 2);
    EXPECT_NEAR(after.y(), 120, 2);
}

TEST_F(Immervision1Engine, RestoredPositionsWaitForTheFirstSuccessfulFrame) {
    QString text;
    {
        T360DewarpEngineImmervision1 engine(Lens(1, dmHighPerformance));
        // The handler is called directly below, so the toolbar's own fields are set here to agree
        // with it.
        engine.Toolbar()->ViewType = ibQuad;
        engine.Toolbar()->VirtualCamera = 3;
        engine.Toolbar()->OnViewChange(engine.Toolbar(), ibQuad, 3);
        for (int view = 1; view <= 4; ++view)
            engine.Interface().AbsolutePTZ(view, 10.5f * float(view), 30.25f, 60);
        // Numbers are written with a point whatever the user's decimal separator.
        const QLocale saved;
        // This locale writes a decimal comma, so a number formatted by the user's settings would
        // give 31,5 for the third view instead of 31.5. The earlier default is put back straight
        // after saving.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        text = engine.SaveEngineData();
        QLocale::setDefault(saved);
    }
    EXPECT_TRUE(text.contains(QStringLiteral("PA:31.5"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("CO:4"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DM:2"))) << text.toStdString();

    T360DewarpEngineImmervision1 engine(Lens(1));
    // Turned off first, so that the check after loading shows the flag really came from the text.
    engine.SetDewarpEnabled(false);
    engine.LoadEngineData(text);
    EXPECT_TRUE(engine.DewarpEnabled());
    EXPECT_EQ(engine.Interface().ViewType(), 1);
    EXPECT_EQ(engine.Interface().ViewIndex(), 3);
    EXPECT_EQ(engine.Toolbar()->ViewType, ibQuad);
    // Loading switches the view at once, but the library still holds the default position, because
    // the restored ones are only waiting.
    EXPECT_EQ(Position(engine, 2), (TDewarpPosition{0, 45, 115}));
    // A failed frame does not apply them; the next good one does, once.
    spy.UpdateResult = ecOutOfMemory;
    TFastDIB frame(320, 240, 24);
    EXPECT_FALSE(engine.Dewarp({}, frame, 320, 240));
    EXPECT_EQ(Position(engine, 2), (TDewarpPosition{0, 45, 115}));
    spy.UpdateResult.reset();
    spy.Calls.clear();
    ASSERT_TRUE(engine.Dewarp({}, frame, 320, 240));
    // 10.5 times the view, 30.25 and 60 are exact in float, so they can be compared for equality
    // after the way through text.
    for (int view = 1; view <= 4; ++view)
        EXPECT_EQ(Position(engine, view), (TDewarpPosition{10.5 * view, 30.25, 60}));
    EXPECT_EQ(spy.Named("SetPosition").size(), 4u);
    spy.Calls.clear();
    ASSERT_TRUE(engine.Dewarp({}, frame, 320, 240));
    EXPECT_TRUE(spy.Named("SetPosition").empty());

    // A text of another camera position restores only the enabled flag.
    T360DewarpEngineImmervision1 desk(Lens(2));
    // The text was saved for camera position 1 and this engine has 2. No position may be left
    // waiting either, which the frame drawn below confirms.
    desk.LoadEngineData(text);
    EXPECT_TRUE(desk.DewarpEnabled());
    EXPECT_EQ(desk.Interface().ViewType(), 0);
    EXPECT_EQ(desk.Toolbar()->ViewType, ibSingle);
    spy.Calls.clear();
    ASSERT_TRUE(desk.Dewarp({}, frame, 320, 240));
    EXPECT_TRUE(spy.Named("SetPosition").empty());
}

} // namespace
