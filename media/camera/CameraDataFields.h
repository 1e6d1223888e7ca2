// The field tables behind the camera record: each sub-record states its fields once, one line per
// field in write order, with the key it is stored under, the serialisation modes that write it and
// its default; its parameter writer, reader, defaults, default constructor and equality are
// generated from that one table.
//
//     // In the header, inside the record:
//     struct TCameraDataLens {
//         KESTROVA_CAMERA_RECORD(TCameraDataLens)
//         TCameraLensType LensType{};   // the value comes from the table
//         QByteArray LensData;
//     };
//     // In one source file:
//     KESTROVA_CAMERA_FIELDS(TCameraDataLens,
//         CAMERA_FIELD(LensType, wmFullView, ltNormal),
//         CAMERA_FIELD_KEY(LensData, u"Data", wmFullView, QByteArray()));
//
// Parameter names are the prefix (completed by the set's dotted-name rule) followed by the key. A
// sub-record is one line too: CAMERA_SEGMENT(Field, modes) hands it the prefix joined to its key
// and is visited only in those modes. Encodings: bool as Boolean; int32_t and every enumeration
// (its ordinal) as Integer; QString as String; QByteArray and TDUID (its 16 bytes) as Bytes;
// TLatLngValue as Single; double as Double. A field of a record that writes and reads itself under
// a prefix (`SaveParams (Params, Prefix)` and `ReadParams (Params, Prefix)`, such as the scales,
// virtual ports and event actions) is handed its name as that prefix.
//
// Contract:
//  1. Writing adds the fields whose modes include the given mode, in table order, and never fails.
//  2. Reading never fails and ignores the mode that wrote the set: a missing name or a parameter
//     of another type takes the field's default, and so does an enumeration ordinal outside the
//     enumeration or a value the field's `Accepting` check refuses. Records that read themselves
//     keep their own rules.
//  3. Defaults: a constant, or (`WithCurrentDefault`) a function asked at each read and each
//     `SetDefaults`, for the defaults that follow the language or a cache.
//  4. Tables are built once, on first use, thread-safely; the records are plain values without
//     thread affinity, and a record and the set it is written to belong to one thread at a time.
#pragma once

#include "foundation/params/CommParams.h"
#include "foundation/params/ParamBlobWriter.h"
#include "foundation/params/ParamName.h"
#include "foundation/params/Rtti.h"
#include "foundation/util/DUID.h"
#include "foundation/util/LatLngValue.h"

#include <QString>
#include <cstdint>
#include <tuple>
#include <type_traits>

enum TCameraDataSerializationMode { cdsFull, cdsView, cdsFilters };
KESTROVA_ENUM_NAMES(TCameraDataSerializationMode, cdsFull, cdsView, cdsFilters);

// The modes a field or a sub-record is written in: one bit per TCameraDataSerializationMode.
enum TCameraDataWriteModes : uint8_t {
    wmFull = 1 << cdsFull,
    wmFullView = (1 << cdsFull) | (1 << cdsView),
    wmAll = (1 << cdsFull) | (1 << cdsView) | (1 << cdsFilters),
};

// In the body of a camera sub-record: default construction to its table's defaults and the three
// operations every sub-record offers; KESTROVA_CAMERA_FIELDS defines them. Saving goes into a set or
// straight into a blob being written. `ReadParamsUnder` reads as `ReadParams` does with `name`
// holding the prefix: the keys are appended to it in turn and it is left as it was, so that a
// record and its sub-records are read through one name.
#define KESTROVA_CAMERA_RECORD(Record)                                                                       \
public:                                                                                                      \
    Record();                                                                                                \
    void SaveParams(TCommParams& params, QString prefix, TCameraDataSerializationMode mode) const;           \
    void SaveParams(TParamBlobWriter& writer, QStringView prefix, TCameraDataSerializationMode mode) const;  \
    void ReadParams(const TCommParams& params, QString prefix);                                              \
    void ReadParamsUnder(const TCommParams& params, QString& name);                                          \
    void SetDefaults();                                                                                      \
    friend bool operator==(const Record&, const Record&) = default;

