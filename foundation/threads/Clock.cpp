#include "foundation/threads/Clock.h"

#include <time.h>

namespace {

class TMonotonicClock final : public TClock {
public:
    TClockTime Now() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    }

    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   TClockTime deadline) const override {
        const TClockTime left = deadline - Now();
        if (left <= TClockTime::zero())
            return;
        // The standard steady clock of this platform is CLOCK_MONOTONIC, so a relative wait on it
        // ends at the same instant as the deadline above.
        wake.wait_for(lock, left);
    }
};

} // namespace

std::int64_t TClock::ElapsedMs(TClockTime since) const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Now() - since).count();
    return elapsed < 0 ? 0 : elapsed;
}

TClock& MonotonicClock() {
    static TMonotonicClock clock;
    return clock;
}
