/*
 * Stores the cells in one vector and lets autoMode_ decide what a change does to it: fixed mode
 * empties and refills cells in place, automatic mode inserts and erases so that later objects
 * shift. A cell counts as empty when its guarded pointer is null, so a widget destroyed elsewhere
 * frees its cell, although the stored data stays until the cell is overwritten, cleared or erased.
 * Indexes from callers are checked or clamped before the vector is touched.
 */
#include "player/matrix/ScreenObjectsMatrixList.h"

#include <algorithm>

int TScreenObjectsMatrixList::Add(QWidget* Obj, const TScreenViewObjectData& Data, int Position) {
    TScreenObjectsMatrixObjectRecord record{Obj, Data};
    if (autoMode_) {
        int index = Count();
        if (Position >= 0)
            index = std::min(Position, Count());
        cells_.insert(cells_.begin() + index, std::move(record));
        if (OnAdded)
            OnAdded(this, Obj);
        return index;
    }
    // Only -1 starts a search; -2 stays as it is and fails Valid. A full list gives -1 here too,
    // so the next check rejects both, and it must test Valid before it indexes the vector.
    const int index = Position == -1 ? FirstFreeIndex() : Position;
    if (!Valid(index) || cells_[std::size_t(index)].Obj)
        return -1;
    cells_[std::size_t(index)] = std::move(record);
    return index;
}

void TScreenObjectsMatrixList::Delete(int Index) {
    if (!Valid(Index))
        return;
    if (!autoMode_) {
        cells_[std::size_t(Index)] = {};
        return;
    }
    cells_.erase(cells_.begin() + Index);
    if (OnDeleted)
        OnDeleted(this);
}

void TScreenObjectsMatrixList::Remove(const QObject* Obj) {
    // An object not held gives -1, which Delete ignores without firing OnDeleted.
    Delete(IndexOf(Obj));
}

void TScreenObjectsMatrixList::Clear() {
    if (autoMode_) {
        cells_.clear();
        return;
    }
    for (TScreenObjectsMatrixObjectRecord& cell : cells_)
        cell = {};
}

void TScreenObjectsMatrixList::Exchange(int Index1, int Index2) {
    if (!Valid(Index1) || !Valid(Index2))
        return;
    std::swap(cells_[std::size_t(Index1)], cells_[std::size_t(Index2)]);
}

int TScreenObjectsMatrixList::IndexOf(const QObject* Obj) const {
    // Without this, nullptr would match the first empty cell.
    if (!Obj)
        return -1;
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].Obj.data() == Obj)
            return int(i);
    return -1;
}

TScreenObjectsMatrixObjectRecord TScreenObjectsMatrixList::Item(int Index) const {
    return Valid(Index) ? cells_[std::size_t(Index)] : TScreenObjectsMatrixObjectRecord{};
}

void TScreenObjectsMatrixList::SetItem(int Index, const TScreenObjectsMatrixObjectRecord& Value) {
    if (Valid(Index))
        cells_[std::size_t(Index)] = Value;
}

QWidget* TScreenObjectsMatrixList::Object(int Index) const {
    return Valid(Index) ? cells_[std::size_t(Index)].Obj.data() : nullptr;
}

int TScreenObjectsMatrixList::ObjectCount() const {
    return int(
        std::count_if(cells_.begin(), cells_.end(), [](const auto& cell) { return !cell.Obj.isNull(); }));
}

bool TScreenObjectsMatrixList::IsFull() const {
    return !autoMode_ && FirstFreeIndex() < 0;
}

int TScreenObjectsMatrixList::FirstFreeIndex() const {
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (!cells_[i].Obj)
            return int(i);
    return -1;
}

void TScreenObjectsMatrixList::DeleteEmptyCells() {
    std::erase_if(cells_, [](const auto& cell) { return cell.Obj.isNull(); });
}

void TScreenObjectsMatrixList::SetAutoMode(bool Value) {
    if (Value == autoMode_)
        return;
    autoMode_ = Value;
    // Going back to fixed mode leaves the cells as they are, so SetCount must then add any empty
    // ones.
    if (autoMode_)
        DeleteEmptyCells();
}

void TScreenObjectsMatrixList::SetCount(int N) {
    if (autoMode_)
        return;
    cells_.resize(std::size_t(std::max(N, 0)));
}
