/*
 * Turns the maps' commands and the two monitor records into named parameters and back. A record
 * writes itself into a parameter set of its own and travels as that set's bytes; a list gathers
 * such blobs, and a command stores the whole list as one Bytes parameter. Commands without
 * hand-written save and load name their fields in the field macros instead. Errors raised while
 * filling or reading a set end here as empty bytes or false. A failed load undoes nothing, so the
 * order of the reads decides which fields are already new.
 */
#include "ui/maps/Maps.h"

#include "domain/base/CommandSet.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"

namespace {

// Runs during static initialisation and only hands over the function's address; the classes are
// registered when that procedure is called. The constant exists for its initialiser's side effect,
// hence `maybe_unused`.
[[maybe_unused]] const bool kMapsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterMapCommands);
    return true;
}();

// The parameters both monitor records begin with: the object and its parent.
void SaveObjectAndParent(TCommParams& params, const TMapObjectID& objID, TMapLayerType objType,
                         const TMapObjectID& parentID, TMapLayerType parentType) {
    // The order of these calls is the order in the blob, which the tests compare byte for byte.
    // The types go out as numbers, so `ltMapLink` travels as 9, and inserting an enumerator in the
    // middle would change the meaning of the later ones.
    params.CreateStringParam(QStringLiteral("ObjID"), objID);
    params.CreateIntegerParam(QStringLiteral("ObjType"), int32_t(objType));
    params.CreateStringParam(QStringLiteral("ParentID"), parentID);
    params.CreateIntegerParam(QStringLiteral("ParentType"), int32_t(parentType));
}

// Raises the strict reads' errors for a missing or mistyped "ObjType" or "ParentType".
void LoadObjectAndParent(const TCommParams& params, TMapObjectID& objID, TMapLayerType& objType,
                         TMapObjectID& parentID, TMapLayerType& parentType) {
    // Each value is assigned as soon as it is read. When "ObjType" is missing, `objID` is already
    // new while the other three keep their old values.
    objID = params.ReadStringParam(u"ObjID", rmUseDefaultOnException, {});
    objType = TMapLayerType(uint8_t(params.ReadIntegerParam(u"ObjType", rmStrict, 0)));
    parentID = params.ReadStringParam(u"ParentID", rmUseDefaultOnException, {});
    parentType = TMapLayerType(uint8_t(params.ReadIntegerParam(u"ParentType", rmStrict, 0)));
}

// A fresh set filled by `save`, as a blob; empty bytes when filling it raises.
template <typename Save>
QByteArray SerializeGuarded(Save save) {
    // The set is local, so parameters created before an error are dropped with it and no
    // half-filled blob gets out.
    try {
        TCommParams params;
        save(params);
        return params.Serialize();
    } catch (const Exception&) {
        return {};
    }
}

// Adds Bytes `name` holding the list's blob.
template <typename List>
void SaveListParam(TCommParams& params, const QString& name, List& list) {
    params.CreateBytesParam(name, list.Serialize());
}

// Reads Bytes `name` (empty when missing) into the list; the list's result.
template <typename List>
bool LoadListParam(const TCommParams& params, QStringView name, List& list) {
    // Because a missing parameter becomes empty bytes, the list is still read and loses its old
    // items instead of keeping them.
    return list.Deserialize(params.ReadBytesParam(name, rmUseDefaultOnException, {}));
}

} // namespace

QByteArray TMapMetadataMonitorSubscribe::Serialize() const {
    return SerializeGuarded([&](TCommParams& params) {
        // The shared four come first and "Params" last, the same sequence that `Deserialize`
        // reads.
        SaveObjectAndParent(params, ObjID, ObjType, ParentID, ParentType);
        params.CreateBytesParam(QStringLiteral("Params"), Params);
    });
}

bool TMapMetadataMonitorSubscribe::Deserialize(const QByteArray& data) {
    TCommParams params;
    params.Deserialize(data);
    // The two strict type reads decide the result: if either raises, the guard gives false and
    // `Params` stays untouched.
    return GuardedLoad([&] {
        LoadObjectAndParent(params, ObjID, ObjType, ParentID, ParentType);
        Params = params.ReadBytesParam(u"Params", rmUseDefaultOnException, {});
        return true;
    });
}

QByteArray TMapMetadataObjectStatus::Serialize() const {
    return SerializeGuarded([&](TCommParams& params) {
        SaveObjectAndParent(params, ObjID, ObjType, ParentID, ParentType);
        params.CreateBooleanParam(QStringLiteral("Active"), Active);
        // Written as a number, unlike an enumeration in a field-form record, which travels by its
        // name.
        params.CreateIntegerParam(QStringLiteral("Status"), int32_t(Status));
        params.CreateBooleanParam(QStringLiteral("State"), State);
        params.CreateBytesParam(QStringLiteral("Data"), Data);
    });
}

