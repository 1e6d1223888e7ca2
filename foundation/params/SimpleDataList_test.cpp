/*
 * Checks the lists, the thread list, the integer list, the dictionaries and the lookup with small
 * hand-worked cases. Lists of int get their order from a subclass, because the base comparison
 * calls every pair equal. Ownership is measured by a counter that each destroyed object raises,
 * and the lists under test live in inner blocks so that the count after the block includes what
 * their destructors freed.
 */
#include "foundation/params/CustomDataLookup.h"
#include "foundation/params/Dictionaries.h"
#include "foundation/params/IntegerList.h"
#include "foundation/params/SimpleDataList.h"

#include <gtest/gtest.h>

namespace {

class TIntList : public TSimpleDataList<int> {
public:
    // Comparing instead of subtracting keeps the sign right for any two ints, where a difference
    // could overflow.
    int Compare(const int& a, const int& b) const override { return a < b ? -1 : (a > b ? 1 : 0); }
};

std::vector<int> Values(const TSimpleDataList<int>& list) {
    return std::vector<int>(list.begin(), list.end());
}

// Counts its destructions, so tests can see which list freed what.
struct TCounted {
    // The counter is borrowed and written in the destructor, so it must outlive the object; the
    // tests declare it first.
    explicit TCounted(int* counter) : Counter(counter) {}
    ~TCounted() { ++*Counter; }
    int* Counter;
};

} // namespace

TEST(SimpleDataList, SortedAddAndInsertUseTheSortedPlace) {
    TIntList list;
    list.Add(5);
    list.Add(1);
    list.Add(3);
    list.SetSorted(true);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(list.Add(4), 2);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 4, 5}));
    // Index 0 is ignored in a sorted list: 9 lands at the end.
    list.Insert(0, 9);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 4, 5, 9}));

    // An equal value goes before the equal item the search meets.
    class TKeyed : public TSimpleDataList<std::pair<int, char>> {
    public:
        int Compare(const std::pair<int, char>& a, const std::pair<int, char>& b) const override {
            return a.first - b.first;
        }
    } keyed;
    // Sorting is switched on while the list is empty, so each Add below finds its own place.
    keyed.SetSorted(true);
    for (auto v : {std::pair{1, 'a'}, {3, 'a'}, {5, 'a'}})
        keyed.Add(v);
    // With keys 1, 3, 5 the search starts at index 1, meets the equal key 3 and stops there, so
    // 'b' goes in at 1 and 'a' moves to 2.
    EXPECT_EQ(keyed.Add({3, 'b'}), 1);
    EXPECT_EQ(keyed.GetItem(1).second, 'b');
    EXPECT_EQ(keyed.GetItem(2).second, 'a');
}

