// TFakeClock: a clock that moves only when a test moves it.
//
// Contract:
//  1. `Now()` starts at one hour (so that "long ago" stays positive) and changes only through
//     `Advance`, which any thread may call.
//  2. `WaitUntil` never sleeps long in real time: it returns at once when the deadline has passed and
//     otherwise after a short real pause (or a notification), so the waiting thread polls the fake
//     time. Each call counts as one wait.
//  3. `AwaitWaits(n)` blocks the test until n more waits have begun after the call. A timer thread
//     that has begun two waits after `Advance` has tested its condition against the new time at
//     least once, which lets a test check that something did not happen without sleeping for it.
#pragma once

#include "foundation/threads/Clock.h"

#include <atomic>

class TFakeClock final : public TClock {
public:
    TClockTime Now() const override { return TClockTime(now_.load()); }
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   TClockTime deadline) const override;

    void Advance(std::chrono::milliseconds amount) { now_ += TClockTime(amount).count(); }
    void AwaitWaits(int count) const;

private:
    std::atomic<std::int64_t> now_{TClockTime(std::chrono::hours(1)).count()};
    mutable std::atomic<std::int64_t> waits_{0};
};
