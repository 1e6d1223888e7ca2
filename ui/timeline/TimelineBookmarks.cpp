/*
 * Looks up display colours for bookmarks and keeps bookmarks sorted by start so that they can be
 * found by time. Adding places each item by binary search, and locating relies on that order. Both
 * compare starts as whole milliseconds, so they agree on which starts are equal.
 */
#include "ui/timeline/TimelineBookmarks.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct TStandardColour {
    TColor color, light, font;
};

// Each row is the bookmark colour, its lighter shade and the text colour: 0x0000FF gives 0x6C6CFF
// and 0xFFFFFF.
constexpr TStandardColour kStandardColours[] = {
    {0x000080, 0x0000EC, 0xFFFFFF}, {0x0000FF, 0x6C6CFF, 0xFFFFFF}, {0x008000, 0x6CFF6C, 0},
    {0x008080, 0x00ECEC, 0},        {0x00FF00, 0x6CFFB6, 0},        {0x00FFFF, 0xB7FFFF, 0},
    {0x800000, 0xEC0000, 0xFFFFFF}, {0x800080, 0xEC00EC, 0xFFFFFF}, {0x808000, 0xECECAC, 0},
    {0xFF0000, 0xFF6C6C, 0xFFFFFF}, {0xFF00FF, 0xFF6CFF, 0xFFFFFF}, {0xFFFF00, 0xFFFFD2, 0},
};

const TStandardColour* FindColour(TColor Color) {
    for (const TStandardColour& c : kStandardColours)
        if (c.color == Color)
            return &c;
    return nullptr;
}

std::int64_t Ms(TDateTime t) {
    return DateTimeToMilliseconds(t);
}

} // namespace

TColor GetBookmarkLightColor(TColor Color) {
    const TStandardColour* c = FindColour(Color);
    return c != nullptr ? c->light : 0;
}

// A result of 0 is ambiguous: it is the text colour of 0x008000 and also the answer for a colour
// outside the table.
TColor GetBookmarkFontColor(TColor Color) {
    const TStandardColour* c = FindColour(Color);
    return c != nullptr ? c->font : 0;
}

void TSortedBookmarkDBDataList::Add(const TBookmarkDBData& Item) {
    const auto it =
        std::upper_bound(items_.begin(), items_.end(), Ms(Item.StartDate),
                         [](std::int64_t t, const TBookmarkDBData& b) { return t < Ms(b.StartDate); });
    items_.insert(it, Item);
}

int TSortedBookmarkDBDataList::LocateBookmark(TBinarySearchType SearchType, TDateTime Time) const {
    const std::int64_t t = Ms(Time);
    const auto first =
        std::lower_bound(items_.begin(), items_.end(), t,
                         [](const TBookmarkDBData& b, std::int64_t v) { return Ms(b.StartDate) < v; });
    const auto after =
        std::upper_bound(items_.begin(), items_.end(), t,
                         [](std::int64_t v, const TBookmarkDBData& b) { return v < Ms(b.StartDate); });
    // With starts 10, 20, 20, 30 ms, searching 20 gives exact 1, prior 2 and next 1; searching 25
    // gives -1, 2 and 3.
    const int exact = first != items_.end() && Ms(first->StartDate) == t ? int(first - items_.begin()) : -1;
    const int prior = after == items_.begin() ? -1 : int(after - items_.begin()) - 1;
    const int next = first == items_.end() ? -1 : int(first - items_.begin());
    switch (SearchType) {
    case bsExact:
        return exact;
    case bsExactOrPrior:
        return prior;
    case bsExactOrNext:
        return next;
    case bsClosest:
        // With one side missing the other answers; in an empty list both are -1, and so is the
        // result.
        if (prior < 0 || next < 0)
            return prior < 0 ? next : prior;
        // A tie goes to the earlier bookmark: 15 between 10 and 20 gives 10.
        return t - Ms(Item(prior).StartDate) <= Ms(Item(next).StartDate) - t ? prior : next;
    }
    return -1;
}
