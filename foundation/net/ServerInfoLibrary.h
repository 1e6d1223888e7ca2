// Server information: the records that describe a server (identity, type, features, status,
// disk usage, addresses) and the command classes by which a client asks for them and the server
// answers.
//
// `TServerInfo` travels in two forms, named apart:
//   TServerInfo::Serialize / Deserialize     the hand form of `TCommCommandServerInfo`: Bytes
//                                            "Version", Cardinal "UpTime", DateTime
//                                            "LocalDateTime" and "UTCDateTime", Integer
//                                            "ServerType" (the ordinal), String "MasterStatus",
//                                            Bytes "Usage", Bytes "Archiving", String
//                                            "DatabaseStatus"
//   TRecordSerialization (its field list)    the field walk of records that nest it (analytics
//                                            and LPR messages): "UpTime" Integer, the times
//                                            Double, "ServerType" by name
// `TCommCommandServerType` sends its ServerType by name, unlike the hand form.
//
// Contract:
//  1. Records are plain values; commands as every command (CommCommand.h), owning their lists.
//  2. Nothing here raises: every hand-written save and load reports failure as false (an empty
//     blob for `TServerInfo::Serialize`).
//  3. The hand form reads "UpTime", the two times and "ServerType" strictly: a missing one, or a
//     "ServerType" outside 0-2, fails the read. "SlaveConnections" is a zlib stream, inflated
//     under the foundation's bound; "Usage", "IPs" and "Features" are plain blobs.
//  4. `RegisterServerInfoCommandClasses` (the 20 classes, in table order) is appended to the
//     command registration list when this file is linked.
#pragma once

#include "foundation/net/ServerMessageType.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Both the order and the names are part of the data format: the hand form of TServerInfo sends the
// ordinal, the field walk the name. TServerInfo::Deserialize uses msNone and msSlave as the ends
// of its range check, so a value added after msSlave is refused until that check is widened.
enum TServerMasterSlaveType : std::uint8_t { msNone, msMaster, msSlave };
KESTROVA_ENUM_NAMES(TServerMasterSlaveType, msNone, msMaster, msSlave);

// Used as the element type of the set below, so one command can name several kinds at once, for
// example msiUsers together with msiLPR.
enum TServerMasterSlaveSyncItemType : std::uint8_t {
    msiNone,
    msiUsers,
    msiScreenStyles,
    msiAlertContacts,
    msiCameraGroups,
    msiLPR
};
KESTROVA_ENUM_NAMES(TServerMasterSlaveSyncItemType, msiNone, msiUsers, msiScreenStyles, msiAlertContacts,
                    msiCameraGroups, msiLPR);
using TServerMasterSlaveSyncItemTypes = TSet<TServerMasterSlaveSyncItemType>;

// The enumeration itself is declared outside this header; only its value names are listed here,
// for MessageType of TCommCommandServerMessage.
KESTROVA_ENUM_NAMES(TTipoMensagemServidor, tmInformacao, tmAtencao, tmErro);

// Each flag starts as false, so a feature counts as absent until it is set. A new flag needs a
// member here and a KFIELD entry below: without the entry, operator== would still compare it, but
// Serialize would not send it.
struct TServerFeatures {
    bool Maps = false;
    bool GlobalEvents = false;
    bool Analytics = false;
    bool LicensePlateRecognition = false;
    bool WebPages = false;
    bool PTZPatrol = false;
    bool PTZLocking = false;
    bool CameraPrivacyMode = false;
    bool ReportAuthentication = false;
    bool Bookmark = false;
    bool Archiving = false;
    bool EdgeRecordingPlayback = false;
    bool OperationalMap = false;
    bool RecordingLock = false;

    QByteArray Serialize() const;
    // Gives false on failure; the record's content should then not be relied on.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TServerFeatures&, const TServerFeatures&) = default;
};
KESTROVA_RECORD_FIELDS(TServerFeatures, KFIELD(Maps), KFIELD(GlobalEvents), KFIELD(Analytics),
                       KFIELD(LicensePlateRecognition), KFIELD(WebPages), KFIELD(PTZPatrol),
                       KFIELD(PTZLocking), KFIELD(CameraPrivacyMode), KFIELD(ReportAuthentication),
                       KFIELD(Bookmark), KFIELD(Archiving), KFIELD(EdgeRecordingPlayback),
                       KFIELD(OperationalMap), KFIELD(RecordingLock));

// All four members are free text, the release date included, so nothing here checks or converts a
// date, and equality compares the strings exactly: two spellings of one date count as different.
struct TServerInfoVersion {
    QString Version;
    QString ReleaseDate;
    QString ReleaseType;
    QString ReleasePlatform;

    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TServerInfoVersion&, const TServerInfoVersion&) = default;
};
KESTROVA_RECORD_FIELDS(TServerInfoVersion, KFIELD(Version), KFIELD(ReleaseDate), KFIELD(ReleaseType),
                       KFIELD(ReleasePlatform));

