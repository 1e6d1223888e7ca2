/*
 * Checks the point-array functions from both sides of the blob. Written blobs are opened with
 * TCommParams to pin names, types and numbering, while blobs built by hand, many of them
 * malformed, are fed to the reader. Reading works on the caller's array in place, so the expected
 * results depend on what the array held before as well as on the bytes. The geometry tests need no
 * blobs and compare plain values, concentrating on short arrays, signs and the ends of the 32-bit
 * range.
 */
#include "domain/analytics/PointArrays.h"

#include "foundation/graphics/RectFieldsTestSupport.h"
#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(PointArrays, AreWrittenAsACountAndPointsCountingFromOne) {
    TCommParams empty;
    ASSERT_TRUE(empty.Deserialize(SerializePointArray({})));
    ASSERT_EQ(empty.Count(), 1);
    EXPECT_EQ(empty.ReadIntegerParam(u"CO", rmStrict, -1), 0);

    const TPointArray trail = {{5, 9}, {-2, 12}, {INT_MAX, INT_MIN}};
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(SerializePointArray(trail)));
    // One parameter for the count plus one for each of the three points.
    ASSERT_EQ(params.Count(), 4);
    EXPECT_EQ(params.Param(0).Name(), QStringLiteral("CO"));
    EXPECT_EQ(params.ReadIntegerParam(u"CO", rmStrict, 0), 3);
    EXPECT_EQ(params.ReadBytesParam(u"PT1", rmStrict, {}), PointBlob(5, 9));
    EXPECT_EQ(params.ReadBytesParam(u"PT3", rmStrict, {}), PointBlob(INT_MAX, INT_MIN));
    EXPECT_FALSE(params.ParamExists(QStringLiteral("PT0")));

    // Starting with one unrelated point shows that a read overwrites and grows the array; the
    // empty blob further down then has to shrink it again.
    TPointArray read = {{1, 1}};
    EXPECT_TRUE(DeserializePointArray(SerializePointArray(trail), read));
    EXPECT_EQ(read, trail);
    EXPECT_TRUE(DeserializePointArray(SerializePointArray({}), read));
    EXPECT_TRUE(read.empty());
}

TEST(PointArrays, ReadingFollowsTheStoredFormsRulesAndNeverGrowsBeyondTheBlob) {
    // Count and positions are given separately so that they can disagree. Each point's value
    // follows from its position: 3 gives (30, 300).
    const auto blob = [](int count, std::initializer_list<int> positions) {
        TCommParams params;
        params.CreateIntegerParam(QStringLiteral("CO"), count);
        for (int position : positions)
            params.CreateBytesParam(QStringLiteral("PT") + QString::number(position),
                                    PointBlob(position * 10, position * 100));
        return params.Serialize();
    };
    TCommParams withoutCount;
    withoutCount.CreateBytesParam(QStringLiteral("PT1"), PointBlob(1, 1));
    // The text would parse as a number, but the parameter's type decides, so it does not serve as
    // a count.
    TCommParams textCount;
    textCount.CreateStringParam(QStringLiteral("CO"), QStringLiteral("2"));

    struct Case {
        const char* name;
        TPointArray before;
        QByteArray data;
        bool result;
        TPointArray after;
    };
    const TPointArray old = {{7, 7}, {8, 8}, {9, 9}};
    // In the forged case the blob has three parameters, CO, PT1 and PT2, so the array is cut to
    // three points; PT3 is then missing, which leaves (0, 0) and makes the result false.
    const Case cases[] = {
        {"a gap fails at the missing point and leaves the rest",
         {},
         blob(3, {1, 3}),
         false,
         {{10, 100}, {0, 0}, {0, 0}}},
        {"existing points keep their values past the failure",
         {{7, 7}, {8, 8}},
         blob(2, {1}),
         false,
         {{10, 100}, {8, 8}}},
        {"a shorter count cuts the array", old, blob(1, {1}), true, {{10, 100}}},
        {"bytes that are no blob change nothing", old, QByteArray("not a blob"), true, old},
        {"no count changes nothing", old, withoutCount.Serialize(), true, old},
        {"a count of another type changes nothing", old, textCount.Serialize(), true, old},
        {"a negative count changes nothing", old, blob(-1, {1}), true, old},
        {"a forged count is held to the parameters present",
         {},
         blob(2000000000, {1, 2}),
         false,
         {{10, 100}, {20, 200}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A working copy, because the table is const and the reader changes the array it is given.
        TPointArray points = c.before;
        EXPECT_EQ(DeserializePointArray(c.data, points), c.result);
        EXPECT_EQ(points, c.after);
    }
}

TEST(PointArrays, BoundsAreTheExtremesOfTwoOrMorePoints) {
    EXPECT_EQ(GetPointArrayBounds({}), TRect{});
    EXPECT_EQ(GetPointArrayBounds({{40, 50}}), TRect{});
    // Left comes from the second point and top from the first, so the corners need not be points
    // of the array.
    EXPECT_EQ(GetPointArrayBounds({{5, 9}, {2, 12}}), (TRect{2, 9, 5, 12}));
    EXPECT_EQ(GetPointArrayBounds({{-5, 9}, {2, -12}, {0, 30}}), (TRect{-5, -12, 2, 30}));
}

TEST(PointArrays, OffsetAndScaleKeepOrderAndStayInsideTheIntegerRange) {
    EXPECT_EQ(OffsetPointArray({{1, 2}, {-3, 4}}, 10, -20), (TPointArray{{11, -18}, {7, -16}}));
    // INT_MAX - 1 + 5 and INT_MIN + 1 - 5 both leave the 32-bit range and stop at its ends instead
    // of wrapping.
    EXPECT_EQ(OffsetPointArray({{INT_MAX - 1, INT_MIN + 1}}, 5, -5), (TPointArray{{INT_MAX, INT_MIN}}));

    struct Case {
        TPoint point;
        int sourceWidth, sourceHeight, targetWidth, targetHeight;
        TPointArray expected;
    };
    // 7 * 3 / 10 is 21 / 10, giving 2; for -7, rounding down would give -3. 100000 * 100000 is
    // 10^10, too large for 32 bits before the division by 1000.
    const Case cases[] = {
        {{7, 7}, 10, 10, 3, 3, {{2, 2}}},
        {{-7, -7}, 10, 10, 3, 3, {{-2, -2}}},                                 // truncated toward zero
        {{100000, 50000}, 1000, 1000, 100000, 100000, {{10000000, 5000000}}}, // 64-bit products
        {{INT_MAX, 1}, 1, 1, 2, 2, {{INT_MAX, 2}}},                           // kept inside the range
        {{7, 7}, 0, 10, 3, 3, {}},                                            // no division by a zero side
        {{7, 7}, 10, -1, 3, 3, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScalePointArray({c.point}, c.sourceWidth, c.sourceHeight, c.targetWidth, c.targetHeight),
                  c.expected)
            << c.point.X << "," << c.point.Y << " from " << c.sourceWidth << "x" << c.sourceHeight;
}

} // namespace
