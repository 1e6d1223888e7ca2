// The audit trail: who did what to which object, from where and when, and the commands with which
// a client inserts an entry, runs a search and fetches its results page by page. The player
// registers the commands so that received commands of these names are understood; it sends none.
//
// Byte forms: every record travels in the field form of foundation/params/Serialization.h, one
// parameter per field in field order, named like the field: date-times as Double (required on
// reading), texts as String, enumerations as a String holding the value's name, byte arrays as
// Bytes. The enumeration names are wire values and keep their spellings
// (`aoWebServerCofiguration`, `aoAchiving`); the unused value 8 of `TAuditObjectType` is named
// "aoReserved8" so that every ordinal has a name, and nothing here sets it. The list travels as
// Integer "CO" and Bytes "REC0" ... each an entry's blob.
//
// Contract: records are plain values; commands as every command (foundation/params/
// CommCommand.h) and own their lists. Loads never raise; they report false as each says.
#pragma once

#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

using TDateTime = double;

// What happened. "aeNone" also names an audio encoder (media/codecs/AudioEncoder.h), so these
// values live in a namespace of their own: `audit_events::aeLogin`.
namespace audit_events {
enum TAuditEvent : uint8_t {
    aeNone,
    aeAdded,
    aeConnected,
    aeDisconnected,
    aeBlocked,
    aeUnblocked,
    aeReset,
    aeModified,
    aeDeleted,
    aeCreated,
    aeActivated,
    aeDeactivated,
    aeStarted,
    aeGrantedRight,
    aeDeniedRight,
    aeViewed,
    aeLogin,
    aeError,
    aeStartControl,
    aeLogout,
    aeEnded,
};
KESTROVA_ENUM_NAMES(TAuditEvent, aeNone, aeAdded, aeConnected, aeDisconnected, aeBlocked, aeUnblocked,
                    aeReset, aeModified, aeDeleted, aeCreated, aeActivated, aeDeactivated, aeStarted,
                    aeGrantedRight, aeDeniedRight, aeViewed, aeLogin, aeError, aeStartControl, aeLogout,
                    aeEnded);
} // namespace audit_events
using audit_events::TAuditEvent;

// The kind of object an entry concerns.
enum TAuditObjectType : uint8_t {
    aoNone,
    aoServerConfiguration,
    aoDirectory,
    aoAlertContact,
    aoAlertGroup,
    aoUser,
    aoCamera,
    aoLogServerConfiguration,
    aoReserved8,
    aoWebServerCofiguration,
    aoIPFilter,
    aoScreenStyle,
    aoEventLogConfiguration,
    aoView,
    aoDiskLimit,
    aoAdvancedSearch,
    aoMediaPlayback,
    aoAchiving,
    aoIODevice,
    aoUserGroup,
    aoIP,
    aoNetworkUnit,
    aoMap,
    aoPlaybackView,
    aoMediaProfile,
    aoAlarmOutputAction,
    aoScheduledEvent,
    aoLPRList,
    aoGlobalEvent,
    aoAnalyticsConfiguration,
    aoLPRConfiguration,
    aoServer,
    aoPublicView,
    aoCameraPrivacyMode,
    aoAudioOutputDeviceGroup,
    aoRTSPInterface,
    aoRTSPInterfaceConfiguration,
    aoCameraPTZ,
    aoLPREvent,
    aoLPRPlate,
    aoMediaPlaybackExportation,
    aoBookmark,
    aoFailoverServerMonitor,
    aoLPRPlateCategoryGroup,
    aoWebPage,
    aoEdgeRecordingSettings,
    aoAnalyticsConfigurationsOptions,
    aoLPRConfigurationsOptions,
    aoReportAuthenticationSettings,
    aoUsersOptions,
    aoCameraGroup,
    aoOperationalMap,
    aoAudioClip,
    aoRecordingLock,
};
KESTROVA_ENUM_NAMES(TAuditObjectType, aoNone, aoServerConfiguration, aoDirectory, aoAlertContact,
                    aoAlertGroup, aoUser, aoCamera, aoLogServerConfiguration, aoReserved8,
                    aoWebServerCofiguration, aoIPFilter, aoScreenStyle, aoEventLogConfiguration, aoView,
                    aoDiskLimit, aoAdvancedSearch, aoMediaPlayback, aoAchiving, aoIODevice, aoUserGroup, aoIP,
                    aoNetworkUnit, aoMap, aoPlaybackView, aoMediaProfile, aoAlarmOutputAction,
                    aoScheduledEvent, aoLPRList, aoGlobalEvent, aoAnalyticsConfiguration, aoLPRConfiguration,
                    aoServer, aoPublicView, aoCameraPrivacyMode, aoAudioOutputDeviceGroup, aoRTSPInterface,
                    aoRTSPInterfaceConfiguration, aoCameraPTZ, aoLPREvent, aoLPRPlate,
                    aoMediaPlaybackExportation, aoBookmark, aoFailoverServerMonitor, aoLPRPlateCategoryGroup,
                    aoWebPage, aoEdgeRecordingSettings, aoAnalyticsConfigurationsOptions,
                    aoLPRConfigurationsOptions, aoReportAuthenticationSettings, aoUsersOptions, aoCameraGroup,
                    aoOperationalMap, aoAudioClip, aoRecordingLock);