namespace camera_fields {

constexpr bool WritesIn(TCameraDataWriteModes modes, TCameraDataSerializationMode mode) {
    return (unsigned(modes) >> unsigned(mode) & 1u) != 0;
}

// The room a name buffer keeps for the key appended to its prefix, and the room of the one name
// buffer a whole record is read through.
inline constexpr qsizetype kKeyRoom = 32;
inline constexpr qsizetype kNameRoom = 128;

// prefix + key in one allocation, with room for a further key.
QString JoinName(QStringView prefix, QStringView key);

// Fills `params` from a stored record: empty bytes are an empty set, other bytes must form a
// parameter blob. False when they do not; the caller then keeps its record as it was.
bool LoadRecordBlob(TCommParams& params, const QByteArray& data);

// A record's parameters without prefix, as a blob of its own, written straight into it.
template <typename Record>
QByteArray SaveRecord(const Record& record, TCameraDataSerializationMode mode) {
    TParamBlobWriter writer;
    record.SaveParams(writer, QStringView(), mode);
    return writer.Finish();
}

// Reads a record from a blob of its own; false, with the record unchanged, for bytes that form no
// blob (see LoadRecordBlob).
template <typename Record>
bool LoadRecord(Record& record, const QByteArray& data) {
    TCommParams params;
    if (!LoadRecordBlob(params, data))
        return false;
    record.ReadParams(params, QString());
    return true;
}

// A record that writes and reads itself under a prefix, without a mode.
template <typename M>
concept PrefixedRecord = requires(const M& c, M& m, TCommParams& p, const TCommParams& cp, QString s) {
    c.SaveParams(p, s);
    m.ReadParams(cp, s);
};

template <typename Owner, typename M>
struct TCameraField {
    QStringView Key;
    M Owner::*Member;
    TCameraDataWriteModes Modes;
    M Default;
    M (*CurrentDefault)() = nullptr;
    bool (*Accepts)(const M&) = nullptr;
    // What cdsView writes in place of the held value.
    M (Owner::*ViewValue)() const = nullptr;

