// TDelegate<T>: a multicast event that holds any number of handlers of the handler type T, either
// comparable methods (TMethod<...>) or plain procedures (function pointers).
//
// Contract:
//  1. A handler is held once: adding an equal handler again changes nothing. Methods are equal when
//     they name the same member of the same object, procedures when they are the same function.
//  2. Handlers are called in the order they were added. The enumeration stays correct while
//     handlers are added or removed during a notification:
//       - removing the handler being called, or one already called, does not skip the next one;
//       - a handler removed before its turn is not called;
//       - a handler appended during the notification is called in the same notification;
//       - a handler inserted at or before the current position is not.
//  3. Copies of a TDelegate share one container of handlers, which lives while any copy or any
//     running enumeration refers to it. A delegate that never had a handler holds no container.
//  4. The delegate does not own the objects of its methods: whoever subscribes a method removes it
//     before the object dies.
//  5. No lock: a delegate and its copies belong to the thread that created them.
//  6. An index outside 0..Count - 1 given to TDelegateMethodList::Item raises EArgumentError
//     "Argument out of range". An exception raised by a handler reaches the caller of the
//     notification; the handlers after it are not called.
#pragma once

#include "platform/base/Exception.h"
#include "platform/base/Method.h"

#include <algorithm>
#include <memory>
#include <vector>

// The ordered list of distinct handlers behind a delegate.
template <typename T>
class TDelegateMethodList {
public:
    virtual ~TDelegateMethodList() = default;

    int Count() const { return static_cast<int>(items_.size()); }

    const T& Item(int Index) const {
        if (Index < 0 || Index >= Count())
            throw EArgumentError(QStringLiteral("Argument out of range"));
        return items_[static_cast<std::size_t>(Index)];
    }

    int IndexOf(const T& AValue) const {
        const auto it = std::find(items_.begin(), items_.end(), AValue);
        return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
    }

    // Appends AValue and returns its index; -1 when it is present already.
    int Add(const T& AValue) {
        if (IndexOf(AValue) >= 0)
            return -1;
        Grow();
        items_.push_back(AValue);
        return Count() - 1;
    }

    // Stores AValue at AIndex and returns AIndex; an index outside the list appends instead.
    // -1 when AValue is present already.
    int Insert(int AIndex, const T& AValue) {
        if (AIndex < 0 || AIndex >= Count())
            return Add(AValue);
        if (IndexOf(AValue) >= 0)
            return -1;
        Grow();
        items_.insert(items_.begin() + AIndex, AValue);
        return AIndex;
    }

    // Removes AValue and returns the index it had; -1 when it is absent.
    int Remove(const T& AValue) {
        const int index = IndexOf(AValue);
        if (index >= 0)
            items_.erase(items_.begin() + index);
        return index;
    }

private:
    // Handler lists are short and rarely change: the storage grows by four entries at a time.
    void Grow() {
        if (items_.size() == items_.capacity())
            items_.reserve(items_.capacity() + 4);
    }

    std::vector<T> items_;
};

template <typename T>
class TDelegate {
public:
    class TDelegateEnumerator;

    // The handler list of a container, with the enumerations currently running over it.
    class TDelegateList : public TDelegateMethodList<T> {
    public:
        enum TListChange { lcAdded, lcRemoved };

        // Shifts every running enumeration whose position is at or behind Index, so that an
        // addition or removal at Index neither repeats nor skips a handler.
        void AdjustEnumerators(int Index, TListChange Change) {
            for (TDelegateEnumerator* e : enumerators_) {
                if (e->index_ >= Index)
                    e->index_ += Change == lcAdded ? 1 : -1;
            }
        }

    private:
        friend class TDelegateEnumerator;
        std::vector<TDelegateEnumerator*> enumerators_;
    };

    // The shared container of handlers; copies of a delegate refer to one container.
    class TDelegateContainer {
    public:
        int Add(const T& AValue) { return Announce(list_.Add(AValue), TDelegateList::lcAdded); }
        int Insert(int AIndex, const T& AValue) {
            return Announce(list_.Insert(AIndex, AValue), TDelegateList::lcAdded);
        }
        int Remove(const T& AValue) { return Announce(list_.Remove(AValue), TDelegateList::lcRemoved); }
        int Count() const { return list_.Count(); }
        TDelegateList& List() { return list_; }

    private:
        int Announce(int Index, typename TDelegateList::TListChange Change) {
            if (Index >= 0)
                list_.AdjustEnumerators(Index, Change);
            return Index;
        }

        TDelegateList list_;
    };

    // One pass over the handlers. It keeps the container alive and registers with its list while
    // it exists, so that changes during the pass adjust its position. Use it as a range:
    // `for (const auto& handler : delegate.GetEnumerator())`.
    class TDelegateEnumerator {
    public:
        explicit TDelegateEnumerator(std::shared_ptr<TDelegateContainer> container)
            : container_(std::move(container)) {
            if (container_)
                container_->List().enumerators_.push_back(this);
        }
        ~TDelegateEnumerator() {
            if (!container_)
                return;
            auto& live = container_->List().enumerators_;
            live.erase(std::find(live.begin(), live.end(), this));
        }
        TDelegateEnumerator(const TDelegateEnumerator&) = delete;
        TDelegateEnumerator& operator=(const TDelegateEnumerator&) = delete;

        bool MoveNext() {
            if (!container_ || index_ >= container_->Count())
                return false;
            ++index_;
            return index_ < container_->Count();
        }
        // A copy, so that a handler that removes itself while it runs stays valid.
        T Current() const { return container_->List().Item(index_); }

        class Iterator {
        public:
            explicit Iterator(TDelegateEnumerator* e) : e_(e), valid_(e && e->MoveNext()) {}
            T operator*() const { return e_->Current(); }
            Iterator& operator++() {
                valid_ = e_->MoveNext();
                return *this;
            }
            bool operator!=(const Iterator&) const { return valid_; }

        private:
            TDelegateEnumerator* e_;
            bool valid_;
        };
        Iterator begin() { return Iterator(this); }
        Iterator end() { return Iterator(nullptr); }

    private:
        friend class TDelegateList;
        std::shared_ptr<TDelegateContainer> container_;
        int index_ = -1;
    };

    // Does nothing for an unassigned handler.
    void Add(const T& AHandler) {
        if (AHandler)
            GetContainer().Add(AHandler);
    }
    void Insert(int AIndex, const T& AHandler) {
        if (AHandler)
            GetContainer().Insert(AIndex, AHandler);
    }
    void Remove(const T& AHandler) {
        if (container_)
            container_->Remove(AHandler);
    }
    int Count() const { return container_ ? container_->Count() : 0; }
    TDelegateEnumerator GetEnumerator() const { return TDelegateEnumerator(container_); }

private:
    TDelegateContainer& GetContainer() {
        if (!container_)
            container_ = std::make_shared<TDelegateContainer>();
        return *container_;
    }

    std::shared_ptr<TDelegateContainer> container_;
};

// The multicast form of TNotifyEvent.
struct TNotifyEvents {
    TDelegate<TNotifyEvent> Delegate;

    void Subscribe(const TNotifyEvent& AHandler) { Delegate.Add(AHandler); }
    void Unsubscribe(const TNotifyEvent& AHandler) { Delegate.Remove(AHandler); }
    void Notify(TObject* Sender) const {
        for (const TNotifyEvent& handler : Delegate.GetEnumerator())
            handler(Sender);
    }
};
