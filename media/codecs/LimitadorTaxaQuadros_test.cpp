#include "media/codecs/LimitadorTaxaQuadros.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A morning in the recordings; the offsets are added as fractions of a day, as frame times are.
const TDateTime Base = EncodeDateTime(2026, 3, 14, 9, 26, 53, 0);

TDateTime At(int64_t milliseconds) {
    return Base + double(milliseconds) / 86400000.0;
}

std::vector<int64_t> Passed(TLimitadorTaxaQuadros& limiter, const std::vector<int64_t>& times) {
    std::vector<int64_t> passed;
    for (int64_t t : times)
        if (limiter.Check(At(t)))
            passed.push_back(t);
    return passed;
}

std::vector<int64_t> Every(int64_t step, int64_t last) {
    std::vector<int64_t> times;
    for (int64_t t = 0; t <= last; t += step)
        times.push_back(t);
    return times;
}

} // namespace

// The fixture's times are ones where the plain difference of two day counts falls short of whole
// milliseconds, which would refuse the frame at 500 ms.
TEST(LimitadorTaxaQuadrosTest, FixtureTimesFallShortWithoutRounding) {
    EXPECT_LT(std::trunc((At(500) - At(0)) * 86400000.0), 500);
}

TEST(LimitadorTaxaQuadrosTest, LetsThroughOneFrameInEachInterval) {
    struct Case {
        const char* name;
        bool active;
        int32_t rate;
        TFrameRateMetric metric;
        std::vector<int64_t> times;
        std::vector<int64_t> expected;
    };
    const Case cases[] = {
        {"2 per second", true, 2, frmSecond, Every(100, 1000), {0, 500, 1000}},
        {"30 per second is no limit", true, 30, frmSecond, Every(10, 100), Every(10, 100)},
        {"29 per second", true, 29, frmSecond, {0, 30, 34, 35, 68}, {0, 34, 68}},
        {"1 per minute", true, 1, frmMinute, {0, 59000, 60000, 119000, 120000}, {0, 60000, 120000}},
        {"backwards in time", true, 2, frmSecond, {1000, 900, 600, 500, 100, 0}, {1000, 500, 0}},
        {"a rate of 0 counts as 1", true, 0, frmSecond, {0, 999, 1000}, {0, 1000}},
        {"2 per hour", true, 2, frmHour, {0, 1799999, 1800000}, {0, 1800000}},
        {"1 per day", true, 1, frmDay, {0, 86399999, 86400000}, {0, 86400000}},
        {"off", false, 1, frmMinute, {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLimitadorTaxaQuadros limiter;
        limiter.SetActive(c.active);
        limiter.SetFrameRate(c.rate);
        limiter.SetFrameRateMetric(c.metric);
        EXPECT_EQ(Passed(limiter, c.times), c.expected);
    }
}

TEST(LimitadorTaxaQuadrosTest, RestartingForgetsTheLastFrame) {
    TLimitadorTaxaQuadros limiter;
    EXPECT_FALSE(limiter.Active());
    limiter.SetActive(true);
    EXPECT_TRUE(limiter.Check(At(0)));
    EXPECT_FALSE(limiter.Check(At(400)));
    limiter.Inicializar();
    EXPECT_TRUE(limiter.Check(At(400)));
    // Switching off and on again restarts too; changing the rate does not.
    limiter.SetFrameRate(2);
    EXPECT_FALSE(limiter.Check(At(800)));
    limiter.SetActive(false);
    limiter.SetActive(true);
    EXPECT_TRUE(limiter.Check(At(800)));
}
