/*
 * Checks the pane rectangles, refusals and lookups of the layout code. A table of layouts runs
 * through one parameterized test that sets bounds and distance, loads the text and compares each
 * pane with the expected list. The separate tests cover automatic numbering, refused input, the
 * size limit, text conversion, points on pane edges and unchanged settings. Two of them compare
 * pane pointers taken before and after a call to check that the panes were kept.
 */
#include "ui/screens/ScreenStylePositioning.h"

#include "platform/base/Exception.h"

#include <gtest/gtest.h>

namespace {

struct TExpectedPane {
    int Position;
    TRect Area;
};

// Name becomes part of the generated test name, so it has to be unique and made of letters, digits
// or underscores. Panes are listed in ascending order of Position, as GetPosition returns them.
struct TLayoutCase {
    const char* Name;
    TRect Bounds;
    int Distance;
    QString Text;
    std::vector<TExpectedPane> Panes;
};

// GoogleTest finds PrintTo by argument-dependent lookup and prints the case's name instead of the
// raw bytes of the structure.
void PrintTo(const TLayoutCase& c, std::ostream* os) {
    *os << c.Name;
}

class ScreenStyleLayout : public testing::TestWithParam<TLayoutCase> {};

TEST_P(ScreenStyleLayout, GivesEachPaneItsRectangle) {
    const TLayoutCase& c = GetParam();
    TScreenStylePositioning positioning;
    positioning.SetBoundsRect(c.Bounds);
    positioning.SetPixelDistance(c.Distance);
    ASSERT_TRUE(positioning.Load(c.Text));
    // A wrong count has to stop the test here, since GetPosition returns null beyond the last pane
    // and the loop dereferences it.
    ASSERT_EQ(positioning.GetCount(), int(c.Panes.size()));
    for (std::size_t i = 0; i < c.Panes.size(); ++i) {
        const PScreenStylePosition position = positioning.GetPosition(int(i));
        EXPECT_EQ(position->Position, c.Panes[i].Position);
        const TRect& a = position->Area;
        const TRect& e = c.Panes[i].Area;
        EXPECT_EQ(a, e) << "pane " << c.Panes[i].Position << ": (" << a.Left << ", " << a.Top << ", "
                        << a.Right << ", " << a.Bottom << ") instead of (" << e.Left << ", " << e.Top << ", "
                        << e.Right << ", " << e.Bottom << ")";
    }
}

// The expected values follow from the cell sizes: 641 / 2 leaves one pixel over, so the first
// column ends at 321 and, after a gap of 1, the second runs from 322 to 641. In the 3 x 3 case
// each cell is 100 wide and pane 2 begins at 200 + 1.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ScreenStyleLayout,
    testing::Values(
        // The extra pixel of an odd size goes to the first column and the first row.
        TLayoutCase{"FourPanesExtraPixelsFirst",
                    {0, 0, 641, 481},
                    1,
                    "2,1,2,3,4",
                    {{1, {0, 0, 321, 241}},
                     {2, {322, 0, 641, 241}},
                     {3, {0, 242, 321, 481}},
                     {4, {322, 242, 641, 481}}}},
        TLayoutCase{"OneLargeAndFiveSmall",
                    {0, 0, 300, 300},
                    1,
                    "3,1,1,2,1,1,3,4,5,6",
                    {{1, {0, 0, 200, 200}},
                     {2, {201, 0, 300, 100}},
                     {3, {201, 101, 300, 200}},
                     {4, {0, 201, 100, 300}},
                     {5, {101, 201, 200, 300}},
                     {6, {201, 201, 300, 300}}}},
        // Without a gap neighbouring panes share their edge.
        TLayoutCase{
            "NoGap",
            {0, 0, 100, 100},
            0,
            "2,1,2,3,4",
            {{1, {0, 0, 50, 50}}, {2, {50, 0, 100, 50}}, {3, {0, 50, 50, 100}}, {4, {50, 50, 100, 100}}}},
        TLayoutCase{"SinglePaneIsTheWholeArea", {10, 20, 110, 70}, 1, "1,1", {{1, {10, 20, 110, 70}}}},
        // Numbering need not follow reading order; the list is still ordered by pane number.
        TLayoutCase{"NumbersOutOfReadingOrder",
                    {0, 0, 100, 100},
                    1,
                    "2,2,2,1,1",
                    {{1, {0, 51, 100, 100}}, {2, {0, 0, 100, 50}}}},
        TLayoutCase{
            "BlanksAndTrailingComma",
            {0, 0, 100, 100},
            0,
            " 2 , 1 ,2, 3,4 ,",
            {{1, {0, 0, 50, 50}}, {2, {50, 0, 100, 50}}, {3, {0, 50, 50, 100}}, {4, {50, 50, 100, 100}}}},
        // An area too small for the gaps gives inverted panes, as they are.
        TLayoutCase{"EmptyAreaGivesInvertedPanes",
                    {0, 0, 0, 0},
                    1,
                    "2,1,2,3,4",
                    {{1, {0, 0, 0, 0}}, {2, {1, 0, 0, 0}}, {3, {0, 1, 0, 0}}, {4, {1, 1, 0, 0}}}},
        TLayoutCase{"EmptyText", {0, 0, 100, 100}, 1, "", {}}),
    [](const testing::TestParamInfo<TLayoutCase>& info) { return std::string(info.param.Name); });

