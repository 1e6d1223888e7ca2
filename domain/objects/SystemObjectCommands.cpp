/*
 * Moves the system object and group commands between their members and named frame parameters. The
 * hand-written SaveParams and LoadParams pairs share helpers for type lists and object lists,
 * while classes that list KFIELD entries leave both directions to the field form. Hand-written
 * loads run inside GuardedLoad, so a strict read of a missing parameter ends as false. They assign
 * members as they read, so after false a command may hold a mix of new and old values. The class
 * list at the end feeds the command registry through a procedure queued at start-up.
 */
#include "domain/objects/SystemObjectCommands.h"

#include "domain/base/CommandSet.h"
#include "domain/base/CompressedLists.h"
#include "domain/base/RecordParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/params/Serialization.h"

#include <algorithm>

namespace {

// Static initialisation only queues the procedure here; the classes are registered when that queue
// is run. The variable exists for the side effect of its initialiser.
[[maybe_unused]] const bool kSystemObjectCommandsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterSystemObjectCommands);
    return true;
}();

// A required identifier of exactly 16 bytes.
bool ReadRequestID(TCommParams& params, const QString& name, TDUID& duid) {
    // A missing parameter raises under the strict mode, which the GuardedLoad of the calling
    // command turns into false. One of the wrong length, say 15 bytes, stops at the size test,
    // before the identifier is touched.
    const QByteArray bytes = params.ReadBytesParam(name, rmStrict, {});
    return bytes.size() == 16 && duid.FromBytes(bytes);
}

// Type ordinals as "CO" and "REC0" ...
void SaveTypes(TCommParams& params, const TSystemObjectTypeArray& types) {
    // Writes the items only. The caller writes "CO" itself, because in
    // TCommCommandGetSystemObjects other parameters stand between the count and the items.
    for (qsizetype i = 0; i < types.size(); ++i)
        params.CreateIntegerParam(QStringLiteral("REC%1").arg(i), int32_t(types[i]));
}

// Reads the count (0 when missing) and every "REC" item up to it, required. Each item has a
// parameter of its own, so a count beyond the frame's parameters fails before it allocates.
bool LoadTypes(TCommParams& params, TSystemObjectTypeArray& types) {
    // The loop below appends, so without this a second load into the same command would join both
    // lists.
    types.clear();
    const int32_t count = params.ReadIntegerParam(u"CO", rmUseDefaultOnException, 0);
    // The bound is the whole frame, not just its "REC" items. With DTA, QRT, CO and REC0 present,
    // a count of 2 passes here (2 <= 4) and fails later on the missing REC1, while 2000000000
    // stops at once.
    if (count < 0 || count > params.Count())
        return false;
    // Ordinals are narrowed to a byte and not compared with the known types, so code that indexes
    // a table by type has to test the range itself, as GetSystemObjectTypeKey does.
    for (int32_t i = 0; i < count; ++i)
        types << TSystemObjectType(
            uint8_t(params.ReadIntegerParam(QStringLiteral("REC%1").arg(i), rmStrict, 0)));
    return true;
}

void SaveObjects(TCommParams& params, const TDUID& requestID, TSystemObjectDataList& objects) {
    params.CreateBytesParam(QStringLiteral("RequestID"), requestID.ToBytes());
    SaveCompressedList(params, QStringLiteral("Objects"), objects);
}

// The identifier comes first, so a bad one leaves the object list as it was. Once that passes, a
// list that refuses an item, such as a second group with the same identifier, still makes the load
// false, with the earlier items kept.
bool LoadObjects(TCommParams& params, TDUID& requestID, TSystemObjectDataList& objects) {
    if (!ReadRequestID(params, QStringLiteral("RequestID"), requestID))
        return false;
    return LoadCompressedList(params, QStringLiteral("Objects"), objects);
}

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandGetSystemObjects);

