// TThreadTimer: a timer thread that fires its OnTimer on itself.
//
// Contract:
//  1. The thread starts with the object, disabled, Interval 1000 ms. It sleeps for the period of
//     its precision (pcLow 500 ms, pcMedium 100 ms, pcHigh 10 ms, pcHighest 1 ms), waking early
//     when it is switched or destroyed, and fires OnTimer when it is enabled and at least Interval
//     ms have passed since the last firing or since it was switched on. The next period is
//     measured from the end of a firing.
//  2. Enabled and Interval may be changed from any thread. OnTimer is assigned before the timer is
//     enabled and runs on the timer thread; an exception it raises is swallowed and the timer
//     keeps running.
//  3. The owner destroys the timer from any thread but its own OnTimer; the destructor returns
//     after the thread has ended. Stop ends the thread the same way while the object stays, for an
//     owner whose OnTimer reads the owner's pointer to the timer: that pointer may then be reset.
#pragma once

#include "foundation/threads/Clock.h"
#include "foundation/threads/SimpleThread.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

enum TThreadTimerPrecision { pcLow, pcMedium, pcHigh, pcHighest };

class TThreadTimer final : public TSimpleThread {
public:
    TThreadTimer(TThreadTimerPrecision precision, const QString& debugName, TClock& clock = MonotonicClock());
    ~TThreadTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t ms) { interval_ = ms; }
    // Ends the thread and waits for it (not from OnTimer); OnTimer runs no more. Idempotent.
    void Stop();

    TNotifyEvent OnTimer;

protected:
    void Execute() override;

private:
    TClock& clock_;
    const TThreadTimerPrecision precision_;
    std::atomic<bool> enabled_{false};
    std::atomic<std::uint32_t> interval_{1000};
    std::atomic<TClockTime> lastTick_{};
    std::mutex lock_;
    std::condition_variable wake_;
    bool woken_ = false; // guarded by lock_: a switch ends the current sleep early
};
