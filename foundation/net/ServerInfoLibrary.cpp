/*
 * Turns the server records and commands into parameters and blobs and back. The small records go
 * through the field walk, while TServerInfo builds its own parameter set and nests the blobs of
 * its parts in it. Commands with simple members rely on their field lists; those that carry whole
 * records or lists save and load them as blobs through two helpers that turn exceptions into
 * false. Static initialization queues the procedure that registers the command classes.
 */
#include "foundation/net/ServerInfoLibrary.h"

#include "foundation/util/GeneralFunctions.h"

// ---- Records ------------------------------------------------------------------------------------

QByteArray TServerFeatures::Serialize() const {
    // The walk follows the KESTROVA_RECORD_FIELDS list in the header, so a member left out of that
    // list is not written.
    return TRecordSerialization::Serialize(*this);
}

bool TServerFeatures::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

QByteArray TServerInfoVersion::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TServerInfoVersion::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

QByteArray TServerInfoUsage::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TServerInfoUsage::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

QByteArray TServerInfoArchiving::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TServerInfoArchiving::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

QByteArray TServerInfo::Serialize() const {
    try {
        TCommParams params;
        // Each name and parameter kind here has its counterpart in Deserialize; change both
        // together, or the reader fails or falls back to a default.
        params.CreateBytesParam(QStringLiteral("Version"), Version.Serialize());
        params.CreateCardinalParam(QStringLiteral("UpTime"), UpTime);
        params.CreateDateTimeParam(QStringLiteral("LocalDateTime"), LocalDateTime);
        params.CreateDateTimeParam(QStringLiteral("UTCDateTime"), UTCDateTime);
        // Sent as the ordinal, so msMaster travels as 1; reordering the enumeration would change
        // the meaning of data already sent.
        params.CreateIntegerParam(QStringLiteral("ServerType"), std::int32_t(ServerType));
        params.CreateStringParam(QStringLiteral("MasterStatus"), MasterStatus);
        params.CreateBytesParam(QStringLiteral("Usage"), Usage.Serialize());
        params.CreateBytesParam(QStringLiteral("Archiving"), Archiving.Serialize());
        params.CreateStringParam(QStringLiteral("DatabaseStatus"), DatabaseStatus);
        return params.Serialize();
    } catch (...) {
        return {};
    }
}

bool TServerInfo::Deserialize(const QByteArray& data) {
    try {
        TCommParams params;
        params.Deserialize(data);
        // Members are assigned as they are read, so a failure further on leaves the record partly
        // updated. Callers should use it only after a true result.
        UpTime = params.ReadCardinalParam(u"UpTime", rmStrict, 0);
        LocalDateTime = params.ReadDateTimeParam(u"LocalDateTime", rmStrict, 0);
        UTCDateTime = params.ReadDateTimeParam(u"UTCDateTime", rmStrict, 0);
        const std::int32_t serverType = params.ReadIntegerParam(u"ServerType", rmStrict, 0);
        // No value of the enumeration outside its range is ever stored.
        if (serverType < msNone || serverType > msSlave)
            return false;
        ServerType = TServerMasterSlaveType(serverType);
        MasterStatus = params.ReadStringParam(u"MasterStatus", rmUseDefaultOnException, {});
        // A missing blob does not raise here; it becomes an empty one, and the nested Deserialize
        // decides whether that is acceptable. Once one part fails, the later blobs are skipped.
        bool result = Version.Deserialize(params.ReadBytesParam(u"Version", rmUseDefaultOnException, {}));
        if (result)
            result = Usage.Deserialize(params.ReadBytesParam(u"Usage", rmUseDefaultOnException, {}));
        if (result)
            result = Archiving.Deserialize(params.ReadBytesParam(u"Archiving", rmUseDefaultOnException, {}));
        // Read even when a nested part has failed; it does not influence the result.
        DatabaseStatus = params.ReadStringParam(u"DatabaseStatus", rmUseDefaultOnException, {});
        return result;
    } catch (...) {
        return false;
    }
}

// ---- Commands -----------------------------------------------------------------------------------

KESTROVA_CLASS_FIELDS(TCommCommandGetServerID);
KESTROVA_CLASS_FIELDS(TCommCommandServerID, KFIELD(ID));
KESTROVA_CLASS_FIELDS(TCommCommandGetServerType);
KESTROVA_CLASS_FIELDS(TCommCommandServerType, KFIELD(ServerType), KFIELD(IsFailover));
KESTROVA_CLASS_FIELDS(TCommCommandGetSlaveServerSyncItems);
KESTROVA_CLASS_FIELDS(TCommCommandSlaveServerSyncItems, KFIELD(SyncItems));
KESTROVA_CLASS_FIELDS(TCommCommandGetServerFeatures);
// Features is not listed because SaveParams and LoadParams below carry it as a single blob. The
// same holds for the members of the server info, disk usage and IP list commands.
KESTROVA_CLASS_FIELDS(TCommCommandServerFeatures);
KESTROVA_CLASS_FIELDS(TCommCommandGetServerTime);
KESTROVA_CLASS_FIELDS(TCommCommandServerTime, KFIELD(LocalTime), KFIELD(UTCTime));
KESTROVA_CLASS_FIELDS(TCommCommandGetServerInfo);
KESTROVA_CLASS_FIELDS(TCommCommandServerInfo);
KESTROVA_CLASS_FIELDS(TCommCommandGetServerDiskUsage);
KESTROVA_CLASS_FIELDS(TCommCommandServerDiskUsage);
KESTROVA_CLASS_FIELDS(TCommCommandServerMessage, KFIELD(Title), KFIELD(MessageText), KFIELD(MessageType));
KESTROVA_CLASS_FIELDS(TCommCommandStartManualSystemBackup);
KESTROVA_CLASS_FIELDS(TCommCommandManualSystemBackupComplete);
KESTROVA_CLASS_FIELDS(TCommCommandGetServerIPList);
KESTROVA_CLASS_FIELDS(TCommCommandServerIPList);
KESTROVA_CLASS_FIELDS(TCommCommandServerGMapsConfig, KFIELD(APIKey));

