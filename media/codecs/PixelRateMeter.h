// TPixelRateMeter: the pixels per second one hardware decoder delivers, measured over windows of
// at least one second; the hardware decoding manager moves the least demanding decoder off an
// overloaded card by it.
//
// Contract:
//  1. The decoder that owns the meter writes it (`Reset`, `AddPicture`) from its one decoding
//     thread; `GetRate` may be read from any thread at any time. The rate is an atomic, so a reader
//     sees the last whole rate, possibly one window old.
//  2. The window's ticks come from the clock given at construction (the monotonic clock unless a
//     test passes its own).
//  3. Nothing here raises.
#pragma once

#include "foundation/threads/Clock.h"

#include <atomic>
#include <cstdint>

class TPixelRateMeter {
public:
    explicit TPixelRateMeter(TClock& clock = MonotonicClock());

    // Count and rate 0; the window starts now.
    void Reset();
    // Adds a picture; when 1000 ms or more passed since the window began, the rate becomes the
    // window's pixels x 1000 / its milliseconds and a new window begins.
    void AddPicture(int32_t width, int32_t height);
    int64_t GetRate() const { return rate_.load(std::memory_order_relaxed); }

private:
    TClock& clock_;
    int64_t count_ = 0;
    TClockTime windowStart_{};
    std::atomic<int64_t> rate_{0};
};
