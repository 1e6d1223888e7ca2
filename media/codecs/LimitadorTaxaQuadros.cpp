/*
 * Turns a rate and its unit into a minimum interval and passes a frame once its timestamp is that
 * far from the last one let through. Changing the rate or unit recomputes the interval but keeps
 * that timestamp, while switching the limiter on or off clears it.
 */
#include "media/codecs/LimitadorTaxaQuadros.h"

#include "foundation/util/GeneralFunctions.h"

#include <algorithm>

namespace {

int64_t MillisecondsPerUnit(TFrameRateMetric metric) {
    // A value that is no unit counts as seconds.
    const int64_t unit = FrameRateUnitMilliseconds(metric);
    return unit != 0 ? unit : 1000;
}

} // namespace

TLimitadorTaxaQuadros::TLimitadorTaxaQuadros() {
    // Must come first, since RecomputePeriod chooses microseconds or milliseconds by it.
    hasPerformanceCounter_ = HasPerformanceCounter();
    RecomputePeriod();
    Inicializar();
}

void TLimitadorTaxaQuadros::SetActive(bool value) {
    if (value == active_)
        return;
    active_ = value;
    Inicializar();
}

void TLimitadorTaxaQuadros::SetFrameRate(int32_t value) {
    if (value == rate_)
        return;
    rate_ = value;
    RecomputePeriod();
}

void TLimitadorTaxaQuadros::SetFrameRateMetric(TFrameRateMetric value) {
    if (value == metric_)
        return;
    metric_ = value;
    RecomputePeriod();
}

void TLimitadorTaxaQuadros::RecomputePeriod() {
    const int64_t rate = std::max(rate_, 1);
    const int64_t unit = MillisecondsPerUnit(metric_);
    // At 29 per second this gives 1000000 / 29 = 34482 microseconds, compared as 34 ms. Above 1000
    // per second the compared interval is 0, so no frame is held back.
    period_ = hasPerformanceCounter_ ? unit * 1000 / rate : unit / rate;
}

int64_t TLimitadorTaxaQuadros::PeriodMilliseconds() const {
    return hasPerformanceCounter_ ? period_ / 1000 : period_;
}

void TLimitadorTaxaQuadros::Inicializar() {
    lastTime_ = 0;
}

bool TLimitadorTaxaQuadros::Check(TDateTime timestamp) {
    if (!active_ || (rate_ == 30 && metric_ == frmSecond))
        return true;
    if (lastTime_ != 0 && MilliSecondsBetween(timestamp, lastTime_) < PeriodMilliseconds())
        return false;
    lastTime_ = timestamp;
    return true;
}
