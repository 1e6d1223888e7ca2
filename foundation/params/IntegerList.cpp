/*
 * Collects integers in the order they are added and puts the sort off until a read needs it. Add
 * only notes when a value breaks the ascending order; Items, Localizar and Assign call Sort before
 * they look at the values. A run of additions therefore costs one sort at most.
 */
#include "foundation/params/IntegerList.h"

#include <algorithm>

void TIntegerList::Add(int32_t number) {
    // Comparing with the last value is enough: after 3 and 7, a 5 clears the flag, while a second
    // 7 leaves it set.
    if (keepSorted_ && !items_.empty() && number < items_.back())
        inOrder_ = false;
    items_.push_back(number);
}

void TIntegerList::Sort() {
    if (keepSorted_ && !inOrder_) {
        std::sort(items_.begin(), items_.end());
        inOrder_ = true;
    }
}

std::optional<int32_t> TIntegerList::Items(int index) {
    Sort();
    if (index < 0 || index >= Count())
        return std::nullopt;
    return items_[size_t(index)];
}

int TIntegerList::Localizar(int32_t number) {
    Sort();
    if (!keepSorted_) {
        const auto it = std::find(items_.begin(), items_.end(), number);
        return it == items_.end() ? -1 : int(it - items_.begin());
    }
    const auto it = std::lower_bound(items_.begin(), items_.end(), number);
    return it != items_.end() && *it == number ? int(it - items_.begin()) : -1;
}

void TIntegerList::Remove(int32_t number) {
    // A number not in the list gives -1, which Delete ignores; of several equal values one goes.
    Delete(Localizar(number));
}

void TIntegerList::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    items_.erase(items_.begin() + index);
}

void TIntegerList::Clear() {
    items_.clear();
    inOrder_ = true;
}

void TIntegerList::Assign(TIntegerList& from, TAssignType assignType) {
    if (assignType == asCopy)
        Clear();
    from.Sort();
    // A copy, so that a list can be added to itself.
    const std::vector<int32_t> values = from.items_;
    for (const int32_t value : values)
        Add(value);
}
