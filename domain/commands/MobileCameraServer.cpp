/*
 * Serializes the mobile camera server's configuration, device and status data, and gives the MCS
 * commands their parameters. Configuration and device data are nested: each part becomes a record
 * blob, stored as a Bytes parameter in a container that is itself serialized. The status is a
 * single record without that container. Commands that carry a configuration or status override
 * SaveParams and LoadParams, and simpler ones list their fields. The proc handed over at start-up
 * registers all twenty-one classes.
 */
#include "domain/commands/MobileCameraServer.h"

#include "domain/base/CommandSet.h"
#include "domain/base/CompressedLists.h"
#include "domain/base/RecordParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"

namespace {

[[maybe_unused]] const bool kMobileCameraServerRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterMobileCameraServerCommands);
    return true;
}();

template <typename Part>
void SavePart(TCommParams& params, const QString& name, const Part& part) {
    params.CreateBytesParam(name, TRecordSerialization::Serialize(part));
}

// A missing part is read as empty bytes, and the record's own Deserialize then decides whether
// that counts as success.
template <typename Part>
bool LoadPart(const TCommParams& params, QStringView name, Part& part) {
    return TRecordSerialization::Deserialize(part, params.ReadBytesParam(name, rmUseDefaultOnException, {}));
}

} // namespace

// The four part names must match those in Deserialize, which finds the parts by name and not by
// position.
QByteArray TMobileCameraServerConfigData::Serialize() const {
    TCommParams params;
    SavePart(params, QStringLiteral("General"), General);
    SavePart(params, QStringLiteral("Network"), Network);
    SavePart(params, QStringLiteral("Streaming"), Streaming);
    SavePart(params, QStringLiteral("Advanced"), Advanced);
    return params.Serialize();
}

bool TMobileCameraServerConfigData::Deserialize(const QByteArray& data) {
    // Resetting first keeps values of an earlier load from surviving in parts that this load does
    // not reach.
    SetDefaults();
    TCommParams params;
    params.Deserialize(data);
    return GuardedLoad([&] {
        // Loading stops at the first part that fails. If Network fails, General already holds the
        // new values while Streaming and Advanced still have their defaults, so after a false
        // result the object is a mixture.
        return LoadPart(params, u"General", General) && LoadPart(params, u"Network", Network) &&
               LoadPart(params, u"Streaming", Streaming) && LoadPart(params, u"Advanced", Advanced);
    });
}

// Uses the same container form as the configuration, though with one part, so the bytes are not a
// bare General record.
QByteArray TMobileDeviceData::Serialize() const {
    TCommParams params;
    SavePart(params, QStringLiteral("General"), General);
    return params.Serialize();
}

bool TMobileDeviceData::Deserialize(const QByteArray& data) {
    SetDefaults();
    TCommParams params;
    params.Deserialize(data);
    return GuardedLoad([&] { return LoadPart(params, u"General", General); });
}

// The record is written directly, so these bytes cannot be read as a parameter container like
// those of the two types above.
QByteArray TMobileCameraServerStatus::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TMobileCameraServerStatus::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

KESTROVA_CLASS_FIELDS(TCommCommandMCSLoginRequired, KFIELD(NOnce), KFIELD(Version));
// CNOnce and Auth are carried as given; nothing here computes or checks them against the NOnce of
// the login request.
KESTROVA_CLASS_FIELDS(TCommCommandMCSLogin, KFIELD(Username), KFIELD(CNOnce), KFIELD(Auth), KFIELD(Version));
KESTROVA_CLASS_FIELDS(TCommCommandMCSLoginResponse);
KESTROVA_CLASS_FIELDS(TCommCommandMCSPing);
KESTROVA_CLASS_FIELDS(TCommCommandMCSPong);
KESTROVA_CLASS_FIELDS(TCommCommandMCSGetMobileDeviceList);
KESTROVA_CLASS_FIELDS(TCommCommandMCSMobileDeviceList);
KESTROVA_CLASS_FIELDS(TCommCommandMCSGetMobileDevice, KFIELD(Name));

KESTROVA_CLASS_FIELDS(TCommCommandMCSMobileDevice);

KESTROVA_CLASS_FIELDS(TCommCommandMCSSetMobileDevice);

KESTROVA_CLASS_FIELDS(TCommCommandMCSDelMobileDevice, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandMCSMobileDeviceResponse);
KESTROVA_CLASS_FIELDS(TCommCommandMCSSetMobileDeviceActive, KFIELD(Active), KFIELD(Devices));
KESTROVA_CLASS_FIELDS(TCommCommandMCSGetConfig);

KESTROVA_CLASS_FIELDS(TCommCommandMCSConfig);

// Uses the same parameter name and helper as TCommCommandMCSSetConfig, so a change to one form has
// to be made in the other too.
bool TCommCommandMCSConfig::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("Config"), Config);
    return true;
}

bool TCommCommandMCSConfig::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("Config"), Config);
}

KESTROVA_CLASS_FIELDS(TCommCommandMCSSetConfig);

bool TCommCommandMCSSetConfig::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("Config"), Config);
    return true;
}

bool TCommCommandMCSSetConfig::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("Config"), Config);
}

KESTROVA_CLASS_FIELDS(TCommCommandMCSSetConfigResponse);
KESTROVA_CLASS_FIELDS(TCommCommandMCSResetAdminPassword);
KESTROVA_CLASS_FIELDS(TCommCommandMCSResetAdminPasswordResponse);
KESTROVA_CLASS_FIELDS(TCommCommandMCSGetStatus);

KESTROVA_CLASS_FIELDS(TCommCommandMCSStatus);

// Status and the connection list are separate parameters, and the list goes through the compressed
// form, so it must be read back with LoadCompressedList.
bool TCommCommandMCSStatus::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("Status"), Status);
    SaveCompressedList(params, QStringLiteral("DeviceConnections"), DeviceConnections);
    return true;
}

bool TCommCommandMCSStatus::LoadParams(TCommParams& params) {
    // The list is read after Status has loaded; if Status fails, DeviceConnections keeps whatever
    // it held before.
    return LoadRecordParam(params, QStringLiteral("Status"), Status) &&
           LoadCompressedList(params, QStringLiteral("DeviceConnections"), DeviceConnections);
}

// The count in the type must equal the number of classes listed, and their order is the one handed
// to registration.
const std::array<TCommCommandClass, 21>& MobileCameraServerCommandClasses() {
    return CommandSetClasses<
        TCommCommandMCSLoginRequired, TCommCommandMCSLogin, TCommCommandMCSLoginResponse, TCommCommandMCSPing,
        TCommCommandMCSPong, TCommCommandMCSGetMobileDeviceList, TCommCommandMCSMobileDeviceList,
        TCommCommandMCSGetMobileDevice, TCommCommandMCSMobileDevice, TCommCommandMCSSetMobileDevice,
        TCommCommandMCSDelMobileDevice, TCommCommandMCSMobileDeviceResponse,
        TCommCommandMCSSetMobileDeviceActive, TCommCommandMCSGetConfig, TCommCommandMCSConfig,
        TCommCommandMCSSetConfig, TCommCommandMCSSetConfigResponse, TCommCommandMCSResetAdminPassword,
        TCommCommandMCSResetAdminPasswordResponse, TCommCommandMCSGetStatus, TCommCommandMCSStatus>();
}

void RegisterMobileCameraServerCommands() {
    RegisterCommandClasses(MobileCameraServerCommandClasses());
}
