/*
 * Drives the engine framework through test engines whose library outcome and view position each
 * case sets by hand, with no vendor library involved. The factory cases swap the registered
 * classes and ask for engines by lens and type. The engine cases call Dewarp first and then
 * UpdateOverlays, because a message only exists once a frame has failed, and they follow pixels,
 * lock, message and overlays. The data cases write and read the engine text, and the motion cases
 * run moves and drifts against a fake clock, comparing positions after stretches of time.
 */
#include "presentation/dewarp/DewarpEngine.h"

#include "presentation/dewarp/DewarpTestSupport.h"
#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// Both test classes create through this function, so the factory cases can tell that an engine
// came but not which slot made it.
std::unique_ptr<T360DewarpEngine> CreateTestEngine(const QByteArray& RawData) {
    return std::make_unique<TTestDewarpEngine>(RawData);
}
QStringList FilesA() {
    return {QStringLiteral("Fisheye/a.so"), QStringLiteral("Fisheye/shared.so")};
}
// Overlaps FilesA and lists the common files in another order, so that both the removal of
// duplicates and the order of the slots show in the merged list.
QStringList FilesB() {
    return {QStringLiteral("Fisheye/shared.so"), QStringLiteral("Fisheye/b.so"),
            QStringLiteral("Fisheye/a.so")};
}
// Kept at namespace scope because registration takes a pointer: the classes have to outlive the
// slots that name them.
const T360DewarpEngineClass kClassA{"TestA", &CreateTestEngine, &FilesA};
const T360DewarpEngineClass kClassB{"TestB", &CreateTestEngine, &FilesB};

// Fills the factory with test classes for one test and empties it again.
class DewarpFactory : public testing::Test {
protected:
    // Remembers what the slots held before the test. Counting starts at 1, since deNone has no
    // class to keep.
    void SetUp() override {
        for (int type = 1; type < T360DewarpEngineTypeCount; ++type)
            saved_[type] = GetDewarpEngineClass(type);
    }
    // Puts the remembered pointers back. A slot that was empty gets its nullptr again, which
    // empties it, so later tests see the table as it was.
    void TearDown() override {
        for (int type = 1; type < T360DewarpEngineTypeCount; ++type)
            RegisterDewarpEngineClass(T360DewarpEngineType(type), saved_[type]);
    }
    const T360DewarpEngineClass* saved_[T360DewarpEngineTypeCount] = {};
};

// Every slot is emptied first, so that classes registered at start-up can neither answer for a
// slot the test expects to be empty nor add files to the list.
TEST_F(DewarpFactory, ChoosesTheEngineByLensAndTypeAndListsEachFileOnce) {
    for (int type = 1; type < T360DewarpEngineTypeCount; ++type)
        RegisterDewarpEngineClass(T360DewarpEngineType(type), nullptr);
    RegisterDewarpEngineClass(deAxis1, &kClassB);
    // Panomorph lenses take their engine from this slot, so the two panomorph checks below depend
    // on it being filled.
    RegisterDewarpEngineClass(deImmervision1, &kClassA);
    RegisterDewarpEngineClass(deACTi1, &kClassA);

    const QByteArray lens = TTestDewarpConfig().Save();
    // The deACTi1 slot is filled, so the nullptr comes from the lens type alone.
    EXPECT_EQ(CreateLensDewarpEngine(ltNormal, deACTi1, lens), nullptr);
    EXPECT_EQ(CreateLensDewarpEngine(ltFisheye, deNone, lens), nullptr);
    EXPECT_EQ(CreateLensDewarpEngine(ltFisheye, deSamsung1, lens), nullptr); // empty slot
    // Types outside the table, above it and below zero, have to give no engine instead of an index
    // out of range.
    EXPECT_EQ(CreateLensDewarpEngine(ltFisheye, 10, lens), nullptr);
    EXPECT_EQ(CreateLensDewarpEngine(ltFisheye, -1, lens), nullptr);
    EXPECT_NE(CreateLensDewarpEngine(ltFisheye, deACTi1, lens), nullptr);
    // A panomorph lens gets its engine whatever type is stored, also none.
    EXPECT_NE(CreateLensDewarpEngine(ltPanomorph, deNone, lens), nullptr);
    EXPECT_NE(CreateLensDewarpEngine(ltPanomorph, deSamsung1, lens), nullptr);

    // The stale entry shows that the list is replaced, not appended to. Class A sits in two slots
    // and shares files with B, yet a.so, shared.so and b.so each come once, A's first because its
    // slot is met before deAxis1.
    QStringList files{QStringLiteral("left over")};
    GetAllDewarpEngineFiles(files);
    EXPECT_EQ(files, (QStringList{QStringLiteral("Fisheye/a.so"), QStringLiteral("Fisheye/shared.so"),
                                  QStringLiteral("Fisheye/b.so")}));
}