TEST(SimpleDataList, BinarySearchTypes) {
    struct Case {
        std::vector<int> items;
        int wanted;
        int exact, prior, next, closest;
    };
    // Columns after the wanted value are exact, prior, next, closest. For 4 in {1, 3, 5} halving
    // ends at index 2 (value 5): not equal gives -1, the item before it gives 1, and next and
    // closest give 2.
    const Case cases[] = {
        {{1, 3, 5}, 4, -1, 1, 2, 2}, {{1, 3, 5}, 6, -1, 2, -1, 2}, {{1, 3, 5}, 0, -1, -1, 0, 0},
        {{1, 3, 5}, 3, 1, 1, 1, 1},  {{}, 3, -1, -1, -1, -1},      {{7}, 7, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TIntList list;
        // The list stays unsorted and simply appends, so each row must give its items in ascending
        // order for the search to work.
        for (int v : c.items)
            list.Add(v);
        EXPECT_EQ(list.BinarySearch(c.wanted, bsExact), c.exact) << c.wanted;
        EXPECT_EQ(list.BinarySearch(c.wanted, bsExactOrPrior), c.prior) << c.wanted;
        EXPECT_EQ(list.BinarySearch(c.wanted, bsExactOrNext), c.next) << c.wanted;
        EXPECT_EQ(list.BinarySearch(c.wanted, bsClosest), c.closest) << c.wanted;
    }
}

TEST(SimpleDataList, IndexErrorsCarryTheListText) {
    TIntList list;
    list.Add(1);
    try {
        list.Delete(3);
        // Reached only when Delete does not throw; it ends the test as failed.
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (3)"));
    }
    EXPECT_THROW(list.GetItem(-1), EListError);
    // Index 0 is valid here and 1 equals Count, so it is the check of the second index that
    // throws.
    EXPECT_THROW(list.Exchange(0, 1), EListError);
    EXPECT_THROW(list.SetItem(1, 0), EListError);
    EXPECT_EQ(list.IndexOfItem(1, [](const int& a, const int& b) { return a == b; }), 0);

    TCustomDataLookup<int, QString> lookup;
    EXPECT_THROW(lookup.GetItem(0), EListError);
    int value = 0;
    EXPECT_FALSE(lookup.Locate(QStringLiteral("x"), value));
}

TEST(SimpleDataList, OwningListsFreeTheirObjectsAndOthersOnlyTheirCells) {
    int freed = 0;
    {
        TSimpleObjectOwnerList<TCounted> owner;
        TCounted* a = new TCounted(&freed);
        TCounted* b = new TCounted(&freed);
        owner.Add(a);
        owner.Add(b);
        owner.Add(new TCounted(&freed));
        owner.Add(new TCounted(&freed));
        owner.Delete(0);
        EXPECT_EQ(freed, 1);
        EXPECT_TRUE(owner.Remove(b));
        // The search compares addresses only, so the already freed b is not dereferenced.
        EXPECT_FALSE(owner.Remove(b));
        EXPECT_EQ(freed, 2);
        owner.Add(new TCounted(&freed));
        owner.Clear();
        // Two freed before, plus the three still in the list.
        EXPECT_EQ(freed, 5);
        owner.Add(new TCounted(&freed));
    }
    EXPECT_EQ(freed, 6);

    freed = 0;
    // A stack object that the list must not delete. Its own destructor runs after the last check,
    // so the count is still 0 there.
    TCounted kept(&freed);
    {
        TSimpleObjectList<TCounted> borrowed(loNotOwned);
        borrowed.Add(&kept);
        borrowed.Delete(0);
        borrowed.Add(&kept);
        EXPECT_TRUE(borrowed.Contains(&kept));
    }
    EXPECT_EQ(freed, 0);
}

TEST(SimpleDataList, SortedObjectListFindsByIdentity) {
    int freed = 0;
    std::vector<TCounted*> objects;
    {
        TSortedObjectList<TCounted> list(loOwnsObjects);
        for (int i = 0; i < 20; ++i) {
            objects.push_back(new TCounted(&freed));
            list.Add(objects.back());
        }
        list.SetSorted(false);
        EXPECT_TRUE(list.Sorted());
        // Positions follow addresses, not the order of adding, so the test checks what the found
        // cell holds. An object not found would give -1 and make GetItem throw.
        for (TCounted* object : objects)
            EXPECT_EQ(list.GetItem(list.IndexOf(object)), object);
        TCounted outside(&freed);
        EXPECT_EQ(list.IndexOf(&outside), -1);
    }
    // Twenty owned objects plus the one on the stack, which also ends with the block.
    EXPECT_EQ(freed, 21);
}

TEST(SimpleDataList, ThreadListFreesThroughItsOwnHook) {
    class TFreeing : public TSimpleThreadDataList<TCounted*> {
    public:
        // The base destructor does not call Clear, so without this the object left in the list
        // would leak and the count would stay at 1.
        ~TFreeing() override { Clear(); }
        void FreeItem(TCounted*& item) override { delete item; }
    };
    int freed = 0;
    {
        TFreeing list;
        list.Add(new TCounted(&freed));
        list.Add(new TCounted(&freed));
        list.Delete(0);
        EXPECT_EQ(freed, 1);
        // The lock must be given back before the list is destroyed, since destroying a held mutex
        // is undefined behaviour.
        EXPECT_EQ(list.LockList().Count(), 1);
        list.UnlockList();
    }
    EXPECT_EQ(freed, 2);
}

TEST(IntegerList, SortsLazilyAndChecksIndexes) {
    TIntegerList list;
    for (int v : {5, 2, 9})
        list.Add(v);
    EXPECT_EQ(list.Localizar(9), 2);
    // This shows the sorting: 9 is at index 2 in either order, but index 0 held 5 when added.
    EXPECT_EQ(list.Items(0), 2);
    EXPECT_EQ(list.Items(3), std::nullopt);
    list.Remove(5);
    EXPECT_FALSE(list.ItemExists(5));
    // An index past the end is ignored here, unlike in TSimpleDataList, where Delete throws.
    list.Delete(7);
    EXPECT_EQ(list.Count(), 2);
    TIntegerList other;
    other.Add(1);
    other.Assign(list, asAdd);
    // Appending a list to itself must take just the values it had at the start: 1, 2, 9 become six
    // values.
    other.Assign(other, asAdd);
    EXPECT_EQ(other.Count(), 6);
    EXPECT_EQ(other.Items(5), 9);
}

TEST(Dictionaries, KeysAndOwnership) {
    int freed = 0;
    {
        TStringIndexedObjectDictionary<TCounted> dictionary(loOwnsObjects);
        dictionary.Add(QStringLiteral("Logo"), new TCounted(&freed));
        TCounted* found = nullptr;
        EXPECT_TRUE(dictionary.TryGetValue(QStringLiteral("LOGO"), found));
        EXPECT_NE(found, nullptr);
        // The refused Add must neither keep nor delete this stack object, so the count is still 1
        // after the later Remove.
        TCounted duplicate(&freed);
        try {
            dictionary.Add(QStringLiteral("logo"), &duplicate);
            FAIL();
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Duplicates not allowed"));
        }
        dictionary.Add(QStringLiteral("Other"), new TCounted(&freed));
        dictionary.Remove(QStringLiteral("OTHER"));
        EXPECT_EQ(freed, 1);
    }
    EXPECT_EQ(freed, 3); // the entry on destruction, plus the stack object

    TDUIDIndexedDictionary<QString> byId;
    TDUID id;
    id.FromString(QStringLiteral("0123ABCD-4567-89EF-FEDC-BA9876543210"));
    byId.Add(id, QStringLiteral("group"));
    // A refused duplicate leaves the first value in place, as the lookup below confirms.
    EXPECT_THROW(byId.Add(id, QStringLiteral("again")), EListError);
    QString value;
    EXPECT_TRUE(byId.TryGetValue(id, value));
    EXPECT_EQ(value, QStringLiteral("group"));
    byId.Remove(id);
    EXPECT_FALSE(byId.ContainsKey(id));
}
