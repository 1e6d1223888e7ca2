// The maps' shared vocabulary and command set: the layer types of map objects, the auxiliary data
// a map editor or viewer fetches about the objects it can place, the live-status monitor of a
// map, and the information panels of a camera and an I/O device. The player registers the
// command classes so that received commands of these names are understood; it sends none, and
// the layer types are also the kinds of the map icons (MapImageRepository.h).
//
// Two record forms:
//  - field form (foundation/params/Serialization.h: one parameter per field, named like it;
//    Booleans and enumerations as the value's name, identifiers as text, coordinates as Single,
//    required, like Integers, Int64 and Doubles): the auxiliary records and the information
//    panels;
//  - hand form, a blob of short parameters in field order, for the two monitor records:
//    `TMapMetadataMonitorSubscribe` String "ObjID", Integer "ObjType", String "ParentID", Integer
//    "ParentType", Bytes "Params"; `TMapMetadataObjectStatus` the same four, Boolean "Active",
//    Integer "Status", Boolean "State", Bytes "Data". The Integers are required; the rest read as
//    empty or false when missing. A read stops at the first failure; fields read before it keep
//    their new values.
// Lists travel as "CO" and "REC0" ..., items in addition order, each in its record's form.
//
// Commands, in parameter order:
//  - `TCommCommandSetMapsActive`: field form, "Active", "Maps";
//  - `TCommCommandGetAuxiliaryMapData`: nothing;
//  - `TCommCommandAuxiliaryMapData`: Bytes "Cameras", "IODevices", "GlobalEvents", "Maps",
//    "OperationalMaps", "SystemObjectGroups", each a list's blob, uncompressed; a missing one
//    reads as an empty list, and the load stops with false at the first list that does not read;
//  - `TCommCommandMapMetadataMonitorSubscribe`: String "MapName", String "ServerID", Bytes
//    "Objects" (the list's blob); the load reports the list's result;
//  - `TCommCommandMapMetadataMonitorSubscribeResponse`: field form, "MapName", "OpResult";
//  - `TCommCommandMapMetadataMonitorObjectStatus`: Bytes "Status" (the list's blob);
//  - the information requests: field form, "CameraName" or "IODeviceName";
//  - the information answers: field form, Bytes "Data" holding the panel record's field form.
//
// Contract: records are plain values; commands as every command (foundation/params/
// CommCommand.h) and own their lists. Nothing here raises: serialisers give empty bytes on error,
// readers and loads give false.
#pragma once

#include "domain/events/ClientObjectStatus.h"
#include "domain/objects/SystemObjects.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"
#include "foundation/util/DUID.h"
#include "foundation/util/LatLngValue.h"
#include "media/camera/RecordingOperation.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

enum TMapLayerType : uint8_t {
    ltNone,
    ltCamera,
    ltIODevice,
    ltPreset,
    ltManualEventAction,
    ltAlarmInputStatus,
    ltAlarmInputEvent,
    ltAlarmOutputStatus,
    ltAlarmOutputAction,
    ltMapLink,
    ltGlobalEventAction,
    ltGlobalEventStatus,
    ltManualEventStatus,
    ltAlarmVirtualStatus,
    ltOperationalMapLink,
};
KESTROVA_ENUM_NAMES(TMapLayerType, ltNone, ltCamera, ltIODevice, ltPreset, ltManualEventAction,
                    ltAlarmInputStatus, ltAlarmInputEvent, ltAlarmOutputStatus, ltAlarmOutputAction,
                    ltMapLink, ltGlobalEventAction, ltGlobalEventStatus, ltManualEventStatus,
                    ltAlarmVirtualStatus, ltOperationalMapLink);

enum TMapMetadataMonitorSubscribeResult : uint8_t { srSubscribed, srMapDeactivated, srMapNotFound };
KESTROVA_ENUM_NAMES(TMapMetadataMonitorSubscribeResult, srSubscribed, srMapDeactivated, srMapNotFound);

