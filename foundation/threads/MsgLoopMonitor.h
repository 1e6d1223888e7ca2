// TMsgLoopMonitor: counts the passes of a thread's event loop. The socket pools' workers run
// their loops through RunMonitoredEventLoop, which brackets every pass (a wait for work and the
// dispatch of what arrived: requests posted to the worker and its sockets' notifications) with
// BeginProcessMessage and EndProcessMessage. Nothing in the player reads the count; it is there
// for whoever looks at a worker while it runs.
//
// Contract:
//  1. A monitor belongs to the thread whose loop it watches: it is made, bracketed and freed
//     there (its executor, like every TDeferredExecute, belongs to that thread). The count may be
//     read from any thread.
//  2. Nothing here raises.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QEventLoop;
class TDeferredExecute;

// The messages counted since StartTick (milliseconds of the monotonic clock, wrapping at 2^32).
class TMsgCounter {
public:
    TMsgCounter();
    std::uint32_t StartTick() const { return startTick_; }
    std::uint64_t TotalMessages() const { return totalMessages_.load(std::memory_order_relaxed); }
    // Adds Amount; the 64-bit total does not wrap in any run of the program.
    void AccountMsg(std::uint32_t Amount);

private:
    std::uint32_t startTick_;
    std::atomic<std::uint64_t> totalMessages_{0};
};

class TMsgLoopMonitor {
public:
    explicit TMsgLoopMonitor(const QString& AName);
    ~TMsgLoopMonitor();
    TMsgLoopMonitor(const TMsgLoopMonitor&) = delete;
    TMsgLoopMonitor& operator=(const TMsgLoopMonitor&) = delete;

    const QString& Name() const { return name_; }
    const TMsgCounter& Counter() const { return counter_; }
    // Runs procedures on the watched thread.
    TDeferredExecute& Executor() const { return *executor_; }

    void BeginProcessMessage() {}
    void EndProcessMessage() { counter_.AccountMsg(1); }

private:
    QString name_;
    std::unique_ptr<TDeferredExecute> executor_;
    TMsgCounter counter_;
};

// Runs Loop pass by pass until Stop answers true, each pass bracketed by the monitor; objects
// whose deletion was deferred are deleted after each pass, as a running event loop would. Stop is
// asked before every pass; a request that should end the loop must also wake it (post anything to
// the thread).
void RunMonitoredEventLoop(QEventLoop& Loop, TMsgLoopMonitor& Monitor, const std::function<bool()>& Stop);
