/*
 * Converts global event records to and from blobs with three-letter parameter names, and sets up
 * the commands that carry them. Writing and reading use the same names in the same order, and the
 * reading order decides which members are already replaced when a load fails. The registration
 * function is queued at start-up and enters the command classes when it is called.
 */
#include "domain/events/GlobalEvents.h"

#include "domain/base/CommandSet.h"
#include "domain/base/RecordParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/params/Serialization.h"

namespace {

[[maybe_unused]] const bool kGlobalEventsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterGlobalEventCommands);
    return true;
}();

} // namespace

QByteArray TGlobalEventData::Serialize() const {
    TCommParams params;
    params.CreateBooleanParam(QStringLiteral("GAC"), Active);
    params.CreateStringParam(QStringLiteral("GNA"), Name);
    params.CreateStringParam(QStringLiteral("GDE"), Description);
    // Coordinates are stored in single precision, so the blob carries no more digits than that
    // type holds.
    params.CreateSingleParam(QStringLiteral("GLA"), Latitude.AsSingle());
    params.CreateSingleParam(QStringLiteral("GLO"), Longitude.AsSingle());
    params.CreateBytesParam(QStringLiteral("GEA"), EventActions.Serialize());
    params.CreateStringParam(QStringLiteral("GUR"), UserRights);
    params.CreateStringParam(QStringLiteral("GUG"), UserGroupRights);
    return params.Serialize();
}

// Overwrites the record member by member without a rollback. An empty blob, for example, clears
// `Active`, `Name` and `Description`, then fails at "GLA" and leaves everything else alone. A
// caller that needs the old record intact should load into a copy.
bool TGlobalEventData::Deserialize(const QByteArray& data) {
    TCommParams params;
    params.Deserialize(data);
    return GuardedLoad([&] {
        Active = params.ReadBooleanParam(u"GAC", rmUseDefaultOnException, false);
        Name = params.ReadStringParam(u"GNA", rmUseDefaultOnException, {});
        Description = params.ReadStringParam(u"GDE", rmUseDefaultOnException, {});
        Latitude = params.ReadSingleParam(u"GLA", rmStrict, 0);
        Longitude = params.ReadSingleParam(u"GLO", rmStrict, 0);
        // From here on each read has a fallback, so an absent action set or rights text does not
        // fail the load.
        EventActions.Deserialize(params.ReadBytesParam(u"GEA", rmUseDefaultOnException, {}));
        UserRights = params.ReadStringParam(u"GUR", rmUseDefaultOnException, {});
        UserGroupRights = params.ReadStringParam(u"GUG", rmUseDefaultOnException, {});
        return true;
    });
}

KESTROVA_CLASS_FIELDS(TCommCommandGetGlobalEventList, KFIELD(AllRecords));
KESTROVA_CLASS_FIELDS(TCommCommandGlobalEventList);
KESTROVA_CLASS_FIELDS(TCommCommandGetGlobalEvent, KFIELD(Name), KFIELD(Admin));

KESTROVA_CLASS_FIELDS(TCommCommandGlobalEvent);

KESTROVA_CLASS_FIELDS(TCommCommandSetGlobalEvent);

KESTROVA_CLASS_FIELDS(TCommCommandDelGlobalEvents, KFIELD(GlobalEvents));
KESTROVA_CLASS_FIELDS(TCommCommandGlobalEventOK);
KESTROVA_CLASS_FIELDS(TCommCommandSetGlobalEventActive, KFIELD(Active), KFIELD(Events));
// The action and the object type are enumerations and travel as value names, such as "tdConceder",
// so renaming an enumerator changes the wire form.
KESTROVA_CLASS_FIELDS(TCommCommandSetGlobalEventObjectsRights, KFIELD(GlobalEvents),
                      KFIELD(RegistrationAction), KFIELD(ObjectType), KFIELD(Selected));
KESTROVA_CLASS_FIELDS(TCommCommandTriggerGlobalEvent, KFIELD(Event));

// The order given here is the order of registration; the array size must match the number of
// classes.
const std::array<TCommCommandClass, 10>& GlobalEventCommandClasses() {
    return CommandSetClasses<TCommCommandGetGlobalEventList, TCommCommandGlobalEventList,
                             TCommCommandGetGlobalEvent, TCommCommandGlobalEvent, TCommCommandSetGlobalEvent,
                             TCommCommandDelGlobalEvents, TCommCommandGlobalEventOK,
                             TCommCommandSetGlobalEventActive, TCommCommandSetGlobalEventObjectsRights,
                             TCommCommandTriggerGlobalEvent>();
}

void RegisterGlobalEventCommands() {
    RegisterCommandClasses(GlobalEventCommandClasses());
}
