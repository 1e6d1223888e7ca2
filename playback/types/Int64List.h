// TInt64List: the sorted list of 64-bit frame numbers of the playback stages.
//
// Contract:
//  1. Values are kept in ascending (signed) order for reading: `Add` appends and only notes when
//     the order broke; the next read (`Localizar`, `GetItem`) sorts first. Duplicates are kept.
//  2. `GetItem` raises EListError "List index out of bounds (<index>)" for an index outside
//     0..count-1; `Delete` and `Remove` ignore what they do not find. Nothing else raises.
//  3. No lock: the list belongs to one thread (the stage that owns it).
#pragma once

#include <cstdint>
#include <vector>

enum TLocateType { ltExact = 0, ltPrior = 1, ltNext = 2 };

class TInt64List {
public:
    void Add(std::int64_t Num);
    void Sort();
    // The index of Numero when present, whatever the type; otherwise for ltPrior the index of the
    // greatest value below it and for ltNext of the smallest value above it; -1 when there is
    // none, and always -1 for ltExact.
    std::int64_t Localizar(std::int64_t Numero, TLocateType LocateType = ltExact);
    std::int64_t GetCount() const { return std::int64_t(items_.size()); }
    std::int64_t GetItem(std::int64_t Index);
    void Remove(std::int64_t Numero);
    void Delete(std::int64_t Index);
    void Clear();

private:
    std::vector<std::int64_t> items_;
    bool isSorted_ = true;
};