TEST(DewarpEngine, ConfigurationComesFromTheLensDataOrKeepsItsDefaults) {
    TTestDewarpConfig stored;
    stored.CameraPosition = 2;
    EXPECT_EQ(TTestDewarpEngine(stored.Save()).Config().CameraPosition, 2);
    // No bytes, bytes of another kind and a blob cut after five bytes all have to leave the
    // default 0 without raising.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a blob"), stored.Save().left(5)})
        EXPECT_EQ(TTestDewarpEngine(bad).Config().CameraPosition, 0);
}

// Each row gives the switch, the library state and what the library does, then the expected
// answer, pixel and message. The frame is filled with 0x11 beforehand and a drawn view shows as
// 0x40, so the pixel tells whose picture is in the frame. The "off" row pairs a missing library
// with one that raises: True without a message means neither was consulted.
TEST(DewarpEngine, DewarpReplacesThePixelsOnlyWhenTheViewIsWhole) {
    const struct {
        const char* name;
        bool enabled;
        bool library;
        TTestDewarpEngine::TBehaviour behaviour;
        bool result;
        std::uint8_t pixel;
        bool message;
    } cases[] = {
        {"drawn", true, true, TTestDewarpEngine::tbDraw, true, 0x40, false},
        {"off", false, false, TTestDewarpEngine::tbRaise, true, 0x11, false},
        {"library missing", true, false, TTestDewarpEngine::tbDraw, false, 0x11, true},
        {"library fails", true, true, TTestDewarpEngine::tbFail, false, 0x11, false},
        {"library raises", true, true, TTestDewarpEngine::tbRaise, false, 0x11, false},
    };
    for (const auto& c : cases) {
        // A fresh engine for each row, as a message left by one row would stay and spoil the next.
        TTestDewarpEngine engine;
        engine.SetDewarpEnabled(c.enabled);
        engine.Library = c.library;
        engine.Behaviour = c.behaviour;
        // Both depths go through the same engine, so its kept working picture has to change from
        // 24 to 32 bits between two frames.
        for (int bpp : {24, 32}) {
            TFastDIB image(64, 48, bpp);
            std::memset(image.Bits(), 0x11, image.SizeImage());
            EXPECT_EQ(engine.Dewarp(TVideoFrame{}, image, 640, 480), c.result) << c.name;
            EXPECT_EQ(image.Width(), 64) << c.name;
            EXPECT_EQ(image.Height(), 48) << c.name;
            EXPECT_EQ(image.Bpp(), bpp) << c.name;
            // Checks the last pixel of the last line (byte 189 at 24 bits, 252 at 32) and the
            // first of the first, so a partly replaced frame would show. Line is asked after
            // Dewarp because the call may have exchanged the pixel memory.
            EXPECT_EQ(image.Line(47)[63 * image.BytesPerPixel()], c.pixel) << c.name;
            EXPECT_EQ(image.Line(0)[0], c.pixel) << c.name;
            EXPECT_EQ(engine.ErrorMessage(),
                      c.message ? QStringLiteral("Biblioteca de dewarp não inicializada") : QString())
                << c.name;
        }
    }
}

