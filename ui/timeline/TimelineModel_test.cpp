/*
 * Checks the timeline's rows, items, sections and progress bars against a fake view that maps one
 * second to one pixel and counts repaint requests. Most cases go in through AddItem and are read
 * back through counts, levels, indexes and heights. The fixture builds a fresh view, section and
 * row for each test, while table-driven cases inside a test share that row or bar and reset it
 * where needed.
 */
#include "ui/timeline/TimelineModel.h"

#include <gtest/gtest.h>

namespace {

// All fixture times lie on one fixed day, so cases differ in clock time alone.
TDateTime At(int h, int m, int s, int ms = 0) {
    return EncodeDateTime(2024, 5, 10, h, m, s, ms);
}

std::int64_t Sec(int h, int m, int s) {
    return WholeSecond(At(h, m, s));
}

// Counts repaint requests; the mapping is one pixel per second from 10:00:00 at x 150.
class TRecordingView final : public TTimelineView {
public:
    int SecondToX(std::int64_t Second) const override {
        return 150 + static_cast<int>(Second - Sec(10, 0, 0));
    }
    std::int64_t XToSecond(int X) const override { return Sec(10, 0, 0) + (X - 150); }
    void Changed() override { ++changes; }
    int changes = 0;
};

// The view is declared before the section, which keeps its address, and is therefore built first
// and destroyed last. The section owns the row. Adding that row already calls Changed, so the
// counter is not zero when a test begins.
struct TModelFixture : testing::Test {
    TRecordingView view;
    TTimelineSection section{&view, QStringLiteral("cam"), QStringLiteral("Camera")};
    TTimelineSubSection* row =
        section.AddSubSection(QStringLiteral("VideoRecording"), QStringLiteral("Video"));
};

TEST(TimelineSeconds, FloorDivisionAndWholeSecondsRoundTowardsMinusInfinity) {
    EXPECT_EQ(FloorDiv(7, 2), 3);
    // Plain integer division would give -3 here; an exact quotient such as -8 / 2 must stay
    // unchanged.
    EXPECT_EQ(FloorDiv(-7, 2), -4);
    EXPECT_EQ(FloorDiv(-8, 2), -4);
    EXPECT_EQ(WholeSecond(At(10, 0, 0, 900)), WholeSecond(At(10, 0, 0)));
    // Before the date-time origin milliseconds still go to the earlier second.
    const TDateTime early = EncodeDateTime(1899, 12, 29, 23, 59, 59, 500);
    EXPECT_EQ(WholeSecond(early), WholeSecond(EncodeDateTime(1899, 12, 29, 23, 59, 59, 0)));
    EXPECT_EQ(SecondToDateTime(Sec(10, 0, 5)), At(10, 0, 5));
    // Both ends count, hence 11 and not 10.
    EXPECT_EQ(SecondsInclusive(Sec(10, 0, 0), Sec(10, 0, 10)), 11);
}

// Covers both merge paths of AddItem: growing the item before, which needs the same colour and a
// gap of at most one second, and growing an item with the same start second, which ignores colour.
TEST_F(TModelFixture, BarsMergeByColourAndGap) {
    struct Case {
        const char* what;
        int secondStart, secondEnd;
        TColor colour;
        int expectedCount;
    };
    // Each case adds to a row that already holds the blue bar 10:00:00-10:00:05.
    const Case cases[] = {
        {"touching, same colour", 6, 9, 0xFF0000, 1},
        {"one-second gap counts as touching", 6, 9, 0xFF0000, 1},
        {"two-second gap", 7, 9, 0xFF0000, 2},
        {"other colour", 6, 9, 0x00FF00, 2},
        {"same start second merges whatever the colour", 0, 9, 0x00FF00, 1},
    };
    for (const Case& c : cases) {
        // Every case starts again from the single blue bar, otherwise earlier merges would change
        // the counts.
        row->ClearItems();
        ASSERT_TRUE(row->AddItem(At(10, 0, 0), At(10, 0, 5), itBar, 0xFF0000));
        // The 700 ms show that fractions are dropped before the gap is measured: 6.7 counts as
        // second 6, one after the bar's end at 5, and merges; 7.7 counts as 7 and does not.
        ASSERT_TRUE(row->AddItem(At(10, 0, c.secondStart, 700), At(10, 0, c.secondEnd), itBar, c.colour))
            << c.what;
        EXPECT_EQ(row->Count(), c.expectedCount) << c.what;
    }
    row->ClearItems();
    ASSERT_TRUE(row->AddItem(At(10, 0, 0), At(10, 0, 5), itBar, 0xFF0000));
    // Even 999 ms do not turn second 6 into 7, so the result is one bar from 0 to 9.
    ASSERT_TRUE(row->AddItem(At(10, 0, 6, 999), At(10, 0, 9), itBar, 0xFF0000));
    EXPECT_EQ(row->Item(0)->StartTime(), At(10, 0, 0));
    EXPECT_EQ(row->Item(0)->EndTime(), At(10, 0, 9));
}

TEST_F(TModelFixture, RefusesReversedRangesBadGraphsAndWrongData) {
    // Rejected calls must not ask for a repaint, so the counter is compared with its value after
    // the fixture's setup.
    const int before = view.changes;
    EXPECT_FALSE(row->AddItem(At(10, 0, 5), At(10, 0, 4), itBar, 0));
    // Ten levels for the eleven seconds 0..10. The item's constructor throws and AddItem answers
    // false.
    EXPECT_FALSE(row->AddItem(At(10, 0, 0), At(10, 0, 10), itGraphic, 0, TTimelineGraphicData(10, '\1')));
    // Without a data argument the variant is empty, which suits bars but neither graphs nor
    // labels.
    EXPECT_FALSE(row->AddItem(At(10, 0, 0), At(10, 0, 10), itGraphic, 0));
    EXPECT_FALSE(row->AddItem(At(10, 0, 0), At(10, 0, 10), itLabel, 0));
    EXPECT_EQ(row->Count(), 0);
    EXPECT_EQ(view.changes, before);
    // Eleven levels match the range, so the same call now succeeds.
    EXPECT_TRUE(row->AddItem(At(10, 0, 0), At(10, 0, 10), itGraphic, 0, TTimelineGraphicData(11, '\1')));
    EXPECT_GT(view.changes, before);
}

TEST_F(TModelFixture, GraphExtensionKeepsLevelsAtTheirSeconds) {
    // The first two stretches adjoin at 9 and 10. The third lies wholly inside the merged item, so
    // it replaces one level and leaves the length at 15.
    ASSERT_TRUE(row->AddItem(At(10, 0, 0), At(10, 0, 9), itGraphic, 0, TTimelineGraphicData(10, '\x10')));
    ASSERT_TRUE(row->AddItem(At(10, 0, 10), At(10, 0, 14), itGraphic, 0, TTimelineGraphicData(5, '\x20')));
    // Overlapping newer levels win over older ones.
    ASSERT_TRUE(row->AddItem(At(10, 0, 8), At(10, 0, 8), itGraphic, 0, TTimelineGraphicData(1, '\x30')));
    ASSERT_EQ(row->Count(), 1);
    const auto* graph = dynamic_cast<TTimelineItemGraphic*>(row->Item(0));
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->Data().size(), 15);
    EXPECT_EQ(graph->LevelAt(Sec(10, 0, 0)), 0x10);
    EXPECT_EQ(graph->LevelAt(Sec(10, 0, 8)), 0x30);
    EXPECT_EQ(graph->LevelAt(Sec(10, 0, 14)), 0x20);
    // The seconds just past either end of the item read as 0.
    EXPECT_EQ(graph->LevelAt(Sec(10, 0, 15)), 0);
    EXPECT_EQ(graph->LevelAt(Sec(9, 59, 59)), 0);
}