// The order of these calls is the order of the parameters in the frame: DTA, CO, RID, QRT, then
// the items. Loading goes by name and does not depend on it.
bool TCommCommandGetSystemObjects::SaveParams(TCommParams& params) {
    params.CreateIntegerParam(QStringLiteral("DTA"), int32_t(DataType));
    params.CreateIntegerParam(QStringLiteral("CO"), int32_t(Objects.size()));
    params.CreateBytesParam(QStringLiteral("RID"), RequestID.ToBytes());
    params.CreateIntegerParam(QStringLiteral("QRT"), int32_t(QueryType));
    SaveTypes(params, Objects);
    return true;
}

bool TCommCommandGetSystemObjects::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        DataType = TSystemObjectRegistrationGetSystemObjectsDataType(
            uint8_t(params.ReadIntegerParam(u"DTA", rmStrict, 0)));
        QueryType = TSystemObjectQueryType(uint8_t(params.ReadIntegerParam(u"QRT", rmStrict, 0)));
        // Unlike the "RequestID" of the commands below, this identifier is optional and the result
        // of FromBytes is ignored. Clearing first keeps the identifier of an earlier load from
        // surviving a frame without "RID".
        RequestID.Clear();
        RequestID.FromBytes(params.ReadBytesParam(u"RID", rmUseDefaultOnException, {}));
        return LoadTypes(params, Objects);
    });
}

KESTROVA_CLASS_FIELDS(TCommCommandSystemObjects);

bool TCommCommandSystemObjects::SaveParams(TCommParams& params) {
    SaveObjects(params, RequestID, Objects);
    return true;
}

bool TCommCommandSystemObjects::LoadParams(TCommParams& params) {
    return GuardedLoad([&] { return LoadObjects(params, RequestID, Objects); });
}

// These two inherit SaveParams and LoadParams from TCommCommandSystemObjects, so their frames
// differ from its frames by the command name alone.
KESTROVA_CLASS_FIELDS(TCommCommandSetSystemObjects);
KESTROVA_CLASS_FIELDS(TCommCommandDelSystemObjects);

KESTROVA_CLASS_FIELDS(TCommCommandGetSystemObject);

bool TCommCommandGetSystemObject::SaveParams(TCommParams& params) {
    params.CreateBytesParam(QStringLiteral("RequestID"), RequestID.ToBytes());
    params.CreateIntegerParam(QStringLiteral("QueryType"), int32_t(QueryType));
    params.CreateIntegerParam(QStringLiteral("ObjectType"), int32_t(ObjectType));
    params.CreateBytesParam(QStringLiteral("Objects"), Objects.Serialize());
    return true;
}

bool TCommCommandGetSystemObject::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        QueryType = TSystemObjectQueryType(uint8_t(params.ReadIntegerParam(u"QueryType", rmStrict, 0)));
        ObjectType = TSystemObjectType(uint8_t(params.ReadIntegerParam(u"ObjectType", rmStrict, 0)));
        if (!ReadRequestID(params, QStringLiteral("RequestID"), RequestID))
            return false;
        // These bytes are the list's own blob, without the zlib layer that LoadCompressedList
        // undoes for the object lists.
        return Objects.Deserialize(params.ReadBytesParam(u"Objects", rmUseDefaultOnException, {}));
    });
}

KESTROVA_CLASS_FIELDS(TCommCommandSystemObject);

bool TCommCommandSystemObject::SaveParams(TCommParams& params) {
    SaveObjects(params, RequestID, Objects);
    return SaveRegistrationResult(params);
}

bool TCommCommandSystemObject::LoadParams(TCommParams& params) {
    // The result is tested first, so a frame without it fails before the identifier or the list
    // changes.
    return GuardedLoad(
        [&] { return LoadRegistrationResult(params) && LoadObjects(params, RequestID, Objects); });
}

KESTROVA_CLASS_FIELDS(TCommCommandSystemObjectRegistrationResult);

bool TCommCommandSystemObjectRegistrationResult::SaveParams(TCommParams& params) {
    params.CreateBytesParam(QStringLiteral("RequestID"), RequestID.ToBytes());
    params.CreateStringParam(QStringLiteral("ObjectName"), ObjectName);
    return SaveRegistrationResult(params);
}

bool TCommCommandSystemObjectRegistrationResult::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        // Read before the other two, so the name is already replaced when the result or the
        // identifier turns out to be missing.
        ObjectName = params.ReadStringParam(u"ObjectName", rmStrict, {});
        return LoadRegistrationResult(params) &&
               ReadRequestID(params, QStringLiteral("RequestID"), RequestID);
    });
}

