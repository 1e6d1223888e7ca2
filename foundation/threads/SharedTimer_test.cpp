#include "foundation/threads/FakeClock.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/threads/TestEventLoop.h"
#include "foundation/threads/ThreadTimer.h"
#include "platform/base/HandOff.h"

#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Counts the ticks of one timer and remembers the thread they ran on.
struct TTickCounter : TObject {
    std::atomic<int> ticks{0};
    std::thread::id thread;
    std::function<void()> action;

    void OnTimer(TObject*) {
        ++ticks;
        thread = std::this_thread::get_id();
        if (action)
            action();
    }
    TNotifyEvent Handler() { return TNotifyEvent::Of<&TTickCounter::OnTimer>(this); }
};

TSharedTimer* StartTimer(TTickCounter& counter, std::int32_t interval) {
    TSharedTimer* timer = NewSharedTimer();
    timer->SetInterval(interval);
    timer->SetOnTimer(counter.Handler());
    timer->Start();
    return timer;
}

// An engine ticked by the test on a fake clock: every tick is an explicit step.
class SharedTimer : public testing::Test {
protected:
    void SetUp() override { CreateSharedTimerEngine(clock, edCaller); }
    void TearDown() override { FreeSharedTimerEngine(); }

    // Runs `ms` of engine ticks, 10 ms apart, letting the owner thread handle them when asked.
    void Run(int ms, bool pump = true) {
        for (int elapsed = 0; elapsed < ms; elapsed += 10) {
            clock.Advance(10ms);
            SharedTimerEngine()->Tick();
            if (pump)
                QCoreApplication::processEvents();
        }
    }

    TFakeClock clock;
};

} // namespace

TEST_F(SharedTimer, FiresOnTheOwnerThreadOncePerIntervalRoundedToEngineTicks) {
    TTickCounter every100, everyTick, negative;
    TSharedTimer* timers[] = {StartTimer(every100, 100), StartTimer(everyTick, 0), StartTimer(negative, -1)};
    Run(10); // the engine takes the timers in at its first tick
    every100.ticks = everyTick.ticks = negative.ticks = 0;
    Run(1000);
    EXPECT_EQ(every100.ticks, 10);
    EXPECT_EQ(everyTick.ticks, 100);
    EXPECT_EQ(negative.ticks, 100);
    EXPECT_EQ(every100.thread, std::this_thread::get_id());
    for (TSharedTimer* timer : timers)
        ReleaseSharedTimer(timer);
}

TEST_F(SharedTimer, BlockedOwnerSeesOneTickWhenItResumesAndOneWakeUpForAllDueTimers) {
    std::vector<TTickCounter> counters(48);
    std::vector<TSharedTimer*> timers;
    for (TTickCounter& counter : counters)
        timers.push_back(StartTimer(counter, 10));
    Run(10);
    for (TTickCounter& counter : counters)
        counter.ticks = 0;
    // A second without handling anything: each timer keeps its one tick waiting.
    Run(1000, false);
    TWakeUpCounter wakeUps;
    QCoreApplication::processEvents();
    EXPECT_EQ(wakeUps.Count(), 1);
    for (const TTickCounter& counter : counters)
        EXPECT_EQ(counter.ticks, 1);
    // The next tick makes all 48 due at once and still costs the owner one wake-up.
    Run(10);
    EXPECT_EQ(wakeUps.Count(), 2);
    for (const TTickCounter& counter : counters)
        EXPECT_EQ(counter.ticks, 2);
    for (TSharedTimer* timer : timers)
        ReleaseSharedTimer(timer);
}

TEST_F(SharedTimer, TickWaitingWhenTheTimerStopsOrIsReleasedDoesNothing) {
    TTickCounter stopped, released, selfReleasing, failing;
    TSharedTimer* stoppedTimer = StartTimer(stopped, 10);
    TSharedTimer* releasedTimer = StartTimer(released, 10);
    TSharedTimer* selfTimer = StartTimer(selfReleasing, 10);
    TSharedTimer* failingTimer = StartTimer(failing, 10);
    selfReleasing.action = [&] { ReleaseSharedTimer(selfTimer); };
    failing.action = [] { throw std::runtime_error("handler failed"); };
    Run(10);
    Run(10, false); // ticks handed over, not yet handled
    stoppedTimer->Stop();
    ReleaseSharedTimer(releasedTimer);
    QCoreApplication::processEvents();
    EXPECT_EQ(stopped.ticks, 0);
    EXPECT_EQ(released.ticks, 0);
    EXPECT_EQ(selfReleasing.ticks, 1);
    EXPECT_EQ(failing.ticks, 1);
    // The released timers are freed by the engine (the leak checker watches); the failing one
    // keeps ticking.
    Run(30);
    EXPECT_EQ(selfReleasing.ticks, 1);
    EXPECT_EQ(failing.ticks, 4);
    EXPECT_EQ(stopped.ticks, 0);
    ReleaseSharedTimer(stoppedTimer);
    ReleaseSharedTimer(failingTimer);
}

