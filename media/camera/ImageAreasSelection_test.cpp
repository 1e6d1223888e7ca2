#include "media/camera/ImageAreasSelection.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Areas in grid units as the text lists them.
std::vector<TRect> Areas(const TImageAreasSelection& selection) {
    TImageAreasSelection grid;
    grid.LoadAreas(selection.SaveAreas());
    // Scale one to one so GetArea gives the grid units back.
    grid.ImageWidth = grid.Columns;
    grid.ImageHeight = grid.Rows;
    std::vector<TRect> areas;
    for (int32_t i = 0; i < grid.GetAreaCount(); ++i)
        areas.push_back(grid.GetArea(i));
    return areas;
}

} // namespace

TEST(ImageAreasSelection, LoadsWhatTheTextHoldsAndSkipsWhatItCannotRead) {
    struct Case {
        const char* text;
        int32_t columns;
        int32_t rows;
        std::vector<TRect> areas; // Left, Top, Right, Bottom
        bool complete;            // nothing was skipped
    };
    const Case cases[] = {
        {"4x3,0,1,0,1-", 4, 3, {{0, 0, 1, 1}}, true},
        {"4x3,", 4, 3, {}, true},
        {"4X3, 0 , 1 , 0 , 1 - 1,2,1,2", 4, 3, {{0, 0, 1, 1}, {1, 1, 2, 2}}, true},
        {"4x3,0,1,0-1,2,1,2-", 4, 3, {{1, 1, 2, 2}}, false},
        {"4x3,0,-1,0,1-", 4, 3, {}, false},
        {"4x3,a,1,0,1-1,2,3-0,1,0,1,5-", 4, 3, {}, false},
        {"4x3,0,1,0,1,9-", 4, 3, {}, false},
        {"4x3,0,1,0,1--1,2,1,2-", 4, 3, {{0, 0, 1, 1}, {1, 1, 2, 2}}, false},
        {"16x12,1,3,2,4-5,7,6,8-", 16, 12, {{1, 2, 3, 4}, {5, 6, 7, 8}}, true},
        {"0x0,1,2,1,2-", 0, 0, {{1, 1, 2, 2}}, true},
        {"4x3,2147483647,0,0,0-2147483648,0,0,0-", 4, 3, {{2147483647, 0, 0, 0}}, false},
        // Headers that give no grid, and with it no areas.
        {"4x3 ,0,1,0,1-", -1, -1, {}, false},
        {"4x3;0,1,0,1-", -1, -1, {}, false},
        {"4 x3,0,1,0,1-", -1, -1, {}, false},
        {"4*3,0,1,0,1-", -1, -1, {}, false},
        {"4x,0,1,0,1-", -1, -1, {}, false},
        {"99999999999x3,0,1,0,1-", -1, -1, {}, false},
        {"4x3", -1, -1, {}, false},
        {"", -1, -1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TImageAreasSelection selection;
        selection.AddArea({9, 9, 9, 9});
        EXPECT_EQ(selection.LoadAreas(QString::fromLatin1(c.text)), c.complete);
        EXPECT_EQ(selection.Columns, c.columns);
        EXPECT_EQ(selection.Rows, c.rows);
        ASSERT_EQ(selection.GetAreaCount(), int32_t(c.areas.size()));
        if (c.columns > 0 && c.rows > 0) {
            EXPECT_EQ(Areas(selection), c.areas);
        }
    }
}

TEST(ImageAreasSelection, SavesTheGridAndAreasInTheirTextOrder) {
    TImageAreasSelection selection;
    EXPECT_EQ(selection.SaveAreas(), QStringLiteral("-1x-1,"));
    selection.Columns = 16;
    selection.Rows = 12;
    selection.AddArea({1, 2, 3, 4});
    selection.AddArea({0, 0, 16, 12});
    EXPECT_EQ(selection.SaveAreas(), QStringLiteral("16x12,1,3,2,4-0,16,0,12-"));

    TImageAreasSelection again;
    again.LoadAreas(selection.SaveAreas());
    EXPECT_EQ(again.SaveAreas(), selection.SaveAreas());
}

TEST(ImageAreasSelection, ScalesAreasToTheImage) {
    struct Case {
        const char* text;
        int32_t width;
        int32_t height;
        int32_t index;
        TRect expected;
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {"4x3,0,1,0,1-", 640, 480, 0, {0, 0, 160, 160}},
        {"4x3,1,4,1,3-", 640, 480, 0, {160, 160, 640, 480}},
        {"3x3,1,2,1,2-", 100, 100, 0, {33, 33, 66, 66}},
        {"4x3,0,1,0,1-", 640, 480, 1, {-1, -1, -1, -1}},
        {"4x3,0,1,0,1-", 640, 480, -1, {-1, -1, -1, -1}},
        // A grid of no cells has no scale.
        {"0x0,1,2,1,2-", 640, 480, 0, {-1, -1, -1, -1}},
        {"0x3,1,2,1,2-", 640, 480, 0, {-1, -1, -1, -1}},
        {"4x0,1,2,1,2-", 640, 480, 0, {-1, -1, -1, -1}},
        // Products beyond 32 bits are taken whole.
        {"65536x65536,65535,65536,1,2-", 65536, 65536, 0, {65535, 1, 65536, 2}},
        {"1x1,0,2147483647,0,1-", 2, 2147483647, 0, {0, 0, kMax, kMax}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TImageAreasSelection selection;
        selection.LoadAreas(QString::fromLatin1(c.text));
        selection.ImageWidth = c.width;
        selection.ImageHeight = c.height;
        EXPECT_EQ(selection.GetArea(c.index), c.expected);
    }
}

TEST(ImageAreasSelection, DeletesOnlyAreasWhollyInsideAndClearKeepsTheImageSize) {
    TImageAreasSelection selection;
    selection.LoadAreas(QStringLiteral("8x8,0,2,0,2-4,6,4,6-3,3,1,5-1,5,1,5-"));
    selection.ImageWidth = 800;
    selection.ImageHeight = 600;

    selection.DeleteAreas({1, 1, 3, 3}); // overlaps the first area only
    EXPECT_EQ(selection.GetAreaCount(), 4);
    selection.DeleteAreas({4, 4, 6, 6}); // exactly the second
    EXPECT_EQ(selection.SaveAreas(), QStringLiteral("8x8,0,2,0,2-3,3,1,5-1,5,1,5-"));
    selection.DeleteAreas({0, 0, 8, 8}); // all but the area of no width
    EXPECT_EQ(selection.SaveAreas(), QStringLiteral("8x8,3,3,1,5-"));

    selection.ClearAreas();
    EXPECT_EQ(selection.GetAreaCount(), 0);
    EXPECT_EQ(selection.Columns, -1);
    EXPECT_EQ(selection.Rows, -1);
    EXPECT_EQ(selection.ImageWidth, 800);
    EXPECT_EQ(selection.ImageHeight, 600);
}
