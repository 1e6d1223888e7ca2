#include "playback/pipeline/MultimediaTimers.h"

#include "foundation/threads/FakeClock.h"
#include "foundation/threads/TestEventLoop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct TTickCounter : TObject {
    int ticks = 0;
    std::function<void()> action;

    void OnTimer(TObject*) {
        ++ticks;
        if (action)
            action();
    }
    TNotifyEvent Handler() { return TNotifyEvent::Of<&TTickCounter::OnTimer>(this); }
};

TMMSharedTimer* StartTimer(TTickCounter& counter, std::int32_t interval) {
    TMMSharedTimer* timer = NewMMSharedTimer();
    timer->SetInterval(interval);
    timer->SetOnTimer(counter.Handler());
    timer->Start();
    return timer;
}

// The timers' owner thread runs a Qt event loop: the application of the test program, made once.
void NeedApplication() {
    static int argc = 1;
    static char name[] = "pipeline";
    static char* argv[] = {name, nullptr};
    static const std::unique_ptr<QCoreApplication> app =
        QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, argv);
}

// The engine ticked by the test on a fake clock, one millisecond a tick.
class MultimediaTimers : public testing::Test {
protected:
    void SetUp() override {
        NeedApplication();
        CreateMMSharedTimerEngine(clock, edCaller);
    }
    void TearDown() override { FreeMMSharedTimerEngine(); }

    // `ms` engine ticks, letting the owner thread handle what they hand over when asked.
    void Run(int ms, bool pump = true) {
        for (int i = 0; i < ms; ++i) {
            clock.Advance(1ms);
            GetMMSharedTimerEngine()->Tick();
            if (pump)
                QCoreApplication::processEvents();
        }
    }

    TFakeClock clock;
};

} // namespace

TEST_F(MultimediaTimers, FireOncePerIntervalAndNeverAgainBeforeTheirHandlerRan) {
    TTickCounter every1, every10, every0;
    TMMSharedTimer* timers[] = {StartTimer(every1, 1), StartTimer(every10, 10), StartTimer(every0, 0)};
    Run(1); // the engine takes the timers in at its first tick
    every1.ticks = every10.ticks = every0.ticks = 0;
    Run(100);
    EXPECT_EQ(every1.ticks, 100);
    EXPECT_EQ(every10.ticks, 10);
    EXPECT_EQ(every0.ticks, 100);

    // Fifty ticks while the owner thread is busy leave one tick of each timer waiting, handed
    // over in one wake-up.
    every1.ticks = every10.ticks = every0.ticks = 0;
    Run(50, false);
    TWakeUpCounter wakeUps;
    QCoreApplication::processEvents();
    EXPECT_EQ(wakeUps.Count(), 1);
    EXPECT_EQ(every1.ticks, 1);
    EXPECT_EQ(every10.ticks, 1);
    EXPECT_EQ(every0.ticks, 1);
    for (TMMSharedTimer* timer : timers)
        ReleaseMMSharedTimer(timer);
}

TEST_F(MultimediaTimers, SwitchingOffAndOnKeepsTheStopwatch) {
    TTickCounter counter;
    TMMSharedTimer* timer = NewMMSharedTimer();
    timer->SetInterval(100);
    timer->SetOnTimer(counter.Handler());
    // Time before the first switch-on does not count: the stopwatch starts with it.
    Run(500);
    timer->Start();
    Run(99);
    EXPECT_EQ(counter.ticks, 0);
    Run(1);
    EXPECT_EQ(counter.ticks, 1);
    // Off 60 ms after that tick, on again 100 ms later: the interval has long passed, so the
    // timer is due as soon as the engine has taken the switch in (one tick) and checks it.
    Run(60);
    timer->Stop();
    Run(100);
    EXPECT_EQ(counter.ticks, 1);
    timer->Start();
    Run(1);
    EXPECT_EQ(counter.ticks, 1);
    Run(1);
    EXPECT_EQ(counter.ticks, 2);
    // From that tick on, the interval counts again.
    Run(99);
    EXPECT_EQ(counter.ticks, 2);
    Run(1);
    EXPECT_EQ(counter.ticks, 3);
    ReleaseMMSharedTimer(timer);
}

TEST_F(MultimediaTimers, IntervalChangeTakesEffectAtTheNextCheck) {
    TTickCounter counter;
    TMMSharedTimer* timer = StartTimer(counter, 1000);
    Run(300);
    EXPECT_EQ(counter.ticks, 0);
    timer->SetInterval(200);
    Run(1);
    EXPECT_EQ(counter.ticks, 1);
    Run(199);
    EXPECT_EQ(counter.ticks, 1);
    Run(1);
    EXPECT_EQ(counter.ticks, 2);
    ReleaseMMSharedTimer(timer);
}

TEST_F(MultimediaTimers, TickWaitingWhenTheTimerStopsOrIsReleasedDoesNothing) {
    TTickCounter stopped, released, selfReleasing;
    TMMSharedTimer* stoppedTimer = StartTimer(stopped, 5);
    TMMSharedTimer* releasedTimer = StartTimer(released, 5);
    TMMSharedTimer* selfTimer = StartTimer(selfReleasing, 5);
    selfReleasing.action = [&] { ReleaseMMSharedTimer(selfTimer); };
    Run(5, false); // the three ticks wait on the owner thread
    stoppedTimer->Stop();
    ReleaseMMSharedTimer(releasedTimer);
    QCoreApplication::processEvents();
    Run(50);
    EXPECT_EQ(stopped.ticks, 0);
    EXPECT_EQ(released.ticks, 0);
    EXPECT_EQ(selfReleasing.ticks, 1);
    ReleaseMMSharedTimer(stoppedTimer);
}

TEST_F(MultimediaTimers, EngineTicksEveryMillisecondWhileTimersExistAndEvery100msOtherwise) {
    TSharedTimerEngine* engine = GetMMSharedTimerEngine();
    EXPECT_EQ(engine->TickPeriod(), 100ms);
    TMMSharedTimer* timer = NewMMSharedTimer();
    timer->Start(); // the first switch-on registers it
    Run(1);
    EXPECT_EQ(engine->TickPeriod(), 1ms);
    ReleaseMMSharedTimer(timer);
    Run(1);
    EXPECT_EQ(engine->TickPeriod(), 100ms);
}

// Without an engine made beforehand, the first switch-on makes one on the timer thread with the
// real clock, and the ticks still reach the owner thread.
TEST(MultimediaTimersEngineThread, IsMadeByTheFirstSwitchOnAndTicksTheOwnerThread) {
    NeedApplication();
    FreeMMSharedTimerEngine();
    TTickCounter counter;
    TMMSharedTimer* timer = StartTimer(counter, 1);
    ASSERT_NE(GetMMSharedTimerEngine(), nullptr);
    EXPECT_EQ(&GetMMSharedTimerEngine()->Clock(), &MonotonicClock());
    EXPECT_TRUE(PumpUntil([&] { return counter.ticks >= 5; }));
    ReleaseMMSharedTimer(timer);
    FreeMMSharedTimerEngine();
}
