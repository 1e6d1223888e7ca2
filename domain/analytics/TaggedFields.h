// Tagged records: small records that travel as a parameter blob under short upper-case tags, each
// field with its wire type and its default. A record states its fields once, as a tagged list
// after its declaration (KESTROVA_TAGGED_FIELDS), and its defaults, its writer and its reader all
// follow that list:
//
//     struct TTracker {
//         int32_t MinimumObjectSize;
//         TDetectionPoint DetectionPoint;
//         KESTROVA_TAGGED_RECORD(TTracker)
//     };
//     KESTROVA_TAGGED_FIELDS(TTracker,
//         KTAG(MinimumObjectSize, "MOS", twInteger, 10),
//         KTAG(DetectionPoint, "TDP", twInteger, tdpDefault));
//     // In the source file:
//     KESTROVA_TAGGED_RECORD_OPS(TTracker)
//
// KESTROVA_TAGGED_RECORD declares a constructor that sets the defaults, `SetDefaults`, `Serialize`
// and `Deserialize`, and equality; KESTROVA_TAGGED_RECORD_OPS defines them over the list.
//
// Entries (the list order is the write order):
//   KTAG(F, tag, wire, default)           a value: Boolean, Integer (also enumerations, as their
//                                         ordinal), Cardinal, Double, String or Bytes
//   KTAG_FALLBACK(F, tag, wire, d, fb)    the same, read with `fb` in place of a missing value
//   KTAG_KEEP(F, tag, wire)               a value that the defaults leave as it is
//   KTAG_RECORD(F, tag)                   a nested tagged record as Bytes; a missing one reads
//                                         as the nested record's defaults
//   KTAG_REQUIRED_RECORD(F, tag)          the same without fallback: missing fails the read
//   KTAG_RECT(F, tag)                     a rectangle blob (RectFields.h); read as it comes,
//                                         whether or not it reads
//   KTAG_REQUIRED_RECT(F, tag)            a rectangle blob that must be present and must read
//   KTAG_ACTIONS(F, tag, oldTag)          event actions: Bytes `tag`; on reading, the String
//                                         `oldTag` (the older text form) stands in when `tag`
//                                         is absent, and nothing about them fails the read
//   KTAG_ARRAY(F, count, item)            Integer `count`, then per element i (from 0) Bytes
//                                         `item` + i holding the element's tagged blob
//   KTAG_ARRAY_DEFAULT(F, count, item, f) the same, `f()` giving the default elements
//   KTAG_INT_ARRAY(F, count, item)        Integer `count`, then Integer `item` + i
//   KTAG_COUNT(F, count) + KTAG_POINTS(F, count, x, y)
//                                         a point array whose count and points stand apart in
//                                         the write order: Integer `count` where KTAG_COUNT
//                                         stands, Integer `x` + i and `y` + i per point where
//                                         KTAG_POINTS stands
//
// Contract:
//  1. `Deserialize` sets the defaults, parses the bytes (bytes that are no blob read as an empty
//     set) and reads in four rounds, each in list order: the values and rectangles; the event
//     actions; the nested records; the arrays. A value that is missing or of another type keeps
//     its default. The first entry that fails ends the read with false, the entries read before
//     it keeping their new values and those after it their defaults: a required rectangle or
//     record that is missing, of another type or does not read; a nested record that does not
//     read; an array element that is missing or of another type, or whose blob does not read.
//  2. Arrays hold only the elements that were present: a count beyond them never makes more
//     elements than the blob holds, and a negative count reads as none. An element whose blob
//     did not read stays in the array as far as it was read.
//  3. Nothing raises: `Serialize` gives empty bytes should building fail, `Deserialize` false.
//  4. Plain values without thread affinity; the list is evaluated at each call and holds no
//     state.
#pragma once

#include "domain/base/EventActions.h"
#include "foundation/graphics/Point.h"
#include "foundation/graphics/Rect.h"
#include "foundation/graphics/RectFields.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/ParamBlobWriter.h"
#include "foundation/params/ParamName.h"
#include "foundation/params/Serialization.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <vector>

