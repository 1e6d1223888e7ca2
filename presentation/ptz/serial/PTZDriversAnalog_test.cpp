// The serial drivers against a fake serial port: a recorder of the frames each driver hands to its
// owner, stamped with the fake clock's time.
#include "presentation/ptz/serial/PTZDriversAnalog.h"

#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Drops the spaces and decodes the digits to raw bytes, the form in which TSentFrame keeps a
// frame. Tests that go through Take compare spaced text instead and do not need it.
QByteArray SpacedHex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Make fills this by position, so the order of the fields matters. AtMs counts from the fixture's
// start, not from the clock's own zero.
struct TSentFrame {
    std::int64_t AtMs;
    int VCam;
    QByteArray Msg;
};

// Full deflection of the pan, tilt and zoom axes (scale 100, speeds 1 to 100).
TPTZJoystickData Joystick(int pan, int tilt, int zoom = 0) {
    // The last number of each axis is its position. The sign gives the direction: the frames
    // expected below show positive pan as right, negative tilt as up and positive zoom as tele.
    TPTZJoystickData data;
    data.Pan = {100, 1, 100, pan};
    data.Tilt = {100, 1, 100, tilt};
    data.Zoom = {100, 1, 100, zoom};
    return data;
}

// One recorder serves every driver a test makes. A test that uses several drivers must empty it
// between them, through Take or sent.clear(), or the frames of one are counted for the next.
class PTZDriversAnalog : public FakeTimeTest {
protected:
    // Goes through the lookup by name and the class reference, so each test also covers how a
    // driver is found and created. The default bus address 1 is the 01 after FF in the Pelco-D
    // frames below.
    std::unique_ptr<TPTZDriverAnalog> Make(const char* name, int id = 1) {
        const TPTZDriverClass* driverClass = FindAnalogPTZDriverClass(QString::fromLatin1(name));
        EXPECT_NE(driverClass, nullptr) << name;
        std::unique_ptr<TPTZDriverAnalog> driver(driverClass->CreateAnalogDriver(id));
        // The time is taken when the frame is handed over, not when the operation is called, so a
        // delayed stop is recorded with its delay.
        driver->OnSendMessage = [this](TObject*, int VCam, const QByteArray& Msg) {
            sent.push_back({Elapsed(), VCam, Msg});
        };
        return driver;
    }
    std::int64_t Elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start).count();
    }
    // The frames sent so far, as hexadecimal texts, and forgets them.
    std::vector<QByteArray> Take() {
        // Text in spaced upper case makes a failed comparison readable, and expected frames must
        // be written the same way. An empty frame becomes an empty string and still counts as one
        // entry.
        std::vector<QByteArray> frames;
        for (const TSentFrame& frame : sent)
            frames.push_back(frame.Msg.toHex(' ').toUpper());
        // Stops still waiting in a driver are not touched: they turn up in a later Take once the
        // clock has run past them.
        sent.clear();
        return frames;
    }

    // The zero point of AtMs. A test that times several cases in a row moves it before each one.
    TClockTime start = clock.Now();
    std::vector<TSentFrame> sent;
};

using FrameList = std::vector<QByteArray>;

} // namespace

TEST_F(PTZDriversAnalog, PelcoDSimpleMoveSendsTheMoveAndTheStopHalfASecondLater) {
    auto driver = Make("Pelco-D");
    driver->SimplePTZ(4, ptzsLeft, 100);
    Run(600);
    ASSERT_EQ(sent.size(), 2u);
    // 04 is the left direction, 40 the pan speed for 100, and the tilt speed stays 00. The last
    // byte is the sum of the bytes after FF: 01 + 00 + 04 + 40 + 00 = 45.
    EXPECT_EQ(sent[0].Msg, SpacedHex("FF 01 00 04 40 00 45"));
    EXPECT_EQ(sent[0].AtMs, 0);
    EXPECT_EQ(sent[0].VCam, 4);
    EXPECT_EQ(sent[1].Msg, SpacedHex("FF 01 00 00 00 00 01"));
    EXPECT_EQ(sent[1].AtMs, 500);
    // The delayed stop must keep the VCam of its move, since the owner gets nothing else to tell
    // which camera it belongs to.
    EXPECT_EQ(sent[1].VCam, 4);
}