namespace {

// The comma expression makes the call and gives the constant its value true. Only the procedure is
// queued at this point; the classes are registered when it is run.
[[maybe_unused]] const bool kServerInfoLibraryRegistered =
    (RegisterCommandRegistrationProc(RegisterServerInfoCommandClasses), true);

// Adds one Bytes parameter; false when anything raises.
template <typename Make>
bool SaveBytes(TCommParams& params, const char* name, Make make) {
    try {
        // make() is called inside the try, so an exception while building the blob is reported as
        // false, just like one from adding the parameter.
        params.CreateBytesParam(QLatin1String(name), make());
        return true;
    } catch (...) {
        return false;
    }
}

// Reads one Bytes parameter leniently and hands it to `load`; false when anything raises.
template <typename Load>
bool LoadBytes(TCommParams& params, const char16_t* name, Load load) {
    try {
        // A missing parameter reaches `load` as an empty blob, so whether it counts as a failure
        // is up to the Deserialize called there. What that call raises is caught here as well.
        return load(params.ReadBytesParam(QStringView(name), rmUseDefaultOnException, {}));
    } catch (...) {
        return false;
    }
}

} // namespace

bool TCommCommandServerFeatures::SaveParams(TCommParams& params) {
    return SaveBytes(params, "Features", [this] { return Features.Serialize(); });
}

bool TCommCommandServerFeatures::LoadParams(TCommParams& params) {
    return LoadBytes(params, u"Features",
                     [this](const QByteArray& data) { return Features.Deserialize(data); });
}

bool TCommCommandServerInfo::SaveParams(TCommParams& params) {
    // The second blob is written only if the first succeeded. When the second fails, "Info" is
    // already in params, so a false result means the set is incomplete and should not be sent.
    return SaveBytes(params, "Info", [this] { return Info.Serialize(); }) &&
           SaveBytes(params, "SlaveConnections",
                     [this] { return CompressBytes(SlaveConnections.Serialize()); });
}

bool TCommCommandServerInfo::LoadParams(TCommParams& params) {
    // Info is loaded first and is not restored if the connections then fail, so after false the
    // command may hold a new Info beside a list that was not fully read.
    if (!LoadBytes(params, u"Info", [this](const QByteArray& data) { return Info.Deserialize(data); }))
        return false;
    return LoadBytes(params, u"SlaveConnections", [this](const QByteArray& data) {
        // Undoes the CompressBytes of SaveParams; the two must change together. Any exception from
        // inflating a damaged stream ends as false in LoadBytes.
        return SlaveConnections.Deserialize(DecompressBytes(data));
    });
}

bool TCommCommandServerDiskUsage::SaveParams(TCommParams& params) {
    // This "Usage" holds the list of volumes. It is unrelated to the "Usage" blob inside
    // TServerInfo, which holds processor, memory and traffic figures.
    return SaveBytes(params, "Usage", [this] { return Usage.Serialize(); });
}

bool TCommCommandServerDiskUsage::LoadParams(TCommParams& params) {
    return LoadBytes(params, u"Usage", [this](const QByteArray& data) { return Usage.Deserialize(data); });
}

bool TCommCommandServerIPList::SaveParams(TCommParams& params) {
    return SaveBytes(params, "IPs", [this] { return IPs.Serialize(); });
}

bool TCommCommandServerIPList::LoadParams(TCommParams& params) {
    return LoadBytes(params, u"IPs", [this](const QByteArray& data) { return IPs.Deserialize(data); });
}

// Lists the same classes in the same order as the KESTROVA_CLASS_FIELDS lines above. A new command
// needs an entry in both places.
void RegisterServerInfoCommandClasses() {
    RegisterCommandClass<TCommCommandGetServerID>();
    RegisterCommandClass<TCommCommandServerID>();
    RegisterCommandClass<TCommCommandGetServerType>();
    RegisterCommandClass<TCommCommandServerType>();
    RegisterCommandClass<TCommCommandGetSlaveServerSyncItems>();
    RegisterCommandClass<TCommCommandSlaveServerSyncItems>();
    RegisterCommandClass<TCommCommandGetServerFeatures>();
    RegisterCommandClass<TCommCommandServerFeatures>();
    RegisterCommandClass<TCommCommandGetServerTime>();
    RegisterCommandClass<TCommCommandServerTime>();
    RegisterCommandClass<TCommCommandGetServerInfo>();
    RegisterCommandClass<TCommCommandServerInfo>();
    RegisterCommandClass<TCommCommandGetServerDiskUsage>();
    RegisterCommandClass<TCommCommandServerDiskUsage>();
    RegisterCommandClass<TCommCommandServerMessage>();
    RegisterCommandClass<TCommCommandStartManualSystemBackup>();
    RegisterCommandClass<TCommCommandManualSystemBackupComplete>();
    RegisterCommandClass<TCommCommandGetServerIPList>();
    RegisterCommandClass<TCommCommandServerIPList>();
    RegisterCommandClass<TCommCommandServerGMapsConfig>();
}
