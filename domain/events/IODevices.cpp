/*
 * Reads and writes the configuration and status records of I/O devices and sets up the commands
 * that carry them. The configuration record flattens its nested groups into one parameter set with
 * short names, and its reader mixes optional fields with required ones. The status record is
 * stricter: each of its fields must be present. Both readers run inside a guarded load and assign
 * directly to the record, so a failed load leaves it partly updated. The commands wrap these
 * records as Bytes parameters.
 */
#include "domain/events/IODevices.h"

#include "domain/base/CommandSet.h"
#include "domain/base/RecordParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"

namespace {

// Runs once during static initialization and queues the registration function; the constant exists
// only to trigger it.
[[maybe_unused]] const bool kIODevicesRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterIODeviceCommands);
    return true;
}();

// Shared by writer and reader so that the virtual ports are found under the prefix they were saved
// with.
const QString kVirtualPortsPrefix = QStringLiteral("VPT");

// Names count from zero: index 0 gives "IOPort0". Writer and reader both build them here, so the
// two cannot drift apart.
QString PortStateName(int index) {
    return QStringLiteral("IOPort") + QString::number(index);
}

// For optional texts: an absent parameter, or one of another type, gives an empty text and lets
// the load go on.
QString ReadText(const TCommParams& params, QStringView name) {
    return params.ReadStringParam(name, rmUseDefaultOnException, {});
}

// For optional switches: whatever cannot be read as a Boolean counts as off.
bool ReadSwitch(const TCommParams& params, QStringView name) {
    return params.ReadBooleanParam(name, rmUseDefaultOnException, false);
}

// For fields a record cannot do without. The 0 is not a fallback in strict mode: a failed read
// ends the load, so call this only inside a `GuardedLoad` body.
int32_t ReadRequiredInteger(const TCommParams& params, QStringView name) {
    return params.ReadIntegerParam(name, rmStrict, 0);
}

// An action set stored under `newName` as Bytes or, by an older writer, under `oldName` as the
// older text (compressed). A parameter of the other type reads as empty, so where both names are
// one, whichever form is present is taken.
void ReadActions(const TCommParams& params, QStringView newName, QStringView oldName,
                 TEventActions& actions) {
    // Both reads fall back to empty, so neither can end the load. With Bytes under "EFEA" and
    // nothing under "EFA", for instance, the second argument is empty and the newer form is used.
    actions.Deserialize(params.ReadBytesParam(newName, rmUseDefaultOnException, {}),
                        params.ReadStringParam(oldName, rmUseDefaultOnException, {}), true);
}

} // namespace

// Flattens the nested groups into one set, so names must be unique across all groups, not just
// within one. The reader finds parameters by name and needs the same name and type for each.
QByteArray TIODeviceData::Serialize() const {
    const TIODeviceDataEventsCommunication& communication = Events.Communication;
    TCommParams params;
    params.CreateStringParam(QStringLiteral("GNO"), General.Name);
    params.CreateStringParam(QStringLiteral("GDE"), General.Description);
    params.CreateStringParam(QStringLiteral("GFB"), General.Manufacturer);
    params.CreateStringParam(QStringLiteral("GMD"), General.Model);
    params.CreateStringParam(QStringLiteral("GFM"), General.Firmware);
    params.CreateIntegerParam(QStringLiteral("GNE"), General.InputPorts);
    params.CreateIntegerParam(QStringLiteral("GNS"), General.OutputPorts);
    params.CreateStringParam(QStringLiteral("GIP"), General.ConnectionAddress);
    params.CreateIntegerParam(QStringLiteral("GPT"), General.ConnectionPort);
    params.CreateStringParam(QStringLiteral("GUS"), General.ConnectionUser);
    params.CreateStringParam(QStringLiteral("GSE"), General.ConnectionPass);
    params.CreateBooleanParam(QStringLiteral("GSL"), General.ConnectionUseSSL);
    params.CreateBooleanParam(QStringLiteral("GAT"), General.Activate);
    params.CreateSingleParam(QStringLiteral("GLA"), General.Latitude.AsSingle());
    params.CreateSingleParam(QStringLiteral("GLO"), General.Longitude.AsSingle());
    params.CreateStringParam(QStringLiteral("IOE"), IO.InputEvents);
    params.CreateIntegerParam(QStringLiteral("IOP"), IO.InputPooling);
    params.CreateIntegerParam(QStringLiteral("IOT"), IO.InputTimeout);
    params.CreateStringParam(QStringLiteral("IOS"), IO.OutputActions);
    // The ports add their own parameters to this same set, so no other name here should begin with
    // the prefix.
    IO.VPorts.SaveParams(params, kVirtualPortsPrefix);
    params.CreateBooleanParam(QStringLiteral("EFV"), communication.Failure.Activate);
    params.CreateIntegerParam(QStringLiteral("EFFT"), communication.Failure.FailureTime);
    params.CreateBooleanParam(QStringLiteral("EFRT"), communication.Failure.Retrigger);
    // Only the newer name and form are written; the older "EFA" is accepted when reading but not
    // produced.
    params.CreateBytesParam(QStringLiteral("EFEA"), communication.Failure.EventActions.Serialize());
    params.CreateBooleanParam(QStringLiteral("CRA"), communication.Restored.Activate);
    params.CreateBooleanParam(QStringLiteral("CRTF"), communication.Restored.TriggerOnFailureOnly);
    params.CreateBytesParam(QStringLiteral("CREV"), communication.Restored.EventActions.Serialize());
    // The scheduling is held as ready-made bytes and passes through unopened in both directions.
    params.CreateBytesParam(QStringLiteral("SEV"), Schedulings.InputEvents);
    return params.Serialize();
}