TEST_F(TModelFixture, SearchAndLocateFindTheItemForATime) {
    EXPECT_EQ(row->SearchItemIndex(Sec(10, 0, 0)), -1);
    // The bars cover 0..5, 20..25 and 40..45; the wide gaps keep them from merging into one.
    for (int start : {0, 20, 40}) {
        ASSERT_TRUE(row->AddItem(At(10, 0, start), At(10, 0, start + 5), itBar, 0xFF));
    }
    struct Case {
        int second, search, locate;
    };
    // Each row holds the second, the expected search index and the expected insertion index.
    // Second 3 lies in the first bar: the search gives 0, but a new item would go in at 1. On an
    // exact start such as 20 both agree, and at -10 the search still gives 0.
    const Case cases[] = {{-10, 0, 0}, {0, 0, 0}, {3, 0, 1}, {20, 1, 1}, {39, 1, 2}, {40, 2, 2}, {59, 2, 3}};
    for (const Case& c : cases) {
        const std::int64_t t = Sec(10, 0, 0) + c.second;
        EXPECT_EQ(row->SearchItemIndex(t), c.search) << c.second;
        EXPECT_EQ(row->LocateItemPos(t), c.locate) << c.second;
    }
}

TEST_F(TModelFixture, HeightsFollowTheVisibleWindow) {
    TTimelineSubSection* motion = section.AddSubSection(QStringLiteral("Motion"), QStringLiteral("Motion"));
    ASSERT_TRUE(row->AddItem(At(10, 0, 0), At(10, 0, 10), itBar, 0xFF));
    ASSERT_TRUE(motion->AddItem(At(10, 5, 0), At(10, 5, 1), itGraphic, 0, TTimelineGraphicData(2, '\1')));
    struct Case {
        const char* what;
        std::int64_t l, r;
        int video, motionHeight, section;
    };
    // The "both" window starts on the bar's last second and ends on the graph's first, so it shows
    // that both window ends are inclusive. Section heights are the visible rows plus 8: 8 + 20 + 8
    // = 36, and 0 rather than 8 when no row shows.
    const Case cases[] = {
        {"only the bar", Sec(9, 59, 0), Sec(10, 0, 5), 8, 0, 16},
        {"both", Sec(10, 0, 10), Sec(10, 5, 0), 8, 20, 36},
        {"only the graph", Sec(10, 1, 0), Sec(10, 6, 0), 0, 20, 28},
        {"nothing", Sec(11, 0, 0), Sec(12, 0, 0), 0, 0, 0},
        {"before everything", Sec(9, 0, 0), Sec(9, 30, 0), 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(row->GetRowHeight(c.l, c.r), c.video) << c.what;
        EXPECT_EQ(motion->GetRowHeight(c.l, c.r), c.motionHeight) << c.what;
        EXPECT_EQ(section.GetHeight(c.l, c.r), c.section) << c.what;
    }
    // A change clears the cache of the exact window.
    const std::int64_t l = Sec(11, 0, 0);
    const std::int64_t r = Sec(12, 0, 0);
    EXPECT_EQ(row->GetRowHeight(l, r), 0);
    // Start and end in the same second are valid and make an item one second long.
    ASSERT_TRUE(row->AddItem(At(11, 30, 0), At(11, 30, 0), itBar, 0xFF));
    EXPECT_EQ(row->GetRowHeight(l, r), 8);
}

TEST_F(TModelFixture, RowsAndProgressBarsByName) {
    // Differs from the fixture's row in letter case alone, so it is refused as a duplicate.
    EXPECT_EQ(section.AddSubSection(QStringLiteral("videorecording"), QString()), nullptr);
    EXPECT_EQ(section.AddSubSection(QString(), QString()), nullptr);
    // Position 0 puts the new row ahead of the one the fixture added.
    TTimelineSubSection* top = section.AddSubSection(QStringLiteral("Bookmark1"), QString(), 0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(section.SubSection(0), top);
    EXPECT_EQ(section.LocateSubSection(QStringLiteral("BOOKMARK1")), top);

    section.AddProgressBar(QStringLiteral("search"), QString());
    // AddProgressBar returns nothing, so the ignored duplicate shows only in the count.
    section.AddProgressBar(QStringLiteral("SEARCH"), QString());
    ASSERT_EQ(section.ProgressBarCount(), 1);
    TTimelineProgressBar* bar = section.LocateProgressBar(QStringLiteral("Search"));
    struct Case {
        int min, max, progress, expMax, expProgress;
    };
    // Columns are min, max, progress, then the expected max and progress. Max is lifted to min + 1
    // before progress is clamped: 10, 5, 0 gives 11 and 10, and 0, 10, 20 gives 10 and 10.
    const Case cases[] = {{0, 100, 50, 100, 50}, {10, 5, 0, 11, 10}, {0, 10, 20, 10, 10}, {5, 5, 5, 6, 5}};
    for (const Case& c : cases) {
        bar->SetData(c.min, c.max, c.progress, 1, 2);
        EXPECT_EQ(bar->Max(), c.expMax);
        EXPECT_EQ(bar->Progress(), c.expProgress);
    }
    section.DeleteProgressBar(QStringLiteral("search"));
    EXPECT_EQ(section.ProgressBarCount(), 0);
}

} // namespace
