// Named pools of system threads and the work units they run.
//
// Contract:
//  1. A TWorkerThreadsScheduler owns a fixed number of threads named "<name> #1", "<name> #2" and so
//     on, and one queue of work units that it does not own. It is created and destroyed by one
//     owner; QueueWork and RemoveWork may be called from any thread.
//  2. A TWorkerThread (a work unit, not a thread) is queued by `Work`; it runs on whichever pool
//     thread picks it and never on two at once. `Work` while it runs queues it once more; a delayed
//     unit (`Work(ms)`) does not run before that many milliseconds of the pool's clock have passed.
//  3. `Terminate` takes a unit out of the cycle for good: after it returns the unit is neither
//     queued nor running, except when called from the unit's own body, which does not wait for
//     itself. The destructor terminates.
//  4. Exceptions raised by a unit's body are swallowed by the pool thread; the unit becomes idle.
//     Creating a unit without a scheduler raises EArgumentError "Scheduler not supplied".
//  5. No lock is held while a unit runs. A pool destroyed from inside one of its own units stops
//     its other threads and lets the calling thread finish its unit; units still queued are left
//     alone, so owners free their units before their pool.
#pragma once

#include "foundation/threads/Clock.h"
#include "foundation/threads/SimpleThread.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TWorkerThread;
class TSystemThread;

class TWorkerThreadsScheduler {
public:
    // No threads for a count of 0 or less. The clock times delayed units (tests pass a fake one).
    TWorkerThreadsScheduler(int systemThreads, TThreadPriority systemThreadPriority,
                            const QString& systemThreadDebugName, TClock& clock = MonotonicClock());
    ~TWorkerThreadsScheduler();
    TWorkerThreadsScheduler(const TWorkerThreadsScheduler&) = delete;
    TWorkerThreadsScheduler& operator=(const TWorkerThreadsScheduler&) = delete;

    void QueueWork(TWorkerThread* item);
    void RemoveWork(TWorkerThread* item);
    int ThreadCount() const { return static_cast<int>(threads_.size()); }
    TClock& Clock() const { return clock_; }

private:
    friend class TSystemThread;
    friend class TWorkerThread;

    void Enqueue(TWorkerThread* item, TClockTime notBefore);
    TWorkerThread* PickWork();
    void FinishWork(TWorkerThread* item);

    TClock& clock_;
    // The following fields are protected by lock_.
    std::mutex lock_;
    std::condition_variable signal_;
    std::int64_t signals_ = 0;
    std::vector<TWorkerThread*> queue_;

    std::vector<std::unique_ptr<TSystemThread>> threads_;
};

// One pool thread. Public only so that tools can list a pool's threads by name.
class TSystemThread final : public TSimpleThread {
public:
    // Affinity 0 or more binds the thread to that one processor; the pools pass -1.
    TSystemThread(TWorkerThreadsScheduler* scheduler, int id, TThreadPriority priority,
                  const QString& systemThreadDebugName, int affinity);
    ~TSystemThread() override;

private:
    friend class TWorkerThreadsScheduler;
    struct TState {
        std::atomic<bool> orphaned{false};
    };

    void Execute() override;

    TWorkerThreadsScheduler* scheduler_;
    TThreadPriority priority_;
    int affinity_;
    std::shared_ptr<TState> state_ = std::make_shared<TState>();
};

class TWorkerThread : public TObject {
public:
    explicit TWorkerThread(TWorkerThreadsScheduler* scheduler);
    ~TWorkerThread() override;
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    void Work(std::uint32_t intervalMs = 0);
    void Terminate();
    bool Terminated() const { return terminated_; }
    bool Running() const { return running_; }
    TWorkerThreadsScheduler* Scheduler() const { return scheduler_; }

    // Fired by the base body on the pool thread (sender = the unit).
    TNotifyEvent OnExecute;

protected:
    // The job body; the base fires OnExecute.
    virtual void Execute();
    // The pool thread frees the unit after its run; such a unit is never queued again once it runs.
    void SetFreeOnFinish() { freeOnFinish_ = true; }

private:
    friend class TWorkerThreadsScheduler;
    friend class TSystemThread;

    TWorkerThreadsScheduler* scheduler_;
    std::mutex lock_; // guards terminated_ changes against Work
    std::atomic<bool> terminated_{false};
    std::atomic<bool> running_{false};
    std::atomic<std::thread::id> runningThread_{};
    bool freeOnFinish_ = false;
    // Guarded by the scheduler's lock: the earliest time of the pool's clock at which it may run.
    TClockTime notBefore_{};
};

using TExecuteProc = std::function<void()>;

// A serial queue of procedures: they run one at a time, in the order they were added, on any pool
// thread. Destroying it drops the procedures not yet run.
class TWorkerExecuteThread final : public TWorkerThread {
public:
    using TWorkerThread::TWorkerThread;
    ~TWorkerExecuteThread() override;

    void ThreadExecute(TExecuteProc method);
    void CancelPending();

protected:
    void Execute() override;

private:
    std::mutex procsLock_;
    std::deque<TExecuteProc> procs_;
};

// A procedure run once on a pool; the pool frees the unit afterwards, also when it raised.
class TWorkerSingleExecuteThread final : public TWorkerThread {
public:
    static void Create(TWorkerThreadsScheduler* scheduler, TExecuteProc method);

protected:
    void Execute() override;

private:
    TWorkerSingleExecuteThread(TWorkerThreadsScheduler* scheduler, TExecuteProc method);
    TExecuteProc method_;
};
