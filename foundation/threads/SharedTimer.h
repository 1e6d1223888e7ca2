// Shared timers: timers whose events run on the thread that owns them, all checked by one engine.
//
// Contract:
//  1. A TSharedTimer is created by NewSharedTimer on its owner thread (which must run a Qt event
//     loop), handled there and given back with ReleaseSharedTimer there; it is never deleted
//     directly. OnTimer runs on the owner thread; exceptions it raises are swallowed.
//  2. One process-wide engine (CreateSharedTimerEngine .. FreeSharedTimerEngine) checks every enabled
//     timer once per engine tick (10 ms) and makes it due when at least Interval ms have passed
//     since its previous tick was handed over (a negative Interval: due at every engine tick).
//     Timers switched on while no engine exists never tick.
//  3. A timer never has more than one tick waiting: while its owner thread is busy, later checks
//     skip it, so a blocked owner sees one tick when it resumes, not a backlog. A tick that arrives
//     after Stop does nothing.
//  4. All due timers of one owner thread are handed over together: one engine tick costs each owner
//     thread at most one wake-up, however many of its timers are due.
//  5. Enabled and Interval may be read by the engine thread at any moment; changes take effect at
//     the next engine tick.
//  6. ReleaseSharedTimer (also from the timer's own OnTimer) detaches the timer at once; the engine
//     frees it at its next tick, or the call frees it when no engine exists.
//  7. Timers belong to a family (TSharedTimerFamily), each checked by an engine of its own: the
//     timers of NewSharedTimer() form the default family, whose engine the library start makes;
//     the playback's pacing timers form another, ticked every millisecond. A family says whether
//     switching a timer back on keeps the time of its last tick and whether its engine is made
//     when a timer is first switched on. All families share each owner thread's wake-ups.
#pragma once

#include "foundation/threads/Clock.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TThreadTimer;
class TSharedTimerEngine;
struct TTimerInbox;

// How the engine is ticked: by its own "Shared Timer Engine" thread, or by whoever calls Tick
// (tests, which pair it with a fake clock so that no test sleeps).
enum TEngineDrive { edOwnThread, edCaller };

// A family of shared timers and the slot of the one engine that checks them (see the contract).
struct TSharedTimerFamily {
    // The engine's tick while any timer of the family is registered, and while none is.
    std::chrono::milliseconds Period{10};
    std::chrono::milliseconds IdlePeriod{10};
    // The first switch-on of a timer makes the engine (real clock, own thread) when none exists;
    // otherwise timers switched on without an engine never tick.
    bool MadeOnFirstUse = false;
    // Switching a timer back on keeps the time of its last tick, so its first tick may come at
    // once; otherwise every switch-on starts the interval afresh.
    bool KeepsStopwatch = false;
    std::atomic<TSharedTimerEngine*> Engine{nullptr};
};

class TSharedTimer final : public TObject {
public:
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    void Start() { SetEnabled(true); }
    void Stop() { SetEnabled(false); }
    std::int32_t Interval() const { return interval_; }
    void SetInterval(std::int32_t ms) { interval_ = ms; }
    const TNotifyEvent& OnTimer() const { return onTimer_; }
    void SetOnTimer(const TNotifyEvent& handler);

private:
    friend class TSharedTimerEngine;
    friend class TTimerDispatcher;
    friend TSharedTimer* NewSharedTimer(TSharedTimerFamily& family);
    friend void ReleaseSharedTimer(TSharedTimer* timer);

    explicit TSharedTimer(TSharedTimerFamily& family);
    ~TSharedTimer() override;
    void ReleaseHandle();