// GroupType travels here as text such as "soCameraGroup", while TCommCommandSystemObjectGroups
// sends the same member as the number 22; the two forms cannot stand in for each other.
KESTROVA_CLASS_FIELDS(TCommCommandGetSystemObjectGroups, KFIELD(GroupType));

KESTROVA_CLASS_FIELDS(TCommCommandSystemObjectGroups);

bool TCommCommandSystemObjectGroups::SaveParams(TCommParams& params) {
    params.CreateIntegerParam(QStringLiteral("GroupType"), int32_t(GroupType));
    SaveCompressedList(params, QStringLiteral("Groups"), Groups);
    return true;
}

bool TCommCommandSystemObjectGroups::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        GroupType = TSystemObjectType(uint8_t(params.ReadIntegerParam(u"GroupType", rmStrict, 0)));
        // True with no groups can also mean that the payload was absent or did not inflate, not
        // just that the sender had none.
        return LoadCompressedList(params, QStringLiteral("Groups"), Groups);
    });
}

KESTROVA_CLASS_FIELDS(TCommCommandSetSystemObjectGroups);

KESTROVA_CLASS_FIELDS(TCommCommandGetSystemObjectGroup, KFIELD(GroupType), KFIELD(GroupID));

KESTROVA_CLASS_FIELDS(TCommCommandSystemObjectGroup);

KESTROVA_CLASS_FIELDS(TCommCommandDelSystemObjectGroup, KFIELD(GroupType), KFIELD(DUIDs));

KESTROVA_CLASS_FIELDS(TCommCommandSystemObjectGroupOK);

bool TCommCommandSystemObjectGroupOK::SaveParams(TCommParams& params) {
    params.CreateIntegerParam(QStringLiteral("GroupType"), int32_t(GroupType));
    return SaveRegistrationResult(params);
}

bool TCommCommandSystemObjectGroupOK::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        GroupType = TSystemObjectType(uint8_t(params.ReadIntegerParam(u"GroupType", rmStrict, 0)));
        return LoadRegistrationResult(params);
    });
}

KESTROVA_CLASS_FIELDS(TCommCommandSetSystemObjectUpdateMonitor);

bool TCommCommandSetSystemObjectUpdateMonitor::SaveParams(TCommParams& params) {
    params.CreateIntegerParam(QStringLiteral("CO"), int32_t(Items.size()));
    SaveTypes(params, Items);
    return true;
}

bool TCommCommandSetSystemObjectUpdateMonitor::LoadParams(TCommParams& params) {
    // A frame without "CO" counts as zero items, so it loads as an empty list and reports true.
    return GuardedLoad([&] { return LoadTypes(params, Items); });
}

KESTROVA_CLASS_FIELDS(TCommCommandSystemObjectUpdateNotification, KFIELD(ObjectType), KFIELD(ObjectDUID),
                      KFIELD(ObjectName), KFIELD(UpdateType), KFIELD(CustomData));

// The size is part of the return type, so a new class means changing the 16 here and in the
// header. The order below differs from that of the definitions above and is pinned by a test.
const std::array<TCommCommandClass, 16>& SystemObjectCommandClasses() {
    return CommandSetClasses<
        TCommCommandGetSystemObjects, TCommCommandSystemObjects, TCommCommandGetSystemObject,
        TCommCommandSystemObject, TCommCommandSetSystemObjects, TCommCommandDelSystemObjects,
        TCommCommandSystemObjectRegistrationResult, TCommCommandGetSystemObjectGroups,
        TCommCommandSystemObjectGroups, TCommCommandGetSystemObjectGroup, TCommCommandSystemObjectGroup,
        TCommCommandSetSystemObjectGroups, TCommCommandDelSystemObjectGroup, TCommCommandSystemObjectGroupOK,
        TCommCommandSetSystemObjectUpdateMonitor, TCommCommandSystemObjectUpdateNotification>();
}

void RegisterSystemObjectCommands() {
    RegisterCommandClasses(SystemObjectCommandClasses());
}