    M DefaultValue() const { return CurrentDefault ? CurrentDefault() : Default; }
    TCameraField WithCurrentDefault(M (*current)()) const {
        TCameraField f = *this;
        f.CurrentDefault = current;
        return f;
    }
    TCameraField Accepting(bool (*accepts)(const M&)) const {
        TCameraField f = *this;
        f.Accepts = accepts;
        return f;
    }
    TCameraField InViewAs(M (Owner::*view)() const) const {
        TCameraField f = *this;
        f.ViewValue = view;
        return f;
    }
};

template <typename Owner, typename C>
struct TCameraSegment {
    QStringView Key;
    C Owner::*Member;
    TCameraDataWriteModes Modes;
};

template <typename Owner, typename M>
TCameraField<Owner, M> MakeField(QStringView key, M Owner::*member, TCameraDataWriteModes modes,
                                 std::type_identity_t<M> defaultValue) {
    return {key, member, modes, std::move(defaultValue)};
}

template <typename Owner, typename C>
TCameraSegment<Owner, C> MakeSegment(QStringView key, C Owner::*member, TCameraDataWriteModes modes) {
    return {key, member, modes};
}

inline void SaveValue(TCommParams& p, QStringView name, bool v) {
    p.CreateBooleanParam(name, v);
}
inline void SaveValue(TCommParams& p, QStringView name, int32_t v) {
    p.CreateIntegerParam(name, v);
}
inline void SaveValue(TCommParams& p, QStringView name, double v) {
    p.CreateDoubleParam(name, v);
}
inline void SaveValue(TCommParams& p, QStringView name, const QString& v) {
    p.CreateStringParam(name, v);
}
inline void SaveValue(TCommParams& p, QStringView name, const QByteArray& v) {
    p.CreateBytesParam(name, v);
}
inline void SaveValue(TCommParams& p, QStringView name, const TDUID& v) {
    p.CreateBytesParam(name, v.ToBytes());
}
inline void SaveValue(TCommParams& p, QStringView name, TLatLngValue v) {
    p.CreateSingleParam(name, v.AsSingle());
}
template <typename E>
requires std::is_enum_v<E>
void SaveValue(TCommParams& p, QStringView name, E v) {
    p.CreateIntegerParam(name, int32_t(v));
}

// The same into a blob being written.
inline void SaveValue(TParamBlobWriter& w, QStringView name, bool v) {
    w.Boolean(name, v);
}
inline void SaveValue(TParamBlobWriter& w, QStringView name, int32_t v) {
    w.Integer(name, v);
}
inline void SaveValue(TParamBlobWriter& w, QStringView name, double v) {
    w.Double(name, v);
}
inline void SaveValue(TParamBlobWriter& w, QStringView name, const QString& v) {
    w.String(name, v);
}
inline void SaveValue(TParamBlobWriter& w, QStringView name, const QByteArray& v) {
    w.Bytes(name, v);
}
inline void SaveValue(TParamBlobWriter& w, QStringView name, const TDUID& v) {
    w.Bytes(name, v.ToBytes());
}
inline void SaveValue(TParamBlobWriter& w, QStringView name, TLatLngValue v) {
    w.Single(name, v.AsSingle());
}
template <typename E>
requires std::is_enum_v<E>
void SaveValue(TParamBlobWriter& w, QStringView name, E v) {
    w.Integer(name, int32_t(v));
}

inline bool ReadValue(const TCommParams& p, QStringView name, bool d) {
    return p.ReadBooleanParam(name, rmUseDefaultOnException, d);
}
inline int32_t ReadValue(const TCommParams& p, QStringView name, int32_t d) {
    return p.ReadIntegerParam(name, rmUseDefaultOnException, d);
}
inline double ReadValue(const TCommParams& p, QStringView name, double d) {
    return p.ReadDoubleParam(name, rmUseDefaultOnException, d);
}
inline QString ReadValue(const TCommParams& p, QStringView name, const QString& d) {
    return p.ReadStringParam(name, rmUseDefaultOnException, d);
}
inline QByteArray ReadValue(const TCommParams& p, QStringView name, const QByteArray& d) {
    return p.ReadBytesParam(name, rmUseDefaultOnException, d);
}
inline TLatLngValue ReadValue(const TCommParams& p, QStringView name, TLatLngValue d) {
    return p.ReadSingleParam(name, rmUseDefaultOnException, d.AsSingle());
}
// Anything but exactly 16 bytes is the all-zero identifier; a missing name is the default.
TDUID ReadValue(const TCommParams& p, QStringView name, const TDUID& d);
// An ordinal outside the enumeration is no value of it: the default stands in.
template <typename E>
requires std::is_enum_v<E> E ReadValue(const TCommParams& p, QStringView name, E d) {
    const int32_t ordinal = p.ReadIntegerParam(name, rmUseDefaultOnException, int32_t(d));
    return ordinal >= 0 && ordinal < KestrovaEnumCount(static_cast<const E*>(nullptr))
               ? static_cast<E>(ordinal)
               : d;
}

// A record that writes itself under a prefix gets its name as a view when it takes one, else as a
// text of its own.
template <typename M>
void SavePrefixed(const M& record, TCommParams& p, const TParamName& name) {
    if constexpr (requires(const M& c, QStringView v) { c.SaveParams(p, v); })
        record.SaveParams(p, name.View());
    else
        record.SaveParams(p, name.View().toString());
}

// Into a blob being written, such a record writes into a set of its own, whose parameters the
// blob then takes.
template <typename M>
void SavePrefixed(const M& record, TParamBlobWriter& w, const TParamName& name) {
    TCommParams params;
    SavePrefixed(record, params, name);
    w.Params(params);
}

template <typename Owner, typename M, typename Sink>
void SaveEntry(const Owner& o, const TCameraField<Owner, M>& f, Sink& p, QStringView prefix,
               TCameraDataSerializationMode mode) {
    if (!WritesIn(f.Modes, mode))
        return;
    // The set copies the name into its own text buffer.
    const TParamName name(prefix, f.Key);
    if constexpr (PrefixedRecord<M>) {
        SavePrefixed(o.*f.Member, p, name);
    } else {
        if (mode == cdsView && f.ViewValue)
            SaveValue(p, name, (o.*f.ViewValue)());
        else
            SaveValue(p, name, o.*f.Member);
    }
}

template <typename Owner, typename C>
void SaveEntry(const Owner& o, const TCameraSegment<Owner, C>& s, TCommParams& p, QStringView prefix,
               TCameraDataSerializationMode mode) {
    if (WritesIn(s.Modes, mode))
        (o.*s.Member).SaveParams(p, JoinName(prefix, s.Key), mode);
}

// A blob being written takes the joined name as a view: no text is made for it.
template <typename Owner, typename C>
void SaveEntry(const Owner& o, const TCameraSegment<Owner, C>& s, TParamBlobWriter& w, QStringView prefix,
               TCameraDataSerializationMode mode) {
    if (WritesIn(s.Modes, mode))
        (o.*s.Member).SaveParams(w, TParamName(prefix, s.Key).View(), mode);
}

// Leaves are read through one name buffer: `name` holds the prefix in its first `base` characters.
template <typename Owner, typename M>
void ReadEntry(Owner& o, const TCameraField<Owner, M>& f, const TCommParams& p, QString& name,
               qsizetype base) {
    name.truncate(base);
    name.append(f.Key);
    if constexpr (PrefixedRecord<M>) {
        (o.*f.Member).ReadParams(p, name);
    } else {
        const M d = f.DefaultValue();
        M value = ReadValue(p, name, d);
        if (f.Accepts && !f.Accepts(value))
            value = d;
        o.*f.Member = std::move(value);
    }
}

template <typename Owner, typename C>
void ReadEntry(Owner& o, const TCameraSegment<Owner, C>& s, const TCommParams& p, QString& name,
               qsizetype base) {
    name.truncate(base);
    name.append(s.Key);
    (o.*s.Member).ReadParamsUnder(p, name);
}

template <typename Owner, typename M>
void DefaultEntry(Owner& o, const TCameraField<Owner, M>& f) {
    o.*f.Member = f.DefaultValue();
}

// Sub-records set their own defaults when they are constructed.
template <typename Owner, typename C>
void DefaultEntry(Owner&, const TCameraSegment<Owner, C>&) {}

template <typename Owner, typename C>
void SetDefaultsEntry(Owner& o, const TCameraSegment<Owner, C>& s) {
    (o.*s.Member).SetDefaults();
}

template <typename Owner, typename M>
void SetDefaultsEntry(Owner& o, const TCameraField<Owner, M>& f) {
    DefaultEntry(o, f);
}

template <typename Owner, typename Table>
void Save(const Owner& o, const Table& table, TCommParams& p, QString prefix,
          TCameraDataSerializationMode mode) {
    p.DottedParamPrefix(prefix);
    std::apply([&](const auto&... entry) { (SaveEntry(o, entry, p, QStringView(prefix), mode), ...); },
               table);
}

// A blob being written has no dotted names: it is written as a fresh set would be.
template <typename Owner, typename Table>
void Save(const Owner& o, const Table& table, TParamBlobWriter& w, QStringView prefix,
          TCameraDataSerializationMode mode) {
    std::apply([&](const auto&... entry) { (SaveEntry(o, entry, w, prefix, mode), ...); }, table);
}

template <typename Owner, typename Table>
void ReadUnder(Owner& o, const Table& table, const TCommParams& p, QString& name) {
    const qsizetype outer = name.size();
    p.DottedParamPrefix(name);
    const qsizetype base = name.size();
    std::apply([&](const auto&... entry) { (ReadEntry(o, entry, p, name, base), ...); }, table);
    name.truncate(outer);
}

template <typename Owner, typename Table>
void Read(Owner& o, const Table& table, const TCommParams& p, QString prefix) {
    prefix.reserve(prefix.size() + kNameRoom);
    ReadUnder(o, table, p, prefix);
}

template <typename Owner, typename Table>
void ConstructDefaults(Owner& o, const Table& table) {
    std::apply([&](const auto&... entry) { (DefaultEntry(o, entry), ...); }, table);
}

template <typename Owner, typename Table>
void SetDefaults(Owner& o, const Table& table) {
    std::apply([&](const auto&... entry) { (SetDefaultsEntry(o, entry), ...); }, table);
}

} // namespace camera_fields

