/*
 * Checks the integer conversions against tables of exact results: ties, signs, the ends of the
 * 64-bit range and the refusal of values without a result. Round, Trunc, Floor and Ceil share a
 * signature, so one loop can run them all over the same bad values. Only the rounding-mode test
 * changes state outside itself, and it puts that back.
 */
#include "platform/base/Rounding.h"

#include "platform/base/Exception.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

TEST(Rounding, RoundsHalvesToEvenAndTruncatesTowardsZero) {
    struct Case {
        double value;
        std::int64_t round, trunc, floor, ceil;
    };
    // For -0.5 the floor is -1, which is odd, so the tie moves up to 0. The last value is 2^52 +
    // 1, where doubles have no fractions left: rounding by adding 0.5 would give a number one too
    // high.
    const Case cases[] = {
        {0.5, 0, 0, 0, 1},
        {1.5, 2, 1, 1, 2},
        {2.5, 2, 2, 2, 3},
        {3.5, 4, 3, 3, 4},
        {-0.5, 0, 0, -1, 0},
        {-1.5, -2, -1, -2, -1},
        {-2.5, -2, -2, -3, -2},
        {2.4999999, 2, 2, 2, 3},
        {2.5000001, 3, 2, 2, 3},
        {-1.25, -1, -1, -2, -1},
        {1e15 + 0.5, 1000000000000000, 1000000000000000, 1000000000000000, 1000000000000001},
        {4503599627370497.0, 4503599627370497, 4503599627370497, 4503599627370497, 4503599627370497},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Round(c.value), c.round) << c.value;
        EXPECT_EQ(Trunc(c.value), c.trunc) << c.value;
        EXPECT_EQ(Floor(c.value), c.floor) << c.value;
        EXPECT_EQ(Ceil(c.value), c.ceil) << c.value;
    }
}

TEST(Rounding, RoundIgnoresTheThreadRoundingMode) {
    const int saved = std::fegetround();
    std::fesetround(FE_UPWARD);
    const std::int64_t up = Round(2.5);
    std::fesetround(FE_DOWNWARD);
    const std::int64_t down = Round(3.5);
    // The mode is restored before the checks, so that they and later tests on this thread run in
    // the usual one.
    std::fesetround(saved);
    EXPECT_EQ(up, 2);
    EXPECT_EQ(down, 4);
}

TEST(Rounding, FracKeepsTheSignOfTheValue) {
    EXPECT_DOUBLE_EQ(Frac(1.25), 0.25);
    EXPECT_DOUBLE_EQ(Frac(-1.25), -0.25);
    EXPECT_DOUBLE_EQ(Frac(-3.0), 0.0);
    EXPECT_TRUE(std::isnan(Frac(std::numeric_limits<double>::infinity())));
}

TEST(Rounding, ValuesWithoutAnInt64ResultRaise) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 9223372036854775808.0, -1e19};
    for (double v : bad) {
        for (auto fn : {&Round, &Trunc, &Floor, &Ceil}) {
            try {
                fn(v);
                ADD_FAILURE() << v;
            } catch (const EInvalidOp& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Invalid floating point operation"));
            }
        }
    }
    // The range is half open: -2^63 is itself an int64 value and passes, while 2^63 in the table
    // above raises.
    EXPECT_EQ(Trunc(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
}

// Half the divisor is added to the size of the product before dividing: 5 * 10 / 4 is (50 + 2) / 4
// = 13.
TEST(Rounding, MulDivRoundsHalvesAwayFromZeroAndRefusesWhatDoesNotFit) {
    struct Case {
        std::int32_t a, b, c, expected;
    };
    const Case cases[] = {
        {1, 3, 2, 2},
        {-1, 3, 2, -2},
        {1, -3, 2, -2},
        {-1, -3, -2, -2},
        {5, 10, 4, 13},
        {8, 96, 72, 11},
        {38, 96, 72, 51},
        {7, 1, 3, 2},
        {1, 1, 0, -1},
        {INT32_MAX, 2, 1, -1},
        {INT32_MAX, 2, 2, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}
