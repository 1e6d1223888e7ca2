// Failover monitors: server objects that watch another recording server and run their failover
// actions when it stops answering and their failback actions when it comes back, and the ten
// commands with which clients list, fetch, change, delete, switch and query them. The player
// registers the commands so that received commands of these names are understood; it sends none.
//
// Byte form of `TFailoverServerMonitorData` (written in this order): Boolean "Active", String
// "Name", "Description", "Address", Integer "Port", String "Password", Bytes "FailoverActions"
// and "FailbackActions" (each the action set's own blob, domain/base/EventActions.h), Single
// "Latitude" and "Longitude". It is read in the order Active, Name, Description, Address, Port,
// Password, Latitude, Longitude, FailoverActions, FailbackActions.
//
// `Password` is the password that reaches the watched server: a peer's wire data, carried and
// written back, never logged or shown.
//
// Contract: records are plain values; commands as every command (foundation/params/
// CommCommand.h). Nothing here raises.
#pragma once

#include "domain/base/EventActions.h"
#include "domain/base/RecordParams.h"
#include "domain/base/RegistrationResult.h"
#include "domain/objects/ObjectLists.h"
#include "foundation/util/LatLngValue.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

struct TFailoverServerMonitorData {
    bool Active = false;
    QString Name;
    QString Description;
    QString Address; // the watched server
    int32_t Port = 0;
    QString Password;
    TEventActions FailoverActions;
    TEventActions FailbackActions;
    TLatLngValue Latitude;
    TLatLngValue Longitude;

    QByteArray Serialize() const;
    // Reads a blob over the record's current values (it is not reset first): every field reached
    // takes the value read or its fallback (false, empty texts, no actions). False when "Port",
    // "Latitude" or "Longitude" is missing or of another type; the fields after it in the reading
    // order (the action sets always among them) keep their values. Bytes that are no blob read as
    // an empty set.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TFailoverServerMonitorData&, const TFailoverServerMonitorData&) = default;
};

class TCommCommandGetFailoverServerMonitorList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetFailoverServerMonitorList, TCommCommand)
};

// "List", the object-description list (ObjectLists.h).
class TCommCommandFailoverServerMonitorList : public TCommCommandObjectDescriptionList {
    KESTROVA_CLASS(TCommCommandFailoverServerMonitorList, TCommCommandObjectDescriptionList)
};

// Field form: "Name".
class TCommCommandGetFailoverServerMonitor : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetFailoverServerMonitor, TCommCommand)
    QString Name;
};

// "Data" Bytes (optional), then "RegistrationError" (read first, required); the record's result.
class TCommCommandFailoverServerMonitor : public TCommCommandRecordAnswer<TFailoverServerMonitorData> {
    KESTROVA_CLASS(TCommCommandFailoverServerMonitor, TCommCommandRegistrationResult)
};

// "Data" Bytes (optional); the record's result.
class TCommCommandSetFailoverServerMonitor : public TCommCommandWithRecord<TFailoverServerMonitorData> {
    KESTROVA_CLASS(TCommCommandSetFailoverServerMonitor, TCommCommand)
};

// Field form: "Monitors", the names as the server writes them.
class TCommCommandDelFailoverServerMonitors : public TCommCommand {
    KESTROVA_CLASS(TCommCommandDelFailoverServerMonitors, TCommCommand)
    QString Monitors;
};

// Field form of its base: "RegistrationError" by value name.
class TCommCommandFailoverServerMonitorResult : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandFailoverServerMonitorResult, TCommCommandRegistrationResult)
};

// Field form: "Active", "Monitors".
class TCommCommandSetFailoverServerMonitorsActive : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetFailoverServerMonitorsActive, TCommCommand)
    bool Active = false;
    QString Monitors;
};

class TCommCommandGetFailoverServerMonitorsStatus : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetFailoverServerMonitorsStatus, TCommCommand)
};

// "List", the object-status list (ObjectLists.h).
class TCommCommandFailoverServerMonitorsStatus : public TCommCommandObjectStatusList {
    KESTROVA_CLASS(TCommCommandFailoverServerMonitorsStatus, TCommCommandObjectStatusList)
};

// The ten classes in their order of registration.
const std::array<TCommCommandClass, 10>& FailoverMonitorCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterFailoverMonitorCommands();