// Cells are 300 / 3 = 100 wide. Cell 5 is in the middle row and column, so its left and top are
// 100 + 10 = 110 while right and bottom stay at 200.
TEST(ScreenStylePositioning, LoadAutoNumbersEveryCellRowByRow) {
    TScreenStylePositioning positioning;
    positioning.SetBoundsRect({0, 0, 300, 300});
    positioning.SetPixelDistance(10);
    positioning.LoadAuto(3);
    ASSERT_EQ(positioning.GetCount(), 9);
    EXPECT_EQ(positioning.Locate(5)->Area, (TRect{110, 110, 200, 200}));
    EXPECT_EQ(positioning.Locate(9)->Area, (TRect{210, 210, 300, 300}));

    positioning.LoadAuto(1);
    ASSERT_EQ(positioning.GetCount(), 1);
    EXPECT_EQ(positioning.GetPosition(0)->Area, (TRect{0, 0, 300, 300}));
    // Dimension 0 returns early and leaves the one pane of the call before.
    positioning.LoadAuto(0);
    EXPECT_EQ(positioning.GetCount(), 1);
}

TEST(ScreenStylePositioning, RefusedLayoutsKeepThePreviousPanes) {
    // The texts fail at different steps: some while being parsed, the others on dimension, length,
    // number range, a missing number or shape. In the 3 x 3 one the 2 sits in the middle of the
    // top row, inside the box of pane 1.
    const char* const refused[] = {
        "2,1,2,3",             // length is not N*N + 1
        "2,1,1,1,3",           // number 2 missing
        "2,2,2,2,2",           // smallest number is not 1
        "2,1,2,2,1",           // pane 1 is not a rectangle
        "3,1,2,1,1,1,1,1,1,1", // pane 1 is not a rectangle
        "0",
        "1",
        "-1,1",
        "2,1,,3,4",  // a piece that is no integer
        "2,1,x,3,4", // likewise
        // More than 64 x 64 cells; the cells themselves are never allocated.
        "65537,1",
        "2147483647,1",
    };
    TScreenStylePositioning positioning;
    positioning.SetBoundsRect({0, 0, 100, 100});
    ASSERT_TRUE(positioning.Load(QStringLiteral("2,1,2,3,4")));
    // Index 3 is pane 4. A rebuild would free this object, so an unchanged pointer is the sign
    // that Recalculate did not run.
    const PScreenStylePosition before = positioning.GetPosition(3);
    for (const char* text : refused) {
        EXPECT_FALSE(positioning.Load(QString::fromLatin1(text))) << text;
        EXPECT_EQ(positioning.GetCount(), 4) << text;
        EXPECT_EQ(positioning.GetPosition(3), before) << text;
        // This count comes from a new object, so the four panes kept in positioning have no
        // influence on it.
        EXPECT_EQ(GetScreenStylePaneCount(QString::fromLatin1(text)), 0) << text;
    }
}