// The rows take the ends of the ranges: 300 to 2000 ms by speed in general, a fixed 500 ms for
// Bosch zoom and for everything on LG Multix, and 1000 ms for Elbex focus at full speed.
TEST_F(PTZDriversAnalog, LensStopsFollowTheSpeed) {
    const struct {
        const char* Driver;
        TPTZSimpleOperation Operation;
        int Speed;
        std::int64_t StopAtMs;
    } cases[] = {
        {"Pelco-D", ptzsZoomTele, 1, 300},    {"Pelco-D", ptzsZoomTele, 100, 2000},
        {"Samsung", ptzsIrisOpen, 100, 2000}, {"Bosch OSRD", ptzsZoomWide, 1, 500},
        {"Bosch OSRD", ptzsFocusFar, 1, 300}, {"Elbex", ptzsFocusNear, 100, 1000},
        {"LG Multix", ptzsZoomTele, 1, 500},  {"LG Multix", ptzsIrisClose, 100, 500},
    };
    for (const auto& c : cases) {
        auto driver = Make(c.Driver);
        // The clock runs on from case to case. Without this the second case would report its stop
        // at 2100 + 2000 ms instead of 2000.
        start = clock.Now();
        driver->SimplePTZ(0, c.Operation, c.Speed);
        // Longer than the longest delay, 2000 ms, so every stop has left before the frames are
        // counted.
        Run(2100);
        ASSERT_EQ(sent.size(), 2u) << c.Driver << " " << c.Operation;
        // The stop is the last frame; the delay runs from the move.
        EXPECT_EQ(sent[1].AtMs, c.StopAtMs) << c.Driver << " " << c.Operation << " at " << c.Speed;
        sent.clear();
    }
}

TEST_F(PTZDriversAnalog, SpeedsAreMappedToEachProtocolsRange) {
    // The clock never runs in this test, so the stops stay waiting and the front frame of each
    // Take is the move itself.
    auto bosch = Make("Bosch OSRD");
    bosch->SimplePTZ(0, ptzsUpRight, 100);
    // Pan and tilt speed 15: data bytes 0F and 15 shl 3, directions up and right.
    EXPECT_EQ(Take().front(), QByteArray("87 00 00 05 0F 78 09 1C"));
    auto vicon = Make("Vicon", 0x23);
    vicon->SimplePTZ(0, ptzsDown, 100);
    // The address 0x23 is split into its two hexadecimal digits: 2 goes into the byte 82 and 3
    // into 53.
    EXPECT_EQ(Take().front(), QByteArray("82 53 08 00 00 00 00 00 08 00"));
    auto lg = Make("LG Multix", 5);
    lg->SimplePTZ(0, ptzsZoomWide, 100);
    // The expected frame comes from the protocol class, so this checks only the arguments the
    // driver picks: zoom speed 100 becomes 3, and the axes that do not move get 0.
    EXPECT_EQ(
        Take().front(),
        TLGMultixProtocol(1, 5).GetPTZMessage({TLGMultixProtocol::coZoomWide}, 0, 0, 3).toHex(' ').toUpper());
}

TEST_F(PTZDriversAnalog, ASpeedOutsideTheRangeStopsAtOnce) {
    auto driver = Make("Pelco-D");
    driver->SimplePTZ(0, ptzsZoomWide, 0);
    // Both frames are there without running the clock: a speed of 0 maps to a delay of 0, and the
    // stop goes out within the call, after the move.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].Msg, SpacedHex("FF 01 00 00 00 00 01"));
    EXPECT_EQ(sent[1].AtMs, 0);
    EXPECT_EQ(driver->PendingMessageCount(), 0);
}

