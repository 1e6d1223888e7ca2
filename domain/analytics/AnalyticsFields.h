// The typed parameter form in which the analytics records travel, walked over one field list per
// record: a record states its fields once, with KESTROVA_ANALYTICS_FIELDS after its declaration
// (KFIELD lines, as in foundation/params/Serialization.h), and both directions follow it.
//
// Field kinds and their parameters (the name is the field's name):
//   integers up to 32 bits, enumerations   Integer (the ordinal); required
//   float                                  Single; required
//   double                                 DateTime (the records hold no other doubles); required
//   QString                                String; missing: empty
//   QByteArray                             Bytes; missing: empty
//   TRect                                  Bytes holding the rectangle blob (RectFields.h)
//   TPointArray                            Bytes holding the point-array blob (PointArrays.h)
//   a set of person features               String holding its key texts (PersonFeatures.h);
//                                          missing: empty set
//
// Contract:
//  1. `SaveAnalyticsFields` appends the parameters in field order.
//  2. `LoadAnalyticsFields` reads in field order. A required field that is missing or of another
//     type ends the load with false: the fields before it keep their new values, those after it
//     are not read. A rectangle or point array that does not read makes the result false but the
//     load goes on; a rectangle that does not read whole leaves the field as it was, a point array
//     keeps what its own reading rules leave (PointArrays.h).
//  3. Nothing raises; free functions without state.
#pragma once

#include "domain/analytics/PersonFeatures.h"
#include "domain/analytics/PointArrays.h"
#include "foundation/graphics/RectFields.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/Serialization.h"

#include <tuple>
#include <type_traits>

#define KESTROVA_ANALYTICS_FIELDS(Type, ...)                                                                 \
    [[maybe_unused]] inline auto KestrovaAnalyticsFields(const Type*) {                                      \
        using Self [[maybe_unused]] = Type;                                                                  \
        return std::make_tuple(__VA_ARGS__);                                                                 \
    }

namespace analytics_fields_detail {

template <typename M>
constexpr bool kUnsupported = false;

template <typename M>
void SaveOne(TCommParams& params, const QString& name, const M& value) {
    if constexpr (std::is_enum_v<M> || (std::is_integral_v<M> && !std::is_same_v<M, bool> && sizeof(M) <= 4))
        params.CreateIntegerParam(name, std::int32_t(value));
    else if constexpr (std::is_same_v<M, float>)
        params.CreateSingleParam(name, value);
    else if constexpr (std::is_same_v<M, double>)
        params.CreateDateTimeParam(name, value);
    else if constexpr (std::is_same_v<M, QString>)
        params.CreateStringParam(name, value);
    else if constexpr (std::is_same_v<M, QByteArray>)
        params.CreateBytesParam(name, value);
    else if constexpr (std::is_same_v<M, TRect>)
        params.CreateBytesParam(name, TRecordSerialization::Serialize(value));
    else if constexpr (std::is_same_v<M, TPointArray>)
        params.CreateBytesParam(name, SerializePointArray(value));
    else if constexpr (std::is_same_v<M, TAnalyticsObjectPropertyPersonFeatureTypes>)
        params.CreateStringParam(name, PersonFeaturesToText(value));
    else
        static_assert(kUnsupported<M>, "no analytics parameter for this field kind");
}

// False when the load must stop (a required field); `ok` turns false for a nested blob that did
// not read.
template <typename M>
bool LoadOne(TCommParams& params, const QString& name, M& value, bool& ok) {
    // A required field that is missing or of another type ends the load: checked without the
    // exception of a strict read, as damaged records are common.
    const auto required = [&](const auto* param) {
        if (param == nullptr) {
            ok = false;
            return false;
        }
        if constexpr (std::is_enum_v<M>)
            value = M(std::underlying_type_t<M>(param->Value));
        else
            value = M(param->Value);
        return true;
    };
    try {
        if constexpr (std::is_enum_v<M> ||
                      (std::is_integral_v<M> && !std::is_same_v<M, bool> && sizeof(M) <= 4)) {
            return required(params.FindParamOfType<TCommParamInteger>(name));
        } else if constexpr (std::is_same_v<M, float>) {
            return required(params.FindParamOfType<TCommParamSingle>(name));
        } else if constexpr (std::is_same_v<M, double>) {
            return required(params.FindParamOfType<TCommParamDateTime>(name));
        } else if constexpr (std::is_same_v<M, QString>) {
            value = params.ReadStringParam(name, rmUseDefaultOnException, {});
        } else if constexpr (std::is_same_v<M, QByteArray>) {
            value = params.ReadBytesParam(name, rmUseDefaultOnException, {});
        } else if constexpr (std::is_same_v<M, TRect>) {
            TRect read = value;
            if (TRecordSerialization::Deserialize(read,
                                                  params.ReadBytesParam(name, rmUseDefaultOnException, {})))
                value = read;
            else
                ok = false;
        } else if constexpr (std::is_same_v<M, TPointArray>) {
            if (!DeserializePointArray(params.ReadBytesParam(name, rmUseDefaultOnException, {}), value))
                ok = false;
        } else if constexpr (std::is_same_v<M, TAnalyticsObjectPropertyPersonFeatureTypes>) {
            value = PersonFeaturesFromText(params.ReadStringParam(name, rmUseDefaultOnException, {}));
        } else {
            static_assert(kUnsupported<M>, "no analytics parameter for this field kind");
        }
        return true;
    } catch (const Exception&) {
        ok = false;
        return false;
    }
}

} // namespace analytics_fields_detail

template <typename T>
void SaveAnalyticsFields(const T& record, TCommParams& params) {
    std::apply(
        [&](const auto&... field) {
            (analytics_fields_detail::SaveOne(params, field.Name, record.*(field.Member)), ...);
        },
        KestrovaAnalyticsFields(static_cast<const T*>(nullptr)));
}

template <typename T>
bool LoadAnalyticsFields(T& record, TCommParams& params) {
    bool ok = true;
    std::apply(
        [&](const auto&... field) {
            // && stops at the first required field that fails.
            static_cast<void>(
                (analytics_fields_detail::LoadOne(params, field.Name, record.*(field.Member), ok) && ...));
        },
        KestrovaAnalyticsFields(static_cast<const T*>(nullptr)));
    return ok;
}
