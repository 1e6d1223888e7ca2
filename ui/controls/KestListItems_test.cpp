/*
 * Tests the item store on its own, with lambdas in the place of a view. Most checks read the order
 * of the captions, count the notifications or compare the text of a raised exception. The lambdas
 * write to locals declared after the store, which are therefore destroyed before it; this works
 * because the store's destructor drops OnListChanged and OnDeleting before it frees its items.
 */
#include "ui/controls/KestListItems.h"

#include "platform/base/Exception.h"

#include <gtest/gtest.h>

namespace {

// Answers the message of the exception, or an empty string when the call returns normally.
// Exceptions of other types pass through and fail the test.
QString Raised(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

QStringList Captions(const TKestListItems& items) {
    QStringList captions;
    for (const TKestListItem* item : items)
        captions.append(item->Caption());
    return captions;
}

// Goes through both switches of UniqueItems. "A" and "a" stand side by side at first because no
// dictionary exists yet; the indexes 2, 1, 0 then show that listeners hear of the deletions from
// the last item down.
TEST(KestListItems, UniqueCaptionsIgnoreAsciiCaseAndSwitchingThemOnEmptiesTheStore) {
    TKestListItems items;
    QList<int> deleted;
    items.OnDeleting = [&](int index) { deleted.append(index); };
    items.Add(QStringLiteral("A"));
    items.Add(QStringLiteral("a"));
    items.Add(QStringLiteral("B"));
    items.SetUniqueItems(true);
    EXPECT_EQ(deleted, (QList<int>{2, 1, 0}));
    EXPECT_EQ(items.Count(), 0);

    TKestListItem* first = items.Add(QStringLiteral("Camera 1"));
    EXPECT_EQ(items.Add(QStringLiteral("CAMERA 1")), first);
    EXPECT_EQ(items.Count(), 1);
    // Only ASCII letters fold: these are two captions.
    items.Add(QString::fromUtf8("Câmera 2"));
    items.Add(QString::fromUtf8("CÂMERA 2"));
    // "CAMERA 1" answered the first item, so only the two accented captions were added to it.
    EXPECT_EQ(items.Count(), 3);
    // A deleted caption may come again.
    first->Delete();
    EXPECT_NE(items.Add(QStringLiteral("camera 1")), nullptr);
    EXPECT_EQ(items.Count(), 3);

    deleted.clear();
    items.SetUniqueItems(false); // switching off keeps the items
    EXPECT_TRUE(deleted.isEmpty());
    // Without the dictionary the same caption in other case becomes an item of its own, beside
    // "camera 1".
    items.Add(QStringLiteral("CAMERA 1"));
    EXPECT_EQ(items.Count(), 4);
}

// Sorts by caption, by the first sub-item in both directions, and by caption again. The mixed case
// of "C" and the row without a sub-item show that case is ignored and that a missing text comes
// first in ascending order.
TEST(KestListItems, TextSortingByColumnTurnsRoundOnTheSameColumn) {
    TKestListItems items;
    const struct {
        const char* caption;
        const char* first;
    } rows[] = {{"b", "2"}, {"C", "3"}, {"a", "1"}, {"d", nullptr}};
    for (const auto& row : rows) {
        TKestListItem* item = items.Add(QLatin1String(row.caption));
        if (row.first)
            item->AddSubItem(QLatin1String(row.first));
    }
    int changes = 0;
    items.OnListChanged = [&] { ++changes; };
    items.SetSortType(stText);
    EXPECT_EQ(Captions(items), (QStringList{"a", "b", "C", "d"}));
    items.SortByColumn(1);
    EXPECT_EQ(Captions(items), (QStringList{"d", "a", "b", "C"})); // no sub-item sorts as empty text
    EXPECT_FALSE(items.SortDescending());
    // The same column again reverses the order, so the row with the empty text moves from first to
    // last.
    items.SortByColumn(1);
    EXPECT_EQ(Captions(items), (QStringList{"C", "b", "a", "d"}));
    EXPECT_TRUE(items.SortDescending());
    items.SortByColumn(-3); // counts as the caption, ascending again
    EXPECT_EQ(items.SortColumn(), 0);
    EXPECT_EQ(Captions(items), (QStringList{"a", "b", "C", "d"}));
    // One notification comes from SetSortType and one from each of the three SortByColumn calls.
    EXPECT_GE(changes, 4);
    // The cached positions follow the sort.
    EXPECT_EQ(items.GetItem(3)->Index(), 3);
    EXPECT_EQ(Raised([&] { items.Exchange(0, 1); }),
              QStringLiteral("Cannot exchange items on a sorted list"));

    // Adding to a sorted store sorts at the end of the add.
    items.Add(QStringLiteral("B2"));
    EXPECT_EQ(Captions(items), (QStringList{"a", "b", "B2", "C", "d"}));
}

// The values 3, 1 and 2 belong to the captions "0", "1" and "2", so an order by data differs from
// both the order of adding and the order by text.
TEST(KestListItems, DataSortingAsksTheEventOnlyForItemsThatCarryData) {
    TKestListItems items;
    int values[] = {3, 1, 2};
    int calls = 0;
    items.OnCompare = [&](TKestListItems* sender, TKestListItem* a, TKestListItem* b, int& compare) {
        EXPECT_EQ(sender, &items);
        ++calls;
        compare = *static_cast<int*>(a->Data) - *static_cast<int*>(b->Data);
    };
    TKestListItem* withData[3];
    for (int i = 0; i < 3; ++i) {
        withData[i] = items.Add(QString::number(i));
        withData[i]->Data = &values[i];
    }
    TKestListItem* bare = items.Add(QStringLiteral("bare"));
    EXPECT_EQ(items.Compare(withData[0], withData[1]), 0);
    EXPECT_EQ(calls, 0); // stNone compares nothing
    items.SetSortType(stData);
    // Switching to stData has sorted and may have asked the event, so the count starts again for
    // the single comparisons below.
    calls = 0;
    EXPECT_EQ(items.Compare(bare, withData[0]), 0);
    EXPECT_EQ(items.Compare(withData[0], bare), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_GT(items.Compare(withData[0], withData[1]), 0);
    EXPECT_EQ(calls, 1);

    // An item without data equals every other, which leaves its place open; without it the values
    // 1, 2, 3 fix the order as "1", "2", "0".
    bare->Delete();
    items.Sort();
    EXPECT_EQ(Captions(items), (QStringList{"1", "2", "0"}));
    // Text first, then data for equal texts.
    items.Add(QStringLiteral("1"))->Data = &values[0];
    // The add above sorted before Data was set on the new item. This change of type sorts again,
    // now with the pointer in place.
    items.SetSortType(stBoth);
    EXPECT_EQ(Captions(items), (QStringList{"0", "1", "1", "2"}));
    // Both items are called "1", so their data decides: 1 comes before 3.
    EXPECT_EQ(items.GetItem(1)->Data, &values[1]);
    EXPECT_EQ(items.GetItem(2)->Data, &values[0]);
}

// The cases share one store, which works because a failed end sets the counter back to 0. In the
// last case the first end notifies and the second raises, hence one change.
TEST(KestListItems, EndUpdateWithoutBeginUpdateRaisesAndStartsAgainFromZero) {
    TKestListItems items;
    int changes = 0;
    items.OnListChanged = [&] { ++changes; };
    const struct {
        int begins;
        int ends;
        int changes; // OnListChanged raised by the ends
        bool raises; // the last end raises
    } cases[] = {
        {1, 1, 1, false},
        {2, 2, 2, false}, // nested or not, each end tells the view
        {0, 1, 0, true},
        {1, 2, 1, true},
    };
    for (const auto& c : cases) {
        changes = 0;
        for (int i = 0; i < c.begins; ++i)
            items.BeginUpdate();
        QString raised;
        // Each end overwrites the result, so only the last one is judged.
        for (int i = 0; i < c.ends; ++i)
            raised = Raised([&] { items.EndUpdate(); });
        EXPECT_EQ(raised.isEmpty(), !c.raises) << c.begins << "/" << c.ends;
        if (c.raises) {
            EXPECT_EQ(raised, QStringLiteral("End update was called without BeginUpdate"));
        }
        EXPECT_EQ(changes, c.changes) << c.begins << "/" << c.ends;
        EXPECT_EQ(items.UpdateCount(), 0);
    }
    // After a stray end the store still tells the view at the end of an update.
    changes = 0;
    items.BeginUpdate();
    items.EndUpdate();
    EXPECT_EQ(changes, 1);
}

// Covers refused calls, ignored indexes and the rule that a setter given the value already held
// does not notify.
TEST(KestListItems, RefusesWhatTheViewCannotShowAndIgnoresBadIndexes) {
    TKestListItems items;
    EXPECT_EQ(Raised([] { TKestListItem item(nullptr); }), QStringLiteral("Owner not provided"));
    EXPECT_EQ(Raised([&] { items.Insert(0, nullptr); }),
              QStringLiteral("Insert must not be used with ListView"));
    items.Add(QStringLiteral("x"));
    items.Add(QStringLiteral("y"));
    items.Delete(5);
    items.Delete(-1);
    EXPECT_EQ(items.Count(), 2);
    items.Exchange(0, 1);
    EXPECT_EQ(Captions(items), (QStringList{"y", "x"}));
    // The exchange made the cached positions stale; Index() renumbers them before it answers.
    EXPECT_EQ(items.GetItem(0)->Index(), 0);

    int itemChanges = 0;
    items.OnItemChanged = [&](TKestListItem*) { ++itemChanges; };
    items.GetItem(0)->SetChecked(true);
    items.GetItem(0)->SetChecked(true);
    items.GetItem(0)->SetImageIndex(-1);
    items.GetItem(0)->SetImageIndex(2);
    items.GetItem(0)->AddSubItem(QStringLiteral("s"));
    // The three are the first SetChecked, the image 2 and the added text. The second SetChecked
    // and the image -1, which is the default, change nothing.
    EXPECT_EQ(itemChanges, 3);
    EXPECT_FALSE(items.GetItem(0)->Selected()); // no view to ask
}

// The rows are "Alfa" 0, "beta" 1, "Bravo" 2 and "charlie" 3, and the second argument is one more
// than the row tried first.
TEST(KestListItems, IncrementalSearchWrapsRoundAndFindsNothingInAnEmptyStore) {
    TKestListItems items;
    EXPECT_EQ(items.FindCaption(QStringLiteral("a"), 0), -1);
    for (const char* caption : {"Alfa", "beta", "Bravo", "charlie"})
        items.Add(QLatin1String(caption));
    EXPECT_EQ(items.FindCaption(QStringLiteral("z"), 0), -1);
    EXPECT_EQ(items.FindCaption(QStringLiteral("b"), 0), 1);
    EXPECT_EQ(items.FindCaption(QStringLiteral("B"), 3), 2); // from the row before the start
    EXPECT_EQ(items.FindCaption(QStringLiteral("a"), 3), 0); // round the end
    // Row 1 matches "b" but not "bR", so the search goes on to row 2.
    EXPECT_EQ(items.FindCaption(QStringLiteral("bR"), 0), 2);
    EXPECT_EQ(items.FindCaption(QStringLiteral("c"), 99), 3); // limited to the last row
}

} // namespace
