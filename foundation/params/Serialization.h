// Field serialization: records and objects become parameter sets field by field, by name.
//
// How a type states its fields. C++ cannot walk a type's fields at run time, so every record and
// every serializable class states them once, one line per field, in declaration order, right
// after the type. The compiler checks each line: the field must exist and be public, and an
// enumeration must have a name table. Two records and a class:
//
//     enum TServerMasterSlaveType { msMaster, msSlave };
//     KESTROVA_ENUM_NAMES(TServerMasterSlaveType, msMaster, msSlave);
//
//     struct TServerInfoArchiving {
//         bool InProgress = false;
//         QString Camera;
//     };
//     KESTROVA_RECORD_FIELDS(TServerInfoArchiving,
//         KFIELD(InProgress),
//         KFIELD(Camera));
//
//     struct TServerInfo {
//         uint32_t UpTime = 0;
//         TDateTime LocalDateTime = 0;
//         TServerMasterSlaveType ServerType = msMaster;
//         TServerInfoArchiving Archiving;       // nested record: a Bytes parameter
//         QByteArray Thumbnail;                 // TBytes: a Bytes parameter
//         AnsiString Host;                      // same C++ type as TBytes: marked with KFIELD_ANSI
//     };
//     KESTROVA_RECORD_FIELDS(TServerInfo,
//         KFIELD(UpTime),
//         KFIELD(LocalDateTime),
//         KFIELD(ServerType),
//         KFIELD(Archiving),
//         KFIELD(Thumbnail),
//         KFIELD_ANSI(Host));
//
//     class TCommCommandServerType : public TCommCommand {
//         KESTROVA_CLASS(TCommCommandServerType, TCommCommand)
//         TServerMasterSlaveType ServerType = msMaster;
//         bool IsFailover = false;
//     };
//     // In the class's source file (it also registers the class by its name):
//     KESTROVA_CLASS_FIELDS(TCommCommandServerType,
//         KFIELD(ServerType),
//         KFIELD(IsFailover));
//
// A record may also show a field over fields it holds (a rectangle's corners over its edges): a
// view, listed with KFIELD_VIEW(Name), is read through the member function `Name()` and written
// back through `SetName(value)`; it travels like a field of the getter's type. A view is written
// back only when it loaded: a nested record view that does not read whole leaves the record as
// it was.
//
// A class lists only the fields it declares itself; the walk writes them first and then those of
// each ancestor up to the root, as the parameter order on the wire requires. A class without
// fields of its own still needs KESTROVA_CLASS_FIELDS(Name) for its name and creation by name.
// Records and enumerations declared inside a class body use the KESTROVA_MEMBER_... forms.
//
// Field kinds and their parameters (the name is the field's name):
//   integers of 8, 16 or 32 bits    Integer, strict on load (converted to the field's width)
//   64-bit integers                 Int64, strict
//   float, double, TDateTime        Double, strict
//   enumerations and bool           String with the value's identifier ("True", "msMaster");
//                                   lenient: a missing, empty or unknown name leaves the field
//                                   as it was; names match without regard to ASCII case
//   char (KFIELD_ANSI) / QChar      AnsiString / String of one character, lenient
//   AnsiString (KFIELD_ANSI)        AnsiString, lenient
//   QString                         String, lenient
//   TSet<E>                         Bytes, the set's raw bytes, lenient (empty set)
//   TDUID                           String, its 36-character text, lenient (all zero)
//   TLatLngValue                    Single, strict
//   QByteArray (TBytes)             Bytes, lenient
//   a record with a field list      Bytes holding its own blob (same callback); lenient, and a
//                                   nested load that fails does not fail the outer one
//   anything else (lists, objects)  the TUnsupportedFieldTypeProc by field name; for classes,
//                                   saving skips such fields and loading calls the callback
//
// Contract:
//  1. Strict means a missing or differently typed parameter ends the load with false; fields
//     before it keep their new values, fields after it are untouched. Lenient reads take the
//     empty value instead. Saves add parameters in field order; a save that fails leaves the
//     parameters added before the failure in the set.
//  2. Nothing raises: every walk reports failure as false.
//  3. Every walk started by `Serialize`/`Deserialize` or by the object forms of
//     `TClassSerialization` runs inside a `TRtti` scope, so walks run one at a time in the
//     process; callers of the other operations open the scope themselves when they need it.
//  4. Ownership: parameter sets are the caller's; the serializers keep nothing.
#pragma once