TEST(ScreenStylePositioning, LargestDimensionIsAccepted) {
    TScreenStylePositioning positioning;
    positioning.SetBoundsRect({0, 0, 640, 640});
    positioning.LoadAuto(MaxScreenStyleDimension);
    EXPECT_EQ(positioning.GetCount(), 64 * 64);
    // A dimension above the limit is ignored, so the 4096 panes of the first call remain.
    positioning.LoadAuto(MaxScreenStyleDimension + 1);
    EXPECT_EQ(positioning.GetCount(), 64 * 64);
}

TEST(ScreenStylePositioning, TextConversionRaisesOnPiecesThatAreNoIntegers) {
    // Blanks around a number and a trailing comma are accepted. The conversion does not validate:
    // 3,1 comes back although it is no valid layout.
    EXPECT_EQ(ScreenStyleTextToData(QStringLiteral(" 3 , 1,")), (TScreenStyleData{3, 1}));
    EXPECT_TRUE(ScreenStyleTextToData(QString()).isEmpty());
    EXPECT_THROW(ScreenStyleTextToData(QStringLiteral("2,1,,3,4")), EConvertError);
    EXPECT_EQ(GetScreenStylePaneCount(QStringLiteral("3,1,1,2,1,1,3,4,5,6")), 6);
}

TEST(ScreenStylePositioning, PositionAtCountsLeftAndTopEdgesButNotRightAndBottom) {
    TScreenStylePositioning positioning;
    positioning.SetBoundsRect({0, 0, 641, 481});
    ASSERT_TRUE(positioning.Load(QStringLiteral("2,1,2,3,4")));
    struct Probe {
        int X, Y, Pane; // 0: none
    };
    // Pane 1 covers x 0 to 320 and y 0 to 240, and pane 4 starts at 322, 242, so column 321 and
    // row 241 are the gap and belong to no pane.
    const Probe probes[] = {
        {0, 0, 1},     {320, 240, 1}, {321, 0, 0},   {322, 0, 2}, {640, 480, 4},
        {641, 480, 0}, {322, 242, 4}, {321, 241, 0}, {-1, 0, 0},
    };
    for (const Probe& p : probes) {
        const PScreenStylePosition found = positioning.PositionAt(p.X, p.Y);
        EXPECT_EQ(found ? found->Position : 0, p.Pane) << p.X << ", " << p.Y;
    }
    TScreenStylePositioning empty;
    EXPECT_EQ(empty.PositionAt(0, 0), nullptr);
    EXPECT_EQ(positioning.GetPosition(-1), nullptr);
    EXPECT_EQ(positioning.GetPosition(4), nullptr);
}

TEST(ScreenStylePositioning, DistanceIsClampedAndUnchangedSettingsDoNotRecalculate) {
    TScreenStylePositioning positioning;
    // No layout is loaded yet, so these calls change the stored distance alone; the 0 left by the
    // second one applies to the panes below.
    positioning.SetPixelDistance(15);
    EXPECT_EQ(positioning.PixelDistance(), 10);
    positioning.SetPixelDistance(-3);
    EXPECT_EQ(positioning.PixelDistance(), 0);

    // Load first and set the bounds later: the same panes as the other order.
    ASSERT_TRUE(positioning.Load(QStringLiteral("2,1,2,3,4")));
    positioning.SetBoundsRect({0, 0, 100, 100});
    const PScreenStylePosition pane = positioning.Locate(4);
    EXPECT_EQ(pane->Area, (TRect{50, 50, 100, 100}));
    // Equal bounds and an equal distance return before Recalculate, so the pointer taken above is
    // still valid.
    positioning.SetBoundsRect({0, 0, 100, 100});
    positioning.SetPixelDistance(0);
    EXPECT_EQ(positioning.Locate(4), pane);
}

} // namespace