// The lock is recursive, so its holder could take it again; the probe has to come from another
// thread than the one inside Dewarp. The two promises fix the order: the worker is known to be in
// the library before the probe, and stays there until told to leave.
TEST(DewarpEngine, TheLibraryRunsUnderTheEngineLock) {
    TTestDewarpEngine engine;
    std::promise<void> entered;
    std::promise<void> leave;
    // Good for one call only: a promise raises when it is set, or its future taken, a second time.
    engine.OnLibrary = [&] {
        entered.set_value();
        leave.get_future().wait();
    };
    std::thread worker([&] {
        TFastDIB image(8, 8, 24);
        engine.Dewarp(TVideoFrame{}, image, 8, 8);
    });
    entered.get_future().wait();
    // The main thread cannot touch the view while the render worker is inside the library.
    EXPECT_FALSE(engine.Interlocked().Lock().try_lock());
    // Has to come before the join, or the worker would wait for it forever and the join with it.
    leave.set_value();
    worker.join();
    ASSERT_TRUE(engine.Interlocked().Lock().try_lock());
    engine.Interlocked().Lock().unlock();
}

// A later successful frame leaves the message standing. SetDewarpEnabled only stores the flag, so
// it is the next Dewarp call that clears the text.
TEST(DewarpEngine, TheLibraryMessageStaysUntilDewarpingIsSwitchedOff) {
    TTestDewarpEngine engine;
    engine.Library = false;
    TFastDIB image(8, 8, 24);
    EXPECT_FALSE(engine.Dewarp(TVideoFrame{}, image, 8, 8));
    engine.Library = true;
    EXPECT_TRUE(engine.Dewarp(TVideoFrame{}, image, 8, 8));
    EXPECT_FALSE(engine.ErrorMessage().isEmpty());
    engine.SetDewarpEnabled(false);
    EXPECT_TRUE(engine.Dewarp(TVideoFrame{}, image, 8, 8));
    EXPECT_TRUE(engine.ErrorMessage().isEmpty());
}

TEST(DewarpEngine, MessageBoxIsCentredAndReleasedWhenTheMessageGoes) {
    // Declared before the engine and so destroyed after it, as the engine gives its overlays back
    // to the owner when it is destroyed.
    TTestOverlayOwner owner;
    TTestDewarpEngine engine;
    owner.Attach(engine);
    engine.Library = false;
    TFastDIB image(8, 8, 24);
    // Fails for want of the library and so sets the message that UpdateOverlays turns into a box.
    engine.Dewarp(TVideoFrame{}, image, 640, 480);

    engine.UpdateOverlays(0, 640, 480);
    TVideoRenderOverlay* message = engine.MessageOverlay();
    ASSERT_NE(message, nullptr);
    // The box is 360 by 20 and its middle lies on the control's: 640 / 2 - 180 = 140 and 480 / 2 -
    // 10 = 230.
    EXPECT_EQ(message->X, 140);
    EXPECT_EQ(message->Y, 230);
    EXPECT_EQ(message->ColorKey, kNoColorKey);
    EXPECT_EQ(message->Layer, ovControle);
    const QImage box = message->Bitmap.View().copy();
    ASSERT_EQ(box.size(), QSize(360, 20));
    // Corners and one point of the top edge are black, the pixels just inside them white. The mask
    // drops the alpha byte, which is not under test.
    for (const QPoint border : {QPoint(0, 0), QPoint(359, 0), QPoint(0, 19), QPoint(359, 19), QPoint(180, 0)})
        EXPECT_EQ(box.pixel(border) & 0xFFFFFF, 0u) << border.x() << "," << border.y();
    EXPECT_EQ(box.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(box.pixel(358, 18) & 0xFFFFFF, 0xFFFFFFu);
    int red = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 360; ++x) {
            const QRgb p = box.pixel(x, y);
            red += qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) < 90;
        }
    EXPECT_GT(red, 40); // the text, in red

    // Another control size only moves it.
    engine.UpdateOverlays(0, 321, 101);
    EXPECT_EQ(engine.MessageOverlay(), message);
    // Halves round down before the box is taken off: 160 - 180 = -20 and 50 - 10 = 40. A control
    // narrower than the box gives a negative X, which is not clamped.
    EXPECT_EQ(message->X, 321 / 2 - 180);
    EXPECT_EQ(message->Y, 101 / 2 - 10);

    engine.SetDewarpEnabled(false);
    engine.Dewarp(TVideoFrame{}, image, 640, 480);
    // Counted after Dewarp has cleared the message and before the update, so the one release is
    // tied to UpdateOverlays.
    const int released = owner.Released;
    engine.UpdateOverlays(0, 640, 480);
    EXPECT_EQ(engine.MessageOverlay(), nullptr);
    EXPECT_EQ(owner.Released, released + 1);
}

