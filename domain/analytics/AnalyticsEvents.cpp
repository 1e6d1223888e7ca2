/*
 * Saves, loads, copies and creates analytics events. The common fields go through the shared field
 * helpers, while whatever is specific to a kind passes as one "Metadata" blob through the virtual
 * GetMetadata and SetMetadata, so the base code needs no knowledge of pictures. Registration and
 * creation both expand from the list of kinds in the header.
 */
#include "domain/analytics/AnalyticsEvents.h"

KESTROVA_CLASS_FIELDS(TAnalyticsEvent);
KESTROVA_CLASS_FIELDS(TAnalyticsPictureEvent);

bool TAnalyticsEvent::SaveParams(TCommParams& params) {
    SaveAnalyticsFields(*this, params);
    params.CreateBytesParam(QStringLiteral("Metadata"), GetMetadata());
    return true;
}

bool TAnalyticsEvent::LoadParams(TCommParams& params) {
    // A failed load returns before SetMetadata, so the event's metadata stays untouched.
    if (!LoadAnalyticsFields(*this, params))
        return false;
    SetMetadata(params.ReadBytesParam(u"Metadata", rmUseDefaultOnException, {}));
    return true;
}

void TAnalyticsEvent::Assign(const TAnalyticsEvent& source, bool copyMetadata) {
    ID = source.ID;
    StartTime = source.StartTime;
    EndTime = source.EndTime;
    ZoneName = source.ZoneName;
    ObjectClass = source.ObjectClass;
    Status = source.Status;
    if (copyMetadata)
        SetMetadata(source.GetMetadata());
}

QByteArray TAnalyticsPictureEvent::GetMetadata() const {
    TCommParams params;
    SaveAnalyticsFields(*this, params);
    return params.Serialize();
}

void TAnalyticsPictureEvent::SetMetadata(const QByteArray& data) {
    TCommParams params;
    // Neither result is passed on, so metadata that does not read cannot fail the event's load.
    params.Deserialize(data);
    LoadAnalyticsFields(*this, params);
}

#define KESTROVA_ANALYTICS_EVENT_REGISTRATION(Name, Base, Code) KESTROVA_CLASS_FIELDS(Name);
KESTROVA_ANALYTICS_EVENT_KINDS(KESTROVA_ANALYTICS_EVENT_REGISTRATION)
#undef KESTROVA_ANALYTICS_EVENT_REGISTRATION

TAnalyticsEvent* CreateAnalyticsEvent(std::int32_t code) {
    switch (code) {
// Each row of the list becomes one case, so two kinds sharing a code would not compile.
#define KESTROVA_ANALYTICS_EVENT_CREATION(Name, Base, Code)                                                  \
    case Code:                                                                                               \
        return new Name();
        KESTROVA_ANALYTICS_EVENT_KINDS(KESTROVA_ANALYTICS_EVENT_CREATION)
#undef KESTROVA_ANALYTICS_EVENT_CREATION
    default:
        return nullptr;
    }
}