// Reads over the current values without resetting them. The required fields are the port counts,
// the connection port, the coordinates, the input pooling and timeout, and the failure time; the
// first one that cannot be read ends the load and what follows keeps its old value.
bool TIODeviceData::Deserialize(const QByteArray& data) {
    TCommParams params;
    params.Deserialize(data);
    TIODeviceDataEventsCommunication& communication = Events.Communication;
    return GuardedLoad([&] {
        General.Name = ReadText(params, u"GNO");
        General.Description = ReadText(params, u"GDE");
        General.Manufacturer = ReadText(params, u"GFB");
        General.Model = ReadText(params, u"GMD");
        General.Firmware = ReadText(params, u"GFM");
        // First required field: without "GNE" the five texts above are already replaced, while the
        // rest of the record is untouched.
        General.InputPorts = ReadRequiredInteger(params, u"GNE");
        General.OutputPorts = ReadRequiredInteger(params, u"GNS");
        General.ConnectionAddress = ReadText(params, u"GIP");
        General.ConnectionPort = ReadRequiredInteger(params, u"GPT");
        General.ConnectionUser = ReadText(params, u"GUS");
        General.ConnectionPass = ReadText(params, u"GSE");
        General.ConnectionUseSSL = ReadSwitch(params, u"GSL");
        General.Latitude = params.ReadSingleParam(u"GLA", rmStrict, 0);
        General.Longitude = params.ReadSingleParam(u"GLO", rmStrict, 0);
        // Written before the coordinates but read after them, so a record without "GLA" leaves the
        // old `Activate` in place.
        General.Activate = ReadSwitch(params, u"GAT");
        IO.InputEvents = ReadText(params, u"IOE");
        IO.InputPooling = ReadRequiredInteger(params, u"IOP");
        IO.InputTimeout = ReadRequiredInteger(params, u"IOT");
        IO.OutputActions = ReadText(params, u"IOS");
        IO.VPorts.ReadParams(params, kVirtualPortsPrefix);
        communication.Failure.Activate = ReadSwitch(params, u"EFV");
        // The last strict read in this list. If it fails, `Failure.Activate` is already new, but
        // both action sets, the restored switches and the scheduling are still the old ones.
        communication.Failure.FailureTime = ReadRequiredInteger(params, u"EFFT");
        communication.Failure.Retrigger = ReadSwitch(params, u"EFRT");
        ReadActions(params, u"EFEA", u"EFA", communication.Failure.EventActions);
        communication.Restored.Activate = ReadSwitch(params, u"CRA");
        communication.Restored.TriggerOnFailureOnly = ReadSwitch(params, u"CRTF");
        // Here the old and new forms share one name. If "CREV" holds Bytes, the text read gives
        // empty; if it holds a text, the Bytes read does.
        ReadActions(params, u"CREV", u"CREV", communication.Restored.EventActions);
        Schedulings.InputEvents = params.ReadBytesParam(u"SEV", rmUseDefaultOnException, {});
        return true;
    });
}

QByteArray TIODeviceStatusData::Serialize() const {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("Name"), Name);
    params.CreateStringParam(QStringLiteral("Description"), Description);
    params.CreateStringParam(QStringLiteral("Model"), Model);
    params.CreateBooleanParam(QStringLiteral("Working"), Working);
    params.CreateStringParam(QStringLiteral("IPAddress"), IPAddress);
    params.CreateInt64Param(QStringLiteral("ActiveTime"), ActiveTime);
    params.CreateInt64Param(QStringLiteral("InactivityTime"), InactivityTime);
    // The number of ports is not stored: each state gets its own parameter, "IOPort0", "IOPort1"
    // and so on, and the reader relies on its own count.
    for (int i = 0; i < int(IOPortStates.size()); ++i)
        params.CreateStringParam(PortStateName(i), IOPortStates[size_t(i)]);
    params.CreateIntegerParam(QStringLiteral("SchedulingState"), SchedulingState);
    return params.Serialize();
}

