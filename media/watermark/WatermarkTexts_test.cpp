#include "media/watermark/WatermarkTexts.h"

#include "foundation/graphics/FastDIB.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A text is as wide as its length times its size and as high as its size.
class StubMeasurer final : public TWatermarkTextMeasurer {
public:
    QSize Measure(const QString& text, int pointSize) const override {
        return {int(text.length()) * pointSize, pointSize};
    }
};

TCameraWatermarkData Entry(const QString& text, int size, std::int32_t position, bool use = true) {
    TCameraWatermarkData entry;
    entry.UseWatermark = use;
    entry.Text.Text = text;
    entry.Text.Size = size;
    // A position outside the five never comes out of a stored record, but the layout must not
    // trust a record built in memory either.
    entry.Text.Position = TCameraWatermarkPosition(position);
    return entry;
}

TEST(WatermarkLayout, PlacesEntriesBySharedRunningEdgesAndStacksCentredEntriesUpwards) {
    const TCameraWatermarkData entries[] = {
        Entry("ab", 10, cwTopRight),    Entry("abc", 12, cwTopLeft), Entry("x", 20, cwCenter, false),
        Entry("cc", 8, cwCenter),       Entry("dddd", 6, cwCenter),  Entry("e", 10, cwBottomLeft),
        Entry("ff", 10, cwBottomRight),
    };
    // Bitmap 308 x 208 with margins (0, 24, 0, 0): area (4, 28, 304, 204).
    const auto placements = LayoutWatermarkTexts(308, 208, entries, TRect{0, 24, 0, 0}, StubMeasurer());
    struct Expected {
        int Index, Size, X, Y;
    };
    // Centre line: 28 + (204 - 28) div 2 = 116, plus (8 + 6) div 2 = 123; the disabled entry is
    // not counted. Centred texts sit about the area's middle column, 4 + 300 div 2 = 154.
    const Expected expected[] = {
        {0, 10, 304 - 20, 28}, {1, 12, 4, 38},  {3, 8, 154 - 8, 115},
        {4, 6, 154 - 12, 109}, {5, 10, 4, 194}, {6, 10, 304 - 20, 184},
    };
    ASSERT_EQ(placements.size(), std::size(expected));
    for (std::size_t i = 0; i < placements.size(); ++i) {
        EXPECT_EQ(placements[i].Index, expected[i].Index) << i;
        EXPECT_EQ(placements[i].PointSize, expected[i].Size) << i;
        EXPECT_EQ(placements[i].X, expected[i].X) << i;
        EXPECT_EQ(placements[i].Y, expected[i].Y) << i;
    }
}

TEST(WatermarkLayout, KeepsCentredTextsInsideTheAreaWhateverTheMargins) {
    // Large margins on one side (bars above, a border on the left) must not push the centred
    // block into the space they keep free.
    struct Case {
        TRect Margins;
        int X, Y;
    } cases[] = {
        {TRect{}, 4 + 300 / 2 - 10, 4 + 200 / 2 + 5 - 10},
        {TRect{0, 150, 0, 0}, 4 + 300 / 2 - 10, 154 + 50 / 2 + 5 - 10},
        {TRect{200, 0, 0, 0}, 204 + 100 / 2 - 10, 4 + 200 / 2 + 5 - 10},
    };
    const TCameraWatermarkData entries[] = {Entry("cc", 10, cwCenter)};
    for (const Case& c : cases) {
        const auto placements = LayoutWatermarkTexts(308, 208, entries, c.Margins, StubMeasurer());
        ASSERT_EQ(placements.size(), 1u);
        EXPECT_EQ(placements[0].X, c.X) << c.Margins.Left << "," << c.Margins.Top;
        EXPECT_EQ(placements[0].Y, c.Y) << c.Margins.Left << "," << c.Margins.Top;
    }
}

TEST(WatermarkLayout, ShrinksAWideTextFromItsOwnSizeAndStopsAtAnUnknownPosition) {
    // 26 points, 600 pixels wide, in a 300-pixel area (zero margins keep 4 pixels each side).
    const QString text(600 / 26 + 1, QChar('w'));
    class Wide final : public TWatermarkTextMeasurer {
    public:
        QSize Measure(const QString&, int pointSize) const override {
            return {600 * pointSize / 26, pointSize};
        }
    };
    const TCameraWatermarkData entries[] = {Entry(text, 26, cwTopLeft), Entry("late", 10, 7),
                                            Entry("never", 10, cwTopLeft)};
    const auto placements = LayoutWatermarkTexts(308, 100, entries, TRect{}, Wide());
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].PointSize, 13);
    EXPECT_EQ(placements[0].X, 4);
    EXPECT_EQ(placements[0].Y, 4);
}

TEST(WatermarkDrawing, BurnsTextInTheChosenCornerOnlyAndLeavesEightBitBitmapsAlone) {
    TFastDIB bitmap(200, -100, 24);
    const TCameraWatermarkData entries[] = {Entry("88", 12, cwBottomRight)};
    DrawWatermarkTexts(bitmap, entries, TRect{});
    auto litIn = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (bitmap.Line(y)[x * 3] != 0)
                    return true;
        return false;
    };
    EXPECT_TRUE(litIn(100, 50, 196, 96));
    EXPECT_FALSE(litIn(0, 0, 200, 50));
    EXPECT_FALSE(litIn(196, 0, 200, 100));

    TFastDIB grey(50, 50, 8);
    DrawWatermarkTexts(grey, entries, TRect{});
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(grey.Line(y)[x], 0);
}

} // namespace