// Table lines, inside KESTROVA_CAMERA_FIELDS. The key is the field's name unless given.
#define CAMERA_FIELD(Field, Modes, Default) camera_fields::MakeField(u"" #Field, &Self::Field, Modes, Default)
#define CAMERA_FIELD_KEY(Field, Key, Modes, Default)                                                         \
    camera_fields::MakeField(Key, &Self::Field, Modes, Default)
#define CAMERA_SEGMENT(Field, Modes) camera_fields::MakeSegment(u"" #Field, &Self::Field, Modes)

// In one source file: the record's table, in write order, and the operations it drives.
#define KESTROVA_CAMERA_FIELDS(Record, ...)                                                                  \
    static const auto& KestrovaCameraTable(const Record*) {                                                  \
        using Self [[maybe_unused]] = Record;                                                                \
        static const auto kTable = std::make_tuple(__VA_ARGS__);                                             \
        return kTable;                                                                                       \
    }                                                                                                        \
    Record::Record() {                                                                                       \
        camera_fields::ConstructDefaults(*this, KestrovaCameraTable(this));                                  \
    }                                                                                                        \
    void Record::SaveParams(TCommParams& params, QString prefix, TCameraDataSerializationMode mode) const {  \
        camera_fields::Save(*this, KestrovaCameraTable(this), params, std::move(prefix), mode);              \
    }                                                                                                        \
    void Record::SaveParams(TParamBlobWriter& writer, QStringView prefix, TCameraDataSerializationMode mode) \
        const {                                                                                              \
        camera_fields::Save(*this, KestrovaCameraTable(this), writer, prefix, mode);                         \
    }                                                                                                        \
    void Record::ReadParams(const TCommParams& params, QString prefix) {                                     \
        camera_fields::Read(*this, KestrovaCameraTable(this), params, std::move(prefix));                    \
    }                                                                                                        \
    void Record::ReadParamsUnder(const TCommParams& params, QString& name) {                                 \
        camera_fields::ReadUnder(*this, KestrovaCameraTable(this), params, name);                            \
    }                                                                                                        \
    void Record::SetDefaults() {                                                                             \
        camera_fields::SetDefaults(*this, KestrovaCameraTable(this));                                        \
    }
