// The server's health monitor settings: the processor- and memory-load events it raises when a
// limit is exceeded for long enough and when the load falls back, and the four commands with
// which a client reads and changes them. The player registers the commands so that received
// commands of these names are understood; it sends none.
//
// Byte forms (field form of foundation/params/Serialization.h): the settings record writes one
// parameter per field in field order, named like the field: Booleans as String "True"/"False",
// integers as Integer (required on reading), each action set as Bytes holding its field blob
// ("Actions", then "Receivers" with "UserGroups" and "Users"). The commands write their fields
// the same way; "Data" is the record's blob.
//
// Reading a "Data" blob stops inside the record at the first Integer that is missing, the later
// fields keeping what they held; the command's load still reports true, since a nested record's
// outcome does not reach the command.
//
// Contract: records are plain values; commands as every command (foundation/params/
// CommCommand.h). Nothing here raises.
#pragma once

#include "domain/base/EventActions.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/CommCommandLibrary.h"
#include "foundation/params/Serialization.h"

#include <array>
#include <cstdint>

struct TServerConfigHealthEvents {
    bool CPUEventEnabled = false;
    bool CPURestoredEventEnabled = false;
    int32_t CPUUsageLimit = 0;
    int32_t CPUMinimumDuration = 0;   // how long the load must stay above the limit
    int32_t CPURetriggerInterval = 0; // before the event is raised again
    TEventActions CPUEventActions;
    TEventActions CPURestoredEventActions;
    bool RAMEventEnabled = false;
    bool RAMRestoredEventEnabled = false;
    int32_t RAMUsageLimit = 0;
    TEventActions RAMEventActions;
    TEventActions RAMRestoredEventActions;
    friend bool operator==(const TServerConfigHealthEvents&, const TServerConfigHealthEvents&) = default;
};
KESTROVA_RECORD_FIELDS(TServerConfigHealthEvents, KFIELD(CPUEventEnabled), KFIELD(CPURestoredEventEnabled),
                       KFIELD(CPUUsageLimit), KFIELD(CPUMinimumDuration), KFIELD(CPURetriggerInterval),
                       KFIELD(CPUEventActions), KFIELD(CPURestoredEventActions), KFIELD(RAMEventEnabled),
                       KFIELD(RAMRestoredEventEnabled), KFIELD(RAMUsageLimit), KFIELD(RAMEventActions),
                       KFIELD(RAMRestoredEventActions));

class TCommCommandGetServerHealthMonitor : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetServerHealthMonitor, TCommCommand)
};

// Field form: "Data".
class TCommCommandGetServerHealthMonitorResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetServerHealthMonitorResponse, TCommCommand)
    TServerConfigHealthEvents Data;
};

// Field form: "Data", the new settings.
class TCommCommandSetServerHealthMonitor : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetServerHealthMonitor, TCommCommand)
    TServerConfigHealthEvents Data;
};

// "OK" String.
class TCommCommandSetServerHealthMonitorResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandSetServerHealthMonitorResponse, TCommCommandOK)
};

// The four classes in their order of registration.
const std::array<TCommCommandClass, 4>& ServerHealthMonitorCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterServerHealthMonitorCommands();
