// TCustomDataLookup<T, K>: the abstract lookup of records of type T by a key of type K that
// lookup classes derive from.
//
// Contract: the base holds nothing: it counts 0 items, finds nothing and raises `EListError`
// "List index out of bounds (<index>)" for any item index. Threads as the deriving class states.
#pragma once

#include "foundation/params/SimpleDataList.h"

template <typename T, typename K>
class TCustomDataLookup {
public:
    virtual ~TCustomDataLookup() = default;

    virtual int Count() const { return 0; }
    virtual T GetItem(int index) const { RaiseListIndexError(index); }
    // The index of the record found by `lookup`, or -1.
    virtual int IndexOf(const K&) const { return -1; }
    // IndexOf, then the record when found.
    virtual bool Locate(const K& lookup, T& value) const {
        const int index = IndexOf(lookup);
        if (index < 0)
            return false;
        value = GetItem(index);
        return true;
    }
    virtual bool Exists(const K& lookup) const { return IndexOf(lookup) >= 0; }
};
