// Analytics events: what an analytics engine reports when a rule fires, one class per kind, each
// identified on the wire by its event code and made from the code by `CreateAnalyticsEvent`.
// Events always travel as the pair of code and event blob.
//
// Event blob: Integer "ID", DateTime "StartTime", DateTime "EndTime", String "ZoneName", String
// "ObjectClass", Integer "Status", Bytes "Metadata" (`GetMetadata`). The four classes that carry a
// picture (codes 11, 12, 13 and 36) hold it in their metadata: Bytes "JPEGData" (the JPEG picture
// as it came; nothing here decodes it) and Bytes "Rect" (the rectangle blob of the region of
// interest). The other classes have empty metadata and ignore what they are given.
//
// The codes are the stored values and do not follow the order in which the kinds are listed (the
// counting lines carry 15 and 16, tailgating 14, camera tampering 10).
//
// Contract:
//  1. Loading never raises: "ID", "StartTime", "EndTime" and "Status" are required (the first one
//     missing or of another type ends the load with false, the fields before it keeping their new
//     values); the texts and "Metadata" read as empty when missing. A picture whose "Rect" does
//     not read keeps its rectangle.
//  2. An event belongs to the thread that uses it; no lock.
#pragma once

#include "domain/analytics/AnalyticsFields.h"
#include "foundation/graphics/Rect.h"
#include "foundation/params/Serialization.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class TAnalyticsEvent : public TSerializableObject {
    KESTROVA_CLASS(TAnalyticsEvent, TSerializableObject)
    TAnalyticsEvent() = default;
    TAnalyticsEvent(const TAnalyticsEvent&) = delete;
    TAnalyticsEvent& operator=(const TAnalyticsEvent&) = delete;

    // Always true.
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    // The event-specific data as a blob; empty for kinds without any.
    virtual QByteArray GetMetadata() const { return {}; }
    // Takes event-specific data from a blob; kinds without any ignore it.
    virtual void SetMetadata(const QByteArray&) {}
    // The kind's event code; 0 for the base.
    virtual std::int32_t GetEventType() const { return 0; }

    // Copies ID, StartTime, EndTime, ZoneName, ObjectClass and Status; with `copyMetadata` it
    // also hands the source's metadata to this event's SetMetadata, so a kind without a picture
    // drops the source's picture.
    void Assign(const TAnalyticsEvent& source, bool copyMetadata);

    std::int32_t ID = 0;
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    // The zone or rule the event refers to.
    QString ZoneName;
    // The class of the object involved.
    QString ObjectClass;
    // Carried as it is.
    std::uint8_t Status = 0;
};
KESTROVA_ANALYTICS_FIELDS(TAnalyticsEvent, KFIELD(ID), KFIELD(StartTime), KFIELD(EndTime), KFIELD(ZoneName),
                          KFIELD(ObjectClass), KFIELD(Status));

// The kinds that carry a picture of the scene or face.
class TAnalyticsPictureEvent : public TAnalyticsEvent {
    KESTROVA_CLASS(TAnalyticsPictureEvent, TAnalyticsEvent)
    // Empty bytes should the blob not be made.
    QByteArray GetMetadata() const override;
    void SetMetadata(const QByteArray& data) override;

    // The JPEG picture, carried and never decoded here.
    QByteArray JPEGData;
    // The region of interest in that picture.
    TRect Rect;
};
KESTROVA_ANALYTICS_FIELDS(TAnalyticsPictureEvent, KFIELD(JPEGData), KFIELD(Rect));

