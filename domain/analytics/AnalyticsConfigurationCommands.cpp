/*
 * Ties the analytics configuration commands to the parameter sets they travel in. The field tables
 * name the members that go out in field form. Commands that carry a status, camera, monitor or
 * network list, or an event, override SaveParams and LoadParams instead, and these pairs must use
 * the same parameter name on both sides. At load time of the program a static initializer hands
 * over the registration function, which later passes the whole class array on by reference.
 */
#include "domain/analytics/AnalyticsConfigurationCommands.h"

#include "domain/analytics/AnalyticsSessionCommands.h"
#include "domain/base/CommandSet.h"
#include "domain/base/CompressedLists.h"
#include "domain/base/RecordParams.h"
#include "foundation/params/GuardedLoad.h"

namespace {

// The value is never read; the initializer exists for its side effect, hence maybe_unused. It runs
// during static initialization and hands over just the function's address, so the class array is
// not built here. In a static library a linker may drop this object file, and the registration
// with it, if nothing else refers to the file.
[[maybe_unused]] const bool kAnalyticsConfigurationCommandsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterAnalyticsConfigurationCommands);
    return true;
}();

} // namespace

// The member names given here are also the parameter names on the wire, so renaming a member
// changes the format. AllRecords is not declared in the class itself but comes from
// TConfigurationListRequest.
KESTROVA_CLASS_FIELDS(TCommCommandGetAnalyticsConfigurationList, KFIELD(AllRecords));
// An empty table does not mean an empty command: here the list is saved and loaded by the base
// class.
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationList);
KESTROVA_CLASS_FIELDS(TCommCommandGetAnalyticsConfigurationDataList, KFIELD(AllRecords));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationDataList);
KESTROVA_CLASS_FIELDS(TCommCommandGetAnalyticsConfiguration, KFIELD(Name), KFIELD(Admin));
// Both "Data" and "RegistrationError" come from the base classes, so neither is listed.
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfiguration);
KESTROVA_CLASS_FIELDS(TCommCommandSetAnalyticsConfiguration);
KESTROVA_CLASS_FIELDS(TCommCommandDelAnalyticsConfigurations, KFIELD(Configurations));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationOK);
KESTROVA_CLASS_FIELDS(TCommCommandSetAnalyticsConfigurationActive, KFIELD(Active), KFIELD(Configurations));
KESTROVA_CLASS_FIELDS(TCommCommandSetAnalyticsConfigurationOperationScheduling, KFIELD(Configurations),
                      KFIELD(Schedule));
KESTROVA_CLASS_FIELDS(TCommCommandSetAnalyticsConfigurationsOptions, KFIELD(AnalyticsConfigurations),
                      KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandSetAnalyticsConfigurationsEvents, KFIELD(AnalyticsConfigurations),
                      KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandSetAnalyticsConfigurationObjectsRights, KFIELD(AnalyticsConfigurations),
                      KFIELD(RegistrationAction), KFIELD(ObjectType), KFIELD(Selected));
KESTROVA_CLASS_FIELDS(TCommCommandGetAnalyticsConfigurationStatus);
// StatusList is left out because the overrides below carry it. They do not call the inherited
// versions, so a member added to this class must be written and read there; listing it here would
// not be enough.
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationStatus);
KESTROVA_CLASS_FIELDS(TCommCommandGetAnalyticsConfigurationCameraList);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationCameraList);
KESTROVA_CLASS_FIELDS(TCommCommandGetAnalyticsConfigurationCameraConnectionData, KFIELD(CameraName),
                      KFIELD(MediaProfile));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationCameraConnectionData);
KESTROVA_CLASS_FIELDS(TCommCommandSetAnalyticsConfigurationRealTimeMonitor, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse, KFIELD(ResponseCode));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationSetCounter, KFIELD(Name), KFIELD(ID), KFIELD(Value));
KESTROVA_CLASS_FIELDS(TCommCommandGetAnalyticsNetworkNames);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsNetworkNames);
KESTROVA_CLASS_FIELDS(TCommCommandGetAnalyticsConfigurationOptions);
// The request to change the options and the answer that reports them share the member name and
// type, so a set saved by one can be loaded by the other.
KESTROVA_CLASS_FIELDS(TCommCommandSetAnalyticsConfigurationOptions, KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationOptions, KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsConfigurationOptionsOK);

// ---- Compressed lists

