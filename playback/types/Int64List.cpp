/*
 * Keeps 64-bit numbers in a vector that is sorted lazily: adding only clears a flag when the order
 * breaks, and lookups and positional access sort first, so an index means a place in ascending
 * order.
 */
#include "playback/types/Int64List.h"

#include "foundation/params/SimpleDataList.h"

#include <algorithm>

void TInt64List::Add(std::int64_t Num) {
    if (items_.size() >= 1 && Num < items_.back())
        isSorted_ = false;
    items_.push_back(Num);
}

void TInt64List::Sort() {
    if (isSorted_)
        return;
    std::sort(items_.begin(), items_.end());
    isSorted_ = true;
}

std::int64_t TInt64List::Localizar(std::int64_t Numero, TLocateType LocateType) {
    Sort();
    const auto first = std::lower_bound(items_.begin(), items_.end(), Numero);
    const std::int64_t at = first - items_.begin();
    if (first != items_.end() && *first == Numero)
        return at;
    switch (LocateType) {
    case ltPrior:
        // In 10, 20, 30 a search for 25 stops at index 2, so the prior is 1; for 5 it stops at 0
        // and gives -1.
        return at - 1;
    case ltNext:
        return first == items_.end() ? -1 : at;
    case ltExact:
        break;
    }
    return -1;
}

std::int64_t TInt64List::GetItem(std::int64_t Index) {
    // The clamp keeps a huge index from wrapping in the cast to int.
    if (Index < 0 || Index >= GetCount())
        RaiseListIndexError(int(std::clamp<std::int64_t>(Index, INT32_MIN, INT32_MAX)));
    Sort();
    return items_[std::size_t(Index)];
}

void TInt64List::Remove(std::int64_t Numero) {
    // An absent number gives -1, which Delete ignores.
    Delete(Localizar(Numero, ltExact));
}

void TInt64List::Delete(std::int64_t Index) {
    if (Index < 0 || Index >= GetCount())
        return;
    Sort();
    items_.erase(items_.begin() + Index);
}

void TInt64List::Clear() {
    items_.clear();
    isSorted_ = true;
}