// Unlike the device record, nothing here has a fallback. A status without "Working", for example,
// gives false after `Name`, `Description` and `Model` were replaced; the later fields keep their
// values.
bool TIODeviceStatusData::Deserialize(const QByteArray& data) {
    TCommParams params;
    params.Deserialize(data);
    return GuardedLoad([&] {
        Name = params.ReadStringParam(u"Name", rmStrict, {});
        Description = params.ReadStringParam(u"Description", rmStrict, {});
        Model = params.ReadStringParam(u"Model", rmStrict, {});
        Working = params.ReadBooleanParam(u"Working", rmStrict, false);
        IPAddress = params.ReadStringParam(u"IPAddress", rmStrict, {});
        ActiveTime = params.ReadInt64Param(u"ActiveTime", rmStrict, 0);
        InactivityTime = params.ReadInt64Param(u"InactivityTime", rmStrict, 0);
        // Loops over the size the record already has. A blob with fewer states fails at the first
        // absent name, while extra states in it are ignored.
        for (int i = 0; i < int(IOPortStates.size()); ++i)
            IOPortStates[size_t(i)] = params.ReadStringParam(PortStateName(i), rmStrict, {});
        SchedulingState = params.ReadIntegerParam(u"SchedulingState", rmStrict, 0);
        return true;
    });
}

KESTROVA_CLASS_FIELDS(TCommCommandGetIODevicesList);
KESTROVA_CLASS_FIELDS(TCommCommandIODevicesList);
KESTROVA_CLASS_FIELDS(TCommCommandGetIODeviceData, KFIELD(Device));

KESTROVA_CLASS_FIELDS(TCommCommandIODeviceData);

// The record is saved by hand as one parameter instead of through `KFIELD`; the name "Data" must
// stay the same in `LoadParams`.
bool TCommCommandIODeviceData::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("Data"), Data);
    return true;
}

// The result of reading the record is the result of loading the command.
bool TCommCommandIODeviceData::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("Data"), Data);
}

KESTROVA_CLASS_FIELDS(TCommCommandSetIODeviceData);
KESTROVA_CLASS_FIELDS(TCommCommandDelIODevices, KFIELD(Devices));
KESTROVA_CLASS_FIELDS(TCommCommandIODeviceOK);
// The fields are declared with the device names first and the switch second.
KESTROVA_CLASS_FIELDS(TCommCommandSetIODevicesActive, KFIELD(Devices), KFIELD(Active));
KESTROVA_CLASS_FIELDS(TCommCommandSetIODevicesEventScheduling, KFIELD(Devices), KFIELD(Scheduling));
KESTROVA_CLASS_FIELDS(TCommCommandSetIODevicesCommunicationEvent, KFIELD(Devices), KFIELD(EventData));
KESTROVA_CLASS_FIELDS(TCommCommandGetIODevicesStatus);

KESTROVA_CLASS_FIELDS(TCommCommandIODevicesStatus);

// Writes "Status" unconditionally, so an empty status still produces the parameter. Loading uses
// the same helper as the device record above.
bool TCommCommandIODevicesStatus::SaveParams(TCommParams& params) {
    params.CreateBytesParam(QStringLiteral("Status"), Status.Serialize());
    return true;
}

bool TCommCommandIODevicesStatus::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("Status"), Status);
}

// Twelve classes in registration order; adding one means changing the array size here and in the
// header.
const std::array<TCommCommandClass, 12>& IODeviceCommandClasses() {
    return CommandSetClasses<TCommCommandGetIODevicesList, TCommCommandIODevicesList,
                             TCommCommandGetIODeviceData, TCommCommandIODeviceData,
                             TCommCommandSetIODeviceData, TCommCommandDelIODevices, TCommCommandIODeviceOK,
                             TCommCommandSetIODevicesActive, TCommCommandSetIODevicesEventScheduling,
                             TCommCommandSetIODevicesCommunicationEvent, TCommCommandGetIODevicesStatus,
                             TCommCommandIODevicesStatus>();
}

// Reached through the pointer queued at start-up, and it can also be called directly to fill the
// registry.
void RegisterIODeviceCommands() {
    RegisterCommandClasses(IODeviceCommandClasses());
}
