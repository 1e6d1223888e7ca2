/*
 * Runs a timer loop that sleeps on a condition variable, checks the elapsed time and calls the
 * handler without holding the lock. Switching and stopping both change a flag, then notify under
 * the same lock, so a sleeper cannot miss them.
 */
#include "foundation/threads/ThreadTimer.h"

TThreadTimer::TThreadTimer(TThreadTimerPrecision precision, const QString& debugName, TClock& clock)
    : TSimpleThread(debugName), clock_(clock), precision_(precision) {
    lastTick_ = clock_.Now();
    Start();
}

TThreadTimer::~TThreadTimer() {
    Stop();
}

void TThreadTimer::Stop() {
    Terminate();
    {
        std::lock_guard guard(lock_);
        wake_.notify_all();
    }
    WaitFor();
}

void TThreadTimer::SetEnabled(bool value) {
    if (enabled_.exchange(value) == value)
        return;
    lastTick_ = clock_.Now();
    std::lock_guard guard(lock_);
    woken_ = true;
    wake_.notify_all();
}

void TThreadTimer::Execute() {
    static constexpr std::chrono::milliseconds kPeriod[] = {
        std::chrono::milliseconds(500), std::chrono::milliseconds(100), std::chrono::milliseconds(10),
        std::chrono::milliseconds(1)};
    std::unique_lock lock(lock_);
    while (!Terminated()) {
        const TClockTime deadline = clock_.Now() + kPeriod[precision_];
        while (!Terminated() && !woken_ && clock_.Now() < deadline)
            clock_.WaitUntil(wake_, lock, deadline);
        woken_ = false;
        // With pcMedium and an interval of 250, the looks near 100 and 200 ms fail and the one
        // near 300 ms fires.
        if (Terminated() || !enabled_ || clock_.ElapsedMs(lastTick_) < interval_)
            continue;
        // The handler may call SetEnabled, which takes this non-recursive mutex and would
        // otherwise deadlock.
        lock.unlock();
        try {
            if (OnTimer)
                OnTimer(this);
        } catch (...) {
            // A failing handler must not stop the timer: every later tick would be lost with it.
        }
        lastTick_ = clock_.Now();
        lock.lock();
    }
}