TEST_F(SharedTimer, TimerOfAWorkerThreadFiresOnThatThread) {
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);
    TTickCounter counter;
    TSharedTimer* timer = nullptr;
    InvokeHandedOff(
        &context, [&] { timer = StartTimer(counter, 10); }, Qt::BlockingQueuedConnection);
    std::thread::id workerId;
    InvokeHandedOff(
        &context, [&] { workerId = std::this_thread::get_id(); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(Eventually([&] {
        Run(10, false);
        return counter.ticks >= 3;
    }));
    EXPECT_EQ(counter.thread, workerId);
    InvokeHandedOff(
        &context, [&] { ReleaseSharedTimer(timer); }, Qt::BlockingQueuedConnection);
    Run(10, false);
    QThread* const main = QThread::currentThread();
    InvokeHandedOff(
        &context, [&] { context.moveToThread(main); }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
}

TEST(SharedTimerWithoutEngine, TimersNeverTickAndAreFreedOnRelease) {
    TTickCounter counter;
    TSharedTimer* early = StartTimer(counter, 0);
    TFakeClock clock;
    CreateSharedTimerEngine(clock, edCaller);
    for (int i = 0; i < 5; ++i) {
        clock.Advance(10ms);
        SharedTimerEngine()->Tick();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.ticks, 0);
    FreeSharedTimerEngine();
    // With no engine left, the release frees the timer itself (the leak checker watches).
    ReleaseSharedTimer(early);
}

TEST(SharedTimerEngineThread, TicksOnItsOwnThreadWithTheRealClock) {
    CreateSharedTimerEngine();
    TTickCounter counter;
    TSharedTimer* timer = StartTimer(counter, 20);
    EXPECT_TRUE(PumpUntil([&] { return counter.ticks >= 3; }));
    ReleaseSharedTimer(timer);
    FreeSharedTimerEngine();
}

TEST(SharedTimerEngineThread, TimersSwitchedAndReleasedWhileItTicksAreNotTouchedOnceFreed) {
    // The engine ticks every millisecond on its own thread while the owner switches timers on and
    // releases them at once; the address checker reports any use of a freed timer.
    CreateSharedTimerEngine(MonotonicClock(), edOwnThread, std::chrono::milliseconds(1));
    TTickCounter counter;
    for (int i = 0; i < 20000; ++i) {
        TSharedTimer* timer = StartTimer(counter, 0);
        timer->Stop();
        timer->Start();
        ReleaseSharedTimer(timer);
    }
    FreeSharedTimerEngine();
}

TEST(SharedTimerEngineThread, EveryTimerSwitchedOnWhileItTicksStartsTicking) {
    // A timer's first switch-on asks the engine thread to add it and to switch it on; whenever
    // the engine's tick comes between the two, the timer must still tick (a timer that never did
    // stopped its pipeline for good).
    CreateSharedTimerEngine(MonotonicClock(), edOwnThread, std::chrono::milliseconds(1));
    constexpr int Rounds = 300;
    constexpr int PerRound = 40;
    int silent = 0;
    for (int round = 0; round < Rounds; ++round) {
        std::vector<std::unique_ptr<TTickCounter>> counters;
        std::vector<TSharedTimer*> timers;
        for (int i = 0; i < PerRound; ++i) {
            counters.push_back(std::make_unique<TTickCounter>());
            timers.push_back(StartTimer(*counters.back(), 0));
            // Spreads the switch-ons over the engine's ticks.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(25);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        // A timer switched on after all the others ticks once the engine has taken every earlier
        // switch-on in and checked the timers at a later tick, which hands the first ticks of all
        // of them to this thread no later than its own (in the same wake-up, ahead of it).
        TTickCounter last;
        TSharedTimer* lastTimer = StartTimer(last, 0);
        const bool ticked = PumpUntil([&] { return last.ticks > 0; });
        EXPECT_TRUE(ticked) << "the timer switched on last never ticked, round " << round;
        silent +=
            int(std::count_if(counters.begin(), counters.end(), [](const auto& c) { return c->ticks == 0; }));
        for (TSharedTimer* timer : timers)
            ReleaseSharedTimer(timer);
        ReleaseSharedTimer(lastTimer);
        if (!ticked)
            break;
    }
    EXPECT_EQ(silent, 0);
    FreeSharedTimerEngine();
}

TEST(ThreadTimer, FiresOnItsThreadAtItsSleepPeriodOnceTheIntervalHasPassed) {
    TFakeClock clock;
    TTickCounter counter;
    TThreadTimer timer(pcLow, QStringLiteral("Test Timer"), clock);
    timer.SetInterval(100);
    timer.OnTimer = counter.Handler();
    timer.SetEnabled(true);
    clock.AwaitWaits(2); // the timer thread has taken the switch in
    // Due after 100 ms, but a low-precision timer only looks every 500 ms.
    clock.Advance(100ms);
    clock.AwaitWaits(3);
    EXPECT_EQ(counter.ticks, 0);
    clock.Advance(400ms);
    ASSERT_TRUE(Eventually([&] { return counter.ticks == 1; }));
    EXPECT_NE(counter.thread, std::this_thread::get_id());
}

TEST(ThreadTimer, SwitchingOnRestartsTheIntervalAndFailingHandlersDoNotStopIt) {
    TFakeClock clock;
    TTickCounter counter;
    counter.action = [] { throw std::runtime_error("handler failed"); };
    TThreadTimer timer(pcHighest, QStringLiteral("Test Timer"), clock);
    timer.SetInterval(50);
    timer.OnTimer = counter.Handler();
    clock.Advance(1000ms);
    timer.SetEnabled(true);
    clock.AwaitWaits(2);
    clock.Advance(49ms);
    clock.AwaitWaits(3);
    EXPECT_EQ(counter.ticks, 0);
    clock.Advance(1ms);
    ASSERT_TRUE(Eventually([&] { return counter.ticks == 1; }));
    clock.AwaitWaits(2); // the firing has ended and restarted the interval
    clock.Advance(50ms);
    EXPECT_TRUE(Eventually([&] { return counter.ticks == 2; }));
}
