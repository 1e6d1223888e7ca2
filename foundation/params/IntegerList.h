// TIntegerList: a list of 32-bit integers kept in ascending order, sorting lazily when a read
// needs order.
//
// Contract: no lock, one thread; nothing raises (indexes out of range give no value or are
// ignored). Keep-sorted is on from creation; with it off, reads see the order of addition.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

enum TAssignType { asCopy, asAdd };

class TIntegerList {
public:
    void Add(int32_t number);
    void Sort();
    // The value at `index` in sorted order, or none.
    std::optional<int32_t> Items(int index);
    // The index of `number`, or -1.
    int Localizar(int32_t number);
    void Remove(int32_t number);
    void Delete(int index);
    bool ItemExists(int32_t item) { return Localizar(item) >= 0; }
    void Clear();
    int Count() const { return int(items_.size()); }
    // asCopy clears first; then every value of `from` is added in its sorted order.
    void Assign(TIntegerList& from, TAssignType assignType);

    bool KeepSorted() const { return keepSorted_; }
    void SetKeepSorted(bool keepSorted) { keepSorted_ = keepSorted; }

private:
    std::vector<int32_t> items_;
    bool keepSorted_ = true;
    bool inOrder_ = true;
};
