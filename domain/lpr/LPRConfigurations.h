// The LPR configuration records of a server: a configuration (camera, engine, where recognition
// runs, rights, communication-failure events), the global LPR options, the working status of a
// configuration, a camera that configurations can use, and an LPR event that fires on recognised
// plates. The LPR command set carries them; the player creates none of them on its own paths.
//
// Byte forms: every record but `TLPREventData` travels in the field form of
// foundation/params/Serialization.h (a parameter per field named like it; Booleans and
// enumerations by value name; a DUID as its text; nested records as Bytes). The event actions
// inside a configuration's events therefore travel as "Actions" and "Receivers" (String
// "UserGroups", "Users"). `TLPREventData` has a hand form: String "Name", "Description", Bytes
// "LPRConfigurations", "LPRLists" (string arrays), Integer "EventLogic", Boolean
// "DoNotTriggerRepeatedPlates", Integer "DoNotTriggerRepeatedPlatesSeconds", Boolean
// "TriggerOverSpeed", Integer "TriggerOverSpeedValue", Integer "PlateExpirationLogic",
// "MinimumReliability", Boolean "MiddlewareTriggerOnlyIfFound", Bytes "Schedule", Bytes
// "EventActions" (the action set's own form, with "ReceiversUserGroups" and "ReceiversUsers").
//
// Contract: plain values without thread affinity; nothing raises. The edge server's password is a
// peer's data: carried and written back, never logged or shown.
#pragma once

#include "domain/base/CommunicationEvents.h"
#include "domain/base/EventActions.h"
#include "domain/base/ProcessingServers.h"
#include "domain/lpr/LPRData.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/SerializableStringArray.h"
#include "foundation/util/DUID.h"

#include <QByteArray>
#include <QString>

enum TLPRConfigurationOptionSaveMode : uint8_t { lsmDatabase, lsmDisk };
KESTROVA_ENUM_NAMES(TLPRConfigurationOptionSaveMode, lsmDatabase, lsmDisk);

enum TLPREventLogic : uint8_t { lelTriggerWhenFound, lelTriggerWhenNotFound };
KESTROVA_ENUM_NAMES(TLPREventLogic, lelTriggerWhenFound, lelTriggerWhenNotFound);

enum TLPREventPlateExpirationLogic : uint8_t {
    exlTriggerAllPlates,
    exlTriggerOnlyNotExpiredPlates,
    exlTriggerOnlyExpiredPlates,
};
KESTROVA_ENUM_NAMES(TLPREventPlateExpirationLogic, exlTriggerAllPlates, exlTriggerOnlyNotExpiredPlates,
                    exlTriggerOnlyExpiredPlates);

struct TLPRConfigurationServerData {
    QString MediaProfile;
    QString Network;
    bool UseSSL = false;
    TLPREngineType Engine = lprNone;
    friend bool operator==(const TLPRConfigurationServerData&, const TLPRConfigurationServerData&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRConfigurationServerData, KFIELD(MediaProfile), KFIELD(Network), KFIELD(UseSSL),
                       KFIELD(Engine));

// Where the configuration runs on an edge server (domain/base/ProcessingServers.h).
using TLPRConfigurationEdgeServerData = TProcessingEdgeServerData;

struct TLPRMiddlewareAction {
    QString Name;
    bool Active = false;
    friend bool operator==(const TLPRMiddlewareAction&, const TLPRMiddlewareAction&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRMiddlewareAction, KFIELD(Name), KFIELD(Active));

// A configuration's communication events (domain/base/CommunicationEvents.h).
using TLPRConfigurationDataEventsCommunicationFailure = TCommunicationFailureEvent;
using TLPRConfigurationDataEventsCommunicationRestored = TCommunicationRestoredEvent;
using TLPRConfigurationDataEventsCommunication = TCommunicationEvents;
using TLPRConfigurationDataEvents = TObjectEvents;

// One LPR configuration.
struct TLPRConfigurationData {
    bool Active = false;
    QString Name;
    QString Description;
    QString Camera;
    TLPRProcessingType ProcessingType = lpNone;
    TLPRConfigurationServerData ServerData;
    TLPRConfigurationEdgeServerData EdgeServerData;
    QByteArray EngineData;
    QByteArray OperationSchedule;
    QString SurroundingCameras;
    QString UserRights;
    QString UserGroupRights;
    TLPRMiddlewareAction MiddlewareAction;
    TLPRConfigurationDataEvents Events;

