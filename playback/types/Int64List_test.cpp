/*
 * Exercises the lazily sorted number list by adding values out of order and checking that
 * searches, reads and deletions all work on ascending positions.
 */
#include "playback/types/Int64List.h"

#include "foundation/params/SimpleDataList.h"

#include <gtest/gtest.h>

namespace {

TInt64List ListOf(std::initializer_list<std::int64_t> values) {
    TInt64List list;
    for (const std::int64_t value : values)
        list.Add(value);
    return list;
}

TEST(Int64ListTest, LocatesExactPriorAndNext) {
    struct TCase {
        std::int64_t Number;
        TLocateType Type;
        std::int64_t Expected;
    };
    // Positions refer to the sorted list 10, 20, 30. The number 25 falls between indexes 1 and 2,
    // while 5 has nothing before it and 35 nothing after it.
    const TCase cases[] = {
        {20, ltExact, 1},  {20, ltPrior, 1}, {20, ltNext, 1}, {25, ltPrior, 1}, {25, ltNext, 2},
        {25, ltExact, -1}, {5, ltPrior, -1}, {5, ltNext, 0},  {35, ltNext, -1}, {35, ltPrior, 2},
    };
    // Added out of order: every search sorts first.
    TInt64List list = ListOf({30, 10, 20});
    for (const TCase& c : cases)
        EXPECT_EQ(list.Localizar(c.Number, c.Type), c.Expected) << c.Number << " type " << int(c.Type);
    EXPECT_EQ(TInt64List().Localizar(1, ltPrior), -1);
}

TEST(Int64ListTest, ReadsInSignedOrderBeyondThirtyTwoBits) {
    const std::int64_t big = std::int64_t(1) << 40;
    // Sorted, this is -big, 0, big, big + 1, so the negative value must come first and big + 1
    // must land at index 3.
    TInt64List list = ListOf({big, -big, 0, big + 1});
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetItem(0), -big);
    EXPECT_EQ(list.GetItem(1), 0);
    EXPECT_EQ(list.GetItem(2), big);
    EXPECT_EQ(list.Localizar(big + 1), 3);
    // A value that differs from another only above bit 31 is not found by it.
    EXPECT_EQ(list.Localizar(big + 2), -1);
}

TEST(Int64ListTest, RemovesAndDeletesByPositionInSortedOrder) {
    TInt64List list = ListOf({30, 10, 20, 10});
    // The sorted list is 10, 10, 20, 30, and only the first 10 goes.
    list.Remove(10);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.Localizar(10), 0) << "one of the two equal values stays";
    list.Remove(99);
    list.Delete(7);
    list.Delete(-1);
    EXPECT_EQ(list.GetCount(), 3);
    // What remains is 10, 20, 30, so index 2 is the 30 although it was added first.
    list.Delete(2);
    EXPECT_EQ(list.Localizar(30), -1);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    list.Add(5);
    list.Add(1);
    EXPECT_EQ(list.GetItem(0), 1) << "a cleared list notes the order of new values again";
}

TEST(Int64ListTest, RefusesAnItemOutsideTheList) {
    TInt64List list = ListOf({1});
    // With one value only index 0 is valid, so 1 and -1 are the nearest misses on either side.
    EXPECT_THROW(list.GetItem(1), EListError);
    EXPECT_THROW(list.GetItem(-1), EListError);
}

} // namespace
