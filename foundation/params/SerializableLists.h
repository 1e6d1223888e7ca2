// Serializable lists: lists stored as one parameter set in the list form shared by the whole
// system, Integer "CO" (the count) and per item i, from 0, a Bytes parameter "REC" + i in decimal
// holding the item's own blob.
//
//   TSerializableSimpleDataList<T>    values; an item is by default its record's field blob
//   TSerializableSimpleObjectList<T>  objects (T derives from TSerializableObject); an item is a
//                                     set of String "ClassName" and Bytes "Data" (the object's
//                                     own Serialize), created again by class name
//   TSerializableStringList           texts, item String "Data"
//   TSerializableDateTimeList         date-times, item DateTime "Data"
//
// Contract:
//  1. Ownership and threads as the list each one derives from (SimpleDataList.h).
//  2. Nothing raises: SaveParams, LoadParams and Deserialize report failure as false.
//     Deserialize does not look at whether the bytes form a blob: bad bytes give an empty list
//     and true.
//  3. LoadParams empties the list first and requires every "REC" item. A value list always ends
//     with as many items as it read rounds (after the first failure each round adds the item as
//     the failed read left it); an object list stops at the first item that fails.
//  4. The count read from data is capped by the number of parameters present, so a forged
//     count cannot make a load allocate beyond what its data holds.
#pragma once

#include "foundation/params/Serialization.h"
#include "foundation/params/SimpleDataList.h"

#include <memory>

namespace list_detail {

// "CO" = count, then "REC" + i = item(i). False when anything raises.
bool SaveListParams(TCommParams& params, int count, const std::function<QByteArray(int)>& item);
// What a load does once an item has failed.
enum TAfterFailure {
    afContinueRounds, // run the remaining rounds without data
    afStop,           // stop at once
};
// Reads "CO" (0 when missing), capped by the parameters present; per round calls `item` (index,
// the item's bytes, or nullptr when the item is missing or an earlier round failed), which
// returns whether the item was read. Gives true when every round succeeded; false without any
// round when the set holds a name twice.
bool LoadListParams(TCommParams& params, TAfterFailure afterFailure,
                    const std::function<bool(int, const QByteArray*)>& item);
// A fresh set filled by `save`, as a blob.
QByteArray SerializeWith(const std::function<bool(TCommParams&)>& save);
// A fresh set read from `data` (not checked), then `load`.
bool DeserializeWith(const QByteArray& data, const std::function<bool(TCommParams&)>& load);

} // namespace list_detail

template <typename T>
class TSerializableSimpleDataList : public TSimpleDataList<T> {
public:
    // The item's blob: its record's fields (inside a TRtti scope); empty for other types.
    virtual QByteArray SerializeItem(const T& value) {
        if constexpr (FieldRecord<T>)
            return TRecordSerialization::Serialize(value);
        else
            return {};
    }
    virtual bool DeserializeItem(T& value, const QByteArray& data) {
        if constexpr (FieldRecord<T>)
            return TRecordSerialization::Deserialize(value, data);
        else
            return false;
    }
    virtual bool SaveParams(TCommParams& params) {
        return list_detail::SaveListParams(params, this->Count(),
                                           [this](int i) { return SerializeItem(this->GetItem(i)); });
    }
    virtual bool LoadParams(TCommParams& params) {
        this->Clear();
        T working{};
        return list_detail::LoadListParams(params, list_detail::afContinueRounds,
                                           [&](int, const QByteArray* data) {
                                               bool ok = false;
                                               if (data) {
                                                   // Each item starts from a fresh value, so fields an item
                                                   // leaves alone keep the type's initial values rather than
                                                   // the previous item's.
                                                   working = T{};
                                                   ok = DeserializeItem(working, *data);
                                               }
                                               this->Add(working);
                                               return ok;
                                           });
    }
    virtual QByteArray Serialize() {
        return list_detail::SerializeWith([this](TCommParams& p) { return SaveParams(p); });
    }
    virtual bool Deserialize(const QByteArray& data) {
        return list_detail::DeserializeWith(data, [this](TCommParams& p) { return LoadParams(p); });
    }
};

template <typename T>
class TSerializableSimpleObjectList : public TSimpleObjectList<T> {
public:
    explicit TSerializableSimpleObjectList(TListOwnership ownership) : TSimpleObjectList<T>(ownership) {}

    // A new object of the registered class of that name when it is a T; nullptr otherwise.
    virtual T* CreateItem(const QString& className) {
        const TClassInfo* type = TRtti::FindType(className);
        if (type == nullptr || !type->InheritsFrom(T::StaticClassInfo()))
            return nullptr;
        std::unique_ptr<TRttiObject> object(type->Create());
        T* item = dynamic_cast<T*>(object.get());
        if (item)
            object.release();
        return item;
    }
    virtual QByteArray SerializeItem(T* item) {
        TCommParams params;
        params.CreateStringParam(QStringLiteral("ClassName"), item->ClassName());
        params.CreateBytesParam(QStringLiteral("Data"), item->Serialize());
        return params.Serialize();
    }
    // A new object read from an item blob, owned by the caller, or nullptr.
    virtual T* DeserializeItem(const QByteArray& data) {
        TCommParams params;
        if (!params.Deserialize(data))
            return nullptr;
        std::unique_ptr<T> item(
            CreateItem(params.ReadStringParam(u"ClassName", rmUseDefaultOnException, {})));
        if (!item || !item->Deserialize(params.ReadBytesParam(u"Data", rmUseDefaultOnException, {})))
            return nullptr;
        return item.release();
    }
    virtual bool SaveParams(TCommParams& params) {
        return list_detail::SaveListParams(params, this->Count(),
                                           [this](int i) { return SerializeItem(this->GetItem(i)); });
    }
    virtual bool LoadParams(TCommParams& params) {
        this->Clear();
        return list_detail::LoadListParams(params, list_detail::afStop, [this](int, const QByteArray* data) {
            T* item = data ? DeserializeItem(*data) : nullptr;
            if (item == nullptr)
                return false;
            this->Add(item);
            return true;
        });
    }
    virtual QByteArray Serialize() {
        return list_detail::SerializeWith([this](TCommParams& p) { return SaveParams(p); });
    }
    virtual bool Deserialize(const QByteArray& data) {
        return list_detail::DeserializeWith(data, [this](TCommParams& p) { return LoadParams(p); });
    }
};

// Texts compared without regard to case by the user's locale; item String "Data" (required).
class TSerializableStringList : public TSerializableSimpleDataList<QString> {
public:
    int Compare(const QString& a, const QString& b) const override;
    QByteArray SerializeItem(const QString& value) override;
    bool DeserializeItem(QString& value, const QByteArray& data) override;
};

// Date-times, earlier first, values less than half a millisecond apart equal; item DateTime "Data"
// (required).
class TSerializableDateTimeList : public TSerializableSimpleDataList<double> {
public:
    int Compare(const double& a, const double& b) const override;
    QByteArray SerializeItem(const double& value) override;
    bool DeserializeItem(double& value, const QByteArray& data) override;
};