bool TMapMetadataObjectStatus::Deserialize(const QByteArray& data) {
    TCommParams params;
    params.Deserialize(data);
    return GuardedLoad([&] {
        LoadObjectAndParent(params, ObjID, ObjType, ParentID, ParentType);
        Active = params.ReadBooleanParam(u"Active", rmUseDefaultOnException, false);
        // The one strict read after the shared four. Without "Status" the load gives false with
        // `Active` already replaced, while `State` and `Data` keep their old values.
        Status = TClientObjectStatusType(uint8_t(params.ReadIntegerParam(u"Status", rmStrict, 0)));
        State = params.ReadBooleanParam(u"State", rmUseDefaultOnException, false);
        Data = params.ReadBytesParam(u"Data", rmUseDefaultOnException, {});
        return true;
    });
}

KESTROVA_CLASS_FIELDS(TCommCommandSetMapsActive, KFIELD(Active), KFIELD(Maps));
KESTROVA_CLASS_FIELDS(TCommCommandGetAuxiliaryMapData);
// No fields are named here because the class overrides `SaveParams` and `LoadParams` and handles
// its six lists by hand.
KESTROVA_CLASS_FIELDS(TCommCommandAuxiliaryMapData);

bool TCommCommandAuxiliaryMapData::SaveParams(TCommParams& params) {
    // The guard serves saving as well: true once all six lists are stored, false if one raises.
    // Unlike `SerializeGuarded`, this fills the caller's set, so lists added before the error
    // remain in it.
    return GuardedLoad([&] {
        SaveListParam(params, QStringLiteral("Cameras"), Cameras);
        SaveListParam(params, QStringLiteral("IODevices"), IODevices);
        SaveListParam(params, QStringLiteral("GlobalEvents"), GlobalEvents);
        SaveListParam(params, QStringLiteral("Maps"), Maps);
        SaveListParam(params, QStringLiteral("OperationalMaps"), OperationalMaps);
        SaveListParam(params, QStringLiteral("SystemObjectGroups"), SystemObjectGroups);
        return true;
    });
}

bool TCommCommandAuxiliaryMapData::LoadParams(TCommParams& params) {
    // In wire order; `&&` stops at the first list that does not read, the lists before it keeping
    // what they read.
    return GuardedLoad([&] {
        return LoadListParam(params, u"Cameras", Cameras) && LoadListParam(params, u"IODevices", IODevices) &&
               LoadListParam(params, u"GlobalEvents", GlobalEvents) && LoadListParam(params, u"Maps", Maps) &&
               LoadListParam(params, u"OperationalMaps", OperationalMaps) &&
               LoadListParam(params, u"SystemObjectGroups", SystemObjectGroups);
    });
}

KESTROVA_CLASS_FIELDS(TCommCommandMapMetadataMonitorSubscribe);

bool TCommCommandMapMetadataMonitorSubscribe::SaveParams(TCommParams& params) {
    return GuardedLoad([&] {
        params.CreateStringParam(QStringLiteral("MapName"), MapName);
        params.CreateStringParam(QStringLiteral("ServerID"), ServerID);
        SaveListParam(params, QStringLiteral("Objects"), Objects);
        return true;
    });
}

bool TCommCommandMapMetadataMonitorSubscribe::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        // Both texts are replaced before the list is read, so they are new even when the load
        // gives false because of "Objects".
        MapName = params.ReadStringParam(u"MapName", rmUseDefaultOnException, {});
        ServerID = params.ReadStringParam(u"ServerID", rmUseDefaultOnException, {});
        return LoadListParam(params, u"Objects", Objects);
    });
}

KESTROVA_CLASS_FIELDS(TCommCommandMapMetadataMonitorSubscribeResponse, KFIELD(MapName), KFIELD(OpResult));
KESTROVA_CLASS_FIELDS(TCommCommandMapMetadataMonitorObjectStatus);

bool TCommCommandMapMetadataMonitorObjectStatus::SaveParams(TCommParams& params) {
    return GuardedLoad([&] {
        SaveListParam(params, QStringLiteral("Status"), Status);
        return true;
    });
}

bool TCommCommandMapMetadataMonitorObjectStatus::LoadParams(TCommParams& params) {
    // The list's own result is the command's result; a missing "Status" reads as an empty list.
    return GuardedLoad([&] { return LoadListParam(params, u"Status", Status); });
}

KESTROVA_CLASS_FIELDS(TCommCommandGetMapMetadataInfoCamera, KFIELD(CameraName));
KESTROVA_CLASS_FIELDS(TCommCommandMapMetadataInfoCamera, KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandGetMapMetadataInfoIODevice, KFIELD(IODeviceName));
KESTROVA_CLASS_FIELDS(TCommCommandMapMetadataInfoIODevice, KFIELD(Data));

// The count is part of the return type here and in the header, so adding a class means changing
// both along with the list below.
const std::array<TCommCommandClass, 10>& MapCommandClasses() {
    return CommandSetClasses<TCommCommandSetMapsActive, TCommCommandGetAuxiliaryMapData,
                             TCommCommandAuxiliaryMapData, TCommCommandMapMetadataMonitorSubscribe,
                             TCommCommandMapMetadataMonitorSubscribeResponse,
                             TCommCommandMapMetadataMonitorObjectStatus, TCommCommandGetMapMetadataInfoCamera,
                             TCommCommandMapMetadataInfoCamera, TCommCommandGetMapMetadataInfoIODevice,
                             TCommCommandMapMetadataInfoIODevice>();
}

void RegisterMapCommands() {
    RegisterCommandClasses(MapCommandClasses());
}
