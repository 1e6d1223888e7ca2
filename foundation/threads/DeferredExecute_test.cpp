/*
 * Checks the order, the thread and the waiting rules of the executor. The test thread owns the
 * executors, so queued procedures run only when a test pumps events; a test can therefore fill the
 * queue first and then look at a single drain. Calls that wait are made from a second thread,
 * because on the owner thread they would run inline.
 */
#include "foundation/threads/DeferredExecute.h"
#include "foundation/threads/TestEventLoop.h"

#include "platform/base/Exception.h"

#include <gtest/gtest.h>

#include <future>

#include <unistd.h>

namespace {

// The "System Thread" pool, as the library start creates it, for the tests that need a retry.
class DeferredExecute : public testing::Test {
protected:
    void SetUp() override {
        CreateSystemThreadScheduler();
        // Wake-ups left over from earlier tests must not count as this test's.
        QCoreApplication::processEvents();
    }
    void TearDown() override { FreeSystemThreadScheduler(); }

    std::vector<std::string> log;
};

} // namespace

TEST_F(DeferredExecute, PostsFromAnotherThreadRunInOrderInOneDrainOnTheOwnerThread) {
    TDeferredExecute executor;
    std::vector<std::thread::id> threads;
    // Joining before the first pump puts all three procedures in the queue together. Only "a"
    // finds it empty and posts the drain message, hence one wake-up below.
    std::thread([&] {
        for (const char* name : {"a", "b", "c"}) {
            executor.Execute([&, name] {
                log.push_back(name);
                threads.push_back(std::this_thread::get_id());
            });
        }
    }).join();
    TWakeUpCounter wakeUps;
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(wakeUps.Count(), 1);
    EXPECT_EQ(threads, std::vector<std::thread::id>(3, std::this_thread::get_id()));
}

TEST_F(DeferredExecute, ProcedurePostedFromAProcedureRunsInTheSamePassAfterIt) {
    TDeferredExecute executor;
    // The drain takes "outer" off the queue before running it, so "inner" is added behind "next".
    // The queue is not empty at that moment, so no second drain message is posted.
    executor.Execute([&] {
        log.push_back("outer");
        executor.Execute([&] { log.push_back("inner"); });
        log.push_back("outer done");
    });
    executor.Execute([&] { log.push_back("next"); });
    TWakeUpCounter wakeUps;
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "outer done", "next", "inner"}));
    EXPECT_EQ(wakeUps.Count(), 1);
}

TEST_F(DeferredExecute, ProcedureThatFreesItsExecutorDropsTheRestAndReleasesTheirWaiters) {
    auto* executor = new TDeferredExecute;
    // The destructor marks the list as orphaned, so the running drain takes nothing more. The
    // drain's own reference is then the last one, and releasing it destroys the remaining items;
    // the broken promise among them makes the waiter's future ready, and wait() returns without
    // throwing.
    executor->Execute([&] {
        log.push_back("free");
        delete executor;
    });
    executor->Execute([&] { log.push_back("dropped"); });
    // A caller waiting for a dropped procedure returns instead of waiting forever.
    std::atomic<int> waiterTid{0};
    auto waiter = std::async(std::launch::async, [&] {
        waiterTid = gettid();
        executor->Execute([&] { log.push_back("waited"); }, etPostWait);
    });
    ASSERT_TRUE(Eventually([&] { return waiterTid != 0; }));
    // The waiter must already be blocked on its future before events are pumped, since the first
    // procedure frees the executor that the waiter calls into.
    ASSERT_TRUE(ThreadStaysBlocked(waiterTid));
    ASSERT_TRUE(PumpUntil(
        [&] { return waiter.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(log, std::vector<std::string>{"free"});
}

TEST_F(DeferredExecute, WaitingCallsReturnAfterTheProcedureRanEvenWhenItRaised) {
    TDeferredExecute executor;
    for (const TExecuteType type : {etSend, etPostWait}) {
        log.clear();
        auto caller = std::async(std::launch::async, [&] {
            executor.Execute(
                [&] {
                    log.push_back("ran");
                    throw Exception(QStringLiteral("failed"));
                },
                type);
            log.push_back("returned");
        });
        // The procedure needs this thread's event loop, so a plain get() here would block both
        // threads for good.
        ASSERT_TRUE(PumpUntil(
            [&] { return caller.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
        // An exception from the calling thread would surface here; the one raised by the procedure
        // was swallowed on the owner thread. The log needs no lock, because the two threads append
        // in turn and this one reads after get().
        caller.get();
        EXPECT_EQ(log, (std::vector<std::string>{"ran", "returned"})) << type;
    }
    // On the owner thread both run the procedure at once instead of waiting for their own loop.
    for (const TExecuteType type : {etSend, etPostWait}) {
        log.clear();
        // Even etPostWait bypasses the queue here, so no events need to be pumped before the
        // check.
        executor.Execute([&] { log.push_back("now"); }, type);
        EXPECT_EQ(log, std::vector<std::string>{"now"}) << type;
    }
}

TEST_F(DeferredExecute, RefusedPostIsRetriedFromTheSystemThread) {
    const int saved = PostedMessageLimit();
    // With room for one message, the drain message of "first" fills the queue and that of "second"
    // is refused.
    SetPostedMessageLimit(1);
    TDeferredExecute first, second;
    first.Execute([&] { log.push_back("first"); });
    // The owner's queue is full: this post is refused and retried until the owner has room.
    std::thread([&] { second.Execute([&] { log.push_back("second"); }); }).join();
    ASSERT_TRUE(PumpUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    SetPostedMessageLimit(saved);
}

// Uses no fixture, so there is no system pool: the refused post tries to create its retry worker
// without a scheduler, and the exception leaves through Execute.
TEST(DeferredExecuteWithoutSystemThread, RefusedPostCannotBeRetried) {
    const int saved = PostedMessageLimit();
    SetPostedMessageLimit(0);
    TDeferredExecute executor;
    try {
        executor.Execute([] {});
        ADD_FAILURE() << "no exception";
    } catch (const EArgumentError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Scheduler not supplied"));
    }
    SetPostedMessageLimit(saved);
}
