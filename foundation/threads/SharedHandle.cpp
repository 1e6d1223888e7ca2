#include "foundation/threads/SharedHandle.h"

#include "platform/base/Exception.h"
#include "platform/base/HandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

class THiddenWindow;
struct TSend;

// The sends addressed to one thread's handles. A thread that waits for its own send serves this
// queue meanwhile, so two owner threads that send to each other cannot block each other; a thread
// in its event loop serves each send when the wake-up event posted with it arrives. Senders keep
// the queue alive through a counted reference: it may outlive its thread, which closes it.
struct TSendQueue {
    std::mutex lock;
    // Signalled when a send is queued here and when a send of this thread completes.
    std::condition_variable changed;
    std::deque<std::shared_ptr<TSend>> sends;
    bool closed = false;
};

// One synchronous send. `taken` makes sure exactly one of the two ways to it (the wake-up event
// or a waiting owner serving its queue) handles it; the other finds it taken.
struct TSend {
    TMessage message;
    std::uint64_t serial = 0;
    THiddenWindow* window = nullptr;
    std::atomic<bool> taken{false};
    // The sender's own queue: its lock guards `finished` and `result`, its condition wakes the
    // sender.
    std::shared_ptr<TSendQueue> sender;
    bool finished = false;
    std::intptr_t result = 0;

    void Finish(std::intptr_t value) {
        std::lock_guard guard(sender->lock);
        if (finished)
            return;
        finished = true;
        result = value;
        sender->changed.notify_all();
    }
};

namespace {

// The first message number of every window; numbers below are left to the system.
constexpr std::uint32_t kFirstMessage = 0x0400;

std::atomic<int> gMaxMsgPerHandle{100};
std::atomic<int> gPostedMessageLimit{10000};
std::atomic<std::uint64_t> gNextSerial{1};

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

void Unqueue(TSendQueue& queue, const std::shared_ptr<TSend>& send) {
    std::lock_guard guard(queue.lock);
    std::erase(queue.sends, send);
}

class TPostedMessage final : public QEvent {
public:
    TPostedMessage(const TMessage& msg, std::uint64_t serial, std::atomic<int>* outstanding)
        : QEvent(kMessageEvent), message(msg), serial(serial), outstanding(outstanding) {}
    TPostedMessage(const std::shared_ptr<TSend>& call, std::shared_ptr<TSendQueue> queue)
        : QEvent(kMessageEvent), message(call->message), serial(call->serial), outstanding(nullptr),
          send(call), target(std::move(queue)) {}
    // Qt deletes the event after delivery and also when it discards it (its window died), so the
    // count of unhandled posts and a waiting sender are settled here in both cases.
    ~TPostedMessage() override {
        if (outstanding)
            --*outstanding;
        if (send && !send->taken.exchange(true)) {
            Unqueue(*target, send);
            send->Finish(0);
        }
    }

    TMessage message;
    const std::uint64_t serial;
    std::atomic<int>* const outstanding;
    const std::shared_ptr<TSend> send;
    const std::shared_ptr<TSendQueue> target;
};

} // namespace

// One hidden window: a QObject on its owner thread whose slots map message numbers to handles.
// Only its owner thread touches the slots; other threads only post events to it.
class THiddenWindow final : public QObject {
public:
    explicit THiddenWindow(int capacity) : slots_(static_cast<std::size_t>(capacity)), free_(capacity) {}

    int FreeCount() const { return free_; }
    bool Empty() const { return free_ == static_cast<int>(slots_.size()); }
    bool Dispatching() const { return depth_ > 0; }

    // Hands a message to the handle that holds its number now, unless the slot was freed or
    // reused by a newer handle since the message was queued. True when a handle got it.
    bool Deliver(TMessage& message, std::uint64_t serial) {
        const std::size_t index = message.Msg - kFirstMessage;
        if (index >= slots_.size() || !slots_[index].handle || slots_[index].serial != serial)
            return false;
        // The handler may destroy its handle (and the object that owns it); after the call only
        // the message and this window, which outlives its handles, are touched.
        ++depth_;
        slots_[index].handle->CallMessageHandler(message);
        --depth_;
        return true;
    }