#include "foundation/params/CommParams.h"
#include "foundation/params/Rtti.h"
#include "foundation/util/DUID.h"
#include "foundation/util/LatLngValue.h"

#include <tuple>
#include <type_traits>

// How a QByteArray or char field travels.
enum TFieldForm {
    ffDefault, // QByteArray as Bytes
    ffAnsi,    // QByteArray as AnsiString, char as a one-character AnsiString
};

template <typename Owner, typename M>
struct TFieldDef {
    QString Name; // literal data: copying it allocates nothing
    M Owner::*Member;
    TFieldForm Form;
};

template <typename Owner, typename M>
TFieldDef<Owner, M> MakeFieldDef(QString name, M Owner::*member, TFieldForm form) {
    return {std::move(name), member, form};
}

// A field shown over other fields: `Get` gives its value, `Set` stores one.
template <typename Owner, typename M>
struct TFieldView {
    QString Name;
    M (Owner::*Get)() const;
    void (Owner::*Set)(M);
    TFieldForm Form;
};

template <typename Owner, typename M>
TFieldView<Owner, M> MakeFieldView(QString name, M (Owner::*get)() const, void (Owner::*set)(M)) {
    return {std::move(name), get, set, ffDefault};
}

#define KFIELD(Field) MakeFieldDef(QStringLiteral(#Field), &Self::Field, ffDefault)
#define KFIELD_VIEW(Field) MakeFieldView(QStringLiteral(#Field), &Self::Field, &Self::Set##Field)
#define KFIELD_ANSI(Field) MakeFieldDef(QStringLiteral(#Field), &Self::Field, ffAnsi)

#define KESTROVA_RECORD_FIELDS(Record, ...)                                                                  \
    KESTROVA_RECORD_FIELDS_IMPL([[maybe_unused]] inline, Record, __VA_ARGS__)
#define KESTROVA_MEMBER_RECORD_FIELDS(Record, ...) KESTROVA_RECORD_FIELDS_IMPL(friend, Record, __VA_ARGS__)
#define KESTROVA_RECORD_FIELDS_IMPL(Linkage, Record, ...)                                                    \
    Linkage auto KestrovaRecordFields(const Record*) {                                                       \
        using Self [[maybe_unused]] = Record;                                                                \
        return std::make_tuple(__VA_ARGS__);                                                                 \
    }

template <typename T>
concept FieldRecord = requires(const T* record) {
    KestrovaRecordFields(record);
};

class TRecordSerialization {
public:
    template <FieldRecord T>
    static bool SaveRecordParams(const T& record, TCommParams& params,
                                 const TUnsupportedFieldTypeProc& proc = {});
    template <FieldRecord T>
    static bool LoadRecordParams(T& record, TCommParams& params, const TUnsupportedFieldTypeProc& proc = {});
    // A fresh set, `SaveRecordParams` (its result not checked), its blob.
    template <FieldRecord T>
    static QByteArray SerializeRecord(const T& record, const TUnsupportedFieldTypeProc& proc = {});
    // A fresh set read from `data` (a bad blob leaves it empty), then `LoadRecordParams`.
    template <FieldRecord T>
    static bool DeserializeRecord(T& record, const QByteArray& data,
                                  const TUnsupportedFieldTypeProc& proc = {});

    // The same two inside a TRtti scope.
    template <FieldRecord T>
    static QByteArray Serialize(const T& record, const TUnsupportedFieldTypeProc& proc = {}) {
        TRtti scope;
        return SerializeRecord(record, proc);
    }
    template <FieldRecord T>
    static bool Deserialize(T& record, const QByteArray& data, const TUnsupportedFieldTypeProc& proc = {}) {
        TRtti scope;
        return DeserializeRecord(record, data, proc);
    }
};

