/*
 * Turns the operational-map records and commands into sets of named parameters and back, and puts
 * the command classes on the registration list. A map writes its own fields, then hands the same
 * parameter set to its shown kinds and its area, which add theirs under a prefix. Reading back
 * stops at the first strict read that fails. A placed object goes through the generic field
 * serialization instead. Commands either carry one record or list as a Bytes parameter or rely on
 * their listed fields. Parameter names and their order of creation form the blob, so changing
 * either changes what peers receive.
 */
#include "ui/maps/OperationalMaps.h"

#include "domain/base/CommandSet.h"
#include "domain/base/RecordParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"

namespace {

// Runs during static initialization and only queues the procedure; the classes can be found by
// name once the queued procedures have run. Nothing reads the constant, hence the attribute.
[[maybe_unused]] const bool kOperationalMapsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterOperationalMapCommands);
    return true;
}();

// Exact comparison without tolerance: the values must come back from a blob unchanged to count as
// equal.
bool SameLatLng(const TLatLngValues& a, const TLatLngValues& b) {
    return a.Lat.Value == b.Lat.Value && a.Lng.Value == b.Lng.Value;
}

} // namespace

// The prefix is a by-value copy because DottedParamPrefix completes it in place. "ShowObjects"
// gives "ShowObjectsCameras", with no dot between.
void TOperationalMapDataShowObjects::SaveParams(TCommParams& params, QString prefix) const {
    params.DottedParamPrefix(prefix);
    params.CreateBooleanParam(prefix + QStringLiteral("Cameras"), Cameras);
    params.CreateBooleanParam(prefix + QStringLiteral("Maps"), Maps);
}

void TOperationalMapDataShowObjects::ReadParams(const TCommParams& params, QString prefix) {
    params.DottedParamPrefix(prefix);
    Cameras =
        params.ReadBooleanParam(QString(prefix + QStringLiteral("Cameras")), rmUseDefaultOnException, false);
    Maps = params.ReadBooleanParam(QString(prefix + QStringLiteral("Maps")), rmUseDefaultOnException, false);
}

void TOperationalMapDataArea::SaveParams(TCommParams& params, QString prefix) const {
    params.DottedParamPrefix(prefix);
    params.CreateSingleParam(prefix + QStringLiteral("BoundaryNWLatitude"), Boundary.NW.Lat);
    params.CreateSingleParam(prefix + QStringLiteral("BoundaryNWLongitude"), Boundary.NW.Lng);
    params.CreateSingleParam(prefix + QStringLiteral("BoundarySELatitude"), Boundary.SE.Lat);
    params.CreateSingleParam(prefix + QStringLiteral("BoundarySELongitude"), Boundary.SE.Lng);
    params.CreateBooleanParam(prefix + QStringLiteral("LimitRadius"), LimitRadius);
    params.CreateSingleParam(prefix + QStringLiteral("Latitude"), Latitude);
    params.CreateSingleParam(prefix + QStringLiteral("Longitude"), Longitude);
    params.CreateIntegerParam(prefix + QStringLiteral("Radius"), Radius);
}

// Assigns field by field, so an error raised midway leaves the earlier fields changed: without
// "AreaRadius" the boundary and coordinates are already new while Radius keeps its old value.
void TOperationalMapDataArea::ReadParams(const TCommParams& params, QString prefix) {
    params.DottedParamPrefix(prefix);
    // Strict mode raises for a missing Single, so the 0 passed here never stands in for a
    // coordinate.
    const auto single = [&](const char* name) {
        return TLatLngValue(params.ReadSingleParam(QString(prefix + QLatin1String(name)), rmStrict, 0));
    };
    Boundary.NW.Lat = single("BoundaryNWLatitude");
    Boundary.NW.Lng = single("BoundaryNWLongitude");
    Boundary.SE.Lat = single("BoundarySELatitude");
    Boundary.SE.Lng = single("BoundarySELongitude");
    LimitRadius = params.ReadBooleanParam(QString(prefix + QStringLiteral("LimitRadius")),
                                          rmUseDefaultOnException, false);
    Latitude = single("Latitude");
    Longitude = single("Longitude");
    Radius = params.ReadIntegerParam(QString(prefix + QStringLiteral("Radius")), rmStrict, 0);
}

// The defaulted equality of TOperationalMapData uses this for Area, so a field added to the area
// must be compared here too, or differing maps would count as equal.
bool operator==(const TOperationalMapDataArea& a, const TOperationalMapDataArea& b) {
    return SameLatLng(a.Boundary.NW, b.Boundary.NW) && SameLatLng(a.Boundary.SE, b.Boundary.SE) &&
           a.LimitRadius == b.LimitRadius && a.Latitude.Value == b.Latitude.Value &&
           a.Longitude.Value == b.Longitude.Value && a.Radius == b.Radius;
}

QByteArray TOperationalMapData::Serialize() const {
    try {
        TCommParams params;
        params.CreateBooleanParam(QStringLiteral("Activated"), Activated);
        params.CreateStringParam(QStringLiteral("DUID"), DUID.ToString());
        params.CreateStringParam(QStringLiteral("Name"), Name);
        params.CreateStringParam(QStringLiteral("Description"), Description);
        // The categories travel as text, each key followed by a comma: tleAlarmInput and tleLPR
        // give "ALARM_INPUT,LPR,".
        params.CreateStringParam(QStringLiteral("Events"), EventCategoryTypesToText(Events));
        params.CreateStringParam(QStringLiteral("UserRights"), UserRights);
        params.CreateStringParam(QStringLiteral("UserGroupRights"), UserGroupRights);
        ShowObjects.SaveParams(params, QStringLiteral("ShowObjects"));
        Area.SaveParams(params, QStringLiteral("Area"));
        return params.Serialize();
    } catch (const Exception&) {
        // Deserialize refuses empty bytes, so a failed build cannot be read back as a default map.
        return {};
    }
}

