/*
 * Owns the items of a list and passes their changes on to whoever has set its callbacks. Add makes
 * an item, or finds it in the caption dictionary when there is one, within an update of its own.
 * Delete, Exchange and Sort mark the cached positions stale, and the next Index() call renumbers
 * them. An item's setters report through a callback that Add installs in the item. Sorting goes
 * through Compare, which asks for text, data or both according to the sort type.
 */
#include "ui/controls/KestListItems.h"

#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Exception.h"

#include <algorithm>

// ---- TKestListItem

TKestListItem::TKestListItem(TKestListItems* owner) : owner_(owner) {
    if (owner_ == nullptr)
        throw Exception(QStringLiteral("Owner not provided"));
}

// The callback comes from TKestListItems::Add; an item built directly has none and stays silent.
// This only notifies and does not sort, so a changed item in a sorted store keeps its place until
// the next Sort.
void TKestListItem::Changed() {
    if (onChange_)
        onChange_(this);
}

void TKestListItem::SetSubItems(const QStringList& Value) {
    subItems_ = Value;
    Changed();
}

void TKestListItem::AddSubItem(const QString& Value) {
    subItems_.append(Value);
    Changed();
}

void TKestListItem::SetSubItem(int Index, const QString& Value) {
    // An unknown position is ignored without a notification; the texts are not extended to reach
    // it.
    if (Index < 0 || Index >= subItems_.size())
        return;
    subItems_[Index] = Value;
    Changed();
}

void TKestListItem::SetImageIndex(int Value) {
    if (Value == imageIndex_)
        return;
    imageIndex_ = Value;
    Changed();
}

void TKestListItem::SetChecked(bool Value) {
    if (Value == checked_)
        return;
    checked_ = Value;
    Changed();
}

int TKestListItem::Index() {
    owner_->ValidateIndices();
    return index_;
}

bool TKestListItem::Selected() {
    return owner_->IsSelected(this);
}

// Index() renumbers stale positions first, so the right row goes. The item is freed on the way, so
// nothing may touch it after this call.
void TKestListItem::Delete() {
    owner_->Delete(Index());
}

// ---- TKestListItems

TKestListItems::TKestListItems() : TSimpleObjectOwnerList<TKestListItem>() {}

TKestListItems::~TKestListItems() {
    // Items leave silently: nobody listens any more.
    OnListChanged = nullptr;
    OnDeleting = nullptr;
    // The dictionary merely points at the items, so it goes before they are freed. The base Clear
    // is called directly because the override would notify.
    dictionary_.reset();
    TSimpleObjectOwnerList<TKestListItem>::Clear();
}