    void Allocate(TSharedHandle* handle, std::vector<std::uint32_t>& numbers, std::size_t count) {
        for (std::size_t i = 0; i < slots_.size() && numbers.size() < count; ++i) {
            if (slots_[i].handle)
                continue;
            slots_[i] = {handle, handle->serial_};
            numbers.push_back(kFirstMessage + static_cast<std::uint32_t>(i));
            --free_;
        }
    }

    void Release(const std::vector<std::uint32_t>& numbers) {
        for (const std::uint32_t number : numbers) {
            slots_[number - kFirstMessage] = {};
            ++free_;
        }
    }

protected:
    bool event(QEvent* e) override {
        // Before anything of the event is read: its fields were written by the posting thread.
        NoteTakeOver(e);
        if (e->type() != kMessageEvent)
            return QObject::event(e);
        auto* posted = static_cast<TPostedMessage*>(e);
        if (!posted->send) {
            Deliver(posted->message, posted->serial);
            return true;
        }
        if (posted->send->taken.exchange(true))
            return true;
        Unqueue(*posted->target, posted->send);
        TSend& send = *posted->send;
        send.Finish(Deliver(send.message, send.serial) ? send.message.Result : 0);
        return true;
    }

private:
    struct TSlot {
        TSharedHandle* handle = nullptr;
        std::uint64_t serial = 0;
    };
    std::vector<TSlot> slots_;
    int free_;
    int depth_ = 0;
};

namespace {

// The hidden windows of one thread, freed when their last handle goes or with the thread.
struct TThreadWindows {
    std::vector<std::unique_ptr<THiddenWindow>> windows;
    std::atomic<int> outstanding{0};
    const std::shared_ptr<TSendQueue> sends = std::make_shared<TSendQueue>();

    // The events still queued for the windows count into `outstanding`: free them first. Sends
    // that nobody can serve any more complete with 0, as sends to a destroyed handle do.
    ~TThreadWindows() {
        windows.clear();
        std::deque<std::shared_ptr<TSend>> dropped;
        {
            std::lock_guard guard(sends->lock);
            sends->closed = true;
            dropped.swap(sends->sends);
        }
        for (const auto& send : dropped) {
            if (!send->taken.exchange(true))
                send->Finish(0);
        }
    }

    bool Owns(const THiddenWindow* window) const {
        return std::any_of(windows.begin(), windows.end(),
                           [window](const auto& owned) { return owned.get() == window; });
    }

    void Remove(THiddenWindow* window) {
        std::erase_if(windows, [window](const auto& owned) { return owned.get() == window; });
    }
};

TThreadWindows& CurrentThreadWindows() {
    thread_local TThreadWindows windows;
    return windows;
}

// Runs on the thread that owns the queue, which is `windows`' thread.
void ServeSend(TThreadWindows& windows, TSend& send) {
    if (send.taken.exchange(true))
        return;
    // The window may have gone with its last handle since the send was queued.
    const bool delivered = windows.Owns(send.window) && send.window->Deliver(send.message, send.serial);
    send.Finish(delivered ? send.message.Result : 0);
}

} // namespace

