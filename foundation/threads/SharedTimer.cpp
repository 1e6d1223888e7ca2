#include "foundation/threads/SharedTimer.h"

#include "foundation/threads/SharedHandle.h"
#include "foundation/threads/ThreadTimer.h"

#include <algorithm>
#include <unordered_map>

namespace {

TSharedTimerFamily gDefaultFamily;
std::atomic<std::uint64_t> gNextTimerSerial{1};

TClock& ClockOf(const TSharedTimerEngine* engine) {
    return engine ? engine->Clock() : MonotonicClock();
}

void Install(TSharedTimerFamily& family, std::unique_ptr<TSharedTimerEngine> engine) {
    TSharedTimerEngine* expected = nullptr;
    if (family.Engine.compare_exchange_strong(expected, engine.get()))
        engine.release();
}

template <typename T>
bool Contains(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// The due ticks of one owner thread, filled by the engine and emptied by that thread. Shared so
// that the engine can keep one across ticks even while the owner thread ends.
struct TTimerInbox {
    // The following fields are protected by lock.
    std::mutex lock;
    std::vector<std::uint64_t> due;
    bool wakePosted = false;
    // The owner thread's dispatcher handle; null once that thread has ended.
    TSharedHandle* handle = nullptr;
    std::uint32_t message = 0;

    void Add(std::uint64_t serial) {
        std::lock_guard guard(lock);
        due.push_back(serial);
    }

    // Posts one wake-up for everything added so far; false when the owner thread refused it.
    bool Wake() {
        std::lock_guard guard(lock);
        if (wakePosted || due.empty() || !handle)
            return true;
        wakePosted = handle->PostMessage(message);
        return wakePosted;
    }

    std::vector<std::uint64_t> TakeAll() {
        std::lock_guard guard(lock);
        wakePosted = false;
        return std::exchange(due, {});
    }
};

// One per owner thread: receives the wake-ups and fires the due timers of that thread.
class TTimerDispatcher final : public TObject {
public:
    TTimerDispatcher() : inbox_(std::make_shared<TTimerInbox>()) {
        handle_ = std::make_unique<TSharedHandle>(TMessageArray{&message_},
                                                  TMessageEvent::Of<&TTimerDispatcher::HandleWake>(this));
        inbox_->handle = handle_.get();
        inbox_->message = message_;
    }
    ~TTimerDispatcher() override {
        std::lock_guard guard(inbox_->lock);
        inbox_->handle = nullptr;
    }

    static TTimerDispatcher& Current() {
        thread_local TTimerDispatcher dispatcher;
        return dispatcher;
    }

    const std::shared_ptr<TTimerInbox>& Inbox() const { return inbox_; }
    void Attach(TSharedTimer* timer) { live_[timer->serial_] = timer; }
    void Detach(TSharedTimer* timer) { live_.erase(timer->serial_); }

private:
    bool HandleWake(TObject*, TMessage&) {
        for (const std::uint64_t serial : inbox_->TakeAll()) {
            // A timer released since its tick was handed over is gone from the live table, and a
            // handler may release any timer of this thread, so look each one up as it comes.
            auto it = live_.find(serial);
            if (it == live_.end())
                continue;
            TSharedTimer* timer = it->second;
            if (timer->enabled_ && timer->hasOnTimer_) {
                try {
                    timer->onTimer_(timer);
                } catch (...) {
                    // Swallowed: the other timers of this wake-up still fire.
                }
            }
            it = live_.find(serial);
            if (it != live_.end())
                it->second->posted_ = false;
        }
        return true;
    }

    std::uint32_t message_ = 0;
    std::shared_ptr<TTimerInbox> inbox_;
    std::unique_ptr<TSharedHandle> handle_;
    // Owner thread only: the timers of this thread that have not been released.
    std::unordered_map<std::uint64_t, TSharedTimer*> live_;
};

TSharedTimer::TSharedTimer(TSharedTimerFamily& family) : serial_(gNextTimerSerial++), family_(family) {
    TTimerDispatcher& dispatcher = TTimerDispatcher::Current();
    inbox_ = dispatcher.Inbox();
    dispatcher.Attach(this);
}

TSharedTimer::~TSharedTimer() {
    ReleaseHandle();
}

void TSharedTimer::ReleaseHandle() {
    std::lock_guard guard(lock_);
    if (!inbox_)
        return;
    inbox_ = nullptr;
    TTimerDispatcher::Current().Detach(this);
}

void TSharedTimer::SetOnTimer(const TNotifyEvent& handler) {
    onTimer_ = handler;
    hasOnTimer_ = handler.Assigned();
}

void TSharedTimer::SetEnabled(bool value) {
    if (enabled_ == value)
        return;
    TSharedTimerEngine* engine = SharedTimerEngine(family_);
    // The stopwatch is set before the switch, so that the engine never sees the timer on with the
    // time of an older tick.
    if (!family_.KeepsStopwatch || !stopwatchStarted_)
        lastTick_ = ClockOf(engine).Now();
    stopwatchStarted_ = true;
    enabled_ = value;
    if (!engine)
        return;
    if (!registered_) {
        engine->AddTimer(this);
        registered_ = true;
    }
    engine->UpdateTimer(this);
}

TSharedTimer* NewSharedTimer() {
    return NewSharedTimer(gDefaultFamily);
}

TSharedTimer* NewSharedTimer(TSharedTimerFamily& family) {
    return new TSharedTimer(family);
}

void ReleaseSharedTimer(TSharedTimer* timer) {
    if (!timer)
        return;
    timer->SetOnTimer({});
    TSharedTimerEngine* engine = timer->family_.Engine;
    if (!engine) {
        // No engine can hold the timer any more, so it is freed here rather than left behind.
        delete timer;
        return;
    }
    timer->ReleaseHandle();
    engine->RemoveTimer(timer);
}

void TSharedTimerEngine::TLockedList::Add(TSharedTimer* timer) {
    std::lock_guard guard(lock);
    items.push_back(timer);
}

void TSharedTimerEngine::TLockedList::Remove(TSharedTimer* timer) {
    std::lock_guard guard(lock);
    std::erase(items, timer);
}

std::vector<TSharedTimer*> TSharedTimerEngine::TLockedList::TakeAll() {
    std::lock_guard guard(lock);
    return std::exchange(items, {});
}

TSharedTimerEngine::TSharedTimerEngine(TClock& clock, TEngineDrive drive, std::chrono::milliseconds period)
    : TSharedTimerEngine(clock, drive, period, period) {}

TSharedTimerEngine::TSharedTimerEngine(TClock& clock, TEngineDrive drive, std::chrono::milliseconds period,
                                       std::chrono::milliseconds idlePeriod)
    : clock_(clock), period_(period), idlePeriod_(idlePeriod) {
    if (drive == edCaller)
        return;
    thread_ = std::make_unique<TThreadTimer>(pcHighest, QStringLiteral("Shared Timer Engine"), clock_);
    thread_->SetInterval(static_cast<std::uint32_t>(TickPeriod().count()));
    thread_->OnTimer = TNotifyEvent::Of<&TSharedTimerEngine::ThreadTick>(this);
    thread_->SetEnabled(true);
}

TSharedTimerEngine::~TSharedTimerEngine() {
    // The timer thread's tick reads thread_: it ends before the pointer is reset.
    if (thread_)
        thread_->Stop();
    thread_.reset();
    ApplyRemovals();
}

void TSharedTimerEngine::AddTimer(TSharedTimer* timer) {
    pendingAdditions_.Add(timer);
}
void TSharedTimerEngine::RemoveTimer(TSharedTimer* timer) {
    pendingRemovals_.Add(timer);
}
void TSharedTimerEngine::UpdateTimer(TSharedTimer* timer) {
    pendingUpdates_.Add(timer);
}

void TSharedTimerEngine::ThreadTick(TObject*) {
    Tick();
}

void TSharedTimerEngine::Tick() {
    // Wake-ups refused at the previous tick go first; their timers stay handed over meanwhile.
    std::vector<std::shared_ptr<TTimerInbox>> refused = std::exchange(wakes_, {});
    const TClockTime now = clock_.Now();
    for (TSharedTimer* timer : activeTimers_)
        CheckTimer(timer, now);
    for (const auto& inbox : refused) {
        if (!Contains(wakes_, inbox))
            wakes_.push_back(inbox);
    }
    std::erase_if(wakes_, [](const std::shared_ptr<TTimerInbox>& inbox) { return inbox->Wake(); });
    // A timer's first switch-on queues its addition before its update. The updates are taken
    // first: an update taken here then always finds its timer added, where taking the additions
    // first could take an update queued in between without its addition, and the timer would
    // never tick.
    std::vector<TSharedTimer*> updates = pendingUpdates_.TakeAll();
    ApplyAdditions();
    ApplyUpdates(updates);
    ApplyRemovals();
    if (thread_)
        thread_->SetInterval(static_cast<std::uint32_t>(TickPeriod().count()));
}

void TSharedTimerEngine::CheckTimer(TSharedTimer* timer, TClockTime now) {
    if (!timer->enabled_ || !timer->hasOnTimer_ || timer->posted_)
        return;
    const std::int32_t interval = timer->interval_;
    if (interval >= 0 && std::chrono::duration_cast<std::chrono::milliseconds>(
                             now - timer->lastTick_.load()) < std::chrono::milliseconds(interval))
        return;
    std::lock_guard guard(timer->lock_);
    if (!timer->inbox_)
        return;
    timer->posted_ = true;
    timer->lastTick_ = now;
    timer->inbox_->Add(timer->serial_);
    if (!Contains(wakes_, timer->inbox_))
        wakes_.push_back(timer->inbox_);
}

void TSharedTimerEngine::ApplyAdditions() {
    for (TSharedTimer* timer : pendingAdditions_.TakeAll())
        timers_.push_back(timer);
}

void TSharedTimerEngine::ApplyUpdates(const std::vector<TSharedTimer*>& updates) {
    for (TSharedTimer* timer : updates) {
        const bool active = Contains(activeTimers_, timer);
        if (!Contains(timers_, timer) || !timer->enabled_)
            std::erase(activeTimers_, timer);
        else if (!active)
            activeTimers_.push_back(timer);
    }
}

void TSharedTimerEngine::ApplyRemovals() {
    for (TSharedTimer* timer : pendingRemovals_.TakeAll()) {
        std::erase(timers_, timer);
        std::erase(activeTimers_, timer);
        // A switch made just before the release may have been queued after this tick took the
        // additions and updates in; it must not reach the freed timer at the next tick.
        pendingAdditions_.Remove(timer);
        pendingUpdates_.Remove(timer);
        delete timer;
    }
}

void CreateSharedTimerEngine(TClock& clock, TEngineDrive drive, std::chrono::milliseconds period) {
    if (!gDefaultFamily.Engine)
        Install(gDefaultFamily, std::make_unique<TSharedTimerEngine>(clock, drive, period));
}

void FreeSharedTimerEngine() {
    FreeSharedTimerEngine(gDefaultFamily);
}

TSharedTimerEngine* SharedTimerEngine() {
    return gDefaultFamily.Engine;
}

void CreateSharedTimerEngine(TSharedTimerFamily& family, TClock& clock, TEngineDrive drive) {
    if (!family.Engine)
        Install(family, std::make_unique<TSharedTimerEngine>(clock, drive, family.Period, family.IdlePeriod));
}

void FreeSharedTimerEngine(TSharedTimerFamily& family) {
    delete family.Engine.exchange(nullptr);
}

TSharedTimerEngine* SharedTimerEngine(TSharedTimerFamily& family) {
    if (!family.Engine && family.MadeOnFirstUse)
        CreateSharedTimerEngine(family, MonotonicClock(), edOwnThread);
    return family.Engine;
}

TClock& SharedTimerClock() {
    return ClockOf(SharedTimerEngine());
}