// The kinds, in the order in which they were declared (not that of their codes), each with its
// base and its event code.
#define KESTROVA_ANALYTICS_EVENT_KINDS(X)                                                                    \
    X(TAnalyticsEventPresence, TAnalyticsEvent, 1)                                                           \
    X(TAnalyticsEventEnter, TAnalyticsEvent, 2)                                                              \
    X(TAnalyticsEventExit, TAnalyticsEvent, 3)                                                               \
    X(TAnalyticsEventAppear, TAnalyticsEvent, 4)                                                             \
    X(TAnalyticsEventDisappear, TAnalyticsEvent, 5)                                                          \
    X(TAnalyticsEventStopped, TAnalyticsEvent, 6)                                                            \
    X(TAnalyticsEventLoitering, TAnalyticsEvent, 7)                                                          \
    X(TAnalyticsEventDirectionFilter, TAnalyticsEvent, 8)                                                    \
    X(TAnalyticsEventSpeedFilter, TAnalyticsEvent, 9)                                                        \
    X(TAnalyticsEventTailgating, TAnalyticsEvent, 14)                                                        \
    X(TAnalyticsEventCountingLineA, TAnalyticsEvent, 15)                                                     \
    X(TAnalyticsEventCountingLineB, TAnalyticsEvent, 16)                                                     \
    X(TAnalyticsEventSmoke, TAnalyticsEvent, 17)                                                             \
    X(TAnalyticsEventFire, TAnalyticsEvent, 18)                                                              \
    X(TAnalyticsEventCameraTampering, TAnalyticsEvent, 10)                                                   \
    X(TAnalyticsEventAbandonedObject, TAnalyticsPictureEvent, 11)                                            \
    X(TAnalyticsEventRemovedObject, TAnalyticsPictureEvent, 12)                                              \
    X(TAnalyticsEventFaceDetection, TAnalyticsPictureEvent, 13)                                              \
    X(TAnalyticsEventObjectConditionChange, TAnalyticsEvent, 19)                                             \
    X(TAnalyticsEventFollowingRoute, TAnalyticsEvent, 20)                                                    \
    X(TAnalyticsEventSimilarity, TAnalyticsEvent, 21)                                                        \
    X(TAnalyticsEventOccupancy, TAnalyticsEvent, 22)                                                         \
    X(TAnalyticsEventVideoSynopsis, TAnalyticsEvent, 23)                                                     \
    X(TAnalyticsEventDetection, TAnalyticsEvent, 24)                                                         \
    X(TAnalyticsEventNonDetection, TAnalyticsEvent, 25)                                                      \
    X(TAnalyticsEventSoundClassification, TAnalyticsEvent, 26)                                               \
    X(TAnalyticsEventQueue, TAnalyticsEvent, 27)                                                             \
    X(TAnalyticsEventWrongDirection, TAnalyticsEvent, 28)                                                    \
    X(TAnalyticsEventIllegalParking, TAnalyticsEvent, 29)                                                    \
    X(TAnalyticsEventTurnRound, TAnalyticsEvent, 30)                                                         \
    X(TAnalyticsEventVehicleExist, TAnalyticsEvent, 31)                                                      \
    X(TAnalyticsEventCrossLane, TAnalyticsEvent, 32)                                                         \
    X(TAnalyticsEventLaneChange, TAnalyticsEvent, 33)                                                        \
    X(TAnalyticsEventLogicalRule, TAnalyticsEvent, 34)                                                       \
    X(TAnalyticsEventThermal, TAnalyticsEvent, 35)                                                           \
    X(TAnalyticsEventFaceRecognition, TAnalyticsPictureEvent, 36)

// One class per kind: `Name(source)` makes an event of this kind holding a copy of the source's
// fields and metadata.
#define KESTROVA_ANALYTICS_EVENT_CLASS(Name, Base, Code)                                                     \
    class Name final : public Base {                                                                         \
        KESTROVA_CLASS(Name, Base)                                                                           \
        Name() = default;                                                                                    \
        explicit Name(const TAnalyticsEvent& source) { Assign(source, true); }                               \
        Name(const Name& source) : Name(static_cast<const TAnalyticsEvent&>(source)) {}                      \
        std::int32_t GetEventType() const override { return Code; }                                          \
    };

KESTROVA_ANALYTICS_EVENT_KINDS(KESTROVA_ANALYTICS_EVENT_CLASS)

#undef KESTROVA_ANALYTICS_EVENT_CLASS

// A new event of the kind of that code, all fields zero or empty, owned by the caller; nullptr for
// a code outside 1..36.
TAnalyticsEvent* CreateAnalyticsEvent(std::int32_t code);