    QByteArray Serialize() const;
    // Not cleared first; fields missing read as empty. True: the record has no required field.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TLPRConfigurationData&, const TLPRConfigurationData&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRConfigurationData, KFIELD(Active), KFIELD(Name), KFIELD(Description),
                       KFIELD(Camera), KFIELD(ProcessingType), KFIELD(ServerData), KFIELD(EdgeServerData),
                       KFIELD(EngineData), KFIELD(OperationSchedule), KFIELD(SurroundingCameras),
                       KFIELD(UserRights), KFIELD(UserGroupRights), KFIELD(MiddlewareAction), KFIELD(Events));

struct TLPRMiddlewareServer {
    QString Host;
    int32_t Port = 0;
    bool Active = false;
    friend bool operator==(const TLPRMiddlewareServer&, const TLPRMiddlewareServer&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRMiddlewareServer, KFIELD(Host), KFIELD(Port), KFIELD(Active));

// The server's global LPR options.
struct TLPRConfigurationOptions {
    TLPRConfigurationOptionSaveMode SaveMode = lsmDatabase;
    QString SaveLocation;
    bool SaveSurroundingCameraImages = false;
    bool ActivateRecordCleaner = false;
    int32_t RecordCleanerDays = 0;
    bool ResizeImages = false;
    int32_t ResizeImagesWidth = 0;
    int32_t ResizeImagesHeight = 0;
    int32_t ImageBuffer = 0;
    TLPRMiddlewareServer MiddlewareConfig;
    TLPRSpeedMetric SpeedMetric = smKMh;
    friend bool operator==(const TLPRConfigurationOptions&, const TLPRConfigurationOptions&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRConfigurationOptions, KFIELD(SaveMode), KFIELD(SaveLocation),
                       KFIELD(SaveSurroundingCameraImages), KFIELD(ActivateRecordCleaner),
                       KFIELD(RecordCleanerDays), KFIELD(ResizeImages), KFIELD(ResizeImagesWidth),
                       KFIELD(ResizeImagesHeight), KFIELD(ImageBuffer), KFIELD(MiddlewareConfig),
                       KFIELD(SpeedMetric));

// The frame counts of the LPR server that serves a configuration (domain/base/ProcessingServers.h).
using TLPRServerStatus = TProcessingServerStatus;

// The working status of one configuration: "Name", "Description", "Camera", then the fields of the
// shared record in their order.
struct TLPRConfigurationStatus : TProcessingConfigurationStatus {
    friend bool operator==(const TLPRConfigurationStatus&, const TLPRConfigurationStatus&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRConfigurationStatus, KFIELD(Name), KFIELD(Description), KFIELD(Camera),
                       KFIELD(MediaProfile), KFIELD(FPS), KFIELD(ActiveTime), KFIELD(InactiveTime),
                       KFIELD(Working), KFIELD(Status), KFIELD(Address), KFIELD(ProcessingNetwork),
                       KFIELD(LostFrames), KFIELD(CurrentServer));

// A camera that an LPR configuration can use.
struct TLPRConfigurationCamera {
    QString Camera;
    QString Model;
    QString Firmware;
    TDUID Group; // the camera's group; all zero at the top level
    QString MediaProfiles;
    friend bool operator==(const TLPRConfigurationCamera&, const TLPRConfigurationCamera&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRConfigurationCamera, KFIELD(Camera), KFIELD(Model), KFIELD(Firmware),
                       KFIELD(Group), KFIELD(MediaProfiles));

// An LPR event.
struct TLPREventData {
    QString Name;
    QString Description;
    TSerializableStringArray LPRConfigurations;
    TSerializableStringArray LPRLists;
    TLPREventLogic EventLogic = lelTriggerWhenFound;
    bool DoNotTriggerRepeatedPlates = false;
    int32_t DoNotTriggerRepeatedPlatesSeconds = 1;
    bool TriggerOverSpeed = false;
    int32_t TriggerOverSpeedValue = 1;
    TLPREventPlateExpirationLogic PlateExpirationLogic = exlTriggerAllPlates;
    TLPRReliability MinimumReliability = ccNone;
    bool MiddlewareTriggerOnlyIfFound = false;
    QByteArray Schedule;
    TEventActions EventActions;

    void SetDefaults() { *this = {}; }
    QByteArray Serialize() const;
    // `SetDefaults`; false for bytes that are no blob; otherwise every parameter present is read
    // (each one missing keeps its default) and the result is true.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TLPREventData& a, const TLPREventData& b);
};

class TLPRConfigurationDataList : public TSerializableSimpleDataList<TLPRConfigurationData> {};
class TLPRConfigurationStatusList : public TSerializableSimpleDataList<TLPRConfigurationStatus> {};
class TLPRConfigurationCameraList : public TSerializableSimpleDataList<TLPRConfigurationCamera> {};
