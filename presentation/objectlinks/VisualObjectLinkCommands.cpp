/*
 * Puts the object-link commands on the registration list and defines how their fields travel:
 * listed fields through KESTROVA_CLASS_FIELDS, the camera list through its own save and load.
 */
#include "presentation/objectlinks/VisualObjectLinkCommands.h"

#include "domain/base/CommandSet.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"

namespace {

// The flag exists for the side effect of its initialiser, which runs during static initialisation.
[[maybe_unused]] const bool kVisualObjectLinkCommandsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterVisualObjectLinkCommands);
    return true;
}();

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandGetVisualObjectLinksAuxData);
KESTROVA_CLASS_FIELDS(TCommCommandVisualObjectLinksAuxData);

bool TCommCommandVisualObjectLinksAuxData::SaveParams(TCommParams& params) {
    params.CreateBytesParam(QStringLiteral("Cameras"), Cameras.Serialize());
    return true;
}

bool TCommCommandVisualObjectLinksAuxData::LoadParams(TCommParams& params) {
    // The strict read makes a missing parameter a failure instead of an empty list, and
    // GuardedLoad gives that back as false.
    return GuardedLoad([&] { return Cameras.Deserialize(params.ReadBytesParam(u"Cameras", rmStrict, {})); });
}

KESTROVA_CLASS_FIELDS(TCommCommandVisualObjectLinkExecute, KFIELD(LinkID));
KESTROVA_CLASS_FIELDS(TCommCommandVisualObjectLinkExecuteResult, KFIELD(LinkID), KFIELD(OK));

const std::array<TCommCommandClass, 4>& VisualObjectLinkCommandClasses() {
    return CommandSetClasses<TCommCommandGetVisualObjectLinksAuxData, TCommCommandVisualObjectLinksAuxData,
                             TCommCommandVisualObjectLinkExecute,
                             TCommCommandVisualObjectLinkExecuteResult>();
}

void RegisterVisualObjectLinkCommands() {
    RegisterCommandClasses(VisualObjectLinkCommandClasses());
}
