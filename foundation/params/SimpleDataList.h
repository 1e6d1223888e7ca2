// TSimpleDataList<T> and its family: the system's ordered lists of values and of objects, with
// optional sorted insertion and binary searches, object lists that may own their objects, and
// lockable variants for lists shared between threads.
//
// Contract:
//  1. Ownership: a list owns copies of its values. An object list holds pointers; when created
//     owning (loOwnsObjects) it deletes an object when the object leaves the list by `Delete`,
//     `Remove`, `Clear` or the list's destruction (not by `SetItem`). A non-owning list never
//     deletes.
//  2. Threads: `TSimpleDataList<T>` and its plain descendants have no lock and belong to one
//     thread. `TSimpleLockableObjectList<T>` offers `Lock`/`Unlock` for its callers (its own
//     operations do not lock); `TSimpleThreadDataList<T>` locks every operation itself. Both locks
//     are re-entrant for the holding thread.
//  3. Failures: an index outside the list in `Delete`, `Exchange`, `GetItem` or `SetItem` (or
//     beyond the end in `Insert`) raises `EListError` "List index out of bounds (<index>)".
//  4. Order: `Compare` (every pair equal in the base) decides sorting and the searches. A sorted
//     list inserts a new value before an equal one that the halving search meets, and `Sort` is
//     not stable.
//  5. A subclass that overrides `FreeItem` calls `Clear` in its own destructor, since the base
//     destructor can no longer reach the override.
//
// Binary searches (`BinarySearch`), the list being sorted by the same comparison; h is the first
// item not less than the wanted one, or the last item when all are less:
//   bsExact         h when it equals the wanted one, else -1
//   bsExactOrPrior  h when it is not greater, else the item before it when that is not greater,
//                   else -1
//   bsExactOrNext   h when it is not less, else -1
//   bsClosest       h: the first item not less than the wanted one, or the last item
//   On an empty list every type gives -1.
#pragma once

#include "platform/base/Exception.h"

#include <QString>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

KESTROVA_DECLARE_EXCEPTION(EListError, Exception);

enum TBinarySearchType { bsExact, bsExactOrPrior, bsExactOrNext, bsClosest };

// Whether an object list deletes the objects that leave it.
enum TListOwnership { loNotOwned, loOwnsObjects };

[[noreturn]] void RaiseListIndexError(int index);
[[noreturn]] void RaiseDuplicatesNotAllowed();

template <typename T>
class TSimpleDataList {
public:
    using TCompareFunction = std::function<int(const T&, const T&)>;
    using TEqualsFunction = std::function<bool(const T&, const T&)>;

    TSimpleDataList() = default;
    TSimpleDataList(const TSimpleDataList&) = delete;
    TSimpleDataList& operator=(const TSimpleDataList&) = delete;
    virtual ~TSimpleDataList() = default;

    bool Sorted() const { return sorted_; }
    // Switching sorting on sorts the list at once.
    virtual void SetSorted(bool value) {
        sorted_ = value;
        if (value)
            Sort();
    }
    // Releases what a value holds before it leaves the list; nothing in the base.
    virtual void FreeItem(T&) {}
    // Negative, 0 or positive; the base reports every pair as equal.
    virtual int Compare(const T&, const T&) const { return 0; }