TKestListItem* TKestListItems::Add(const QString& Key) {
    BeginUpdate();
    TKestListItem* item = nullptr;
    try {
        if (dictionary_)
            dictionary_->TryGetValue(Key, item);
        if (item == nullptr) {
            auto created = std::make_unique<TKestListItem>(this);
            created->caption_ = Key;
            // The new item goes last, so its position is the count before the add: the third item
            // gets 2.
            created->index_ = Count();
            // Reads OnItemChanged at the time of the change, so a handler set after the add is
            // served too.
            created->onChange_ = [this](TKestListItem* changed) {
                if (OnItemChanged)
                    OnItemChanged(changed);
            };
            item = created.get();
            TSimpleObjectOwnerList<TKestListItem>::Add(item);
            // Ownership is given up only once the list holds the item; if the list's Add throws,
            // the item is still freed.
            created.release();
            if (dictionary_)
                dictionary_->Add(Key, item);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return item;
}

void TKestListItems::Insert(int, TKestListItem* const&) {
    throw Exception(QStringLiteral("Insert must not be used with ListView"));
}

void TKestListItems::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    // The dictionary needs the caption and listeners may read the item, so both steps come before
    // the base class frees it.
    if (dictionary_)
        dictionary_->Remove(GetItem(index)->Caption());
    if (OnDeleting)
        OnDeleting(index);
    TSimpleObjectOwnerList<TKestListItem>::Delete(index);
    indicesValid_ = false;
    ListChanged();
}

void TKestListItems::Clear() {
    if (dictionary_)
        dictionary_->Clear();
    // Nothing is removed until the loop has ended, so a listener can still read the item at the
    // index it is given.
    for (int i = Count() - 1; i >= 0; --i) {
        if (OnDeleting)
            OnDeleting(i);
    }
    TSimpleObjectOwnerList<TKestListItem>::Clear();
    ListChanged();
}

void TKestListItems::Exchange(int index1, int index2) {
    if (sortType_ != stNone)
        throw Exception(QStringLiteral("Cannot exchange items on a sorted list"));
    TSimpleObjectOwnerList<TKestListItem>::Exchange(index1, index2);
    indicesValid_ = false;
    ListChanged();
}

void TKestListItems::Sort() {
    if (sortType_ == stNone)
        return;
    TSimpleObjectOwnerList<TKestListItem>::Sort();
    indicesValid_ = false;
    ListChanged();
}

// Descending order swaps the operands. Column and direction also hold under stBoth, where the data
// comparison that breaks ties is not reversed.
int TKestListItems::CompareText(TKestListItem* a, TKestListItem* b) const {
    const auto text = [this](TKestListItem* item) {
        if (sortColumn_ == 0)
            return item->Caption();
        return sortColumn_ - 1 < item->SubItems().size() ? item->SubItems()[sortColumn_ - 1] : QString();
    };
    return sortDescending_ ? CompareTextNoCase(text(b), text(a)) : CompareTextNoCase(text(a), text(b));
}

int TKestListItems::CompareData(TKestListItem* a, TKestListItem* b) const {
    int result = 0;
    if (OnCompare && a->Data != nullptr && b->Data != nullptr)
        OnCompare(const_cast<TKestListItems*>(this), a, b, result);
    return result;
}

int TKestListItems::Compare(TKestListItem* const& a, TKestListItem* const& b) const {
    switch (sortType_) {
    case stText:
        return CompareText(a, b);
    case stData:
        return CompareData(a, b);
    case stBoth: {
        const int byText = CompareText(a, b);
        return byText != 0 ? byText : CompareData(a, b);
    }
    case stNone:
        break;
    }
    return 0;
}

void TKestListItems::SortByColumn(int Column) {
    if (sortType_ != stText)
        return;
    Column = std::max(Column, 0);
    // Must run before sortColumn_ is overwritten. A store starts at column 0 ascending, so a first
    // SortByColumn(0) already turns to descending, while SortByColumn(2) sorts ascending.
    sortDescending_ = Column == sortColumn_ ? !sortDescending_ : false;
    sortColumn_ = Column;
    Sort();
}

void TKestListItems::SetSortType(TSortType Value) {
    if (Value == sortType_)
        return;
    sortType_ = Value;
    if (sortType_ != stNone)
        Sort();
}

void TKestListItems::SetUniqueItems(bool Value) {
    if (Value == UniqueItems())
        return;
    dictionary_.reset();
    if (!Value)
        return;
    // Items already here are not indexed: the store starts over empty.
    Clear();
    // Not owned, since the list already frees the items.
    dictionary_ = std::make_unique<TStringIndexedObjectDictionary<TKestListItem>>(loNotOwned);
}

bool TKestListItems::IsSelected(TKestListItem* Item) const {
    return OnQuerySelected ? OnQuerySelected(Item) : false;
}

void TKestListItems::BeginUpdate() {
    ++updateCount_;
}

void TKestListItems::EndUpdate() {
    if (--updateCount_ < 0) {
        // Set back, so that later updates end normally again.
        updateCount_ = 0;
        throw Exception(QStringLiteral("End update was called without BeginUpdate"));
    }
    // Sort raises OnListChanged itself, so either branch notifies once. The inner end of a nested
    // update takes the else branch and notifies without sorting.
    if (updateCount_ == 0 && sortType_ != stNone)
        Sort();
    else
        ListChanged();
}

int TKestListItems::FindCaption(const QString& Text, int StartIndex) const {
    if (Count() == 0)
        return -1;
    // With four items, a StartIndex of 3 tries rows 2, 3, 0 and 1, and 99 starts at row 3. The
    // check for an empty store keeps both this range and the modulo below valid.
    const int start = std::clamp(StartIndex - 1, 0, Count() - 1);
    int i = start;
    do {
        if (CompareTextNoCase(GetItem(i)->Caption().left(Text.size()), Text) == 0)
            return i;
        i = (i + 1) % Count();
    } while (i != start);
    return -1;
}

// One pass covers the changes made since the last call, so a run of deletions by index renumbers
// nothing until a position is asked for.
void TKestListItems::ValidateIndices() {
    if (indicesValid_)
        return;
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->index_ = i;
    indicesValid_ = true;
}

void TKestListItems::ListChanged() {
    if (OnListChanged)
        OnListChanged();
}