// The two traffic figures have 64 bits and the others 32, so a value above 2147483647 fits only in
// the traffic members. Units are not part of the record and nothing is scaled on the way, so both
// sides must agree on them.
struct TServerInfoUsage {
    std::int32_t GlobalCPU = 0;
    std::int32_t UsedSystemMemory = 0;
    std::int32_t UsedGlobalMemory = 0;
    std::int32_t PhysicalMemory = 0;
    std::int32_t TotalConnections = 0;
    std::int32_t TotalClients = 0;
    std::int64_t InputTraffic = 0;
    std::int64_t OutputTraffic = 0;

    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TServerInfoUsage&, const TServerInfoUsage&) = default;
};
KESTROVA_RECORD_FIELDS(TServerInfoUsage, KFIELD(GlobalCPU), KFIELD(UsedSystemMemory),
                       KFIELD(UsedGlobalMemory), KFIELD(PhysicalMemory), KFIELD(TotalConnections),
                       KFIELD(TotalClients), KFIELD(InputTraffic), KFIELD(OutputTraffic));

// Nothing ties the two members together: Camera may hold text while InProgress is false, so a
// reader should test InProgress first.
struct TServerInfoArchiving {
    bool InProgress = false;
    QString Camera;

    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TServerInfoArchiving&, const TServerInfoArchiving&) = default;
};
KESTROVA_RECORD_FIELDS(TServerInfoArchiving, KFIELD(InProgress), KFIELD(Camera));

// A new member has to be added in three places: Serialize, Deserialize and the field list below.
// Missing from the first two, it is lost in TCommCommandServerInfo; missing from the list, it is
// lost in the records that nest this one.
struct TServerInfo {
    TServerInfoVersion Version;
    // Unsigned, and written by the hand form as a Cardinal, so the full range up to 4294967295 is
    // available there.
    std::uint32_t UpTime = 0;
    TDateTime LocalDateTime = 0;
    TDateTime UTCDateTime = 0;
    TServerMasterSlaveType ServerType = msNone;
    QString MasterStatus;
    TServerInfoUsage Usage;
    TServerInfoArchiving Archiving;
    QString DatabaseStatus;

    // The hand form (see above).
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    // Compares every member, the nested records and both times included, with no tolerance: two
    // snapshots of an otherwise unchanged server differ as soon as UpTime or a time has moved.
    friend bool operator==(const TServerInfo&, const TServerInfo&) = default;
};
// The field-walk form.
KESTROVA_RECORD_FIELDS(TServerInfo, KFIELD(Version), KFIELD(UpTime), KFIELD(LocalDateTime),
                       KFIELD(UTCDateTime), KFIELD(ServerType), KFIELD(MasterStatus), KFIELD(Usage),
                       KFIELD(Archiving), KFIELD(DatabaseStatus));

// Plain figures with no check of their order: nothing here makes Average lie between Minimum and
// Maximum. All zeros is the initial state and cannot be told from measured zeros.
struct TServerDiskUsageRecordingsData {
    double Minimum = 0;
    double Maximum = 0;
    double Average = 0;
    friend bool operator==(const TServerDiskUsageRecordingsData&,
                           const TServerDiskUsageRecordingsData&) = default;
};
KESTROVA_RECORD_FIELDS(TServerDiskUsageRecordingsData, KFIELD(Minimum), KFIELD(Maximum), KFIELD(Average));

// Has no Serialize of its own; it travels as a nested field of TServerDiskUsage. The two day
// figures share one type, so a change to that type alters both.
struct TServerDiskUsageRecordings {
    std::int64_t UsedDiskSpace = 0;
    TServerDiskUsageRecordingsData RecordingDays;
    TServerDiskUsageRecordingsData EstRecordingDays;
    friend bool operator==(const TServerDiskUsageRecordings&, const TServerDiskUsageRecordings&) = default;
};
KESTROVA_RECORD_FIELDS(TServerDiskUsageRecordings, KFIELD(UsedDiskSpace), KFIELD(RecordingDays),
                       KFIELD(EstRecordingDays));

// Describes one volume; TCommCommandServerDiskUsage sends a list of them. The sizes have 64 bits
// because volumes easily exceed the 2147483647 limit of 32. They are independent values: no code
// here checks that free and allocated space add up to the volume size.
struct TServerDiskUsage {
    QString VolumeID;
    std::int64_t VolumeSize = 0;
    std::int64_t FreeDiskSpace = 0;
    std::int64_t AllocatedDiskSpace = 0;
    TServerDiskUsageRecordings Recordings;
    friend bool operator==(const TServerDiskUsage&, const TServerDiskUsage&) = default;
};
KESTROVA_RECORD_FIELDS(TServerDiskUsage, KFIELD(VolumeID), KFIELD(VolumeSize), KFIELD(FreeDiskSpace),
                       KFIELD(AllocatedDiskSpace), KFIELD(Recordings));

