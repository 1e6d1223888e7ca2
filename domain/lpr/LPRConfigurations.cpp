/*
 * Converts LPR configurations and LPR events to and from parameter blobs. Configurations go
 * through the generic field serializer, while events are written and read by hand under fixed
 * parameter names. Those names must match between the event's two methods, because a misspelt one
 * would not fail the load but quietly leave the default in place. Event equality is built on the
 * same writer.
 */
#include "domain/lpr/LPRConfigurations.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"

QByteArray TLPRConfigurationData::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TLPRConfigurationData::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

// Nested lists and actions are serialized to blobs of their own and stored as Bytes, and
// `Schedule` is stored as it is. Enumerations go out as numbers, so `lelTriggerWhenNotFound`
// travels as 1 and reordering the enumerators would change the meaning of stored events.
QByteArray TLPREventData::Serialize() const {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("Name"), Name);
    params.CreateStringParam(QStringLiteral("Description"), Description);
    params.CreateBytesParam(QStringLiteral("LPRConfigurations"), LPRConfigurations.Serialize());
    params.CreateBytesParam(QStringLiteral("LPRLists"), LPRLists.Serialize());
    params.CreateIntegerParam(QStringLiteral("EventLogic"), int32_t(EventLogic));
    params.CreateBooleanParam(QStringLiteral("DoNotTriggerRepeatedPlates"), DoNotTriggerRepeatedPlates);
    params.CreateIntegerParam(QStringLiteral("DoNotTriggerRepeatedPlatesSeconds"),
                              DoNotTriggerRepeatedPlatesSeconds);
    params.CreateBooleanParam(QStringLiteral("TriggerOverSpeed"), TriggerOverSpeed);
    params.CreateIntegerParam(QStringLiteral("TriggerOverSpeedValue"), TriggerOverSpeedValue);
    params.CreateIntegerParam(QStringLiteral("PlateExpirationLogic"), int32_t(PlateExpirationLogic));
    params.CreateIntegerParam(QStringLiteral("MinimumReliability"), int32_t(MinimumReliability));
    params.CreateBooleanParam(QStringLiteral("MiddlewareTriggerOnlyIfFound"), MiddlewareTriggerOnlyIfFound);
    params.CreateBytesParam(QStringLiteral("Schedule"), Schedule);
    params.CreateBytesParam(QStringLiteral("EventActions"), EventActions.Serialize());
    return params.Serialize();
}

namespace {

// `value` is the fallback for a missing parameter. The number is narrowed to one byte before the
// cast, so 2 stays 2 and 257 reads as 1.
template <typename E>
E OptionalOrdinal(const TCommParams& params, QStringView name, E value) {
    return E(uint8_t(params.ReadIntegerParam(name, rmUseDefaultOnException, int32_t(value))));
}

} // namespace

bool TLPREventData::Deserialize(const QByteArray& data) {
    // Resetting comes before parsing, so a rejected blob leaves defaults and not the previous
    // event. The reads below also rely on it: they pass the field's current value as fallback, so
    // a missing `TriggerOverSpeedValue` ends up as 1.
    SetDefaults();
    TCommParams params;
    if (!params.Deserialize(data))
        return false;
    return GuardedLoad([&] {
        const auto flag = [&](QStringView name, bool value) {
            return params.ReadBooleanParam(name, rmUseDefaultOnException, value);
        };
        const auto number = [&](QStringView name, int32_t value) {
            return params.ReadIntegerParam(name, rmUseDefaultOnException, value);
        };
        Name = params.ReadStringParam(u"Name", rmUseDefaultOnException, {});
        Description = params.ReadStringParam(u"Description", rmUseDefaultOnException, {});
        Schedule = params.ReadBytesParam(u"Schedule", rmUseDefaultOnException, {});
        EventLogic = OptionalOrdinal(params, u"EventLogic", EventLogic);
        DoNotTriggerRepeatedPlates = flag(u"DoNotTriggerRepeatedPlates", DoNotTriggerRepeatedPlates);
        DoNotTriggerRepeatedPlatesSeconds =
            number(u"DoNotTriggerRepeatedPlatesSeconds", DoNotTriggerRepeatedPlatesSeconds);
        TriggerOverSpeed = flag(u"TriggerOverSpeed", TriggerOverSpeed);
        TriggerOverSpeedValue = number(u"TriggerOverSpeedValue", TriggerOverSpeedValue);
        PlateExpirationLogic = OptionalOrdinal(params, u"PlateExpirationLogic", PlateExpirationLogic);
        MinimumReliability = OptionalOrdinal(params, u"MinimumReliability", MinimumReliability);
        MiddlewareTriggerOnlyIfFound = flag(u"MiddlewareTriggerOnlyIfFound", MiddlewareTriggerOnlyIfFound);
        // The nested readers run only for parameters that are present; otherwise the lists and
        // actions keep their defaults. Their return values do not count towards the result, unlike
        // in the commands that report their reader's result.
        if (params.ParamExists(QStringLiteral("LPRConfigurations")))
            LPRConfigurations.Deserialize(
                params.ReadBytesParam(u"LPRConfigurations", rmUseDefaultOnException, {}));
        if (params.ParamExists(QStringLiteral("LPRLists")))
            LPRLists.Deserialize(params.ReadBytesParam(u"LPRLists", rmUseDefaultOnException, {}));
        if (params.ParamExists(QStringLiteral("EventActions")))
            EventActions.Deserialize(params.ReadBytesParam(u"EventActions", rmUseDefaultOnException, {}));
        return true;
    });
}

// Compares the serialized bytes, so a new field takes part in equality only once `Serialize`
// writes it.
bool operator==(const TLPREventData& a, const TLPREventData& b) {
    return a.Serialize() == b.Serialize();
}
