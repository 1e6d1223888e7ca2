// TSimpleThread: a system thread with a debug name; the base of the pool threads and timer threads.
//
// Contract:
//  1. The thread is created by `Start()`, not by the constructor, so that a subclass is complete
//     before its `Execute` can run. The running thread names itself with the debug name
//     (SetCurrentThreadName) before `Execute`.
//  2. `Terminate()` only raises the flag that `Execute` polls; a subclass that needs to wake its
//     thread does so itself. `WaitFor()` joins; called on the thread itself it detaches instead,
//     so a thread may end its own object.
//  3. A subclass stops and joins its thread in its own destructor (before its members die); the
//     base destructor only checks that nothing still runs on the object.
//  4. `ApplyCurrentThreadPriority` maps the priority scale of the program onto Linux: idle runs under
//     SCHED_IDLE, the lower steps get positive nice values, normal keeps the inherited setting and
//     the higher steps ask for negative nice values, which an unprivileged process is refused
//     without harm (the thread then keeps its normal priority).
#pragma once

#include "platform/base/Object.h"

#include <QString>

#include <atomic>
#include <thread>

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

void ApplyCurrentThreadPriority(TThreadPriority priority);

class TSimpleThread : public TObject {
public:
    explicit TSimpleThread(QString debugName);
    ~TSimpleThread() override;
    TSimpleThread(const TSimpleThread&) = delete;
    TSimpleThread& operator=(const TSimpleThread&) = delete;

    const QString& DebugName() const { return debugName_; }
    void Start();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    void WaitFor();
    // True on the thread that this object runs.
    bool IsCurrentThread() const { return thread_.get_id() == std::this_thread::get_id(); }

protected:
    virtual void Execute() = 0;

private:
    QString debugName_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};