TEST(DewarpEngine, ToolbarOverlayIsMadeOnceAndThenOnlyMoved) {
    TTestOverlayOwner owner;
    {
        TTestDewarpEngine engine;
        owner.Attach(engine);
        engine.UpdateOverlays(20, 640, 480);
        TVideoRenderOverlay* toolbar = engine.ToolbarOverlay();
        ASSERT_NE(toolbar, nullptr);
        EXPECT_EQ(toolbar->Y, 20);
        EXPECT_EQ(toolbar->ColorKey, kRenderColorKey);
        EXPECT_EQ(toolbar->Layer, ovControle);
        toolbar->Layer = ovImagem; // a change the second update must not undo
        engine.UpdateOverlays(44, 640, 480);
        EXPECT_EQ(engine.ToolbarOverlay(), toolbar);
        EXPECT_EQ(toolbar->Y, 44);
        EXPECT_EQ(toolbar->Layer, ovImagem);
        // The owner makes toolbar and message overlays alike, so a count of one also shows that an
        // empty message makes no box.
        EXPECT_EQ(owner.Created, 1);
    }
    EXPECT_EQ(owner.Released, 1); // given back with the engine
}

// The text carries the camera position it was made for. Position 1 read by an engine at position 2
// restores the switch but leaves the view at its own {1, 2, 3}.
TEST(DewarpEngine, EngineDataRoundTripsAndAnotherCameraPositionRestoresOnlyTheEnabledFlag) {
    TTestDewarpConfig config;
    config.CameraPosition = 1;
    TTestDewarpEngine source(config.Save());
    source.Position = {12.5, -30, 2};
    source.SetDewarpEnabled(false);
    const QString text = source.SaveEngineData();

    TTestDewarpEngine same(config.Save());
    same.LoadEngineData(text);
    EXPECT_FALSE(same.DewarpEnabled());
    EXPECT_EQ(same.Position, source.Position);

    config.CameraPosition = 2;
    TTestDewarpEngine other(config.Save());
    other.Position = {1, 2, 3};
    other.LoadEngineData(text);
    EXPECT_FALSE(other.DewarpEnabled());
    EXPECT_EQ(other.Position, (TDewarpPosition{1, 2, 3}));

    // Missing or malformed items take their defaults.
    TTestDewarpEngine broken(config.Save());
    // Switched off first, so that True afterwards can only come from the default.
    broken.SetDewarpEnabled(false);
    // Three kinds of damage: "x" is no boolean, "2!" is no integer, and the last item claims 9
    // characters where "PTZ:junk" has 8.
    broken.LoadEngineData(QStringLiteral("4-EN:x5-CA:2!9-PTZ:junk"));
    EXPECT_TRUE(broken.DewarpEnabled());
}

