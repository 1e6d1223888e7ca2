// TKestListItems and TKestListItem: the item store behind the program's list view. The store
// keeps items with a caption, column texts, image, check state and a user pointer; it can refuse
// duplicate captions, keeps itself sorted by text or by a comparison event, and tells its view
// when to repaint. It needs no window, so it is tested alone.
//
// Contract:
//  1. Plain objects of the main thread; no lock. The update counters are still changed by atomic
//     steps, and each check reads the counter again after the change.
//  2. The store owns its items and frees them when they leave it; an item owns its texts; `Data`
//     is the caller's and never freed here.
//  3. Raises `Exception` with the texts "Owner not provided" (an item made without a store),
//     "Insert must not be used with ListView", "Cannot exchange items on a sorted list" and "End
//     update was called without BeginUpdate" (the counter is then set back to 0, so the store
//     goes on raising its notifications after later updates). `Delete` of an index outside the
//     store is ignored.
//  4. With `UniqueItems` on, captions are unique without regard to ASCII case: adding a known
//     caption answers the item already there. Switching it on deletes every item, last first.
//  5. Text sorting compares without regard to case by the user's locale; data sorting asks
//     `OnCompare`, and items without `Data` compare equal to all others.
#pragma once

#include "foundation/params/Dictionaries.h"
#include "foundation/params/SimpleDataList.h"
#include "platform/base/Object.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class TKestListItems;

// How the store keeps its order, with the values of the list view's sort type.
enum TSortType { stNone = 0, stData = 1, stText = 2, stBoth = 3 };

class TKestListItem : public TObject {
public:
    // Raises "Owner not provided" without an owner.
    explicit TKestListItem(TKestListItems* owner);

    // The item's key and first-column text.
    const QString& Caption() const { return caption_; }
    // The texts of the further columns in order; every change counts as a change of the item.
    const QStringList& SubItems() const { return subItems_; }
    void SetSubItems(const QStringList& Value);
    void AddSubItem(const QString& Value);
    void SetSubItem(int Index, const QString& Value);

    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);
    bool Checked() const { return checked_; }
    void SetChecked(bool Value);

    // The caller's pointer, never freed here.
    void* Data = nullptr;

    // The item's position in its store (the store's cached positions made current first).
    int Index();
    // Whether the view shows the item's row selected; false without a view.
    bool Selected();
    // Removes the item from its store, which frees it.
    void Delete();

private:
    friend class TKestListItems;
    void Changed();

    TKestListItems* owner_;
    QString caption_;
    QStringList subItems_;
    int imageIndex_ = -1;
    bool checked_ = false;
    int index_ = -1;
    std::function<void(TKestListItem*)> onChange_;
};

class TKestListItems final : public TSimpleObjectOwnerList<TKestListItem> {
public:
    TKestListItems();
    ~TKestListItems() override;

    // A new item with that caption, or with UniqueItems on the item of that caption already here.
    TKestListItem* Add(const QString& Key);
    // Always raises: the view's rows are the store's order.
    void Insert(int index, TKestListItem* const& data) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    void Sort() override;
    int Compare(TKestListItem* const& a, TKestListItem* const& b) const override;
    // Text sorting only: by column (0 the caption, n the sub-item n - 1); the same column again
    // turns the direction round, another one sorts ascending.
    void SortByColumn(int Column);

    TSortType SortType() const { return sortType_; }
    void SetSortType(TSortType Value);
    bool UniqueItems() const { return dictionary_ != nullptr; }
    void SetUniqueItems(bool Value);
    int SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return sortDescending_; }
    int UpdateCount() const { return updateCount_; }
    bool IndicesValid() const { return indicesValid_; }

    bool IsSelected(TKestListItem* Item) const;
    void BeginUpdate();
    // At the outermost end of an update a sorted store sorts; in every other case it tells the
    // view that the list changed.
    void EndUpdate();

    // The first item, from the one before `StartIndex` on and round the end, whose caption begins
    // with `Text` (without regard to case by the user's locale); -1 when none does or the store is
    // empty.
    int FindCaption(const QString& Text, int StartIndex) const;

    std::function<void(TKestListItems* Sender, TKestListItem* Item1, TKestListItem* Item2, int& Compare)>
        OnCompare;

    // What the view listens to.
    std::function<void()> OnListChanged;
    std::function<void(TKestListItem*)> OnItemChanged;
    std::function<void(int Index)> OnDeleting;
    std::function<bool(TKestListItem*)> OnQuerySelected;
    std::function<void(TKestListItem*, bool Selected)> OnSetSelected;

private:
    friend class TKestListItem;
    void ValidateIndices();
    void ListChanged();
    int CompareText(TKestListItem* a, TKestListItem* b) const;
    int CompareData(TKestListItem* a, TKestListItem* b) const;

    TSortType sortType_ = stNone;
    std::unique_ptr<TStringIndexedObjectDictionary<TKestListItem>> dictionary_;
    std::atomic<int> updateCount_{0};
    int sortColumn_ = 0;
    bool sortDescending_ = false;
    bool indicesValid_ = true;
};
