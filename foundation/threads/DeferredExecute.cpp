#include "foundation/threads/DeferredExecute.h"

#include <deque>
#include <future>
#include <optional>

namespace {

std::atomic<TWorkerThreadsScheduler*> gSystemThreadScheduler{nullptr};

} // namespace

struct TDeferredExecute::TPendingProc {
    TDeferredProc proc;
    // Set for a caller that waits; destroying an unfulfilled promise releases that caller too.
    std::optional<std::promise<void>> done;

    void Execute() {
        try {
            proc();
        } catch (...) {
            // Swallowed: the caller of a post cannot receive it, and the queue must go on.
        }
        if (done)
            done->set_value();
    }
};

struct TDeferredExecute::TPendingProcList {
    // The following fields are protected by lock.
    std::mutex lock;
    std::deque<std::unique_ptr<TPendingProc>> items;
    // Set on the owner thread when the executor dies; a running drain then stops at once.
    bool orphaned = false;

    // Returns true when the list was empty before.
    bool Add(std::unique_ptr<TPendingProc> item) {
        std::lock_guard guard(lock);
        items.push_back(std::move(item));
        return items.size() == 1;
    }

    // The next item, or none when the list is empty or orphaned.
    std::unique_ptr<TPendingProc> Take() {
        std::lock_guard guard(lock);
        if (orphaned || items.empty())
            return nullptr;
        std::unique_ptr<TPendingProc> item = std::move(items.front());
        items.pop_front();
        return item;
    }
};

TDeferredExecute::TDeferredExecute() : pending_(std::make_shared<TPendingProcList>()) {
    handle_ = std::make_unique<TSharedHandle>(TMessageArray{&executeMessageId_, &executePendingMessageId_},
                                              TMessageEvent::Of<&TDeferredExecute::MessageHandler>(this));
}

TDeferredExecute::~TDeferredExecute() {
    // A retry that is running needs the handle and the lock; it finishes before either goes. One
    // that it queues meanwhile is dropped with the terminated worker.
    if (retryWorker_)
        retryWorker_->Terminate();
    retryWorker_.reset();
    handle_.reset();
    std::lock_guard guard(pending_->lock);
    pending_->orphaned = true;
}

void TDeferredExecute::Execute(TDeferredProc method, TExecuteType executeType) {
    if (executeType != etPost && handle_->IsOwnerThread()) {
        // Waiting here for our own event loop would never end.
        TPendingProc{std::move(method), std::nullopt}.Execute();
        return;
    }
    if (executeType == etSend) {
        TPendingProc item{std::move(method), std::nullopt};
        handle_->SendMessage(executeMessageId_, reinterpret_cast<std::uintptr_t>(&item));
        return;
    }
    auto item = std::make_unique<TPendingProc>(TPendingProc{std::move(method), std::nullopt});
    std::future<void> done;
    if (executeType == etPostWait) {
        item->done.emplace();
        done = item->done->get_future();
    }
    if (pending_->Add(std::move(item)))
        PostExecutePending();
    if (done.valid())
        done.wait();
}

void TDeferredExecute::PostExecutePending() {
    if (handle_->PostMessage(executePendingMessageId_))
        return;
    std::lock_guard guard(retryLock_);
    if (!retryWorker_)
        retryWorker_ = std::make_unique<TWorkerExecuteThread>(SystemThreadScheduler());
    retryWorker_->ThreadExecute([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PostExecutePending();
    });
}

bool TDeferredExecute::MessageHandler(TObject*, TMessage& msg) {
    if (msg.Msg == executeMessageId_) {
        reinterpret_cast<TPendingProc*>(msg.WParam)->Execute();
        return true;
    }
    if (msg.Msg != executePendingMessageId_)
        return false;
    // A procedure may free this executor; from then on only the local list reference is used.
    const std::shared_ptr<TPendingProcList> list = pending_;
    while (std::unique_ptr<TPendingProc> item = list->Take())
        item->Execute();
    return true;
}

void CreateSystemThreadScheduler() {
    if (!gSystemThreadScheduler)
        gSystemThreadScheduler = new TWorkerThreadsScheduler(1, tpNormal, QStringLiteral("System Thread"));
}

void FreeSystemThreadScheduler() {
    delete gSystemThreadScheduler.exchange(nullptr);
}

TWorkerThreadsScheduler* SystemThreadScheduler() {
    return gSystemThreadScheduler;
}
