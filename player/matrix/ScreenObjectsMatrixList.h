// TScreenObjectsMatrixList: the ordered cells of the screen matrix, each holding one object (a
// widget) or nothing, with the screen-view record the object was added with.
//
// Two modes:
//  - fixed: one cell per pane of the screen style; a cell may be empty and an object keeps its
//    cell until it is moved;
//  - automatic: no empty cells; objects stand in the order they were added or inserted, and
//    deleting one moves the later ones down.
//
// Contract:
//  1. Belongs to the main thread; no locks. The list never owns, creates or frees an object.
//  2. Cells hold guarded pointers: an object destroyed elsewhere reads as an empty cell, and the
//     list only compares the pointers it is given with the ones it holds.
//  3. OnAdded and OnDeleted fire only in automatic mode, after the change (see Add and Delete).
//  4. Nothing raises; an index outside the list reads as an empty record, and writes, deletions
//     and exchanges with such an index do nothing.
#pragma once

#include "ui/screens/ScreenViewData.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

struct TScreenObjectsMatrixObjectRecord {
    QPointer<QWidget> Obj;
    TScreenViewObjectData Data;
};

class TScreenObjectsMatrixList {
public:
    // Fixed mode: Position -1 takes the first empty cell; a position outside the list or on an
    // occupied cell fails (-1). Automatic mode: a negative Position appends, any other inserts at
    // min(Position, Count), then OnAdded fires. The result is the cell index, or -1.
    int Add(QWidget* Obj, const TScreenViewObjectData& Data, int Position);
    // Fixed mode empties the cell; automatic mode deletes it and fires OnDeleted.
    void Delete(int Index);
    void Remove(const QObject* Obj);
    // Empties every cell (fixed) or deletes every cell without an event (automatic).
    void Clear();
    // Only when both indexes are valid.
    void Exchange(int Index1, int Index2);
    // -1 for nullptr or an object not held.
    int IndexOf(const QObject* Obj) const;

    TScreenObjectsMatrixObjectRecord Item(int Index) const;
    void SetItem(int Index, const TScreenObjectsMatrixObjectRecord& Value);
    QWidget* Object(int Index) const;

    int Count() const { return int(cells_.size()); }
    int ObjectCount() const;
    // Fixed mode and no empty cell.
    bool IsFull() const;
    int FirstFreeIndex() const;

    bool AutoMode() const { return autoMode_; }
    // Turning it on deletes every empty cell, keeping the order of the others (no event).
    void SetAutoMode(bool Value);
    // Fixed mode only: appends empty cells or deletes cells from the end until Count = N (a
    // negative N counts as 0).
    void SetCount(int N);

    std::function<void(TScreenObjectsMatrixList* Sender, QWidget* Obj)> OnAdded;
    std::function<void(TScreenObjectsMatrixList* Sender)> OnDeleted;

private:
    bool Valid(int Index) const { return Index >= 0 && Index < Count(); }
    void DeleteEmptyCells();

    std::vector<TScreenObjectsMatrixObjectRecord> cells_;
    bool autoMode_ = false;
};