enum TAuditCategory : uint8_t { acNone, acUserAction, acServerConnection };
KESTROVA_ENUM_NAMES(TAuditCategory, acNone, acUserAction, acServerConnection);

// Severity.
enum TAuditEventType : uint8_t { etNone, etInfo, etWarning, etError };
KESTROVA_ENUM_NAMES(TAuditEventType, etNone, etInfo, etWarning, etError);

// One audit entry.
struct TAuditData {
    TDateTime DateTime = 0;
    QString User;
    QString IP; // the address the action came from
    TAuditEvent Event = audit_events::aeNone;
    TAuditObjectType ObjectType = aoNone;
    QString ObjectName;
    QString Complement; // further detail
    TAuditEventType EventType = etNone;
    TAuditCategory Category = acNone;
    friend bool operator==(const TAuditData&, const TAuditData&) = default;
};
KESTROVA_RECORD_FIELDS(TAuditData, KFIELD(DateTime), KFIELD(User), KFIELD(IP), KFIELD(Event),
                       KFIELD(ObjectType), KFIELD(ObjectName), KFIELD(Complement), KFIELD(EventType),
                       KFIELD(Category));

// The criteria of a search.
struct TAuditSearchData {
    TDateTime InitialDateTime = 0;
    TDateTime FinalDateTime = 0;
    TAuditCategory Category = acNone;
    QString Keyword;
    bool Exact = false; // the keyword must match exactly
    friend bool operator==(const TAuditSearchData&, const TAuditSearchData&) = default;
};
KESTROVA_RECORD_FIELDS(TAuditSearchData, KFIELD(InitialDateTime), KFIELD(FinalDateTime), KFIELD(Category),
                       KFIELD(Keyword), KFIELD(Exact));

// The criteria of a query search, each in a form the server writes and reads.
struct TAuditQueryFilter {
    QByteArray DateTime;
    QByteArray EventType;
    QByteArray Category;
    QByteArray Event;
    QByteArray ObjectType;
    QByteArray Keyword;
    friend bool operator==(const TAuditQueryFilter&, const TAuditQueryFilter&) = default;
};
KESTROVA_RECORD_FIELDS(TAuditQueryFilter, KFIELD(DateTime), KFIELD(EventType), KFIELD(Category),
                       KFIELD(Event), KFIELD(ObjectType), KFIELD(Keyword));

// The filter choices a server offers, in its own form.
struct TAuditQueryAvailableFilter {
    QByteArray Event;
    QByteArray ObjectType;
    friend bool operator==(const TAuditQueryAvailableFilter&, const TAuditQueryAvailableFilter&) = default;
};
KESTROVA_RECORD_FIELDS(TAuditQueryAvailableFilter, KFIELD(Event), KFIELD(ObjectType));

// Insertion order.
class TAuditList : public TSerializableSimpleDataList<TAuditData> {};

// Field form: "Event", "ObjectType", "ObjectName", "Details", "Category". `Category` is a
// severity, as peers send it.
class TCommCommandAuditInsert : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAuditInsert, TCommCommand)
    TAuditEvent Event = audit_events::aeNone;
    TAuditObjectType ObjectType = aoNone;
    QString ObjectName;
    QString Details;
    TAuditEventType Category = etNone;
};

// Field form: "SearchData", the criteria's blob.
class TCommCommandAuditStartSearch : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAuditStartSearch, TCommCommand)
    TAuditSearchData SearchData;
};

// Field form: "Filter", the filter's blob.
class TCommCommandAuditQueryStartSearch : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAuditQueryStartSearch, TCommCommand)
    TAuditQueryFilter Filter;
};

class TCommCommandAuditQueryGetAvailableFilters : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAuditQueryGetAvailableFilters, TCommCommand)
};

// Field form: "Data", the offered filters' blob.
class TCommCommandAuditQueryAvailableFilters : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAuditQueryAvailableFilters, TCommCommand)
    TAuditQueryAvailableFilter Data;
};

class TCommCommandAuditSearchComplete : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAuditSearchComplete, TCommCommand)
};

// "ServerID" String, "List" Bytes (the entries, compressed); both optional. The load gives the
// list's result; a payload that does not inflate reads as an empty list.
class TCommCommandAuditSearchData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAuditSearchData, TCommCommand)
    QString ServerID;
    TAuditList RecordList;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandAuditSearchStop : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAuditSearchStop, TCommCommand)
};

class TCommCommandAuditSearchFetchNext : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAuditSearchFetchNext, TCommCommand)
};

// Field form: "ServerID".
class TCommCommandAuditSearchError : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAuditSearchError, TCommCommand)
    QString ServerID;
};

// The ten classes in their order of registration.
const std::array<TCommCommandClass, 10>& AuditCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterAuditCommands();
