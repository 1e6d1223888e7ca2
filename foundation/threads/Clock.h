// TClock: the monotonic clock that every pool, timer thread and timer engine of the program reads.
//
// Contract:
//  1. `Now()` never goes back; it counts from an arbitrary origin and is only compared with itself.
//  2. `WaitUntil` blocks the calling thread, with `lock` held on entry and on return, until the clock
//     reaches `deadline` or `wake` is notified. It may return early (a spurious wake-up): callers
//     wait in a loop and test their own condition and the clock again.
//  3. `MonotonicClock()` is the real clock (CLOCK_MONOTONIC); it lives for the whole process and may
//     be used from any thread. Tests pass a TFakeClock in its place, so that the timing rules of
//     pools and timers are checked by moving the time by hand instead of sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

using TClockTime = std::chrono::nanoseconds;

class TClock {
public:
    virtual ~TClock() = default;
    virtual TClockTime Now() const = 0;
    virtual void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                           TClockTime deadline) const = 0;

    // Whole milliseconds between `since` and now (0 when `since` lies ahead).
    std::int64_t ElapsedMs(TClockTime since) const;
};

TClock& MonotonicClock();