enum TTaggedWireType { twBoolean, twInteger, twCardinal, twDouble, twString, twBytes };

// In a tagged record's body: the operations that KESTROVA_TAGGED_RECORD_OPS defines.
#define KESTROVA_TAGGED_RECORD(Record)                                                                       \
    Record();                                                                                                \
    void SetDefaults();                                                                                      \
    QByteArray Serialize() const;                                                                            \
    bool Deserialize(const QByteArray& data);                                                                \
    friend bool operator==(const Record&, const Record&) = default;

#define KESTROVA_TAGGED_FIELDS(Record, ...)                                                                  \
    [[maybe_unused]] inline auto KestrovaTaggedFields(const Record*) {                                       \
        using Self [[maybe_unused]] = Record;                                                                \
        return std::make_tuple(__VA_ARGS__);                                                                 \
    }

#define KESTROVA_TAGGED_RECORD_OPS(Record)                                                                   \
    Record::Record() {                                                                                       \
        ConstructTaggedDefaults(*this);                                                                      \
    }                                                                                                        \
    void Record::SetDefaults() {                                                                             \
        SetTaggedDefaults(*this);                                                                            \
    }                                                                                                        \
    QByteArray Record::Serialize() const {                                                                   \
        return SerializeTagged(*this);                                                                       \
    }                                                                                                        \
    bool Record::Deserialize(const QByteArray& data) {                                                       \
        return DeserializeTagged(*this, data);                                                               \
    }

#define KTAG(Field, Tag, Wire, Default)                                                                      \
    tagged_fields::MakeValue<Wire>(QStringLiteral(Tag), &Self::Field, Default,                               \
                                   tagged_fields::kDefaultFallback)
#define KTAG_FALLBACK(Field, Tag, Wire, Default, Fallback)                                                   \
    tagged_fields::MakeValue<Wire>(QStringLiteral(Tag), &Self::Field, Default, Fallback)
#define KTAG_KEEP(Field, Tag, Wire) tagged_fields::MakeKeptValue<Wire>(QStringLiteral(Tag), &Self::Field)
#define KTAG_RECORD(Field, Tag) tagged_fields::MakeRecord(QStringLiteral(Tag), &Self::Field, false)
#define KTAG_REQUIRED_RECORD(Field, Tag) tagged_fields::MakeRecord(QStringLiteral(Tag), &Self::Field, true)
#define KTAG_RECT(Field, Tag) tagged_fields::MakeRect(QStringLiteral(Tag), &Self::Field, false)
#define KTAG_REQUIRED_RECT(Field, Tag) tagged_fields::MakeRect(QStringLiteral(Tag), &Self::Field, true)
#define KTAG_ACTIONS(Field, Tag, OldTag)                                                                     \
    tagged_fields::MakeActions(QStringLiteral(Tag), QStringLiteral(OldTag), &Self::Field)
#define KTAG_ARRAY(Field, Count, Item)                                                                       \
    tagged_fields::MakeArray(QStringLiteral(Count), QStringLiteral(Item), &Self::Field, nullptr)
#define KTAG_ARRAY_DEFAULT(Field, Count, Item, Defaults)                                                     \
    tagged_fields::MakeArray(QStringLiteral(Count), QStringLiteral(Item), &Self::Field, Defaults)
#define KTAG_INT_ARRAY(Field, Count, Item)                                                                   \
    tagged_fields::MakeIntArray(QStringLiteral(Count), QStringLiteral(Item), &Self::Field)
#define KTAG_COUNT(Field, Count) tagged_fields::MakeCount(QStringLiteral(Count), &Self::Field)
#define KTAG_POINTS(Field, Count, X, Y)                                                                      \
    tagged_fields::MakePoints(QStringLiteral(Count), QStringLiteral(X), QStringLiteral(Y), &Self::Field)

template <typename T>
concept TaggedRecord = requires(const T* record) {
    KestrovaTaggedFields(record);
};

