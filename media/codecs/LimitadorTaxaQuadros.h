// TLimitadorTaxaQuadros: thins a sequence of frames to a chosen rate (frames per second, minute,
// hour or day) by the frames' own timestamps, as the JPEG export does to save one picture per
// interval.
//
// Contract:
//  1. Owned and used by one thread (its export engine's).
//  2. `Check` decides by timestamps only, never by the wall clock, so a fast export and either
//     direction of time give the same choice. Each timestamp is taken to the whole millisecond
//     before the distance is measured, so 500 ms apart counts as 500 even when the difference of
//     the two floating-point day counts falls just short of it.
//  3. A frame passes when the limiter is off, when the rate is 30 per second (no limit), when no
//     frame has passed yet since `Inicializar`, or when at least one interval has gone by since the
//     last frame that passed; that frame's timestamp then becomes the last one.
//  4. A rate below 1 counts as 1. The interval is kept in microseconds where the system has a
//     high-resolution clock, else in milliseconds, and compared in whole milliseconds.
//  5. Raises only what the date-time arithmetic raises for a timestamp outside the date range.
#pragma once

#include "media/frames/Types.h"
#include "platform/base/DateTime.h"

#include <cstdint>

class TLimitadorTaxaQuadros {
public:
    TLimitadorTaxaQuadros();

    void SetActive(bool value);
    void SetFrameRate(int32_t value);
    void SetFrameRateMetric(TFrameRateMetric value);
    // Restarts: forgets the last frame that passed.
    void Inicializar();
    bool Check(TDateTime timestamp);

    bool Active() const { return active_; }
    int32_t FrameRate() const { return rate_; }
    TFrameRateMetric FrameRateMetric() const { return metric_; }
    // The interval between frames: microseconds with a high-resolution counter, else milliseconds.
    int64_t Period() const { return period_; }

private:
    void RecomputePeriod();
    int64_t PeriodMilliseconds() const;

    int32_t rate_ = 1;
    TFrameRateMetric metric_ = frmSecond;
    int64_t period_ = 0;
    bool active_ = false;
    TDateTime lastTime_ = 0; // 0: no frame has passed
    bool hasPerformanceCounter_ = false;
};
