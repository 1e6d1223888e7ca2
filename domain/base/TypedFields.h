// The typed parameter form of a record, walked over the record's one field list
// (KESTROVA_RECORD_FIELDS): the form in which action settings and similar small records travel.
//
// It differs from the field form of foundation/params/Serialization.h only in how values are
// typed, so a record that has both forms lists its fields once:
//   bool                   Boolean
//   enumerations           Integer holding the ordinal
//   integers up to 32 bits Integer
//   QString                String
//   QByteArray             Bytes
//   a record with a list   Bytes holding the nested record's typed blob
//
// Contract: free functions without shared state; nothing raises. Reading is lenient: a missing or
// differently typed parameter leaves its field as it was, so callers start from `SetDefaults`.
#pragma once

#include "foundation/params/CommParams.h"
#include "foundation/params/Serialization.h"

#include <type_traits>

template <FieldRecord T>
void SaveTypedFields(const T& record, TCommParams& params);
template <FieldRecord T>
void LoadTypedFields(T& record, const TCommParams& params);

// A fresh set filled by `SaveTypedFields`, as a blob.
template <FieldRecord T>
QByteArray SerializeTypedFields(const T& record) {
    TCommParams params;
    SaveTypedFields(record, params);
    return params.Serialize();
}

// Reads a typed blob into `record`; false, with the record untouched, when the bytes are no
// parameter blob.
template <FieldRecord T>
bool DeserializeTypedFields(T& record, const QByteArray& data) {
    TCommParams params;
    if (!params.Deserialize(data))
        return false;
    LoadTypedFields(record, params);
    return true;
}

namespace typed_fields_detail {

template <typename M>
constexpr bool kUnsupported = false;

template <typename M>
void SaveOne(TCommParams& params, const QString& name, const M& value) {
    if constexpr (std::is_same_v<M, bool>)
        params.CreateBooleanParam(name, value);
    else if constexpr (std::is_enum_v<M>)
        params.CreateIntegerParam(name, int32_t(value));
    else if constexpr (std::is_integral_v<M> && sizeof(M) <= 4)
        params.CreateIntegerParam(name, int32_t(value));
    else if constexpr (std::is_same_v<M, QString>)
        params.CreateStringParam(name, value);
    else if constexpr (std::is_same_v<M, QByteArray>)
        params.CreateBytesParam(name, value);
    else if constexpr (FieldRecord<M>)
        params.CreateBytesParam(name, SerializeTypedFields(value));
    else
        static_assert(kUnsupported<M>, "no typed parameter for this field kind");
}

template <typename M>
void LoadOne(const TCommParams& params, const QString& name, M& value) {
    const TCommParam* param = params.FindParam(name);
    if (param == nullptr)
        return;
    if constexpr (std::is_same_v<M, bool>) {
        value = params.ReadBooleanParam(name, rmUseDefaultOnException, value);
    } else if constexpr (std::is_enum_v<M>) {
        // Enumerations of the typed form have a one-byte underlying type, which keeps every
        // ordinal a stored record may hold.
        using U = std::underlying_type_t<M>;
        value = M(U(params.ReadIntegerParam(name, rmUseDefaultOnException, int32_t(value))));
    } else if constexpr (std::is_integral_v<M> && sizeof(M) <= 4) {
        value = M(params.ReadIntegerParam(name, rmUseDefaultOnException, int32_t(value)));
    } else if constexpr (std::is_same_v<M, QString>) {
        value = params.ReadStringParam(name, rmUseDefaultOnException, value);
    } else if constexpr (std::is_same_v<M, QByteArray>) {
        value = params.ReadBytesParam(name, rmUseDefaultOnException, value);
    } else if constexpr (FieldRecord<M>) {
        if (param->ParamType() == ptBytes)
            DeserializeTypedFields(value, params.ReadBytesParam(name, rmUseDefaultOnException, {}));
    } else {
        static_assert(kUnsupported<M>, "no typed parameter for this field kind");
    }
}

} // namespace typed_fields_detail

template <FieldRecord T>
void SaveTypedFields(const T& record, TCommParams& params) {
    std::apply(
        [&](const auto&... field) {
            (typed_fields_detail::SaveOne(params, field.Name, record.*(field.Member)), ...);
        },
        KestrovaRecordFields(static_cast<const T*>(nullptr)));
}

template <FieldRecord T>
void LoadTypedFields(T& record, const TCommParams& params) {
    std::apply(
        [&](const auto&... field) {
            (typed_fields_detail::LoadOne(params, field.Name, record.*(field.Member)), ...);
        },
        KestrovaRecordFields(static_cast<const T*>(nullptr)));
}