    // Unsorted: appends. Sorted: inserts at FindInsertIndex. Gives the new index.
    virtual int Add(const T& data) {
        if (!sorted_) {
            items_.push_back(data);
            return Count() - 1;
        }
        const int index = FindInsertIndex(data);
        items_.insert(items_.begin() + index, data);
        return index;
    }
    // Sorted lists ignore `index` and use the sorted position.
    virtual void Insert(int index, const T& data) {
        if (sorted_) {
            Add(data);
            return;
        }
        if (index < 0 || index > Count())
            RaiseListIndexError(index);
        items_.insert(items_.begin() + index, data);
    }
    virtual void Clear() {
        for (T& item : items_)
            FreeItem(item);
        items_.clear();
    }
    virtual void Delete(int index) {
        CheckIndex(index);
        FreeItem(items_[size_t(index)]);
        items_.erase(items_.begin() + index);
    }
    virtual void Exchange(int index1, int index2) {
        CheckIndex(index1);
        CheckIndex(index2);
        std::swap(items_[size_t(index1)], items_[size_t(index2)]);
    }
    virtual void Sort() {
        if (Count() >= 2)
            QuickSort(0, Count() - 1);
    }
    // Clear, then Add of each of the other list's values in order (a sorted target re-sorts).
    virtual void Assign(const TSimpleDataList* list) {
        Clear();
        if (list == nullptr)
            return;
        for (const T& item : list->items_)
            Add(item);
    }