template <TaggedRecord T>
void SetTaggedDefaults(T& record);
// The same for a record being constructed, whose nested records have set their own defaults.
template <TaggedRecord T>
void ConstructTaggedDefaults(T& record);
// Writes the record's parameters into the blob being written: a nested record's blob goes in
// place into its parent's.
template <TaggedRecord T>
void SaveTaggedFields(const T& record, TParamBlobWriter& writer);
template <TaggedRecord T>
bool LoadTaggedFields(T& record, const TCommParams& params);
template <TaggedRecord T>
QByteArray SerializeTagged(const T& record);
template <TaggedRecord T>
bool DeserializeTagged(T& record, const QByteArray& data);

// ---- Implementation -----------------------------------------------------------------------------

namespace tagged_fields {

// The reading rounds, in order.
enum TRound { trValues, trActions, trRecords, trArrays };
constexpr TRound kRounds[] = {trValues, trActions, trRecords, trArrays};

struct TDefaultFallback {};
inline constexpr TDefaultFallback kDefaultFallback{};

// The name of element `index` of an array: `tag` followed by the index.
inline TParamName ItemName(const QString& tag, size_t index) {
    return TParamName(tag, uint64_t(index));
}

// The number of elements a count may announce: never more than the parameters present.
inline size_t CappedCount(const TCommParams& params, const QString& countTag) {
    const int32_t count = params.ReadIntegerParam(countTag, rmUseDefaultOnException, 0);
    return size_t(std::max(0, std::min(count, params.Count())));
}

template <TTaggedWireType W, typename M>
constexpr bool kFits = (W == twBoolean && std::is_same_v<M, bool>) ||
                       (W == twInteger && (std::is_enum_v<M> || std::is_same_v<M, int32_t>)) ||
                       (W == twCardinal && std::is_same_v<M, uint32_t>) ||
                       (W == twDouble && std::is_same_v<M, double>) ||
                       (W == twString && std::is_same_v<M, QString>) ||
                       (W == twBytes && std::is_same_v<M, QByteArray>);

template <TTaggedWireType W, typename M>
void SaveValue(TParamBlobWriter& writer, QStringView tag, const M& value) {
    if constexpr (W == twBoolean)
        writer.Boolean(tag, value);
    else if constexpr (W == twInteger)
        writer.Integer(tag, int32_t(value));
    else if constexpr (W == twCardinal)
        writer.Cardinal(tag, value);
    else if constexpr (W == twDouble)
        writer.Double(tag, value);
    else if constexpr (W == twString)
        writer.String(tag, value);
    else
        writer.Bytes(tag, value);
}

// The parameter's value, or `fallback` when it is missing or of another type.
template <TTaggedWireType W, typename M>
M ReadValue(const TCommParams& params, const QString& tag, const M& fallback) {
    if constexpr (W == twBoolean) {
        return params.ReadBooleanParam(tag, rmUseDefaultOnException, fallback);
    } else if constexpr (W == twInteger && std::is_enum_v<M>) {
        // Tagged enumerations are one byte wide and keep whatever ordinal a stored record holds.
        using U = std::underlying_type_t<M>;
        return M(U(params.ReadIntegerParam(tag, rmUseDefaultOnException, int32_t(fallback))));
    } else if constexpr (W == twInteger) {
        return params.ReadIntegerParam(tag, rmUseDefaultOnException, fallback);
    } else if constexpr (W == twCardinal) {
        return params.ReadCardinalParam(tag, rmUseDefaultOnException, fallback);
    } else if constexpr (W == twDouble) {
        return params.ReadDoubleParam(tag, rmUseDefaultOnException, fallback);
    } else if constexpr (W == twString) {
        return params.ReadStringParam(tag, rmUseDefaultOnException, fallback);
    } else {
        return params.ReadBytesParam(tag, rmUseDefaultOnException, fallback);
    }
}

template <TTaggedWireType W, typename Owner, typename M>
struct TValue {
    QString Tag;
    M Owner::*Member;
    M Default;
    bool HasDefault;
    bool HasFallback;
    M Fallback;

