/*
 * Lets waiting threads poll a time that is moved by hand and counts their waits, so a test can
 * tell when they have looked again.
 */
#include "foundation/threads/FakeClock.h"

#include <thread>

void TFakeClock::WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                           TClockTime deadline) const {
    // Counted before the deadline is tested, so a wait that returns at once counts too.
    ++waits_;
    if (Now() >= deadline)
        return;
    wake.wait_for(lock, std::chrono::microseconds(200));
}

void TFakeClock::AwaitWaits(int count) const {
    const std::int64_t target = waits_.load() + count;
    while (waits_.load() < target)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}