    std::atomic<bool> enabled_{false};
    std::atomic<std::int32_t> interval_{1000};
    TNotifyEvent onTimer_;
    std::atomic<bool> hasOnTimer_{false};
    const std::uint64_t serial_;
    // Guards inbox_ between a release on the owner thread and a hand-over by the engine.
    std::mutex lock_;
    // Where the engine hands due ticks to the owner thread; null once released.
    std::shared_ptr<TTimerInbox> inbox_;
    bool registered_ = false;
    std::atomic<bool> posted_{false};
    std::atomic<TClockTime> lastTick_{};
    TSharedTimerFamily& family_;
    bool stopwatchStarted_ = false; // owner thread only
};

// A timer of the default family.
TSharedTimer* NewSharedTimer();
TSharedTimer* NewSharedTimer(TSharedTimerFamily& family);
void ReleaseSharedTimer(TSharedTimer* timer);

class TSharedTimerEngine {
public:
    explicit TSharedTimerEngine(TClock& clock = MonotonicClock(), TEngineDrive drive = edOwnThread,
                                std::chrono::milliseconds period = std::chrono::milliseconds(10));
    // Ticks every `period` while any timer is registered and every `idlePeriod` while none is.
    TSharedTimerEngine(TClock& clock, TEngineDrive drive, std::chrono::milliseconds period,
                       std::chrono::milliseconds idlePeriod);
    // Stops the engine thread, then frees the timers released meanwhile. Timers never released
    // stay alive (their owners still hold them).
    ~TSharedTimerEngine();
    TSharedTimerEngine(const TSharedTimerEngine&) = delete;
    TSharedTimerEngine& operator=(const TSharedTimerEngine&) = delete;

    // Any thread: queued until the next tick.
    void AddTimer(TSharedTimer* timer);
    void RemoveTimer(TSharedTimer* timer);
    void UpdateTimer(TSharedTimer* timer);

    // One engine tick; only on the engine thread (or the caller, with edCaller).
    void Tick();
    TClock& Clock() const { return clock_; }
    // The period of the ticks to come, as the last tick left it.
    std::chrono::milliseconds TickPeriod() const { return timers_.empty() ? idlePeriod_ : period_; }

private:
    struct TLockedList {
        std::mutex lock;
        std::vector<TSharedTimer*> items;
        void Add(TSharedTimer* timer);
        void Remove(TSharedTimer* timer);
        std::vector<TSharedTimer*> TakeAll();
    };

    void CheckTimer(TSharedTimer* timer, TClockTime now);
    void ApplyAdditions();
    void ApplyUpdates(const std::vector<TSharedTimer*>& updates);
    void ApplyRemovals();
    void ThreadTick(TObject* sender);

    TClock& clock_;
    const std::chrono::milliseconds period_;
    const std::chrono::milliseconds idlePeriod_;
    // Touched by the engine thread only.
    std::vector<TSharedTimer*> timers_;
    std::vector<TSharedTimer*> activeTimers_;
    std::vector<std::shared_ptr<TTimerInbox>> wakes_;
    TLockedList pendingAdditions_;
    TLockedList pendingRemovals_;
    TLockedList pendingUpdates_;
    std::unique_ptr<TThreadTimer> thread_;
};

// The library start creates the engine of the default family with the defaults (real clock, own
// thread, 10 ms ticks).
void CreateSharedTimerEngine(TClock& clock = MonotonicClock(), TEngineDrive drive = edOwnThread,
                             std::chrono::milliseconds period = std::chrono::milliseconds(10));
void FreeSharedTimerEngine();
TSharedTimerEngine* SharedTimerEngine();

// The engine of a family: made with the family's periods unless one exists (of two threads that
// race, the loser frees its own and both use the winner's); freed and the slot emptied; the
// engine as it stands (made first when the family says so).
void CreateSharedTimerEngine(TSharedTimerFamily& family, TClock& clock, TEngineDrive drive);
void FreeSharedTimerEngine(TSharedTimerFamily& family);
TSharedTimerEngine* SharedTimerEngine(TSharedTimerFamily& family);
// The clock timers are measured against: the engine's, or the real clock while no engine exists.
// Code that times what its timers pace (fades, animations) reads this one, so tests move both.
TClock& SharedTimerClock();