bool TCommCommandAnalyticsConfigurationStatus::SaveParams(TCommParams& params) {
    // The outcome of the compression helper is not passed on: saving reports true for an empty
    // list as well.
    SaveCompressedList(params, QStringLiteral("StatusList"), StatusList);
    return true;
}

bool TCommCommandAnalyticsConfigurationStatus::LoadParams(TCommParams& params) {
    return LoadCompressedList(params, QStringLiteral("StatusList"), StatusList);
}

// The parameter is called "Cameras", not "List", so this command cannot use the common
// compressed-list base as the data list does.
bool TCommCommandAnalyticsConfigurationCameraList::SaveParams(TCommParams& params) {
    SaveCompressedList(params, QStringLiteral("Cameras"), Cameras);
    return true;
}

bool TCommCommandAnalyticsConfigurationCameraList::LoadParams(TCommParams& params) {
    return LoadCompressedList(params, QStringLiteral("Cameras"), Cameras);
}

// ---- The real-time monitor's data

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("ObjectsList"), ObjectsList);
    return true;
}

// The result is that of the helper, so a caller learns here whether the list could be read.
bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("ObjectsList"), ObjectsList);
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("CounterList"), CounterList);
    return true;
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("CounterList"), CounterList);
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("ZoneList"), ZoneList);
    return true;
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("ZoneList"), ZoneList);
}

// The helper gets a plain pointer and the command stays the owner. Event may be null, and then the
// helper's false must reach the caller, which is why the result is returned here and not a fixed
// true.
bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent::SaveParams(TCommParams& params) {
    return SaveAnalyticsEventParams(params, QStringLiteral("Event"), Event.get());
}

// Event is passed as the owning pointer itself, because the concrete class is known only once
// "EventType" is read and the helper has to replace the object. A false result does not imply a
// null Event: code 1 with an empty "Event" leaves a new event in place and still reports false.
// Callers must go by the result.
bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent::LoadParams(TCommParams& params) {
    return LoadAnalyticsEventParams(params, QStringLiteral("Event"), Event);
}

bool TCommCommandAnalyticsNetworkNames::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("Networks"), Networks);
    return true;
}

// A set without "Networks" empties the list and reports true, whereas the zone list reports false
// without its parameter. A true result therefore does not prove that names were sent.
bool TCommCommandAnalyticsNetworkNames::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("Networks"), Networks);
}

// The count is part of the return type, so adding a command means a new entry in this list, a
// field table above and a new number both here and in the header.
const std::array<TCommCommandClass, 33>& AnalyticsConfigurationCommandClasses() {
    return CommandSetClasses<
        TCommCommandGetAnalyticsConfigurationList, TCommCommandAnalyticsConfigurationList,
        TCommCommandGetAnalyticsConfigurationDataList, TCommCommandAnalyticsConfigurationDataList,
        TCommCommandGetAnalyticsConfiguration, TCommCommandAnalyticsConfiguration,
        TCommCommandSetAnalyticsConfiguration, TCommCommandDelAnalyticsConfigurations,
        TCommCommandAnalyticsConfigurationOK, TCommCommandSetAnalyticsConfigurationActive,
        TCommCommandSetAnalyticsConfigurationOperationScheduling,
        TCommCommandSetAnalyticsConfigurationsOptions, TCommCommandSetAnalyticsConfigurationsEvents,
        TCommCommandSetAnalyticsConfigurationObjectsRights, TCommCommandGetAnalyticsConfigurationStatus,
        TCommCommandAnalyticsConfigurationStatus, TCommCommandGetAnalyticsConfigurationCameraList,
        TCommCommandAnalyticsConfigurationCameraList,
        TCommCommandGetAnalyticsConfigurationCameraConnectionData,
        TCommCommandAnalyticsConfigurationCameraConnectionData,
        TCommCommandSetAnalyticsConfigurationRealTimeMonitor,
        TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse,
        TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList,
        TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList,
        TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList,
        TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent,
        TCommCommandAnalyticsConfigurationSetCounter, TCommCommandGetAnalyticsNetworkNames,
        TCommCommandAnalyticsNetworkNames, TCommCommandGetAnalyticsConfigurationOptions,
        TCommCommandSetAnalyticsConfigurationOptions, TCommCommandAnalyticsConfigurationOptions,
        TCommCommandAnalyticsConfigurationOptionsOK>();
}

// Reached through the pointer stored by the initializer at the top. A class that has a field table
// but is absent from the array is not registered by this call.
void RegisterAnalyticsConfigurationCommands() {
    RegisterCommandClasses(AnalyticsConfigurationCommandClasses());
}
