#include "domain/events/EventCommands.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/Serialization.h"
#include "foundation/util/GeneralFunctions.h"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterEventListCommands);
    return true;
}();

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandGetEventList, KFIELD(CameraEvents), KFIELD(IODeviceEvents),
                      KFIELD(ScheduledEvents), KFIELD(GlobalEvents), KFIELD(AnalyticsEvents),
                      KFIELD(LPREvents), KFIELD(FailoverMonitors), KFIELD(ServerEvents));

KESTROVA_CLASS_FIELDS(TCommCommandEventList);

bool TCommCommandEventList::SaveParams(TCommParams& params) {
    params.CreateBytesParam(QStringLiteral("Events"), CompressBytes(Events.Serialize()));
    return true;
}

bool TCommCommandEventList::LoadParams(TCommParams& params) {
    return Events.Deserialize(DecompressBytes(params.ReadBytesParam(u"Events", rmUseDefaultOnException, {})));
}

const std::array<TCommCommandClass, 2>& EventListCommandClasses() {
    static const std::array<TCommCommandClass, 2> classes = {
        &TCommCommandGetEventList::StaticClassInfo(),
        &TCommCommandEventList::StaticClassInfo(),
    };
    return classes;
}

void RegisterEventListCommands() {
    for (TCommCommandClass commandClass : EventListCommandClasses())
        RegisterCommandClass(commandClass);
}