bool TOperationalMapData::Deserialize(const QByteArray& data) {
    TCommParams params;
    if (!params.Deserialize(data))
        return false;
    // Parsed into a local first, so a missing or malformed identifier returns false with the
    // record untouched.
    TDUID duid;
    if (!duid.FromString(params.ReadStringParam(u"DUID", rmUseDefaultOnException, {})))
        return false;
    // From here on fields are overwritten with no rollback. An error raised by a strict read
    // becomes a false result, and the caller is left with a partly updated record.
    return GuardedLoad([&] {
        DUID = duid;
        Activated = params.ReadBooleanParam(u"Activated", rmUseDefaultOnException, false);
        Name = params.ReadStringParam(u"Name", rmUseDefaultOnException, {});
        Description = params.ReadStringParam(u"Description", rmUseDefaultOnException, {});
        UserRights = params.ReadStringParam(u"UserRights", rmUseDefaultOnException, {});
        UserGroupRights = params.ReadStringParam(u"UserGroupRights", rmUseDefaultOnException, {});
        ShowObjects.ReadParams(params, QStringLiteral("ShowObjects"));
        Area.ReadParams(params, QStringLiteral("Area"));
        // Must stay after the area: a missing area value raises before this line, which keeps the
        // old categories.
        Events = TextToEventCategoryTypes(params.ReadStringParam(u"Events", rmUseDefaultOnException, {}));
        return true;
    });
}

// The names and order come from the KESTROVA_RECORD_FIELDS list in the header, so renaming a
// member there renames its parameter.
QByteArray TOperationalMapObjectData::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TOperationalMapObjectData::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

bool operator==(const TOperationalMapObjectData& a, const TOperationalMapObjectData& b) {
    return a.ObjData == b.ObjData && a.Latitude.Value == b.Latitude.Value &&
           a.Longitude.Value == b.Longitude.Value && a.IconFilename == b.IconFilename;
}

// No SaveParams or LoadParams override exists for this command, so these listed fields are what
// travels.
KESTROVA_CLASS_FIELDS(TCommCommandGetOperationalMapObjects, KFIELD(DUID), KFIELD(Objects));
KESTROVA_CLASS_FIELDS(TCommCommandOperationalMapObjects);

bool TCommCommandOperationalMapObjects::SaveParams(TCommParams& params) {
    params.CreateBytesParam(QStringLiteral("List"), List.Serialize());
    return true;
}

// A missing "List" reads as empty bytes, which the list accepts: items held before the load are
// gone and the result is true.
bool TCommCommandOperationalMapObjects::LoadParams(TCommParams& params) {
    return GuardedLoad(
        [&] { return List.Deserialize(params.ReadBytesParam(u"List", rmUseDefaultOnException, {})); });
}

KESTROVA_CLASS_FIELDS(TCommCommandOperationalMapRealTimeMonitorSubscribe);

bool TCommCommandOperationalMapRealTimeMonitorSubscribe::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("MapData"), MapData);
    return true;
}

// Returns false when the map refuses its bytes, which includes a missing "MapData".
bool TCommCommandOperationalMapRealTimeMonitorSubscribe::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("MapData"), MapData);
}

KESTROVA_CLASS_FIELDS(TCommCommandOperationalMapRealTimeMonitorSubscribeOK);
KESTROVA_CLASS_FIELDS(TCommCommandOperationalMapObjectCoordinatesUpdated);

bool TCommCommandOperationalMapObjectCoordinatesUpdated::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("Obj"), Obj);
    return true;
}

bool TCommCommandOperationalMapObjectCoordinatesUpdated::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("Obj"), Obj);
}

KESTROVA_CLASS_FIELDS(TCommCommandOperationalMapEvent);

bool TCommCommandOperationalMapEvent::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("Event"), Event);
    return true;
}

// Mirrors SaveParams: both must use the same parameter name, or the event would be read as
// missing.
bool TCommCommandOperationalMapEvent::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("Event"), Event);
}

KESTROVA_CLASS_FIELDS(TCommCommandOperationalMapDownloadCachedEvents, KFIELD(MapID));

// The template arguments set the registration order, and the array size is part of the return
// type: an eighth class needs the 7 changed here and in the header, and its name added to the
// expected list in UiCommandSets_test.cpp.
const std::array<TCommCommandClass, 7>& OperationalMapCommandClasses() {
    return CommandSetClasses<TCommCommandGetOperationalMapObjects, TCommCommandOperationalMapObjects,
                             TCommCommandOperationalMapRealTimeMonitorSubscribe,
                             TCommCommandOperationalMapRealTimeMonitorSubscribeOK,
                             TCommCommandOperationalMapObjectCoordinatesUpdated,
                             TCommCommandOperationalMapEvent,
                             TCommCommandOperationalMapDownloadCachedEvents>();
}

void RegisterOperationalMapCommands() {
    RegisterCommandClasses(OperationalMapCommandClasses());
}
