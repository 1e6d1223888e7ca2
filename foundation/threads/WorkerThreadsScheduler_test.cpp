/*
 * Exercises the pool and its work units on real threads: naming, delays, requeueing, termination,
 * serial order, failures and priorities. Units signal their progress through atomics, latches and
 * promises, and the test thread waits for those signals instead of sleeping for a guessed time.
 * The delay and requeue tests pass a fake clock, so that time moves only when the test advances
 * it. Each pool is declared before its units, which therefore end first, except where a unit
 * destroys the pool itself.
 */
#include "foundation/threads/FakeClock.h"
#include "foundation/threads/TestEventLoop.h"
#include "foundation/threads/WorkerThreadsScheduler.h"
#include "platform/base/ThreadName.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <set>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A unit that counts its runs and can hold its body until the test lets it go.
class TCountingUnit final : public TWorkerThread {
public:
    using TWorkerThread::TWorkerThread;
    std::atomic<int> runs{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};

protected:
    void Execute() override {
        // Set before `hold` is read, so a test that raised `hold` first and then sees `inside`
        // knows the body is parked in the loop.
        inside = true;
        while (hold)
            std::this_thread::yield();
        // Counted before `inside` falls: whoever sees the pass ended also sees it in `runs`.
        ++runs;
        inside = false;
    }
};

} // namespace

TEST(WorkerThreadsScheduler, NamesEveryPoolThreadAfterThePoolWithItsNumber) {
    TWorkerThreadsScheduler pool(2, tpNormal, QStringLiteral("Playback Timeline Scheduler"));
    std::mutex lock;
    std::set<QString> names;
    std::latch bothRunning(2);
    // Declared after the lock, the set and the latch, so the units terminate while everything
    // their procedures capture still exists.
    TWorkerExecuteThread a(&pool), b(&pool);
    // Two units held until both run, so that each sits on its own pool thread.
    for (TWorkerExecuteThread* unit : {&a, &b}) {
        unit->ThreadExecute([&] {
            bothRunning.arrive_and_wait();
            std::lock_guard guard(lock);
            names.insert(CurrentThreadLongName());
        });
    }
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard guard(lock);
        return names.size() == 2;
    }));
    EXPECT_EQ(names, (std::set<QString>{QStringLiteral("Playback Timeline Scheduler #1"),
                                        QStringLiteral("Playback Timeline Scheduler #2")}));
}

TEST(WorkerThreadsScheduler, DelayedUnitWaitsForItsIntervalOnThePoolClock) {
    TFakeClock clock;
    TWorkerThreadsScheduler pool(1, tpNormal, QStringLiteral("Delay"), clock);
    TCountingUnit unit(&pool);
    unit.Work(500);
    clock.Advance(499ms);
    clock.AwaitWaits(3);
    EXPECT_EQ(unit.runs, 0);
    // The unit became due at the start time plus 500 ms. At 499 PickWork still skips it; this last
    // millisecond makes `now < notBefore_` false.
    clock.Advance(1ms);
    ASSERT_TRUE(Eventually([&] { return unit.runs == 1; }));

    // Work(0) replaces a pending delay: the unit is runnable at once.
    unit.Work(500);
    clock.AwaitWaits(3);
    EXPECT_EQ(unit.runs, 1);
    // Enqueue finds the unit already queued and only overwrites its `notBefore_`, so the second
    // run needs no advance of the clock and no third one follows from the old delay.
    unit.Work(0);
    EXPECT_TRUE(Eventually([&] { return unit.runs == 2; }));
}

