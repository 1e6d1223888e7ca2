/*
 * Checks the shared driver behaviour: mapping of moves, class descriptions, socket ownership and
 * the timing of delayed serial frames. Mapping tests use a driver that records its `SimplePTZ`
 * calls, so they compare exact operations and speeds. Timing tests run on a fake clock that `Run`
 * advances, and the fixture notes when each frame arrives. The tests on destruction and clearing
 * let time run past the delay, so a frame that wrongly survived would show up.
 */
#include "presentation/ptz/PTZDriverBase.h"

#include "foundation/net/Sockets.h"
#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TSimpleCall {
    int VCam;
    TPTZSimpleOperation Operation;
    int Speed;
    // Lets whole call lists be compared with `EXPECT_EQ`, which checks the number and order of
    // calls as well as their fields.
    friend bool operator==(const TSimpleCall&, const TSimpleCall&) = default;
};

// Records what the base maps to SimplePTZ.
class TRecordingDriver final : public TPTZDriverBase {
public:
    void SimplePTZ(int VCam, TPTZSimpleOperation Operation, int Speed) override {
        calls.push_back({VCam, Operation, Speed});
    }
    std::vector<TSimpleCall> calls;
};

// A serial driver whose frames are queued by the test through the protected send steps.
class TTestAnalogDriver final : public TPTZDriverAnalog {
    KESTROVA_PTZ_DRIVER_CLASS()
    explicit TTestAnalogDriver(std::int32_t ID) : TPTZDriverAnalog(ID) {}
    // The class description takes the address of this function for any serial driver it can
    // construct, so the class would not compile without it.
    static QString AnalogDriverName() { return QStringLiteral("Test"); }
    static TPTZSupportList GetPTZSupportList() { return {psSimplePTZ, psWiper}; }
    using TPTZDriverAnalog::SendMessage;
    using TPTZDriverAnalog::SendMessageLater;
};
KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TTestAnalogDriver, TPTZDriverAnalog)

// A socket that counts its own destruction.
template <typename TSocket>
class TCountedSocket final : public TSocket {
public:
    // Holds a reference to the caller's counter, which must outlive the socket.
    explicit TCountedSocket(int& Freed) : freed_(Freed) {}
    ~TCountedSocket() override { ++freed_; }

private:
    int& freed_;
};

struct TSentFrame {
    std::int64_t AtMs;
    int VCam;
    QByteArray Msg;
};

class PTZDriverBaseTimers : public FakeTimeTest {
protected:
    // The handler captures the fixture, not the driver, so recorded frames stay readable after the
    // driver is gone.
    void Attach(TPTZDriverAnalog& driver) {
        driver.OnSendMessage = [this](TObject*, int VCam, const QByteArray& Msg) {
            sent.push_back({Elapsed(), VCam, Msg});
        };
    }
    std::int64_t Elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start).count();
    }

    // Taken when the fixture is built, so the recorded times count from the start of each test.
    TClockTime start = clock.Now();
    std::vector<TSentFrame> sent;
};

} // namespace

TEST(PTZDriverBase, RelativeMovesMapToSimpleMovesBySign) {
    const struct {
        TPTZAROperation Operation;
        int Value;
        TPTZSimpleOperation Expected;
    } cases[] = {
        {ptzarPan, -1, ptzsLeft},        {ptzarPan, 3, ptzsRight},      {ptzarTilt, -2, ptzsUp},
        {ptzarTilt, 2, ptzsDown},        {ptzarZoom, -5, ptzsZoomWide}, {ptzarZoom, 5, ptzsZoomTele},
        {ptzarFocus, -1, ptzsFocusNear}, {ptzarFocus, 1, ptzsFocusFar}, {ptzarIris, -1, ptzsIrisClose},
        {ptzarIris, 1, ptzsIrisOpen},
    };
    for (const auto& c : cases) {
        // A fresh driver for each row keeps earlier calls out of the comparison.
        TRecordingDriver driver;
        driver.RelativePTZ(7, c.Operation, c.Value, 33);
        EXPECT_EQ(driver.calls, std::vector<TSimpleCall>({{7, c.Expected, 33}}))
            << c.Operation << " " << c.Value;
    }
    // A zero value and the empty operation must both produce no call at all, rather than a call
    // with `ptzsNone`.
    TRecordingDriver driver;
    driver.RelativePTZ(1, ptzarZoom, 0, 50);
    driver.RelativePTZ(1, ptzarNone, 5, 50);
    EXPECT_TRUE(driver.calls.empty());
}

