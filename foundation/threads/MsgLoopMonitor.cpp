/*
 * Drives an event loop one pass at a time and adds one to the monitor's counter after each pass,
 * however many events that pass dispatched.
 */
#include "foundation/threads/MsgLoopMonitor.h"

#include "foundation/threads/DeferredExecute.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <chrono>

TMsgCounter::TMsgCounter()
    : startTick_(std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count())) {}

// Relaxed order is enough: the total stands alone and publishes no other data.
void TMsgCounter::AccountMsg(std::uint32_t Amount) {
    totalMessages_.fetch_add(Amount, std::memory_order_relaxed);
}

TMsgLoopMonitor::TMsgLoopMonitor(const QString& AName)
    : name_(AName), executor_(std::make_unique<TDeferredExecute>()) {}

TMsgLoopMonitor::~TMsgLoopMonitor() = default;

void RunMonitoredEventLoop(QEventLoop& Loop, TMsgLoopMonitor& Monitor, const std::function<bool()>& Stop) {
    while (!Stop()) {
        Monitor.BeginProcessMessage();
        // Blocks until something arrives, so a change in Stop's answer goes unnoticed until an
        // event wakes the thread.
        Loop.processEvents(QEventLoop::WaitForMoreEvents);
        // Needed because processEvents, called by itself, leaves deferred deletions pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Monitor.EndProcessMessage();
    }
}