class TClassSerialization {
public:
    // Walk the public fields that `type` and its ancestors list, own fields first.
    static bool SaveClassParams(const TClassInfo& type, const TRttiObject& object, TCommParams& params,
                                const TUnsupportedFieldTypeProc& proc = {});
    static bool LoadClassParams(const TClassInfo& type, TRttiObject& object, TCommParams& params,
                                const TUnsupportedFieldTypeProc& proc = {});
    // The same over the object's actual class, inside a TRtti scope.
    static bool SaveClassParams(const TRttiObject& object, TCommParams& params,
                                const TUnsupportedFieldTypeProc& proc = {});
    static bool LoadClassParams(TRttiObject& object, TCommParams& params,
                                const TUnsupportedFieldTypeProc& proc = {});
};

// Base of objects stored as parameter sets. Owner thread: the creator's; no lock.
class TSerializableObject : public TRttiObject {
    KESTROVA_CLASS(TSerializableObject, TRttiObject)
    // The base writes and reads nothing and reports false.
    virtual bool SaveParams(TCommParams& params);
    virtual bool LoadParams(TCommParams& params);
    // A fresh set filled by SaveParams, as a blob.
    virtual QByteArray Serialize();
    // `data` read into a fresh set (a bad blob leaves it empty and is not checked), then LoadParams.
    virtual bool Deserialize(const QByteArray& data);
};

// In a class's source file: the fields the class declares itself, and its registration by name.
#define KESTROVA_CLASS_FIELDS(Class, ...)                                                                    \
    const TClassInfo& Class::StaticClassInfo() {                                                             \
        static const TClassInfo info(                                                                        \
            u"" #Class, &Class::Inherited::StaticClassInfo(), serialization_detail::CreatorOf<Class>(),      \
            [](const TRttiObject& object, TCommParams& params, const TUnsupportedFieldTypeProc& proc) {      \
                using Self [[maybe_unused]] = Class;                                                         \
                serialization_detail::SaveFields<serialization_detail::wkClass>(                             \
                    static_cast<const Class&>(object), std::make_tuple(__VA_ARGS__), params, proc);          \
            },                                                                                               \
            [](TRttiObject& object, TCommParams& params, const TUnsupportedFieldTypeProc& proc) {            \
                using Self [[maybe_unused]] = Class;                                                         \
                serialization_detail::LoadFields<serialization_detail::wkClass>(                             \
                    static_cast<Class&>(object), std::make_tuple(__VA_ARGS__), params, proc);                \
            });                                                                                              \
        return info;                                                                                         \
    }                                                                                                        \
    [[maybe_unused]] static const bool kestrovaRegistered##Class =                                           \
        (TRtti::RegisterType(Class::StaticClassInfo()), true)

// ---- Implementation -----------------------------------------------------------------------------

