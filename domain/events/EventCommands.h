// The event-list request and answer. The player registers them so that received commands of these
// names are understood; it sends neither.
//
// Contract: as every command (foundation/params/CommCommand.h); nothing here raises.
#pragma once

#include "domain/events/Events.h"
#include "foundation/params/CommCommand.h"

#include <array>

// Field form: one String "True"/"False" per kind of event source the requester wants listed.
class TCommCommandGetEventList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetEventList, TCommCommand)
    bool CameraEvents = false;
    bool IODeviceEvents = false;
    bool ScheduledEvents = false;
    bool GlobalEvents = false;
    bool AnalyticsEvents = false;
    bool LPREvents = false;
    bool FailoverMonitors = false;
    bool ServerEvents = false;
};

// Bytes "Events": the event list's blob through zlib. A missing or uninflatable payload reads as
// an empty list; otherwise the load reports the list's result.
class TCommCommandEventList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventList, TCommCommand)
    TListaEventos Events;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// The two classes in their order of registration.
const std::array<TCommCommandClass, 2>& EventListCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterEventListCommands();