    void SetDefault(Owner& record) const {
        if (HasDefault)
            record.*Member = Default;
    }
    void Save(const Owner& record, TParamBlobWriter& writer) const {
        SaveValue<W>(writer, Tag, record.*Member);
    }
    bool Load(Owner& record, const TCommParams& params, TRound round, bool&) const {
        if (round == trValues)
            record.*Member = ReadValue<W>(params, Tag, HasFallback ? Fallback : record.*Member);
        return true;
    }
};

template <TTaggedWireType W, typename Owner, typename M, typename D, typename F>
TValue<W, Owner, M> MakeValue(QString tag, M Owner::*member, D defaultValue, F fallback) {
    static_assert(kFits<W, M>, "the wire type does not fit the field");
    if constexpr (std::is_same_v<F, TDefaultFallback>)
        return {std::move(tag), member, M(defaultValue), true, false, M()};
    else
        return {std::move(tag), member, M(defaultValue), true, true, M(fallback)};
}

template <TTaggedWireType W, typename Owner, typename M>
TValue<W, Owner, M> MakeKeptValue(QString tag, M Owner::*member) {
    static_assert(kFits<W, M>, "the wire type does not fit the field");
    return {std::move(tag), member, M(), false, false, M()};
}

template <typename Owner, typename M>
struct TRecord {
    QString Tag;
    M Owner::*Member;
    bool Required;

    void SetDefault(Owner& record) const { (record.*Member).SetDefaults(); }
    void Save(const Owner& record, TParamBlobWriter& writer) const {
        const TParamBlobWriter::TNested nested = writer.BeginBlob(Tag);
        SaveTaggedFields(record.*Member, writer);
        writer.EndBlob(nested);
    }
    bool Load(Owner& record, const TCommParams& params, TRound round, bool& ok) const {
        if (round != trRecords)
            return true;
        M& nested = record.*Member;
        const TCommParam* param = params.FindParam(Tag);
        if (param == nullptr || param->ParamType() != ptBytes) {
            if (Required) {
                ok = false;
                return false;
            }
            // The record keeps the defaults it was given before the fields were read (they read
            // back from their own blob as they are: the records' tests check each record).
            return true;
        }
        if (nested.Deserialize(static_cast<const TCommParamBytes*>(param)->Value))
            return true;
        ok = false;
        return false;
    }
};

// A record being constructed sets the defaults of all its entries but its nested records, which
// their own constructors have set.
template <typename Entry, typename Owner>
void SetDefaultOnConstruction(const Entry& entry, Owner& record) {
    entry.SetDefault(record);
}
template <typename Owner, typename M>
void SetDefaultOnConstruction(const TRecord<Owner, M>&, Owner&) {}

template <typename Owner, typename M>
TRecord<Owner, M> MakeRecord(QString tag, M Owner::*member, bool required) {
    static_assert(TaggedRecord<M>, "a nested record needs its own tagged list");
    return {std::move(tag), member, required};
}

template <typename Owner>
struct TRectEntry {
    QString Tag;
    TRect Owner::*Member;
    bool Required;

    void SetDefault(Owner& record) const { record.*Member = TRect{}; }
    void Save(const Owner& record, TParamBlobWriter& writer) const {
        writer.Bytes(Tag, TRecordSerialization::Serialize(record.*Member));
    }
    bool Load(Owner& record, const TCommParams& params, TRound round, bool& ok) const {
        if (round != trValues)
            return true;
        const TCommParam* param = params.FindParam(Tag);
        const bool present = param != nullptr && param->ParamType() == ptBytes;
        if (!present && !Required)
            return true;
        if (present && (TRecordSerialization::Deserialize(
                            record.*Member, static_cast<const TCommParamBytes*>(param)->Value) ||
                        !Required))
            return true;
        ok = false;
        return false;
    }
};

template <typename Owner>
TRectEntry<Owner> MakeRect(QString tag, TRect Owner::*member, bool required) {
    return {std::move(tag), member, required};
}

template <typename Owner>
struct TActions {
    QString Tag;
    QString OldTag;
    TEventActions Owner::*Member;

    void SetDefault(Owner& record) const { (record.*Member).SetDefaults(); }
    void Save(const Owner& record, TParamBlobWriter& writer) const {
        writer.Bytes(Tag, (record.*Member).Serialize());
    }
    bool Load(Owner& record, const TCommParams& params, TRound round, bool&) const {
        if (round == trActions)
            (record.*Member)
                .Deserialize(params.ReadBytesParam(Tag, rmUseDefaultOnException, {}),
                             params.ReadStringParam(OldTag, rmUseDefaultOnException, {}), true);
        return true;
    }
};

template <typename Owner>
TActions<Owner> MakeActions(QString tag, QString oldTag, TEventActions Owner::*member) {
    return {std::move(tag), std::move(oldTag), member};
}

template <typename Owner, typename E>
struct TArray {
    QString CountTag;
    QString ItemTag;
    std::vector<E> Owner::*Member;
    std::vector<E> (*Defaults)();

    void SetDefault(Owner& record) const { record.*Member = Defaults ? Defaults() : std::vector<E>(); }
    void Save(const Owner& record, TParamBlobWriter& writer) const {
        const std::vector<E>& items = record.*Member;
        writer.Integer(CountTag, int32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            const TParamBlobWriter::TNested nested = writer.BeginBlob(ItemName(ItemTag, i));
            SaveTaggedFields(items[i], writer);
            writer.EndBlob(nested);
        }
    }
    bool Load(Owner& record, const TCommParams& params, TRound round, bool& ok) const {
        if (round != trArrays)
            return true;
        std::vector<E>& items = record.*Member;
        items.clear();
        const size_t count = CappedCount(params, CountTag);
        for (size_t i = 0; i < count; ++i) {
            const TCommParam* param = params.FindParam(ItemName(ItemTag, i));
            if (param == nullptr || param->ParamType() != ptBytes) {
                ok = false;
                return false;
            }
            E& item = items.emplace_back();
            if (!item.Deserialize(static_cast<const TCommParamBytes*>(param)->Value)) {
                ok = false;
                return false;
            }
        }
        return true;
    }
};

template <typename Owner, typename E>
TArray<Owner, E> MakeArray(QString countTag, QString itemTag, std::vector<E> Owner::*member,
                           std::type_identity_t<std::vector<E> (*)()> defaults) {
    static_assert(TaggedRecord<E>, "array elements need their own tagged list");
    return {std::move(countTag), std::move(itemTag), member, defaults};
}

template <typename Owner>
struct TIntArray {
    QString CountTag;
    QString ItemTag;
    std::vector<int32_t> Owner::*Member;

    void SetDefault(Owner& record) const { (record.*Member).clear(); }
    void Save(const Owner& record, TParamBlobWriter& writer) const {
        const std::vector<int32_t>& items = record.*Member;
        writer.Integer(CountTag, int32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            writer.Integer(ItemName(ItemTag, i), items[i]);
    }
    bool Load(Owner& record, const TCommParams& params, TRound round, bool& ok) const {
        if (round != trArrays)
            return true;
        std::vector<int32_t>& items = record.*Member;
        items.clear();
        const size_t count = CappedCount(params, CountTag);
        for (size_t i = 0; i < count; ++i) {
            const TCommParam* param = params.FindParam(ItemName(ItemTag, i));
            if (param == nullptr || param->ParamType() != ptInteger) {
                ok = false;
                return false;
            }
            items.push_back(static_cast<const TCommParamInteger*>(param)->Value);
        }
        return true;
    }
};

template <typename Owner>
TIntArray<Owner> MakeIntArray(QString countTag, QString itemTag, std::vector<int32_t> Owner::*member) {
    return {std::move(countTag), std::move(itemTag), member};
}

// Writes the count of a point array; its points are read with them (TPoints).
template <typename Owner>
struct TCount {
    QString Tag;
    TPointArray Owner::*Member;

