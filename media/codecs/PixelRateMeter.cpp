#include "media/codecs/PixelRateMeter.h"

TPixelRateMeter::TPixelRateMeter(TClock& clock) : clock_(clock) {
    Reset();
}

void TPixelRateMeter::Reset() {
    count_ = 0;
    rate_.store(0, std::memory_order_relaxed);
    windowStart_ = clock_.Now();
}

void TPixelRateMeter::AddPicture(int32_t width, int32_t height) {
    // The product is taken in 64 bits: no picture size can make it overflow.
    count_ += int64_t(width) * int64_t(height);
    const int64_t elapsed = clock_.ElapsedMs(windowStart_);
    if (elapsed < 1000)
        return;
    rate_.store(count_ * 1000 / elapsed, std::memory_order_relaxed);
    count_ = 0;
    windowStart_ = clock_.Now();
}
