// Dictionaries keyed by text and by object identifier.
//
//   TStringIndexedObjectDictionary<T>  objects (T*) by text, keys equal without regard to the case
//                                      of ASCII letters; owning its objects or not
//   TDUIDIndexedDictionary<T>          values by TDUID
//
// Contract:
//  1. No lock: one thread at a time.
//  2. `Add` of a key that is already present raises `EListError` "Duplicates not allowed" and
//     changes nothing (an owning dictionary does not take the rejected object over).
//  3. An owning dictionary deletes an object when its key is removed, on Clear and on
//     destruction.
#pragma once

#include "foundation/params/SimpleDataList.h"
#include "foundation/util/DUID.h"
#include "foundation/util/GeneralFunctions.h"

#include <QHash>
#include <unordered_map>

template <typename T>
class TStringIndexedObjectDictionary {
public:
    explicit TStringIndexedObjectDictionary(TListOwnership ownership)
        : ownsObjects_(ownership == loOwnsObjects) {}
    TStringIndexedObjectDictionary(const TStringIndexedObjectDictionary&) = delete;
    TStringIndexedObjectDictionary& operator=(const TStringIndexedObjectDictionary&) = delete;
    ~TStringIndexedObjectDictionary() { Clear(); }

    int Count() const { return int(map_.size()); }
    bool TryGetValue(const QString& key, T*& value) const {
        const auto it = map_.find(key);
        value = it == map_.end() ? nullptr : it->second;
        return it != map_.end();
    }
    bool ContainsKey(const QString& key) const { return map_.find(key) != map_.end(); }
    void Add(const QString& key, T* value) {
        if (!map_.emplace(key, value).second)
            RaiseDuplicatesNotAllowed();
    }
    void Remove(const QString& key) {
        const auto it = map_.find(key);
        if (it == map_.end())
            return;
        T* value = it->second;
        map_.erase(it);
        if (ownsObjects_)
            delete value;
    }
    void Clear() {
        auto map = std::move(map_);
        map_.clear();
        if (ownsObjects_) {
            for (auto& entry : map)
                delete entry.second;
        }
    }

private:
    struct KeyHash {
        size_t operator()(const QString& key) const { return HashTextNoCase(key); }
    };
    struct KeyEqual {
        bool operator()(const QString& a, const QString& b) const { return SameTextAscii(a, b); }
    };
    std::unordered_map<QString, T*, KeyHash, KeyEqual> map_;
    bool ownsObjects_;
};

template <typename T>
class TDUIDIndexedDictionary {
public:
    int Count() const { return int(map_.size()); }
    bool TryGetValue(const TDUID& key, T& value) const {
        const auto it = map_.constFind(key);
        if (it == map_.constEnd())
            return false;
        value = it.value();
        return true;
    }
    bool ContainsKey(const TDUID& key) const { return map_.contains(key); }
    void Add(const TDUID& key, const T& value) {
        if (map_.contains(key))
            RaiseDuplicatesNotAllowed();
        map_.insert(key, value);
    }
    void Remove(const TDUID& key) { map_.remove(key); }
    void Clear() { map_.clear(); }
    const QHash<TDUID, T>& Items() const { return map_; }

private:
    QHash<TDUID, T> map_;
};