// Sent only as an element of SlaveConnections in TCommCommandServerInfo, where the whole list is
// serialized first and then compressed as one blob.
struct TSlaveServerConnectionInfo {
    QString Address;
    QString ID;
    friend bool operator==(const TSlaveServerConnectionInfo&, const TSlaveServerConnectionInfo&) = default;
};
KESTROVA_RECORD_FIELDS(TSlaveServerConnectionInfo, KFIELD(Address), KFIELD(ID));

// Own classes rather than aliases, and empty: Serialize and Deserialize, which the commands call
// on them, come from the base template, which handles elements of the given record type.
class TServerDiskUsageList : public TSerializableSimpleDataList<TServerDiskUsage> {};
class TSlaveServerConnectionInfoList : public TSerializableSimpleDataList<TSlaveServerConnectionInfo> {};

// ---- Commands -----------------------------------------------------------------------------------

#define KESTROVA_EMPTY_COMMAND(Name)                                                                         \
    class Name : public TCommCommand {                                                                       \
        KESTROVA_CLASS(Name, TCommCommand)                                                                   \
    }

// Commands made by this macro carry no data of their own; the class alone tells the receiver what
// is meant. Their field lists in the source file are accordingly empty. One that later needs a
// member must be written out as a class, with the member added to its list.
KESTROVA_EMPTY_COMMAND(TCommCommandGetServerID);
KESTROVA_EMPTY_COMMAND(TCommCommandGetServerType);
KESTROVA_EMPTY_COMMAND(TCommCommandGetSlaveServerSyncItems);
KESTROVA_EMPTY_COMMAND(TCommCommandGetServerFeatures);
KESTROVA_EMPTY_COMMAND(TCommCommandGetServerTime);
KESTROVA_EMPTY_COMMAND(TCommCommandGetServerInfo);
KESTROVA_EMPTY_COMMAND(TCommCommandGetServerDiskUsage);
KESTROVA_EMPTY_COMMAND(TCommCommandStartManualSystemBackup);
KESTROVA_EMPTY_COMMAND(TCommCommandManualSystemBackupComplete);
KESTROVA_EMPTY_COMMAND(TCommCommandGetServerIPList);

#undef KESTROVA_EMPTY_COMMAND

// Has no save or load of its own: ID is sent because the field list in the source file names it.
// The same goes for the other commands below that do not override SaveParams and LoadParams.
class TCommCommandServerID : public TCommCommand {
    KESTROVA_CLASS(TCommCommandServerID, TCommCommand)
    QString ID;
};

class TCommCommandServerType : public TCommCommand {
    KESTROVA_CLASS(TCommCommandServerType, TCommCommand)
    TServerMasterSlaveType ServerType = msNone;
    // Kept apart from ServerType and not derived from it, so a sender has to set both.
    bool IsFailover = false;
};

class TCommCommandSlaveServerSyncItems : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSlaveServerSyncItems, TCommCommand)
    TServerMasterSlaveSyncItemTypes SyncItems;
};

// Overrides both methods so that the flags travel as one "Features" blob instead of as separate
// parameters of the command.
class TCommCommandServerFeatures : public TCommCommand {
    KESTROVA_CLASS(TCommCommandServerFeatures, TCommCommand)
    TServerFeatures Features;
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// Carries both times as separate fields with nothing to keep them in step, so the sender should
// fill them from the same moment. Zero is the initial value, not a sign that a time is missing.
class TCommCommandServerTime : public TCommCommand {
    KESTROVA_CLASS(TCommCommandServerTime, TCommCommand)
    TDateTime LocalTime = 0;
    TDateTime UTCTime = 0;
};

class TCommCommandServerInfo : public TCommCommand {
    KESTROVA_CLASS(TCommCommandServerInfo, TCommCommand)
    TServerInfo Info;
    // Held by value, so the list lives and dies with the command. It sits beside Info rather than
    // inside it, and therefore does not appear where TServerInfo is nested in other records.
    TSlaveServerConnectionInfoList SlaveConnections;
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandServerDiskUsage : public TCommCommand {
    KESTROVA_CLASS(TCommCommandServerDiskUsage, TCommCommand)
    TServerDiskUsageList Usage;
    // Writes the whole list into one blob; an exception from any element makes the save give false
    // as a whole.
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// MessageType starts as tmInformacao, so a sender that sets only the texts sends that kind.
class TCommCommandServerMessage : public TCommCommand {
    KESTROVA_CLASS(TCommCommandServerMessage, TCommCommand)
    QString Title;
    QString MessageText;
    TTipoMensagemServidor MessageType = tmInformacao;
};

// The addresses are kept as strings and nothing here parses or checks them, so a receiver must be
// ready for text that is not a valid address.
class TCommCommandServerIPList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandServerIPList, TCommCommand)
    TSerializableStringList IPs;
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandServerGMapsConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandServerGMapsConfig, TCommCommand)
    QString APIKey;
};

// Takes no arguments and returns nothing so that it can be queued by address through
// RegisterCommandRegistrationProc in the source file.
void RegisterServerInfoCommandClasses();
