#include "foundation/threads/WorkerThreadsScheduler.h"

#include "platform/base/Exception.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <optional>

namespace {

// A pool thread looks at its queue at least this often even without a signal.
constexpr auto kIdleWait = std::chrono::milliseconds(5000);

} // namespace

TWorkerThreadsScheduler::TWorkerThreadsScheduler(int systemThreads, TThreadPriority systemThreadPriority,
                                                 const QString& systemThreadDebugName, TClock& clock)
    : clock_(clock) {
    for (int id = 1; id <= systemThreads; ++id) {
        threads_.push_back(
            std::make_unique<TSystemThread>(this, id, systemThreadPriority, systemThreadDebugName, -1));
        threads_.back()->Start();
    }
}

TWorkerThreadsScheduler::~TWorkerThreadsScheduler() {
    for (auto& thread : threads_) {
        thread->Terminate();
        if (thread->IsCurrentThread())
            thread->state_->orphaned = true;
    }
    {
        std::lock_guard guard(lock_);
        signals_ += static_cast<std::int64_t>(threads_.size());
    }
    signal_.notify_all();
    threads_.clear();
}

void TWorkerThreadsScheduler::QueueWork(TWorkerThread* item) {
    if (!item)
        return;
    Enqueue(item, TClockTime{});
}

void TWorkerThreadsScheduler::Enqueue(TWorkerThread* item, TClockTime notBefore) {
    {
        std::lock_guard guard(lock_);
        item->notBefore_ = notBefore;
        ++signals_;
        if (std::find(queue_.begin(), queue_.end(), item) == queue_.end())
            queue_.push_back(item);
    }
    signal_.notify_one();
}

void TWorkerThreadsScheduler::RemoveWork(TWorkerThread* item) {
    std::lock_guard guard(lock_);
    std::erase(queue_, item);
}

TWorkerThread* TWorkerThreadsScheduler::PickWork() {
    std::unique_lock lock(lock_);
    if (signals_ == 0)
        clock_.WaitUntil(signal_, lock, clock_.Now() + kIdleWait);
    if (signals_ > 0)
        --signals_;
    const TClockTime now = clock_.Now();
    // Set while delayed units wait: when to look again, no later than an idle thread would.
    std::optional<TClockTime> nextLook;
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        TWorkerThread* item = *it;
        // A unit queued again while it runs needs no look: FinishWork signals when the run ends.
        if (item->running_)
            continue;
        if (now < item->notBefore_) {
            nextLook = std::min(nextLook.value_or(now + kIdleWait), item->notBefore_);
            continue;
        }
        item->running_ = true;
        item->runningThread_ = std::this_thread::get_id();
        queue_.erase(it);
        return item;
    }
    if (nextLook) {
        // Only delayed units wait: look again when the first is due (earlier when new work arrives).
        clock_.WaitUntil(signal_, lock, *nextLook);
        ++signals_;
    }
    return nullptr;
}

void TWorkerThreadsScheduler::FinishWork(TWorkerThread* item) {
    bool requeued = false;
    {
        std::lock_guard guard(lock_);
        item->runningThread_ = std::thread::id{};
        item->running_ = false;
        requeued = std::find(queue_.begin(), queue_.end(), item) != queue_.end();
        if (requeued)
            ++signals_;
    }
    // A unit queued again while it ran is runnable now: wake a thread instead of waiting for a poll.
    if (requeued)
        signal_.notify_one();
}

TSystemThread::TSystemThread(TWorkerThreadsScheduler* scheduler, int id, TThreadPriority priority,
                             const QString& systemThreadDebugName, int affinity)
    : TSimpleThread(systemThreadDebugName + QStringLiteral(" #") + QString::number(id)),
      scheduler_(scheduler), priority_(priority), affinity_(affinity) {}

TSystemThread::~TSystemThread() {
    Terminate();
    WaitFor();
}

void TSystemThread::Execute() {
    // The pool may be destroyed by a unit running on this very thread; then this object is gone
    // too and only the shared state says so.
    const std::shared_ptr<TState> state = state_;
    ApplyCurrentThreadPriority(priority_);
    if (affinity_ >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(affinity_, &set);
        pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
    }
    while (!Terminated()) {
        TWorkerThread* item = scheduler_->PickWork();
        if (!item)
            continue;
        const bool freeOnFinish = item->freeOnFinish_;
        try {
            item->Execute();
        } catch (...) {
            // A failing unit must not take the pool thread with it; the unit simply becomes idle.
        }
        if (state->orphaned) {
            // The unit destroyed this pool: only the unit itself may still be touched.
            item->runningThread_ = std::thread::id{};
            item->running_ = false;
        } else {
            scheduler_->FinishWork(item);
        }
        if (freeOnFinish)
            delete item;
        if (state->orphaned)
            return;
    }
}

TWorkerThread::TWorkerThread(TWorkerThreadsScheduler* scheduler) : scheduler_(scheduler) {
    if (!scheduler)
        throw EArgumentError(QStringLiteral("Scheduler not supplied"));
}

TWorkerThread::~TWorkerThread() {
    Terminate();
}

void TWorkerThread::Work(std::uint32_t intervalMs) {
    std::lock_guard guard(lock_);
    if (terminated_)
        return;
    TClock& clock = scheduler_->Clock();
    scheduler_->Enqueue(this,
                        intervalMs == 0 ? TClockTime{} : clock.Now() + std::chrono::milliseconds(intervalMs));
}

void TWorkerThread::Terminate() {
    {
        std::lock_guard guard(lock_);
        if (!terminated_) {
            terminated_ = true;
            scheduler_->RemoveWork(this);
        }
    }
    // Waiting for our own run would never end: a unit may terminate itself from its body.
    if (runningThread_.load() == std::this_thread::get_id())
        return;
    while (running_)
        std::this_thread::yield();
}

void TWorkerThread::Execute() {
    if (OnExecute)
        OnExecute(this);
}

TWorkerExecuteThread::~TWorkerExecuteThread() {
    Terminate();
    CancelPending();
}

void TWorkerExecuteThread::ThreadExecute(TExecuteProc method) {
    {
        std::lock_guard guard(procsLock_);
        procs_.push_back(std::move(method));
    }
    Work(0);
}

void TWorkerExecuteThread::CancelPending() {
    std::deque<TExecuteProc> dropped;
    {
        std::lock_guard guard(procsLock_);
        dropped.swap(procs_);
    }
}

void TWorkerExecuteThread::Execute() {
    TExecuteProc proc;
    {
        std::lock_guard guard(procsLock_);
        if (procs_.empty())
            return;
        proc = std::move(procs_.front());
        procs_.pop_front();
    }
    try {
        proc();
    } catch (...) {
        // The next procedure still runs; a failing one only ends itself.
    }
    proc = nullptr;
    if (!Terminated())
        Work(0);
}

TWorkerSingleExecuteThread::TWorkerSingleExecuteThread(TWorkerThreadsScheduler* scheduler,
                                                       TExecuteProc method)
    : TWorkerThread(scheduler), method_(std::move(method)) {
    SetFreeOnFinish();
}

void TWorkerSingleExecuteThread::Create(TWorkerThreadsScheduler* scheduler, TExecuteProc method) {
    auto* unit = new TWorkerSingleExecuteThread(scheduler, std::move(method));
    unit->Work(0);
}

void TWorkerSingleExecuteThread::Execute() {
    method_();
}