TEST(WorkerThreadsScheduler, WorkWhileRunningQueuesOneMorePass) {
    TFakeClock clock;
    TWorkerThreadsScheduler pool(3, tpNormal, QStringLiteral("Again"), clock);
    TCountingUnit unit(&pool);
    unit.hold = true;
    unit.Work();
    ASSERT_TRUE(Eventually([&] { return unit.inside.load(); }));
    // The running unit has left the queue, so the first call puts it back and the next two find it
    // there. Four calls to Work thus give two passes, and the idle threads skip the unit while
    // `running_` is set.
    unit.Work();
    unit.Work();
    unit.Work();
    unit.hold = false;
    ASSERT_TRUE(Eventually([&] { return unit.runs == 2; }));
    // The check above is met as soon as `runs` reaches 2, so the count is read again later to
    // catch a surplus third pass.
    clock.AwaitWaits(6);
    EXPECT_EQ(unit.runs, 2);
}

TEST(WorkerThreadsScheduler, TerminateWaitsForTheRunningPassAndStopsFurtherWork) {
    TWorkerThreadsScheduler pool(1, tpNormal, QStringLiteral("Stop"));
    TCountingUnit unit(&pool);
    unit.hold = true;
    unit.Work();
    ASSERT_TRUE(Eventually([&] { return unit.inside.load(); }));
    // The pass is let go only once Terminate has begun, so a Terminate that did not wait for the
    // running pass would return while the unit is still held inside it.
    std::atomic<bool> passEndedFirst{false};
    // Terminate needs a thread of its own: called here it would spin on `running_` while `hold`,
    // which only this thread clears, kept the pass from ending.
    auto terminated = std::async(std::launch::async, [&] {
        unit.Terminate();
        passEndedFirst = unit.runs == 1 && !unit.inside;
    });
    // Terminate sets its flag before it starts waiting, so the flag shows while the pass is still
    // held.
    EXPECT_TRUE(Eventually([&] { return unit.Terminated(); }));
    unit.hold = false;
    terminated.get();
    EXPECT_TRUE(passEndedFirst);
    EXPECT_EQ(unit.runs, 1);
    EXPECT_FALSE(unit.Running());

    unit.Work();
    // The pool has one thread and takes runnable units in queue order. Had the terminated unit
    // been queued by the call above, it would have run before the probe, so the probe's run proves
    // that it was refused.
    TCountingUnit probe(&pool);
    probe.Work();
    ASSERT_TRUE(Eventually([&] { return probe.runs == 1; }));
    EXPECT_EQ(unit.runs, 1);
}

TEST(WorkerThreadsScheduler, UnitsMayEndThemselvesOrTheirPoolFromTheirOwnBody) {
    auto pool = std::make_unique<TWorkerThreadsScheduler>(2, tpNormal, QStringLiteral("Self"));
    TWorkerExecuteThread unit(pool.get());
    std::promise<void> selfTerminated;
    unit.ThreadExecute([&] {
        // Terminate recognises its own thread by `runningThread_` and returns instead of waiting
        // for this very body to end.
        unit.Terminate();
        selfTerminated.set_value();
    });
    selfTerminated.get_future().get();
    // The promise is fulfilled inside the body, so `running_` may stay set for a moment after the
    // future is ready.
    ASSERT_TRUE(Eventually([&] { return !unit.Running(); }));

    TWorkerExecuteThread killer(pool.get());
    std::promise<void> poolDestroyed;
    killer.ThreadExecute([&] {
        // This has to come before the pool goes. An unterminated unit would queue itself again
        // after the procedure, and its destructor would call RemoveWork, both through a pointer to
        // the destroyed pool.
        killer.Terminate();
        // The pool's destructor marks this thread as orphaned, so its loop finishes the unit
        // without calling the scheduler and then returns.
        pool.reset();
        poolDestroyed.set_value();
    });
    poolDestroyed.get_future().get();
    EXPECT_EQ(pool, nullptr);
}