    void SetDefault(Owner&) const {}
    void Save(const Owner& record, TParamBlobWriter& writer) const {
        writer.Integer(Tag, int32_t((record.*Member).size()));
    }
    bool Load(Owner&, const TCommParams&, TRound, bool&) const { return true; }
};

template <typename Owner>
TCount<Owner> MakeCount(QString tag, TPointArray Owner::*member) {
    return {std::move(tag), member};
}

template <typename Owner>
struct TPoints {
    QString CountTag;
    QString XTag;
    QString YTag;
    TPointArray Owner::*Member;

    void SetDefault(Owner& record) const { (record.*Member).clear(); }
    void Save(const Owner& record, TParamBlobWriter& writer) const {
        const TPointArray& points = record.*Member;
        for (size_t i = 0; i < points.size(); ++i) {
            writer.Integer(ItemName(XTag, i), points[i].X);
            writer.Integer(ItemName(YTag, i), points[i].Y);
        }
    }
    bool Load(Owner& record, const TCommParams& params, TRound round, bool& ok) const {
        if (round != trArrays)
            return true;
        TPointArray& points = record.*Member;
        points.clear();
        const size_t count = CappedCount(params, CountTag);
        for (size_t i = 0; i < count; ++i) {
            const TCommParam* x = params.FindParam(ItemName(XTag, i));
            const TCommParam* y = params.FindParam(ItemName(YTag, i));
            if (x == nullptr || x->ParamType() != ptInteger || y == nullptr || y->ParamType() != ptInteger) {
                ok = false;
                return false;
            }
            points.push_back(TPoint{static_cast<const TCommParamInteger*>(x)->Value,
                                    static_cast<const TCommParamInteger*>(y)->Value});
        }
        return true;
    }
};

template <typename Owner>
TPoints<Owner> MakePoints(QString countTag, QString xTag, QString yTag, TPointArray Owner::*member) {
    return {std::move(countTag), std::move(xTag), std::move(yTag), member};
}

} // namespace tagged_fields

template <TaggedRecord T>
void SetTaggedDefaults(T& record) {
    std::apply([&](const auto&... field) { (field.SetDefault(record), ...); },
               KestrovaTaggedFields(static_cast<const T*>(nullptr)));
}

template <TaggedRecord T>
void ConstructTaggedDefaults(T& record) {
    std::apply([&](const auto&... field) { (tagged_fields::SetDefaultOnConstruction(field, record), ...); },
               KestrovaTaggedFields(static_cast<const T*>(nullptr)));
}

template <TaggedRecord T>
void SaveTaggedFields(const T& record, TParamBlobWriter& writer) {
    std::apply([&](const auto&... field) { (field.Save(record, writer), ...); },
               KestrovaTaggedFields(static_cast<const T*>(nullptr)));
}

template <TaggedRecord T>
bool LoadTaggedFields(T& record, const TCommParams& params) {
    const auto fields = KestrovaTaggedFields(static_cast<const T*>(nullptr));
    bool ok = true;
    for (tagged_fields::TRound round : tagged_fields::kRounds) {
        // && stops at the first entry that ends the read.
        const bool goOn = std::apply(
            [&](const auto&... field) { return (field.Load(record, params, round, ok) && ...); }, fields);
        if (!goOn)
            break;
    }
    return ok;
}

template <TaggedRecord T>
QByteArray SerializeTagged(const T& record) {
    try {
        TParamBlobWriter writer;
        SaveTaggedFields(record, writer);
        return writer.Finish();
    } catch (...) {
        return {};
    }
}

template <TaggedRecord T>
bool DeserializeTagged(T& record, const QByteArray& data) {
    SetTaggedDefaults(record);
    try {
        TCommParams params;
        params.Deserialize(data);
        return LoadTaggedFields(record, params);
    } catch (...) {
        return false;
    }
}