    int Count() const { return int(items_.size()); }
    const T& GetItem(int index) const {
        CheckIndex(index);
        return items_[size_t(index)];
    }
    // No re-sorting on set.
    void SetItem(int index, const T& value) {
        CheckIndex(index);
        items_[size_t(index)] = value;
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // The index of an equal item met by halving, otherwise of the first greater one.
    int FindInsertIndex(const T& value) const {
        int lo = -1;
        int hi = Count();
        while (lo < hi - 1) {
            const int mid = (lo + hi) / 2;
            const int c = Compare(items_[size_t(mid)], value);
            if (c < 0) {
                lo = mid;
            } else {
                hi = mid;
                if (c == 0)
                    break;
            }
        }
        return hi;
    }
    void QuickSort(int lo, int hi) {
        while (lo < hi) {
            const T pivot = items_[size_t((lo + hi) / 2)];
            int i = lo;
            int j = hi;
            do {
                while (Compare(items_[size_t(i)], pivot) < 0)
                    ++i;
                while (Compare(items_[size_t(j)], pivot) > 0)
                    --j;
                if (i <= j) {
                    if (i != j)
                        std::swap(items_[size_t(i)], items_[size_t(j)]);
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (lo < j)
                QuickSort(lo, j);
            lo = i;
        }
    }
    // The first index whose value `equals` calls equal, or -1.
    int IndexOfItem(const T& item, const TEqualsFunction& equals) const {
        for (int i = 0; i < Count(); ++i) {
            if (equals(items_[size_t(i)], item))
                return i;
        }
        return -1;
    }
    int BinarySearch(const T& item, const TCompareFunction& compare, TBinarySearchType searchType) const {
        int lo = -1;
        int hi = Count() - 1;
        while (lo < hi - 1) {
            const int mid = (lo + hi) / 2;
            if (compare(items_[size_t(mid)], item) < 0)
                lo = mid;
            else
                hi = mid;
        }
        if (hi < 0)
            return -1;
        const int c = compare(items_[size_t(hi)], item);
        switch (searchType) {
        case bsExact:
            return c == 0 ? hi : -1;
        case bsClosest:
            return hi;
        case bsExactOrPrior:
            if (c <= 0)
                return hi;
            return hi > 0 && compare(items_[size_t(hi - 1)], item) <= 0 ? hi - 1 : -1;
        case bsExactOrNext:
            return c >= 0 ? hi : -1;
        }
        return -1;
    }
    // The same with the list's own Compare.
    int BinarySearch(const T& item, TBinarySearchType searchType) const {
        return BinarySearch(
            item, [this](const T& a, const T& b) { return Compare(a, b); }, searchType);
    }

protected:
    void CheckIndex(int index) const {
        if (index < 0 || index >= Count())
            RaiseListIndexError(index);
    }

    std::vector<T> items_;
    bool sorted_ = false;
};

// A list of objects (T*), owning them or not.
template <typename T>
class TSimpleObjectList : public TSimpleDataList<T*> {
public:
    explicit TSimpleObjectList(TListOwnership ownership) : ownsObjects_(ownership == loOwnsObjects) {}
    ~TSimpleObjectList() override { this->Clear(); }

    bool OwnsObjects() const { return ownsObjects_; }
    void FreeItem(T*& value) override {
        if (ownsObjects_)
            delete value;
        value = nullptr;
    }
    // The first cell holding that very object, or -1.
    virtual int IndexOf(const T* object) const {
        for (int i = 0; i < this->Count(); ++i) {
            if (this->items_[size_t(i)] == object)
                return i;
        }
        return -1;
    }
    bool Contains(const T* object) const { return IndexOf(object) >= 0; }
    // Deletes the object's cell (freeing an owned object); false when it is not in the list.
    bool Remove(const T* object) {
        const int index = IndexOf(object);
        if (index < 0)
            return false;
        this->Delete(index);
        return true;
    }

private:
    bool ownsObjects_;
};

template <typename T>
class TSimpleObjectOwnerList : public TSimpleObjectList<T> {
public:
    TSimpleObjectOwnerList() : TSimpleObjectList<T>(loOwnsObjects) {}
};

// Always sorted by object identity (address), so IndexOf is a binary search.
template <typename T>
class TSortedObjectList : public TSimpleObjectList<T> {
public:
    explicit TSortedObjectList(TListOwnership ownership) : TSimpleObjectList<T>(ownership) {
        this->sorted_ = true;
    }

    void SetSorted(bool) override { this->sorted_ = true; }
    int Compare(T* const& a, T* const& b) const override {
        if (std::less<const T*>()(a, b))
            return -1;
        return std::less<const T*>()(b, a) ? 1 : 0;
    }
    int IndexOf(const T* object) const override {
        return this->BinarySearch(const_cast<T*>(object), bsExact);
    }
};

// An object list with a lock for its callers; its own operations do not lock.
template <typename T>
class TSimpleLockableObjectList : public TSimpleObjectList<T> {
public:
    using TSimpleObjectList<T>::TSimpleObjectList;
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

private:
    std::recursive_mutex lock_;
};

template <typename T>
class TSimpleLockableObjectOwnerList : public TSimpleLockableObjectList<T> {
public:
    TSimpleLockableObjectOwnerList() : TSimpleLockableObjectList<T>(loOwnsObjects) {}
};

// A list whose every operation takes its lock; LockList/UnlockList bracket longer work on the
// inner list.
template <typename T>
class TSimpleThreadDataList {
public:
    TSimpleThreadDataList() = default;
    TSimpleThreadDataList(const TSimpleThreadDataList&) = delete;
    TSimpleThreadDataList& operator=(const TSimpleThreadDataList&) = delete;
    virtual ~TSimpleThreadDataList() = default;

    // Called for each value that Clear or Delete removes; nothing in the base. A subclass that
    // overrides it calls Clear in its own destructor.
    virtual void FreeItem(T&) {}
    virtual int Add(const T& data) {
        std::lock_guard guard(lock_);
        return list_.Add(data);
    }
    virtual void Insert(int index, const T& data) {
        std::lock_guard guard(lock_);
        list_.Insert(index, data);
    }
    virtual void Clear() {
        std::lock_guard guard(lock_);
        for (int i = 0; i < list_.Count(); ++i) {
            T item = list_.GetItem(i);
            FreeItem(item);
        }
        list_.Clear();
    }
    virtual void Delete(int index) {
        std::lock_guard guard(lock_);
        T item = list_.GetItem(index);
        FreeItem(item);
        list_.Delete(index);
    }
    virtual void Exchange(int index1, int index2) {
        std::lock_guard guard(lock_);
        list_.Exchange(index1, index2);
    }
    TSimpleDataList<T>& LockList() {
        lock_.lock();
        return list_;
    }
    void UnlockList() { lock_.unlock(); }

private:
    std::recursive_mutex lock_;
    TSimpleDataList<T> list_;
};
