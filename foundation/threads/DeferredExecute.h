// TDeferredExecute: runs procedures on the thread that created it (its owner thread).
//
// Contract:
//  1. The executor belongs to its creating thread, which must run a Qt event loop, and must be
//     destroyed there. `Execute` may be called from any thread.
//  2. `etPost` queues the procedure and returns at once. Queued procedures run one at a time, in the
//     order they were queued, on the owner thread; the first post into an empty queue posts one
//     drain message, and procedures queued while the queue drains run in the same pass.
//  3. `etSend` and `etPostWait` return after the procedure has run on the owner thread; called on
//     the owner thread itself, both run the procedure at once. `etSend` jumps the queue, `etPostWait`
//     keeps its place in it.
//  4. Exceptions raised by a procedure are swallowed; the next procedure still runs and a waiting
//     caller is released.
//  5. A procedure may destroy the executor that runs it: the rest of the queue is dropped and
//     nothing of the executor is touched afterwards. Destroying the executor drops the procedures
//     it has not run yet and releases every caller waiting for one of them.
//  6. When the owner thread refuses the drain message (its queue is full), the post is retried
//     about every millisecond from the process-wide "System Thread" pool; without that pool
//     `Execute` raises EArgumentError "Scheduler not supplied" and the procedures wait for the next
//     accepted post.
#pragma once

#include "foundation/threads/SharedHandle.h"
#include "foundation/threads/WorkerThreadsScheduler.h"

#include <functional>
#include <memory>
#include <mutex>

enum TExecuteType { etPost, etSend, etPostWait };

using TDeferredProc = std::function<void()>;

class TDeferredExecute final : public TObject {
public:
    TDeferredExecute();
    ~TDeferredExecute() override;
    TDeferredExecute(const TDeferredExecute&) = delete;
    TDeferredExecute& operator=(const TDeferredExecute&) = delete;

    void Execute(TDeferredProc method, TExecuteType executeType = etPost);

private:
    struct TPendingProc;
    struct TPendingProcList;

    void PostExecutePending();
    bool MessageHandler(TObject* sender, TMessage& msg);

    std::uint32_t executeMessageId_ = 0;
    std::uint32_t executePendingMessageId_ = 0;
    std::unique_ptr<TSharedHandle> handle_;
    // Shared with a running drain, which keeps the list alive when a procedure frees the executor.
    std::shared_ptr<TPendingProcList> pending_;
    std::mutex retryLock_; // guards the creation of retryWorker_
    std::unique_ptr<TWorkerExecuteThread> retryWorker_;
};

// The "System Thread" pool (one thread, normal priority) that retries refused posts. It exists
// between CreateSystemThreadScheduler and FreeSystemThreadScheduler, which the library start and
// stop call; SystemThreadScheduler() is null outside that time.
void CreateSystemThreadScheduler();
void FreeSystemThreadScheduler();
TWorkerThreadsScheduler* SystemThreadScheduler();