// One text that identifies an object of a map; converts to and from a string unchanged.
struct TMapObjectID {
    QString Value;

    TMapObjectID() = default;
    TMapObjectID(const QString& value) : Value(value) {}
    operator QString() const { return Value; }
    friend bool operator==(const TMapObjectID&, const TMapObjectID&) = default;
};

struct TMapAuxiliaryCameraData {
    QString Name;
    QString Description;
    TDUID Group;
    TLatLngValue Latitude;
    TLatLngValue Longitude;
    QString Presets;
    QString ManualEvents;
    int32_t AlarmInputs = 0;
    QString AlarmInputEvents;
    int32_t AlarmOutputs = 0;
    QString AlarmOutputActions;
    int32_t AlarmVirtualPorts = 0;
    bool LiveFeedbackSupport = false;
};
KESTROVA_RECORD_FIELDS(TMapAuxiliaryCameraData, KFIELD(Name), KFIELD(Description), KFIELD(Group),
                       KFIELD(Latitude), KFIELD(Longitude), KFIELD(Presets), KFIELD(ManualEvents),
                       KFIELD(AlarmInputs), KFIELD(AlarmInputEvents), KFIELD(AlarmOutputs),
                       KFIELD(AlarmOutputActions), KFIELD(AlarmVirtualPorts), KFIELD(LiveFeedbackSupport));

struct TMapAuxiliaryIODeviceData {
    QString Name;
    QString Description;
    int32_t InputPorts = 0;
    QString AlarmInputEvents;
    int32_t OutputPorts = 0;
    QString AlarmOutputActions;
    int32_t VirtualPorts = 0;
};
KESTROVA_RECORD_FIELDS(TMapAuxiliaryIODeviceData, KFIELD(Name), KFIELD(Description), KFIELD(InputPorts),
                       KFIELD(AlarmInputEvents), KFIELD(OutputPorts), KFIELD(AlarmOutputActions),
                       KFIELD(VirtualPorts));

struct TMapAuxiliaryObjectData {
    TSystemObjectType ObjectType = soUnknown;
    TDUID DUID;
    QString Name;
    QString Description;
    TLatLngValue Latitude;
    TLatLngValue Longitude;
};
KESTROVA_RECORD_FIELDS(TMapAuxiliaryObjectData, KFIELD(ObjectType), KFIELD(DUID), KFIELD(Name),
                       KFIELD(Description), KFIELD(Latitude), KFIELD(Longitude));

struct TMapMetadataInfoCamera {
    QString Name;
    QString DefaultName;
    bool ShowRestrictedFields = false;
    QString StatusAlarmInputs;
    TRecordingOperation RecordingType = roDoNotRecord;
    bool Motion = false;
    bool ShowMotion = false;
    QString Address;
    int32_t Port = 0;
    int64_t UsedDiskSpace = 0;
    double RecordingDays = 0;
    double EstimatedRecordingDays = 0;
};
KESTROVA_RECORD_FIELDS(TMapMetadataInfoCamera, KFIELD(Name), KFIELD(DefaultName),
                       KFIELD(ShowRestrictedFields), KFIELD(StatusAlarmInputs), KFIELD(RecordingType),
                       KFIELD(Motion), KFIELD(ShowMotion), KFIELD(Address), KFIELD(Port),
                       KFIELD(UsedDiskSpace), KFIELD(RecordingDays), KFIELD(EstimatedRecordingDays));

struct TMapMetadataInfoIODevice {
    QString Name;
    QString DefaultName;
    bool ShowRestrictedFields = false;
    QString StatusAlarmInputs;
    QString Address;
    int32_t Port = 0;
};
KESTROVA_RECORD_FIELDS(TMapMetadataInfoIODevice, KFIELD(Name), KFIELD(DefaultName),
                       KFIELD(ShowRestrictedFields), KFIELD(StatusAlarmInputs), KFIELD(Address),
                       KFIELD(Port));