TEST_F(PTZDriversAnalog, DestroyingADriverDropsItsPendingStops) {
    auto driver = Make("Samsung");
    driver->SimplePTZ(0, ptzsRight, 50);
    // The stop is due at 500 ms and the recorder outlives the driver, so a stop that survived
    // would show up as a second frame.
    driver.reset();
    Run(1000);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(PTZDriversAnalog, JoystickSendsOnlyChangesAndItsReleaseStopsOnce) {
    auto driver = Make("Pelco-D");
    driver->JoystickPTZ(0, Joystick(100, 0));
    driver->JoystickPTZ(0, Joystick(100, 0));
    EXPECT_EQ(Take(), FrameList({"FF 01 00 02 40 00 43"}));
    driver->JoystickPTZ(0, Joystick(50, -100));
    // Two directions share one byte: right 02 and up 08 make 0A. Each axis keeps its own speed, 20
    // for half pan and 40 for full tilt.
    EXPECT_EQ(Take(), FrameList({"FF 01 00 0A 20 40 6B"}));
    driver->JoystickPTZ(0, Joystick(0, 0));
    driver->JoystickPTZ(0, Joystick(0, 0));
    EXPECT_EQ(Take(), FrameList({"FF 01 00 00 00 00 01"}));
    // Unlike a simple move, the joystick queues no stop, so letting time pass must bring no
    // further frame.
    Run(1000);
    EXPECT_TRUE(sent.empty());
}

TEST_F(PTZDriversAnalog, JoystickZoomSpeedCountsWhereTheProtocolCarriesIt) {
    auto bosch = Make("Bosch OSRD");
    TPTZJoystickData zoom = Joystick(0, 0, 50);
    bosch->JoystickPTZ(0, zoom);
    // Only the zoom speed changes here, not the direction. Bosch frames carry that speed, so a
    // second frame is due.
    zoom.Zoom.Pos = 100;
    bosch->JoystickPTZ(0, zoom);
    EXPECT_EQ(Take().size(), 2u);
    auto pelco = Make("Pelco-D");
    pelco->JoystickPTZ(0, Joystick(0, 0, 50));
    pelco->JoystickPTZ(0, Joystick(0, 0, 100));
    // Pelco-D has no zoom speed in its frame, so both deflections ask for the same thing and only
    // the first is sent.
    EXPECT_EQ(Take(), FrameList({"FF 01 00 20 00 00 21"}));
}

TEST_F(PTZDriversAnalog, ElbexJoystickSendsOneAxisGroupPerCall) {
    auto driver = Make("Elbex", 3);
    // Pan and zoom change together, but pan goes first and zoom waits. The same call repeated then
    // finds only zoom changed and sends it; a third call finds nothing left to send.
    driver->JoystickPTZ(0, Joystick(-100, 0, 100));
    EXPECT_EQ(Take(), FrameList({"18 00 08 40 18 00 0D 40"}));
    driver->JoystickPTZ(0, Joystick(-100, 0, 100));
    EXPECT_EQ(Take(), FrameList({"18 00 00 40 18 00 AD 40"}));
    driver->JoystickPTZ(0, Joystick(-100, 0, 100));
    EXPECT_TRUE(Take().empty());
    driver->JoystickPTZ(0, Joystick(-100, 100, 100));
    EXPECT_EQ(Take(), FrameList({"18 00 08 40 18 00 18 40 18 00 0D 40 18 00 1D 40"}));
    driver->JoystickPTZ(0, Joystick(0, 0, 100));
    // Zoom is still held, so only pan and tilt are stopped. The tilt stop 1F comes before the pan
    // stop 0F here, the reverse of the stop after a simple move, and the comparison is exact.
    EXPECT_EQ(Take(), FrameList({"18 00 00 40 18 00 00 40 18 00 1F 40 18 00 0F 40"}));
    driver->JoystickPTZ(0, Joystick(0, 0, 0));
    EXPECT_EQ(Take(), FrameList({"18 00 00 40 18 00 AF 40"}));
}

TEST_F(PTZDriversAnalog, ElbexJoystickReleasedFromASlowMoveStopsTheCamera) {
    auto driver = Make("Elbex", 3);
    // The slowest deflection has the speed of the centre: only its side of the centre changes.
    driver->JoystickPTZ(0, Joystick(0, 1));
    EXPECT_EQ(Take(), FrameList({"18 00 11 40 18 00 1D 40"}));
    // With the speed equal to that of the centre, a comparison of speeds alone would miss this
    // release and leave the camera moving.
    driver->JoystickPTZ(0, Joystick(0, 0));
    EXPECT_EQ(Take(), FrameList({"18 00 00 40 18 00 1F 40"}));
    // The release must also be remembered as the last position, or this repeated deflection would
    // look unchanged and send nothing.
    driver->JoystickPTZ(0, Joystick(0, 1));
    EXPECT_EQ(Take(), FrameList({"18 00 11 40 18 00 1D 40"}));
}

TEST_F(PTZDriversAnalog, ElbexMovesStopTheirOwnAxisAndHomeGoesToPresetOne) {
    auto driver = Make("Elbex", 3);
    driver->SimplePTZ(0, ptzsUpLeft, 100);
    driver->SimplePTZ(0, ptzsZoomTele, 100);
    // Long enough for both stops. The two moves left at once, so they come first in the list and
    // the stops follow as they fall due.
    Run(1100);
    EXPECT_EQ(Take(),
              FrameList({"18 00 08 40 18 00 18 40 18 00 0D 40 18 00 1E 40", "18 00 00 40 18 00 AD 40",
                         "18 00 00 40 18 00 00 40 18 00 0F 40 18 00 1F 40", "18 00 00 40 18 00 AF 40"}));
    driver->SimplePTZ(0, ptzsHome, 100);
    driver->DelPreset(0, 3);
    // Shows that home queues no stop and that deleting a preset sends nothing: the preset 1 frame
    // stays alone.
    Run(1100);
    EXPECT_EQ(Take(), FrameList({"18 00 01 41"}));
}

TEST_F(PTZDriversAnalog, LGMultixStopsEveryOperationEvenNone) {
    auto driver = Make("LG Multix", 5);
    driver->SimplePTZ(0, ptzsNone, 100);
    driver->SimplePTZ(0, ptzsHome, 100);
    Run(600);
    // No operation gives the empty first entry, home the D2 frame. Both stops come due at 500 ms,
    // after the two immediate frames.
    EXPECT_EQ(Take(), FrameList({"", "E5 01 05 D2 00 00 00 BD", "E5 01 05 00 00 00 00 EB",
                                 "E5 01 05 00 00 00 00 EB"}));
}

TEST_F(PTZDriversAnalog, PresetsCountFromOneOrZeroByProtocol) {
    const struct {
        const char* Driver;
        QByteArray Go;
    } cases[] = {
        {"Pelco-D", TPelcoDProtocol(1).GetPresetMessage(TPelcoDProtocol::prGoPreset, 1)},
        {"Pelco-P", TPelcoPProtocol(1).GetPresetMessage(TPelcoPProtocol::pprGoPreset, 1)},
        {"Vicon", TViconProtocol(1).GetPresetMessage(TViconProtocol::prGoPreset, 1)},
        {"Bosch OSRD", TBoschOSRDProtocol(1).GetPresetMessage(TBoschOSRDProtocol::bspGoPreset, 1)},
        {"Elbex", TElbex7000Protocol(1).GetPresetMessage(TElbex7000Protocol::prGoPreset, 1)},
        {"Samsung", TSamsungProtocol(1).GetPresetMessage(TSamsungProtocol::prGoPreset, 0)},
        {"LG Multix", TLGMultixProtocol(1, 1).GetGoPresetMessage(0)},
    };
    // Every driver is asked for preset 0, so the number in its row is the offset: 1 where the
    // protocol counts from one, 0 for Samsung and LG Multix.
    for (const auto& c : cases) {
        auto driver = Make(c.Driver);
        driver->GoPreset(0, 0, 100);
        ASSERT_EQ(sent.size(), 1u) << c.Driver;
        EXPECT_EQ(sent[0].Msg.toHex(' '), c.Go.toHex(' ')) << c.Driver;
        sent.clear();
    }
}

TEST_F(PTZDriversAnalog, OtherOperationsPickTheirProtocolRequests) {
    using D = TPelcoDProtocol;
    using P = TPelcoPProtocol;
    using S = TSamsungProtocol;
    using L = TLGMultixProtocol;
    // An empty Expected means that nothing may be sent. Pan 90 is worked out as (90 + 180) / 360 *
    // 35999 = 26999.25, cut to 26999. Preset numbers shift by protocol (Pelco-D 4 to 5, Samsung 2
    // to 2), while pattern numbers pass unchanged; Elbex takes none, so its 9 is dropped.
    const struct {
        const char* Driver;
        // Calls go through the base class, so an operation the driver does not override, such as
        // Vicon's Auxiliary, can be tested as well.
        std::function<void(TPTZDriverAnalog&)> Call;
        QByteArray Expected;
    } cases[] = {
        {"Pelco-D", [](auto& d) { d.AbsolutePTZ(0, ptzarPan, 90, 1); },
         D(1).GetAbsPTZMessage(D::abPan, 26999)},
        {"Pelco-D", [](auto& d) { d.AbsolutePTZ(0, ptzarZoom, 100, 1); },
         D(1).GetAbsPTZMessage(D::abZoom, 65535)},
        {"Pelco-D", [](auto& d) { d.AbsolutePTZ(0, ptzarFocus, 10, 1); }, {}},
        {"Pelco-D", [](auto& d) { d.AutoIris(0, ptzaiOff); }, D(1).GetAutoIrisMessage(D::aiOff)},
        {"Pelco-D", [](auto& d) { d.AutoFocus(0, ptzafNone); }, {}},
        {"Pelco-D", [](auto& d) { d.MenuCommand(0, ptzmCancel); }, D(1).GetMenuMessage(D::mnCancel)},
        {"Pelco-D", [](auto& d) { d.MenuCommand(0, ptzmLeft); }, D(1).GetMenuMessage(D::mnLeft)},
        {"Pelco-D", [](auto& d) { d.MenuCommand(0, ptzmClose); }, {}},
        {"Pelco-D", [](auto& d) { d.Wiper(0, ptzwOff); }, D(1).GetAuxiliaryMessage(D::axClear, D::adWiper)},
        {"Pelco-D", [](auto& d) { d.Auxiliary(0, ptzaOn, 4); },
         D(1).GetAuxiliaryMessage(D::axSet, std::uint8_t(4))},
        {"Pelco-D", [](auto& d) { d.DelPreset(0, 4); }, D(1).GetPresetMessage(D::prClearPreset, 5)},
        {"Pelco-D", [](auto& d) { d.Pattern(0, tptzpStop, 2); }, D(1).GetPatternMessage(D::ptStop, 2)},
        {"Pelco-P", [](auto& d) { d.Pattern(0, tptzpStart, 2); }, P(1).GetPatternMessage(P::pptRun, 2)},
        {"Pelco-P", [](auto& d) { d.MenuCommand(0, ptzmOpen); }, P(1).GetMenuMessage(P::pmnOpen)},
        {"Pelco-P", [](auto& d) { d.SetPreset(0, 2, QStringLiteral("x")); },
         P(1).GetPresetMessage(P::pprSetPreset, 3)},
        {"Samsung", [](auto& d) { d.MenuCommand(0, ptzmClose); }, S(1).GetMenuMessage(S::mnClose)},
        {"Samsung", [](auto& d) { d.MenuCommand(0, ptzmEnter); }, S(1).GetMenuMessage(S::mnEnter)},
        {"Samsung", [](auto& d) { d.MenuCommand(0, ptzmCancel); }, {}},
        {"Samsung", [](auto& d) { d.AutoFocus(0, ptzafOff); }, {}},
        {"Samsung", [](auto& d) { d.DelPreset(0, 2); }, S(1).GetPresetMessage(S::prClearPreset, 2)},
        {"LG Multix", [](auto& d) { d.MenuCommand(0, ptzmOpen); }, L(1, 1).GetOSDMessage(L::osOn)},
        {"LG Multix", [](auto& d) { d.MenuCommand(0, ptzmLeft); },
         L(1, 1).GetPTZMessage({L::coFocusFar}, 0, 0, 0)},
        {"LG Multix", [](auto& d) { d.MenuCommand(0, ptzmEnter); },
         L(1, 1).GetPTZMessage({L::coIrisOpen}, 0, 0, 0)},
        {"LG Multix", [](auto& d) { d.AutoFocus(0, ptzafOff); }, L(1, 1).GetAutoFocusMessage(L::afManual)},
        {"LG Multix", [](auto& d) { d.Pattern(0, tptzpStop, 2); }, {}},
        {"LG Multix", [](auto& d) { d.SetPreset(0, 7, {}); }, L(1, 1).GetSetPresetMessage(7)},
        {"Bosch OSRD", [](auto& d) { d.Auxiliary(0, ptzaOff, 9); },
         TBoschOSRDProtocol(1).GetAuxiliaryMessage(TBoschOSRDProtocol::bsaClear, 9)},
        {"Elbex", [](auto& d) { d.Pattern(0, tptzpStart, 9); },
         TElbex7000Protocol(1).GetPatternMessage(TElbex7000Protocol::ptStart)},
        {"Elbex", [](auto& d) { d.Wiper(0, ptzwOn); },
         TElbex7000Protocol(1).GetWiperMessage(TElbex7000Protocol::wpOn)},
        {"Vicon", [](auto& d) { d.Auxiliary(0, ptzaOn, 1); }, {}},
    };
    for (const auto& c : cases) {
        auto driver = Make(c.Driver);
        c.Call(*driver);
        Run(100);
        // No frame is turned into an empty array, so rows that expect silence use the same
        // comparison as the others.
        const QByteArray got = sent.empty() ? QByteArray() : sent[0].Msg;
        EXPECT_LE(sent.size(), 1u) << c.Driver;
        EXPECT_EQ(got.toHex(' '), c.Expected.toHex(' ')) << c.Driver;
        sent.clear();
    }
}

TEST(PTZDriversAnalogClasses, FindsAClassByItsNameWithoutRegardToCase) {
    const TPTZDriverClass* pelco = FindAnalogPTZDriverClass(QStringLiteral("pelco-d"));
    ASSERT_NE(pelco, nullptr);
    // Compares addresses: the lookup must return the class's own reference object, not a copy.
    EXPECT_EQ(pelco, &TPTZDriverAnalogPelcoD::StaticClass());
    EXPECT_TRUE(pelco->InheritsFrom(TPTZDriverAnalog::StaticClass()));
    EXPECT_TRUE(GetPTZDriverClassSupportList(pelco).Contains(psAbsolutePTZ));
    EXPECT_EQ(FindAnalogPTZDriverClass(QStringLiteral("ELBEX")),
              &TPTZDriverAnalogElbex7000series::StaticClass());
    // Only case is ignored. A space in place of the hyphen is another name, and an empty name
    // matches no driver.
    EXPECT_EQ(FindAnalogPTZDriverClass(QStringLiteral("Pelco D")), nullptr);
    EXPECT_EQ(FindAnalogPTZDriverClass(QString()), nullptr);
    // Elbex says it deletes presets although it sends nothing for it.
    EXPECT_TRUE(GetPTZDriverClassSupportList(FindAnalogPTZDriverClass(QStringLiteral("Elbex")))
                    .Contains(psDelPreset));
}
