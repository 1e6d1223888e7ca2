// Operational maps: geographic maps on which a server shows chosen object kinds with their
// coordinates, optionally within an area, and streams the events of chosen categories. The
// records of a map and of one object placed on it, and the command set with which a client
// fetches the objects, subscribes to the live monitor, receives coordinate updates and events and
// asks for the cached events. The player registers the classes; it sends none.
//
// Byte forms:
//  - `TOperationalMapData`: a blob of Boolean "Activated", String "DUID" (its text), String
//    "Name", "Description", "Events" (the comma-terminated category keys), "UserRights",
//    "UserGroupRights", then the shown kinds as Boolean "ShowObjectsCameras" and
//    "ShowObjectsMaps", then the area as Single "AreaBoundaryNWLatitude",
//    "AreaBoundaryNWLongitude", "AreaBoundarySELatitude", "AreaBoundarySELongitude", Boolean
//    "AreaLimitRadius", Single "AreaLatitude", "AreaLongitude", Integer "AreaRadius". Reading
//    refuses bytes that are no whole blob and a "DUID" that is no identifier text before anything
//    changes; then the rest in that order, "Events" last. The area's Singles and Integer are
//    required: a missing one stops the read with false, the fields before it changed and the
//    categories kept. Other parameters read as false or empty when missing.
//  - `TOperationalMapObjectData`: the field form of foundation/params/Serialization.h, Bytes
//    "ObjData" (the object in the field form of `TSystemObjectData`, type by name, identifiers as
//    text), Single "Latitude" and "Longitude" (required), String "IconFilename".
//  - The object list: "CO" and "REC0" ..., items in addition order.
//
// Commands, in parameter order:
//  - `TCommCommandGetOperationalMapObjects`: field form, String "DUID", Bytes "Objects" (the
//    shown kinds, "Cameras" and "Maps" as the texts True and False);
//  - `TCommCommandOperationalMapObjects`: Bytes "List", the list's blob, uncompressed (`DUID`
//    does not travel);
//  - `TCommCommandOperationalMapRealTimeMonitorSubscribe`: Bytes "MapData";
//  - `TCommCommandOperationalMapRealTimeMonitorSubscribeOK`: nothing;
//  - `TCommCommandOperationalMapObjectCoordinatesUpdated`: Bytes "Obj";
//  - `TCommCommandOperationalMapEvent`: Bytes "Event", the event record's own blob;
//  - `TCommCommandOperationalMapDownloadCachedEvents`: field form, String "MapID".
// A load reads its one Bytes parameter (empty when missing) and reports the record's or list's
// result: an empty map or object is refused, an empty list reads as an empty list.
//
// Contract: records are plain values; commands as every command (foundation/params/
// CommCommand.h) and own their lists. Reading never raises.
#pragma once

#include "domain/events/Events.h"
#include "domain/objects/SystemObjects.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"
#include "foundation/util/DUID.h"
#include "foundation/util/LatLngValue.h"

#include <QString>
#include <array>
#include <cstdint>

struct TOperationalMapDataShowObjects {
    bool Cameras = false;
    bool Maps = false;

    // Boolean prefix + "Cameras" and prefix + "Maps" (the prefix completed as the set joins names).
    void SaveParams(TCommParams& params, QString prefix) const;
    // Each false when missing.
    void ReadParams(const TCommParams& params, QString prefix);
    friend bool operator==(const TOperationalMapDataShowObjects&,
                           const TOperationalMapDataShowObjects&) = default;
};
KESTROVA_RECORD_FIELDS(TOperationalMapDataShowObjects, KFIELD(Cameras), KFIELD(Maps));

struct TOperationalMapDataArea {
    TLatLngBoundsValues Boundary;
    bool LimitRadius = false;
    TLatLngValue Latitude;
    TLatLngValue Longitude;
    int32_t Radius = 0;

    void SaveParams(TCommParams& params, QString prefix) const;
    // Raises the strict reads' errors for a missing or mistyped Single or "Radius".
    void ReadParams(const TCommParams& params, QString prefix);
    friend bool operator==(const TOperationalMapDataArea& a, const TOperationalMapDataArea& b);
};

struct TOperationalMapData {
    bool Activated = false;
    TDUID DUID;
    QString Name;
    QString Description;
    TOperationalMapDataShowObjects ShowObjects;
    TOperationalMapDataArea Area;
    TEventCategoryTypes Events;
    QString UserRights;
    QString UserGroupRights;

    // Empty bytes when building the blob raises.
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TOperationalMapData&, const TOperationalMapData&) = default;
};

struct TOperationalMapObjectData {
    TSystemObjectData ObjData;
    TLatLngValue Latitude;
    TLatLngValue Longitude;
    QString IconFilename;

    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TOperationalMapObjectData& a, const TOperationalMapObjectData& b);
};
KESTROVA_RECORD_FIELDS(TOperationalMapObjectData, KFIELD(ObjData), KFIELD(Latitude), KFIELD(Longitude),
                       KFIELD(IconFilename));

class TOperationalMapObjectDataList : public TSerializableSimpleDataList<TOperationalMapObjectData> {};

class TCommCommandGetOperationalMapObjects : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetOperationalMapObjects, TCommCommand)
    TDUID DUID;
    TOperationalMapDataShowObjects Objects;
};

class TCommCommandOperationalMapObjects : public TCommCommand {
    KESTROVA_CLASS(TCommCommandOperationalMapObjects, TCommCommand)
    TDUID DUID;
    TOperationalMapObjectDataList List;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandOperationalMapRealTimeMonitorSubscribe : public TCommCommand {
    KESTROVA_CLASS(TCommCommandOperationalMapRealTimeMonitorSubscribe, TCommCommand)
    TOperationalMapData MapData;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandOperationalMapRealTimeMonitorSubscribeOK : public TCommCommand {
    KESTROVA_CLASS(TCommCommandOperationalMapRealTimeMonitorSubscribeOK, TCommCommand)
};

class TCommCommandOperationalMapObjectCoordinatesUpdated : public TCommCommand {
    KESTROVA_CLASS(TCommCommandOperationalMapObjectCoordinatesUpdated, TCommCommand)
    TOperationalMapObjectData Obj;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandOperationalMapEvent : public TCommCommand {
    KESTROVA_CLASS(TCommCommandOperationalMapEvent, TCommCommand)
    TDadosEvento Event;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandOperationalMapDownloadCachedEvents : public TCommCommand {
    KESTROVA_CLASS(TCommCommandOperationalMapDownloadCachedEvents, TCommCommand)
    TDUID MapID;
};

// The seven classes in their order of registration.
const std::array<TCommCommandClass, 7>& OperationalMapCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterOperationalMapCommands();
