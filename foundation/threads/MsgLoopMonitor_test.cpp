/*
 * Checks the counter's 64-bit total, then runs a monitored loop on a second thread and drives it
 * with queued calls. The Stop callback doubles as a probe: it copies the pass count into an atomic
 * that the test thread polls.
 */
#include "foundation/threads/MsgLoopMonitor.h"
#include "foundation/threads/TestEventLoop.h"

#include "foundation/threads/DeferredExecute.h"
#include "platform/base/HandOff.h"

#include <QEventLoop>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(MsgLoopMonitor, CountsWhatItsLoopDispatchesAndStopsWhenAsked) {
    TMsgCounter counter;
    counter.AccountMsg(0xFFFFFFFFu);
    counter.AccountMsg(2);
    EXPECT_EQ(counter.TotalMessages(), 0x100000001ull) << "the total carries past 32 bits";

    // A loop on its own thread, driven from this one.
    std::atomic<bool> stop{false};
    std::atomic<QObject*> window{nullptr};
    std::atomic<std::uint64_t> passes{0};
    std::atomic<bool> ranOnLoopThread{false};
    QString name;
    std::thread loopThread([&] {
        // These live on the loop's thread because the monitor's executor and the target must
        // belong to it.
        QEventLoop loop;
        QObject target;
        TMsgLoopMonitor monitor(QStringLiteral("Loop under test"));
        name = monitor.Name();
        // A default post is queued even on the owner thread, so the flag turns true only once the
        // loop dispatches.
        monitor.Executor().Execute([&] { ranOnLoopThread = true; });
        // Published last: when the test thread sees the pointer, the name and the monitor are
        // already set up.
        window = &target;
        RunMonitoredEventLoop(loop, monitor, [&] {
            passes = monitor.Counter().TotalMessages();
            return stop.load();
        });
        passes = monitor.Counter().TotalMessages();
        window = nullptr;
    });
    ASSERT_TRUE(Eventually([&] { return window.load() != nullptr; }));
    EXPECT_TRUE(Eventually([&] { return ranOnLoopThread.load(); })) << "the monitor's executor runs there";

    // An object whose deletion was deferred on the loop's thread goes while the loop runs.
    std::atomic<bool> deleted{false};
    InvokeHandedOff(
        window.load(),
        [&deleted] {
            auto* doomed = new QObject;
            QObject::connect(doomed, &QObject::destroyed, [&deleted] { deleted = true; });
            // The deletion is only queued here; the loop carries it out after the events of the
            // pass.
            doomed->deleteLater();
        },
        Qt::QueuedConnection);
    EXPECT_TRUE(Eventually([&] { return deleted.load(); }));

    const std::uint64_t before = passes;
    for (int i = 0; i < 3; ++i) {
        InvokeHandedOff(
            window.load(), [] {}, Qt::QueuedConnection);
        // Waiting after each call keeps several calls from being dispatched in one pass. The last
        // round, i = 2, needs more than before + 2, which is the before + 3 checked at the end.
        ASSERT_TRUE(Eventually([&] { return passes.load() > before + std::uint64_t(i); })) << i;
    }
    stop = true;
    InvokeHandedOff(
        window.load(), [] {}, Qt::QueuedConnection);
    // After the join, name and the final count can be read without a race.
    loopThread.join();
    EXPECT_EQ(name, QStringLiteral("Loop under test"));
    EXPECT_GE(passes.load(), before + 3);
}

} // namespace