TSharedHandle::TSharedHandle(const TMessageArray& messages, TMessageEvent messageHandler)
    : owner_(std::this_thread::get_id()), handler_(messageHandler), serial_(gNextSerial++) {
    const int count = static_cast<int>(messages.size());
    if (count == 0)
        return;
    if (count > MaxMsgPerHandle())
        throw EArgumentError(QStringLiteral("Too many messages for one handle"));
    TThreadWindows& pool = CurrentThreadWindows();
    for (const auto& window : pool.windows) {
        if (window->FreeCount() >= count) {
            window_ = window.get();
            break;
        }
    }
    if (!window_) {
        pool.windows.push_back(std::make_unique<THiddenWindow>(MaxMsgPerHandle()));
        window_ = pool.windows.back().get();
    }
    outstanding_ = &pool.outstanding;
    sends_ = pool.sends;
    window_->Allocate(this, numbers_, messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        *messages[i] = numbers_[i];
}

TSharedHandle::~TSharedHandle() {
    if (!IsOwnerThread())
        qFatal("Handle must be destroyed from the same thread that has created it");
    if (!window_)
        return;
    window_->Release(numbers_);
    // A window whose handler released its last handle is still inside its own event: it stays,
    // empty, for the next handle of this thread.
    if (window_->Empty() && !window_->Dispatching())
        CurrentThreadWindows().Remove(window_);
}

bool TSharedHandle::IsMessageRegistered(std::uint32_t msg) const {
    return std::find(numbers_.begin(), numbers_.end(), msg) != numbers_.end();
}

void TSharedHandle::CheckRegistered(std::uint32_t msg) const {
    if (!IsMessageRegistered(msg))
        throw EArgumentError(QStringLiteral("Message not registered"));
}

bool TSharedHandle::PostMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    CheckRegistered(msg);
    if (outstanding_->fetch_add(1) >= PostedMessageLimit()) {
        --*outstanding_;
        return false;
    }
    auto* posted = new TPostedMessage({msg, wParam, lParam, 0}, serial_, outstanding_);
    NoteHandOff(posted);
    QCoreApplication::postEvent(window_, posted);
    return true;
}

std::intptr_t TSharedHandle::SendMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    CheckRegistered(msg);
    TMessage message{msg, wParam, lParam, 0};
    if (IsOwnerThread()) {
        CallMessageHandler(message);
        return message.Result;
    }
    TThreadWindows& own = CurrentThreadWindows();
    auto send = std::make_shared<TSend>();
    send->message = message;
    send->serial = serial_;
    send->window = window_;
    send->sender = own.sends;
    // The wake-up copies the message before the send is queued: once it is, the owner thread may
    // serve it at once (while it waits for a send of its own) and write its result.
    auto* posted = new TPostedMessage(send, sends_);
    bool closed = false;
    {
        std::lock_guard guard(sends_->lock);
        closed = sends_->closed;
        if (!closed) {
            sends_->sends.push_back(send);
            sends_->changed.notify_all();
        }
    }
    if (closed) {
        delete posted;
        return 0;
    }
    NoteHandOff(posted);
    QCoreApplication::postEvent(window_, posted);
    // While waiting, this thread serves the sends addressed to it, as the owner thread of the
    // other side may be waiting for one of them.
    std::unique_lock lock(own.sends->lock);
    while (!send->finished) {
        if (own.sends->sends.empty()) {
            own.sends->changed.wait(lock);
            continue;
        }
        const std::shared_ptr<TSend> incoming = own.sends->sends.front();
        own.sends->sends.pop_front();
        lock.unlock();
        ServeSend(own, *incoming);
        lock.lock();
    }
    return send->result;
}

bool TSharedHandle::CallMessageHandler(TMessage& msg) {
    try {
        return handler_ && handler_(this, msg);
    } catch (...) {
        // A failing handler must not end the owner thread's event loop.
        return false;
    }
}

TSharedWndObject::~TSharedWndObject() = default;

void TSharedWndObject::CreateHandle() {
    TMessageArray messages;
    RegisterMessages(messages);
    handle_ =
        std::make_unique<TSharedHandle>(messages, TMessageEvent::Of<&TSharedWndObject::ForwardMessage>(this));
}

bool TSharedWndObject::ForwardMessage(TObject*, TMessage& msg) {
    return HandleMessage(msg);
}

void TSharedWndObject::RegisterMessages(TMessageArray&) {}

bool TSharedWndObject::HandleMessage(TMessage&) {
    return false;
}

bool TSharedWndObject::PostMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!handle_)
        throw EArgumentError(QStringLiteral("Message not registered"));
    return handle_->PostMessage(msg, wParam, lParam);
}

int MaxMsgPerHandle() {
    return gMaxMsgPerHandle;
}

void ApplyMaxMsgPerHandle(const std::function<int()>& readValue) {
    try {
        gMaxMsgPerHandle = std::max(readValue(), 10);
    } catch (...) {
        // An unreadable setting leaves the built-in value.
    }
}

int PostedMessageLimit() {
    return gPostedMessageLimit;
}

void SetPostedMessageLimit(int limit) {
    gPostedMessageLimit = limit;
}
