/*
 * Registers the event-list request and answer. The request is plain flags listed as fields; the
 * answer carries its whole list as one compressed "Events" parameter, handled by the overrides.
 */
#include "domain/events/EventCommands.h"

#include "domain/base/CommandSet.h"
#include "domain/base/CompressedLists.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/Serialization.h"

namespace {

[[maybe_unused]] const bool kEventCommandsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterEventListCommands);
    return true;
}();

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandGetEventList, KFIELD(CameraEvents), KFIELD(IODeviceEvents),
                      KFIELD(ScheduledEvents), KFIELD(GlobalEvents), KFIELD(AnalyticsEvents),
                      KFIELD(LPREvents), KFIELD(FailoverMonitors), KFIELD(ServerEvents));

// Left empty, as `Events` is written by `SaveParams` and not as a field.
KESTROVA_CLASS_FIELDS(TCommCommandEventList);

bool TCommCommandEventList::SaveParams(TCommParams& params) {
    SaveCompressedList(params, QStringLiteral("Events"), Events);
    return true;
}

// No policy for an unreadable payload is passed here, unlike the client status list, which asks
// for a failed load; the helper's default applies.
bool TCommCommandEventList::LoadParams(TCommParams& params) {
    return LoadCompressedList(params, QStringLiteral("Events"), Events);
}

const std::array<TCommCommandClass, 2>& EventListCommandClasses() {
    return CommandSetClasses<TCommCommandGetEventList, TCommCommandEventList>();
}

void RegisterEventListCommands() {
    RegisterCommandClasses(EventListCommandClasses());
}