// A floating-point value that is no number, infinite or beyond the range of the precision the
// engine keeps it in is read as its default, like any malformed value; one within it is read as
// written.
TEST(DewarpEngine, EngineDataValuesTheEngineCannotHoldTakeTheirDefaults) {
    // The default is 7, which no row writes, so a 7 means the value was refused. 1e39 passes the
    // end of single precision but fits a double; 1e309 fits neither.
    const struct {
        const char* Text;
        double Single, Double;
    } cases[] = {
        {"12.5", 12.5, 12.5}, {"-3e38", -3e38, -3e38}, {"1e39", 7, 1e39}, {"-1e39", 7, -1e39},
        {"1e308", 7, 1e308},  {"-1e308", 7, -1e308},   {"1e309", 7, 7},   {"nan", 7, 7},
        {"inf", 7, 7},        {"-inf", 7, 7},          {"x", 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const TDewarpDataReader reader(PackStringList({QStringLiteral("PA:") + QLatin1String(c.Text)}));
        EXPECT_EQ(reader.Float(QStringLiteral("PA"), 7, dpSingle), c.Single);
        EXPECT_EQ(reader.Float(QStringLiteral("PA"), 7), c.Double);
    }
}

// Nested items are written in place: each item's length counts its nested items whole, a numbered
// tag takes its index's digits, and a writer read twice gives the same text.
TEST(DewarpEngine, EngineDataTextNestsNumberedItemsInPlace) {
    TDewarpDataWriter writer;
    writer.Add(u"EN", true);
    writer.Add(u"CA", -12);
    writer.AddToolbar(u"TO", T360DewarpToolbarData{ibQuad, 4, bsPressed});
    writer.AddView(u"PTZ", 10, 11, 1, -2, 300);
    writer.AddPosition(u"PTZ", {2, 0, -1}, 3);
    writer.Add(u"DE", QStringView());
    // Lengths count the tag, the colon and the value. PTZ10 is 34: 6 for "PTZ10:" and 7 + 6 + 7 +
    // 8 for its items with their own prefixes. In "ZO:30024-PTZ3" only the length 6 tells that the
    // value ends after 300 and that 24 starts the next item.
    const QString expected = QStringLiteral("4-EN:16-CA:-1221-TO:4-VI:34-VC:44-OP:034-PTZ10:5-VI:114-PA:15-"
                                            "TI:-26-ZO:30024-PTZ3:4-PA:24-TI:05-ZO:-13-DE:");
    EXPECT_EQ(writer.Text(), expected);
    EXPECT_EQ(writer.Text(), expected);

    const TDewarpDataReader reader(expected);
    EXPECT_EQ(reader.Position(QStringLiteral("PTZ3"), {}), (TDewarpPosition{2, 0, -1}));
    // A nested list comes back as text that is itself a packed list, so a second reader can take
    // it apart.
    EXPECT_EQ(TDewarpDataReader(reader.Text(QStringLiteral("PTZ10"))).Integer(QStringLiteral("ZO"), 0), 300);
}

class DewarpMotion : public FakeTimeTest {};

// The target and the duration are both 217, so percentages do not divide evenly and the rounding
// down shows: after 100 ms progress is 10000 / 217 = 46, which puts Pan at 99.82 and Tilt at -46.
TEST_F(DewarpMotion, AMoveAdvancesWithTheClockAndEndsExactlyAtItsTarget) {
    TTestDewarpEngine engine;
    int changes = 0;
    engine.OnChange = [&](T360DewarpEngine*) { ++changes; };
    const TClockTime start = clock.Now();
    engine.Motion.StartMove({217, -100, 3}, 217);
    EXPECT_DOUBLE_EQ(engine.Position.Pan, 2.17); // progress 1 at once
    EXPECT_TRUE(engine.Motion.Moving());
    double before = engine.Position.Pan;
    int steps = 0;
    // The limit of 1000 ms ends the loop should the move never finish.
    while (engine.Motion.Moving() && clock.ElapsedMs(start) < 1000) {
        before = engine.Position.Pan;
        Run(10);
        const std::int64_t elapsed = clock.ElapsedMs(start);
        // Skips a run without a new step and the one that finished the move, which is checked
        // after the loop.
        if (engine.Motion.Moving() && engine.Position.Pan != before) {
            ++steps;
            const double progress = double(elapsed * 100 / 217);
            EXPECT_DOUBLE_EQ(engine.Position.Pan, 217 * progress / 100) << elapsed;
            EXPECT_DOUBLE_EQ(engine.Position.Tilt, -100 * progress / 100) << elapsed;
        }
    }
    // The tick that reaches 100 % applies the target itself, after a step short of it.
    EXPECT_LT(before, 217);
    EXPECT_GE(clock.ElapsedMs(start), 217);
    EXPECT_LE(clock.ElapsedMs(start), 240);
    EXPECT_EQ(engine.Position, (TDewarpPosition{217, -100, 3}));
    EXPECT_GE(steps, 19);
    // One change for the first percent at the start, one for each step between and one for the
    // landing; the further 50 ms must add none.
    EXPECT_EQ(changes, steps + 2);
    Run(50);
    EXPECT_EQ(changes, steps + 2);
}

TEST_F(DewarpMotion, AMoveWithoutDurationJumpsAndEmptyRequestsStartNothing) {
    TTestDewarpEngine engine;
    engine.Position = {10, 20, 30};
    // Zero and negative durations both jump, so the change is applied twice: Pan 10 + 5 + 5 = 20,
    // Zoom 30 - 1 - 1 = 28.
    for (int duration : {0, -5}) {
        engine.Motion.StartRelativeMove({5, 0, -1}, duration);
        EXPECT_FALSE(engine.Motion.Moving());
    }
    EXPECT_EQ(engine.Position, (TDewarpPosition{20, 20, 28}));
    // A zero in an absolute request means "keep this axis", so only Tilt changes.
    engine.Motion.StartAbsoluteMove({0, 7, 0}, 0);
    EXPECT_EQ(engine.Position, (TDewarpPosition{20, 7, 28}));
    engine.Motion.StartRelativeMove({}, 100);
    engine.Motion.StartAbsoluteMove({}, 100);
    EXPECT_FALSE(engine.Motion.Moving());
    EXPECT_EQ(engine.Position, (TDewarpPosition{20, 7, 28}));
}

// Each step starts from where the view is then: a library that keeps the view in its range, or
// another hand on it, is never overruled by a target worked out before.
TEST_F(DewarpMotion, AMoveInStepsTakesEachStepFromThePositionReadBack) {
    TTestDewarpEngine engine;
    engine.Motion.StartSteps({1, 0, -2}, 3);
    EXPECT_EQ(engine.Position, (TDewarpPosition{1, 0, -2}));
    EXPECT_TRUE(engine.Motion.Moving());
    // Moves the view between two steps. The two steps left count from here: 10 + 2 = 12 and 0 - 4
    // = -4, not from the first step's result.
    engine.Position = {10, 0, 0};
    Run(100);
    EXPECT_FALSE(engine.Motion.Moving());
    EXPECT_EQ(engine.Position, (TDewarpPosition{12, 0, -4}));

    // A move or a drift replaces it; nothing to take starts nothing.
    engine.Motion.StartSteps({1, 0, 0}, 10);
    // The drift stops the ten steps after their first and takes one step of its own before it is
    // stopped in turn, hence Pan 13 and Tilt 1.
    engine.Motion.SetDriftSteps({0, 1, 0});
    engine.Motion.SetDriftSteps({});
    Run(100);
    EXPECT_EQ(engine.Position, (TDewarpPosition{13, 1, -4}));
    engine.Motion.StartSteps({}, 5);
    engine.Motion.StartSteps({1, 0, 0}, 0);
    EXPECT_FALSE(engine.Motion.Moving());
    EXPECT_EQ(engine.Position, (TDewarpPosition{13, 1, -4}));
}

TEST_F(DewarpMotion, MoveAndDriftExcludeEachOther) {
    TTestDewarpEngine engine;
    engine.Motion.StartMove({100, 0, 0}, 1000);
    Run(100);
    const double reached = engine.Position.Pan;
    engine.Motion.SetDriftSteps({0, 2, 0});
    EXPECT_FALSE(engine.Motion.Moving());
    EXPECT_TRUE(engine.Motion.Drifting());
    EXPECT_EQ(engine.Position.Tilt, 2); // one step at once
    Run(20);
    const double tilt = engine.Position.Tilt;
    Run(30);
    // Three ticks of two in 30 ms, while Pan stays where the interrupted move had brought it.
    EXPECT_EQ(engine.Position, (TDewarpPosition{reached, tilt + 6, 0}));

    // Unlike StartAbsoluteMove, StartMove takes zeros as a real target, so this goes back to the
    // origin.
    engine.Motion.StartMove({0, 0, 0}, 50);
    EXPECT_FALSE(engine.Motion.Drifting());
    Run(100);
    EXPECT_EQ(engine.Position, (TDewarpPosition{}));

    engine.Motion.SetDriftSteps({1, 0, 0});
    engine.Motion.SetDriftSteps({});
    EXPECT_FALSE(engine.Motion.Drifting());
    Run(30);
    // Only the step taken at once by the first call remains; a stopped drift adds nothing.
    EXPECT_EQ(engine.Position, (TDewarpPosition{1, 0, 0}));
}

} // namespace