// In a 100 x 100 image the centre is (50, 50). At (61, 50) the horizontal axis gives 22.78 and the
// vertical one 1, so 23 is expected; at (0, 100) both axes are at the edge and give 100.
TEST(PTZDriverBase, SimultaneousMoveCentresOnThePointAtTheFartherAxisSpeed) {
    const struct {
        int X, Y;
        std::vector<TSimpleCall> Expected;
    } cases[] = {
        // 40 of 50 from the centre upwards: 1 + 99 x 40 / 50 = 80.2.
        {50, 10, {{2, ptzsUp, 80}}},
        {50, 50, {}},
        // The edge of the dead band (centre + 10) is still inside it.
        {60, 40, {}},
        {61, 50, {{2, ptzsRight, 23}}},
        {0, 100, {{2, ptzsDownLeft, 100}}},
        {90, 5, {{2, ptzsUpRight, 90}}},
    };
    for (const auto& c : cases) {
        TRecordingDriver driver;
        // The last argument is a speed of 1, which the base ignores: the expected speeds come from
        // the position alone.
        driver.SimultaneousPT(2, c.X, c.Y, 100, 100, 1);
        EXPECT_EQ(driver.calls, c.Expected) << c.X << "," << c.Y;
    }
}

TEST(PTZDriverBase, PositionMonitoringFlags) {
    TRecordingDriver driver;
    driver.StartPositionMonitoring();
    EXPECT_TRUE(driver.PositionMonitoring());
    EXPECT_FALSE(driver.PositionChanged());
    driver.StopPositionMonitoring();
    EXPECT_FALSE(driver.PositionMonitoring());
}

TEST(PTZDriverBase, ClassReferencesAnswerWithoutAnInstance) {
    const TPTZDriverClass& test = TTestAnalogDriver::StaticClass();
    EXPECT_EQ(test.ClassName, QStringLiteral("TTestAnalogDriver"));
    EXPECT_TRUE(test.InheritsFrom(TPTZDriverAnalog::StaticClass()));
    EXPECT_TRUE(test.InheritsFrom(TPTZDriverBase::StaticClass()));
    // The serial and network branches share only the base, so the walk up the parents never meets
    // `TPTZDriver`.
    EXPECT_FALSE(test.InheritsFrom(TPTZDriver::StaticClass()));
    EXPECT_EQ(GetPTZDriverClassSupportList(&test), TPTZSupportList({psSimplePTZ, psWiper}));
    EXPECT_TRUE(GetPTZDriverClassSupportList(nullptr).IsEmpty());
    // `TPTZDriver` declares no joystick set of its own, so its description picks up the empty one
    // inherited from the base.
    EXPECT_TRUE(GetPTZDriverClassJoystickSupportList(&TPTZDriver::StaticClass()).IsEmpty());
    EXPECT_EQ(test.AnalogDriverName(), QStringLiteral("Test"));
    ASSERT_NE(test.CreateAnalogDriver, nullptr);
    // The factory returns a plain `new` object, so the caller has to take ownership.
    std::unique_ptr<TPTZDriverAnalog> made(test.CreateAnalogDriver(12));
    EXPECT_EQ(made->ID(), 12);
    // Compares addresses: the virtual `ClassType` must return the very same static description,
    // not an equal copy.
    EXPECT_EQ(&made->ClassType(), &test);
    // The abstract serial base has no constructor or name of its own.
    EXPECT_EQ(TPTZDriverAnalog::StaticClass().CreateAnalogDriver, nullptr);
    // This class has a public constructor taking connection data and is not abstract, so its
    // description gets a factory.
    EXPECT_NE(TPTZDriver::StaticClass().CreateNetworkDriver, nullptr);
}