// One object whose status a map viewer wants.
struct TMapMetadataMonitorSubscribe {
    TMapObjectID ObjID;
    TMapLayerType ObjType = ltNone;
    TMapObjectID ParentID;
    TMapLayerType ParentType = ltNone;
    QByteArray Params;

    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TMapMetadataMonitorSubscribe&,
                           const TMapMetadataMonitorSubscribe&) = default;
};

// The status of one object of a map.
struct TMapMetadataObjectStatus {
    TMapObjectID ObjID;
    TMapLayerType ObjType = ltNone;
    TMapObjectID ParentID;
    TMapLayerType ParentType = ltNone;
    bool Active = false;
    TClientObjectStatusType Status = ccsNone;
    bool State = false;
    QByteArray Data;

    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TMapMetadataObjectStatus&, const TMapMetadataObjectStatus&) = default;
};

class TMapAuxiliaryCameraDataList : public TSerializableSimpleDataList<TMapAuxiliaryCameraData> {};
class TMapAuxiliaryIODeviceDataList : public TSerializableSimpleDataList<TMapAuxiliaryIODeviceData> {};
class TMapAuxiliaryObjectDataList : public TSerializableSimpleDataList<TMapAuxiliaryObjectData> {};

// A list whose items travel in their records' own byte forms.
template <typename T>
class TMapOwnFormList : public TSerializableSimpleDataList<T> {
public:
    QByteArray SerializeItem(const T& value) override { return value.Serialize(); }
    bool DeserializeItem(T& value, const QByteArray& data) override { return value.Deserialize(data); }
};
class TMapMetadataMonitorSubscribeList : public TMapOwnFormList<TMapMetadataMonitorSubscribe> {};
class TMapMetadataObjectStatusList : public TMapOwnFormList<TMapMetadataObjectStatus> {};

class TCommCommandSetMapsActive : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetMapsActive, TCommCommand)
    bool Active = false;
    QString Maps;
};

class TCommCommandGetAuxiliaryMapData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetAuxiliaryMapData, TCommCommand)
};

class TCommCommandAuxiliaryMapData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAuxiliaryMapData, TCommCommand)
    TMapAuxiliaryCameraDataList Cameras;
    TMapAuxiliaryIODeviceDataList IODevices;
    TMapAuxiliaryObjectDataList GlobalEvents;
    TMapAuxiliaryObjectDataList Maps;
    TMapAuxiliaryObjectDataList OperationalMaps;
    TSystemObjectGroupDataList SystemObjectGroups;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandMapMetadataMonitorSubscribe : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMapMetadataMonitorSubscribe, TCommCommand)
    QString MapName;
    QString ServerID;
    TMapMetadataMonitorSubscribeList Objects;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandMapMetadataMonitorSubscribeResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMapMetadataMonitorSubscribeResponse, TCommCommand)
    QString MapName;
    TMapMetadataMonitorSubscribeResult OpResult = srSubscribed;
};

class TCommCommandMapMetadataMonitorObjectStatus : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMapMetadataMonitorObjectStatus, TCommCommand)
    TMapMetadataObjectStatusList Status;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandGetMapMetadataInfoCamera : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetMapMetadataInfoCamera, TCommCommand)
    QString CameraName;
};

class TCommCommandMapMetadataInfoCamera : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMapMetadataInfoCamera, TCommCommand)
    TMapMetadataInfoCamera Data;
};

class TCommCommandGetMapMetadataInfoIODevice : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetMapMetadataInfoIODevice, TCommCommand)
    QString IODeviceName;
};

class TCommCommandMapMetadataInfoIODevice : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMapMetadataInfoIODevice, TCommCommand)
    TMapMetadataInfoIODevice Data;
};

// The ten classes in their order of registration.
const std::array<TCommCommandClass, 10>& MapCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterMapCommands();
