/*
 * Registers the four health monitor commands at start-up and lists the fields each sends; loading
 * and saving follow from those lists, so no command has code of its own here.
 */
#include "domain/events/ServerHealthMonitor.h"

#include "domain/base/CommandSet.h"

namespace {

// Initialised before main for its side effect; the value itself is not read.
[[maybe_unused]] const bool kServerHealthMonitorRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterServerHealthMonitorCommands);
    return true;
}();

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandGetServerHealthMonitor);
KESTROVA_CLASS_FIELDS(TCommCommandGetServerHealthMonitorResponse, KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandSetServerHealthMonitor, KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandSetServerHealthMonitorResponse);

const std::array<TCommCommandClass, 4>& ServerHealthMonitorCommandClasses() {
    return CommandSetClasses<TCommCommandGetServerHealthMonitor, TCommCommandGetServerHealthMonitorResponse,
                             TCommCommandSetServerHealthMonitor,
                             TCommCommandSetServerHealthMonitorResponse>();
}

void RegisterServerHealthMonitorCommands() {
    RegisterCommandClasses(ServerHealthMonitorCommandClasses());
}