TEST(PTZDriverBase, ANetworkDriverStartsWithoutSocketsAndFreesTheOnesItHolds) {
    int freed = 0;
    {
        TCameraConnectionData data;
        data.SetDefaults();
        TPTZDriver driver(data);
        EXPECT_EQ(driver.TCPSockets().Count(), 0);
        EXPECT_EQ(driver.UDPSockets().Count(), 0);
        // The list takes ownership of each socket, so the test must not delete them itself.
        driver.TCPSockets().Add(new TCountedSocket<TTCPSocket>(freed));
        driver.TCPSockets().Add(new TCountedSocket<TTCPSocket>(freed));
        driver.UDPSockets().Add(new TCountedSocket<TUDPSocket>(freed));
        // Still 0 while the driver lives; the inner scope then ends and all three sockets must be
        // freed with it.
        EXPECT_EQ(freed, 0);
    }
    EXPECT_EQ(freed, 3);
}

// The first frame is queued at 0 ms and the second at 100 ms, both with a 300 ms delay, so they
// are due at 300 and 400. The direct one leaves at 100, ahead of both although it was sent last.
TEST_F(PTZDriverBaseTimers, DelayedFramesLeaveOnceInCreationOrder) {
    TTestAnalogDriver driver(1);
    Attach(driver);
    driver.SendMessageLater(3, QByteArray("first"), 300);
    Run(100);
    driver.SendMessageLater(4, QByteArray("second"), 300);
    driver.SendMessage(5, QByteArray("now"));
    // Runs well past the last due time, so a timer that repeated would add frames and break the
    // count of three.
    Run(1000);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].Msg, QByteArray("now"));
    EXPECT_EQ(sent[0].AtMs, 100);
    EXPECT_EQ(sent[1].Msg, QByteArray("first"));
    EXPECT_EQ(sent[1].AtMs, 300);
    EXPECT_EQ(sent[1].VCam, 3);
    EXPECT_EQ(sent[2].Msg, QByteArray("second"));
    EXPECT_EQ(sent[2].AtMs, 400);
    EXPECT_EQ(driver.PendingMessageCount(), 0);
}

TEST_F(PTZDriverBaseTimers, EqualDelaysStartedTogetherKeepTheirOrder) {
    TTestAnalogDriver driver(1);
    Attach(driver);
    for (const char* msg : {"a", "b", "c"})
        driver.SendMessageLater(0, QByteArray(msg), 200);
    Run(300);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].Msg + sent[1].Msg + sent[2].Msg, QByteArray("abc"));
}

// Time is never advanced here, so the frame can only have been sent inside the call itself,
// without a timer.
TEST_F(PTZDriverBaseTimers, AZeroDelayLeavesAtOnce) {
    TTestAnalogDriver driver(1);
    Attach(driver);
    driver.SendMessageLater(0, QByteArray("stop"), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].AtMs, 0);
    EXPECT_EQ(driver.PendingMessageCount(), 0);
}

TEST_F(PTZDriverBaseTimers, DestroyingTheDriverDropsItsWaitingFrames) {
    auto driver = std::make_unique<TTestAnalogDriver>(1);
    Attach(*driver);
    driver->SendMessageLater(0, QByteArray("stop"), 200);
    // Stops halfway through the 200 ms delay, so the frame is still waiting when the driver is
    // destroyed.
    Run(100);
    driver.reset();
    Run(500);
    EXPECT_TRUE(sent.empty());
}

// Uses the manager directly, without a driver: clearing must cancel the frames while the manager
// itself stays alive.
TEST_F(PTZDriverBaseTimers, ClearEventsSendsNothing) {
    TEventMessagesManager manager;
    int fired = 0;
    manager.OnEvent = [&](TObject*, int, const QByteArray&) { ++fired; };
    manager.CreateEvent(0, QByteArray("a"), 100);
    manager.CreateEvent(0, QByteArray("b"), 100);
    manager.ClearEvents();
    Run(300);
    EXPECT_EQ(fired, 0);
}

// The first frame's handler destroys the driver at 100 ms, while the second is still waiting for
// 150 ms. A count of 1 shows that the second was dropped along with it.
TEST_F(PTZDriverBaseTimers, TheOwnerMayFreeTheDriverFromItsFrameEvent) {
    auto driver = std::make_unique<TTestAnalogDriver>(1);
    int fired = 0;
    driver->OnSendMessage = [&](TObject*, int, const QByteArray&) {
        ++fired;
        driver.reset();
    };
    driver->SendMessageLater(0, QByteArray("a"), 100);
    driver->SendMessageLater(0, QByteArray("b"), 150);
    Run(300);
    EXPECT_EQ(fired, 1);
}