TEST(WorkerThreadsScheduler, ExecuteThreadRunsProceduresInAppendOrderOneAtATime) {
    TWorkerThreadsScheduler pool(4, tpNormal, QStringLiteral("Serial"));
    TWorkerExecuteThread unit(&pool);
    std::mutex lock;
    std::vector<int> appended, ran;
    std::atomic<int> inFlight{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < 50; ++i) {
                // Ids stay distinct because `i` is below 1000: producer 2 at step 7 appends 2007.
                const int id = p * 1000 + i;
                // Appending under the test's lock fixes the order that the run must follow.
                std::lock_guard guard(lock);
                appended.push_back(id);
                // Taking `procsLock_` under the test's lock cannot deadlock with the body below,
                // since the unit releases `procsLock_` before it runs a procedure.
                unit.ThreadExecute([&, id] {
                    // `fetch_add` returns the earlier count, so anything but 0 means another
                    // procedure is still in flight.
                    if (inFlight.fetch_add(1) != 0)
                        overlapped = true;
                    {
                        std::lock_guard inner(lock);
                        ran.push_back(id);
                    }
                    inFlight.fetch_sub(1);
                });
            }
        });
    }
    // Joining first fixes `appended` at 4 * 50 = 200 ids; before that the two sizes could match
    // while more were still to come.
    for (auto& producer : producers)
        producer.join();
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard guard(lock);
        return ran.size() == appended.size();
    }));
    EXPECT_EQ(ran, appended);
    EXPECT_FALSE(overlapped);
}

TEST(WorkerThreadsScheduler, FailingBodiesLeaveThePoolWorking) {
    TWorkerThreadsScheduler pool(1, tpNormal, QStringLiteral("Fail"));
    std::atomic<int> singles{0};
    // The pool frees single-shot units after their run, also a failing one (the leak checker
    // would report it otherwise).
    TWorkerSingleExecuteThread::Create(&pool, [&] {
        ++singles;
        throw std::runtime_error("boom");
    });
    TWorkerSingleExecuteThread::Create(&pool, [&] { ++singles; });
    TWorkerExecuteThread serial(&pool);
    std::atomic<int> after{0};
    // Not a std::exception, so only a catch-all handler stops it. The serial unit catches it
    // itself and queues its next pass, whereas the single-shot failure above travels up to the
    // pool thread.
    serial.ThreadExecute([] { throw 42; });
    serial.ThreadExecute([&] { ++after; });
    EXPECT_TRUE(Eventually([&] { return singles == 2 && after == 1; }));
}

TEST(WorkerThreadsScheduler, UnitWithoutSchedulerIsRefused) {
    try {
        TWorkerExecuteThread unit(nullptr);
        FAIL() << "no exception";
    } catch (const EArgumentError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Scheduler not supplied"));
    }
}

TEST(WorkerThreadsScheduler, PoolThreadsRunWithTheirPriority) {
    const int baseNice = getpriority(PRIO_PROCESS, 0);
    // A lower step asks for at least its nice value (a privileged run may go below the inherited
    // one, an unprivileged one keeps whichever is higher).
    const struct {
        TThreadPriority priority;
        int policy;
        int minNice;
    } cases[] = {
        {tpIdle, SCHED_IDLE, baseNice},
        {tpLowest, SCHED_OTHER, 10},
        {tpLower, SCHED_OTHER, 5},
        {tpNormal, SCHED_OTHER, baseNice},
    };
    for (const auto& c : cases) {
        TWorkerThreadsScheduler pool(1, c.priority, QStringLiteral("Priority"));
        TWorkerExecuteThread unit(&pool);
        std::promise<std::pair<int, int>> seen;
        unit.ThreadExecute([&] {
            // On Linux the nice value belongs to the thread, so the body asks for its own thread
            // id.
            seen.set_value({sched_getscheduler(0), getpriority(PRIO_PROCESS, gettid())});
        });
        const auto [policy, nice] = seen.get_future().get();
        EXPECT_EQ(policy, c.policy) << c.priority;
        EXPECT_GE(nice, c.minNice) << c.priority;
        // The lower bound alone would accept a normal thread whose nice value had been raised.
        if (c.priority == tpNormal) {
            EXPECT_EQ(nice, baseNice);
        }
    }
}
