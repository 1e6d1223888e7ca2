// Global events: named server objects tied to no device, which a client triggers by name to run
// their actions, and the ten commands with which clients list, fetch, change, delete, switch,
// trigger them and set who may use them. The player registers the commands so that received
// commands of these names are understood; it sends none.
//
// Byte form of `TGlobalEventData`, written and read in this order: Boolean "GAC" (`Active`),
// String "GNA" (`Name`), String "GDE" (`Description`), Single "GLA" and "GLO" (the coordinates),
// Bytes "GEA" (the action set's own blob, domain/base/EventActions.h), String "GUR" and "GUG"
// (the rights texts of users and groups on the event, carried unread).
//
// Contract: records are plain values; commands as every command (foundation/params/
// CommCommand.h). Nothing here raises.
#pragma once

#include "domain/base/EventActions.h"
#include "domain/base/RecordParams.h"
#include "domain/base/RegistrationResult.h"
#include "domain/objects/ObjectLists.h"
#include "domain/objects/SystemObjects.h"
#include "domain/objects/UserTypes.h"
#include "foundation/util/LatLngValue.h"

#include <QByteArray>
#include <QString>
#include <array>

struct TGlobalEventData {
    bool Active = false;
    QString Name;
    QString Description;
    TLatLngValue Latitude;
    TLatLngValue Longitude;
    TEventActions EventActions;
    QString UserRights;
    QString UserGroupRights;

    QByteArray Serialize() const;
    // Reads a blob over the record's current values (it is not reset first): every field reached
    // takes the value read or its fallback (false, empty texts, no actions). False when "GLA" or
    // "GLO" is missing or of another type; the actions and both rights texts then keep their
    // values. Bytes that are no blob read as an empty set.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TGlobalEventData&, const TGlobalEventData&) = default;
};

// Field form: "AllRecords".
class TCommCommandGetGlobalEventList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetGlobalEventList, TCommCommand)
    bool AllRecords = false;
};

// "List", the object-description list (ObjectLists.h).
class TCommCommandGlobalEventList : public TCommCommandObjectDescriptionList {
    KESTROVA_CLASS(TCommCommandGlobalEventList, TCommCommandObjectDescriptionList)
};

// Field form: "Name", "Admin".
class TCommCommandGetGlobalEvent : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetGlobalEvent, TCommCommand)
    QString Name;
    bool Admin = false;
};

// "Data" Bytes (optional), then "RegistrationError" (read first, required); the record's result.
class TCommCommandGlobalEvent : public TCommCommandRecordAnswer<TGlobalEventData> {
    KESTROVA_CLASS(TCommCommandGlobalEvent, TCommCommandRegistrationResult)
};

// "Data" Bytes (optional); the record's result.
class TCommCommandSetGlobalEvent : public TCommCommandWithRecord<TGlobalEventData> {
    KESTROVA_CLASS(TCommCommandSetGlobalEvent, TCommCommand)
};

// Field form: "GlobalEvents", the names as the server writes them.
class TCommCommandDelGlobalEvents : public TCommCommand {
    KESTROVA_CLASS(TCommCommandDelGlobalEvents, TCommCommand)
    QString GlobalEvents;
};

// Field form of its base: "RegistrationError" by value name.
class TCommCommandGlobalEventOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandGlobalEventOK, TCommCommandRegistrationResult)
};

// Field form: "Active", "Events".
class TCommCommandSetGlobalEventActive : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetGlobalEventActive, TCommCommand)
    bool Active = false;
    QString Events;
};

// Field form: "GlobalEvents", "RegistrationAction" ("tdConceder" grants, "tdNegar" denies),
// "ObjectType" (a system-object type's name), "Selected".
class TCommCommandSetGlobalEventObjectsRights : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetGlobalEventObjectsRights, TCommCommand)
    QString GlobalEvents;
    TTipoAcaoUsers RegistrationAction = tdConceder;
    TSystemObjectType ObjectType = soUnknown;
    QString Selected;
};

// Field form: "Event", the name of the event to trigger.
class TCommCommandTriggerGlobalEvent : public TCommCommand {
    KESTROVA_CLASS(TCommCommandTriggerGlobalEvent, TCommCommand)
    QString Event;
};

// The ten classes in their order of registration.
const std::array<TCommCommandClass, 10>& GlobalEventCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterGlobalEventCommands();