namespace serialization_detail {

enum TWalkKind { wkRecord, wkClass };

template <typename T>
struct IsSet : std::false_type {};
template <typename E>
struct IsSet<TSet<E>> : std::true_type {};

template <typename M>
constexpr bool kIsCharacter =
    std::is_same_v<M, char> || std::is_same_v<M, char8_t> || std::is_same_v<M, char16_t> ||
    std::is_same_v<M, char32_t> || std::is_same_v<M, wchar_t>;

template <typename M>
constexpr bool kIsInteger = std::is_integral_v<M> && !std::is_same_v<M, bool> && !kIsCharacter<M>;

template <typename Class>
TRttiObject* (*CreatorOf())() {
    if constexpr (std::is_default_constructible_v<Class> && !std::is_abstract_v<Class>)
        return []() -> TRttiObject* { return new Class(); };
    else
        return nullptr;
}

// Out-of-line pieces shared by every instantiation.
void SaveEnum(TCommParams& params, const QString& name, const TEnumInfo& info, int ordinal);
// The ordinal named by the parameter, or -1 when it is missing, empty or names no value.
int LoadEnum(TCommParams& params, const QString& name, const TEnumInfo& info);
void CallUnsupported(const TUnsupportedFieldTypeProc& proc, const QString& name, TCommParams& params);

template <TWalkKind Walk, typename M>
void SaveField(TCommParams& params, const QString& name, const M& value, TFieldForm form,
               const TUnsupportedFieldTypeProc& proc) {
    if constexpr (std::is_same_v<M, QByteArray>) {
        if (form == ffAnsi)
            params.CreateAnsiStringParam(name, value);
        else
            params.CreateBytesParam(name, value);
    } else if constexpr (std::is_same_v<M, char>) {
        params.CreateAnsiStringParam(name, AnsiString(1, value));
    } else if constexpr (std::is_same_v<M, QChar> || std::is_same_v<M, char16_t>) {
        params.CreateStringParam(name, QString(QChar(value)));
    } else if constexpr (std::is_same_v<M, QString>) {
        params.CreateStringParam(name, value);
    } else if constexpr (std::is_same_v<M, bool> || std::is_enum_v<M>) {
        static_assert(NamedEnum<M>, "an enumeration field needs KESTROVA_ENUM_NAMES");
        SaveEnum(params, name, KestrovaEnumInfo(static_cast<const M*>(nullptr)), int(value));
    } else if constexpr (std::is_same_v<M, TDUID>) {
        params.CreateStringParam(name, value.ToString());
    } else if constexpr (std::is_same_v<M, TLatLngValue>) {
        params.CreateSingleParam(name, value.AsSingle());
    } else if constexpr (IsSet<M>::value) {
        params.CreateBytesParam(
            name, QByteArray(reinterpret_cast<const char*>(value.Bytes()), qsizetype(M::kByteSize)));
    } else if constexpr (kIsInteger<M> && sizeof(M) <= 4) {
        params.CreateIntegerParam(name, static_cast<int32_t>(value));
    } else if constexpr (kIsInteger<M>) {
        params.CreateInt64Param(name, static_cast<int64_t>(value));
    } else if constexpr (std::is_floating_point_v<M>) {
        params.CreateDoubleParam(name, static_cast<double>(value));
    } else if constexpr (FieldRecord<M>) {
        params.CreateBytesParam(name, TRecordSerialization::SerializeRecord(value, proc));
    } else if constexpr (Walk == wkRecord) {
        CallUnsupported(proc, name, params);
    }
}

template <TWalkKind Walk, typename M>
void LoadField(TCommParams& params, const QString& name, M& value, TFieldForm form,
               const TUnsupportedFieldTypeProc& proc) {
    const QString& key = name;
    if constexpr (std::is_same_v<M, QByteArray>) {
        value = form == ffAnsi ? params.ReadAnsiStringParam(key, rmUseDefaultOnException, {})
                               : params.ReadBytesParam(key, rmUseDefaultOnException, {});
    } else if constexpr (std::is_same_v<M, char>) {
        const AnsiString text = params.ReadAnsiStringParam(key, rmUseDefaultOnException, {});
        value = text.isEmpty() ? '\0' : text[0];
    } else if constexpr (std::is_same_v<M, QChar> || std::is_same_v<M, char16_t>) {
        const QString text = params.ReadStringParam(key, rmUseDefaultOnException, {});
        value = M(text.isEmpty() ? QChar() : text[0]);
    } else if constexpr (std::is_same_v<M, QString>) {
        value = params.ReadStringParam(key, rmUseDefaultOnException, {});
    } else if constexpr (std::is_same_v<M, bool> || std::is_enum_v<M>) {
        static_assert(NamedEnum<M>, "an enumeration field needs KESTROVA_ENUM_NAMES");
        const int ordinal = LoadEnum(params, name, KestrovaEnumInfo(static_cast<const M*>(nullptr)));
        if (ordinal >= 0)
            value = static_cast<M>(ordinal);
    } else if constexpr (std::is_same_v<M, TDUID>) {
        value.FromString(params.ReadStringParam(key, rmUseDefaultOnException, {}));
    } else if constexpr (std::is_same_v<M, TLatLngValue>) {
        value = params.ReadSingleParam(key, rmStrict, 0);
    } else if constexpr (IsSet<M>::value) {
        const QByteArray bytes = params.ReadBytesParam(key, rmUseDefaultOnException, {});
        value.SetBytes(bytes.constData(), size_t(bytes.size()));
    } else if constexpr (kIsInteger<M> && sizeof(M) <= 4) {
        value = static_cast<M>(params.ReadIntegerParam(key, rmStrict, 0));
    } else if constexpr (kIsInteger<M>) {
        value = static_cast<M>(params.ReadInt64Param(key, rmStrict, 0));
    } else if constexpr (std::is_floating_point_v<M>) {
        value = static_cast<M>(params.ReadDoubleParam(key, rmStrict, 0));
    } else if constexpr (FieldRecord<M>) {
        TRecordSerialization::DeserializeRecord(
            value, params.ReadBytesParam(key, rmUseDefaultOnException, {}), proc);
    } else {
        CallUnsupported(proc, name, params);
    }
}

template <TWalkKind Walk, typename Object, typename Owner, typename M>
void SaveFieldOf(const Object& object, const TFieldDef<Owner, M>& field, TCommParams& params,
                 const TUnsupportedFieldTypeProc& proc) {
    SaveField<Walk>(params, field.Name, object.*(field.Member), field.Form, proc);
}

template <TWalkKind Walk, typename Object, typename Owner, typename M>
void SaveFieldOf(const Object& object, const TFieldView<Owner, M>& field, TCommParams& params,
                 const TUnsupportedFieldTypeProc& proc) {
    SaveField<Walk>(params, field.Name, (object.*(field.Get))(), field.Form, proc);
}

template <TWalkKind Walk, typename Object, typename Owner, typename M>
void LoadFieldOf(Object& object, const TFieldDef<Owner, M>& field, TCommParams& params,
                 const TUnsupportedFieldTypeProc& proc) {
    LoadField<Walk>(params, field.Name, object.*(field.Member), field.Form, proc);
}

template <TWalkKind Walk, typename Object, typename Owner, typename M>
void LoadFieldOf(Object& object, const TFieldView<Owner, M>& field, TCommParams& params,
                 const TUnsupportedFieldTypeProc& proc) {
    // Starts from the current value, so what the load leaves alone stays as it was. A strict read
    // that raises skips the write-back, and so does a nested record that does not read whole.
    M value = (object.*(field.Get))();
    if constexpr (FieldRecord<M>) {
        if (!TRecordSerialization::DeserializeRecord(
                value, params.ReadBytesParam(field.Name, rmUseDefaultOnException, {}), proc))
            return;
    } else {
        LoadField<Walk>(params, field.Name, value, field.Form, proc);
    }
    (object.*(field.Set))(value);
}

template <TWalkKind Walk, typename Object, typename Fields>
void SaveFields(const Object& object, const Fields& fields, TCommParams& params,
                const TUnsupportedFieldTypeProc& proc) {
    std::apply([&](const auto&... field) { (SaveFieldOf<Walk>(object, field, params, proc), ...); }, fields);
}

template <TWalkKind Walk, typename Object, typename Fields>
void LoadFields(Object& object, const Fields& fields, TCommParams& params,
                const TUnsupportedFieldTypeProc& proc) {
    std::apply([&](const auto&... field) { (LoadFieldOf<Walk>(object, field, params, proc), ...); }, fields);
}

// Runs a walk and turns any exception into false. A template, so that a walk is called directly
// instead of through a function object that would be allocated for each record.
template <typename Walk>
bool Guarded(Walk&& walk) {
    try {
        walk();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace serialization_detail

template <FieldRecord T>
bool TRecordSerialization::SaveRecordParams(const T& record, TCommParams& params,
                                            const TUnsupportedFieldTypeProc& proc) {
    return serialization_detail::Guarded([&] {
        serialization_detail::SaveFields<serialization_detail::wkRecord>(
            record, KestrovaRecordFields(static_cast<const T*>(nullptr)), params, proc);
    });
}

template <FieldRecord T>
bool TRecordSerialization::LoadRecordParams(T& record, TCommParams& params,
                                            const TUnsupportedFieldTypeProc& proc) {
    return serialization_detail::Guarded([&] {
        serialization_detail::LoadFields<serialization_detail::wkRecord>(
            record, KestrovaRecordFields(static_cast<const T*>(nullptr)), params, proc);
    });
}

template <FieldRecord T>
QByteArray TRecordSerialization::SerializeRecord(const T& record, const TUnsupportedFieldTypeProc& proc) {
    TCommParams params;
    SaveRecordParams(record, params, proc);
    return params.Serialize();
}

template <FieldRecord T>
bool TRecordSerialization::DeserializeRecord(T& record, const QByteArray& data,
                                             const TUnsupportedFieldTypeProc& proc) {
    TCommParams params;
    params.Deserialize(data);
    return LoadRecordParams(record, params, proc);
}
