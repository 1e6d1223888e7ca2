// The analytics session protocol: the messages with which a client logs in to an analytics
// server, reads and sets its configuration and health, opens named sessions (one engine
// configuration each), feeds them frames and receives per frame the tracked objects, counters,
// zones and events. The player registers the 27 classes at start-up so that their names resolve;
// it neither opens nor serves analytics sessions.
//
// Wire forms. Every message without its own rules below keeps the field form of commands: one
// parameter per public field, own fields before the base's "OK", Integers and Cardinals as
// Integer (a `Value` with all 32 bits set travels as an Integer with all bits set), texts as
// String, date-times as Double, bytes as Bytes, Booleans and enumerations as their identifiers
// ("True", "crcErrorSessionAlreadyExists", "sslVerTLS1_2"), records as Bytes holding their field
// blob. Own rules:
//  - create session: String "Name", Integer "EngineType", Bytes "Data" (the configuration's
//    blob, AnalyticsEngineConfiguration.h);
//  - objects, counter and zone lists: String "Name", Bytes "List" (the list's blob through zlib);
//  - event: String "Name", Integer "EventType" (the event code), Bytes "Data" (the event's blob).
//
// Contract:
//  1. As every command (foundation/params/CommCommand.h): the creator owns it; no lock. A message
//     owns the configuration, list or event it holds and frees it with itself; the list messages
//     create their empty list at construction.
//  2. Nothing raises. A create-session or event message without its object saves "Name" and
//     reports false. Loading one requires "Name" and the type code; the object held before is
//     freed, and a code that names no engine or event leaves none and reports false; otherwise
//     "Data" (missing: empty) is loaded into the new object and its result is the result.
//  3. A list message loads the list from the inflated "List" (missing: empty), so without it the
//     load reports false (the list blob needs its frame size).
//  4. Secrets (`TAnalyticsServerConfigGeneral::AdminPassword`, the login's `Auth`) are carried as
//     the fields hold them and never logged or shown; nothing here forms a login proof.
#pragma once

#include "domain/analytics/AnalyticsEngineConfiguration.h"
#include "domain/analytics/AnalyticsEvents.h"
#include "domain/analytics/AnalyticsTypes.h"
#include "domain/base/ProcessingServers.h"
#include "foundation/net/SSLVersionMethod.h"
#include "foundation/net/ServerInfoLibrary.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/CommCommandLibrary.h"

#include <array>
#include <cstdint>
#include <memory>

enum TAnalyticsServerAuthenticationLevel : uint8_t { aalNone, aalAdmin, aalControl };
KESTROVA_ENUM_NAMES(TAnalyticsServerAuthenticationLevel, aalNone, aalAdmin, aalControl);

enum TAnalyticsCreateSessionResponseCode : uint8_t {
    crcOK,
    crcErrorCreatingConfigData,
    crcErrorLoadingConfigData,
    crcErrorSessionAlreadyExists,
    crcErrorInitializingSession,
};
KESTROVA_ENUM_NAMES(TAnalyticsCreateSessionResponseCode, crcOK, crcErrorCreatingConfigData,
                    crcErrorLoadingConfigData, crcErrorSessionAlreadyExists, crcErrorInitializingSession);

enum TAnalyticsSessionInputDataResponseCode : uint8_t {
    sidOK,
    sidErrorSessionNotFound,
    sidErrorSessionError
};
KESTROVA_ENUM_NAMES(TAnalyticsSessionInputDataResponseCode, sidOK, sidErrorSessionNotFound,
                    sidErrorSessionError);

// Value 3 is reserved: it has no name, travels as an empty text, and an empty text leaves the
// field as it was.
enum TAnalyticsSessionError : uint8_t {
    seOK = 0,
    seNotInitialized = 1,
    seAlreadyInitialized = 2,
    seErrorDecoding = 4,
    seLibraryError = 5,
    seError = 6,
};
const TEnumInfo& KestrovaEnumInfo(const TAnalyticsSessionError*);

// The server's health and configuration records (domain/base/ProcessingServers.h).
using TAnalyticsServerHealth = TProcessingServerHealth;
using TAnalyticsServerConfigGeneral = TProcessingServerConfigGeneral;
using TAnalyticsServerConfigTCPSsl = TProcessingServerConfigTCPSsl;
using TAnalyticsServerConfigTCP = TProcessingServerConfigTCP;

struct TAnalyticsServerConfig {
    TAnalyticsServerConfigGeneral General;
    TAnalyticsServerConfigTCP TCP;
    friend bool operator==(const TAnalyticsServerConfig&, const TAnalyticsServerConfig&) = default;
};
KESTROVA_RECORD_FIELDS(TAnalyticsServerConfig, KFIELD(General), KFIELD(TCP));

// ---- Event parameters shared with the configuration monitor -----------------------------------

// Integer "EventType" (the event's code) and Bytes `dataName` (its blob); false, writing nothing,
// without an event.
bool SaveAnalyticsEventParams(TCommParams& params, const QString& dataName, TAnalyticsEvent* event);
// Integer "EventType" (required); frees `event`; a new event of that code, or none and false for
// a code that names no event; Bytes `dataName` (missing: empty) loaded into it, its result.
// Never raises.
bool LoadAnalyticsEventParams(const TCommParams& params, const QString& dataName,
                              std::unique_ptr<TAnalyticsEvent>& event);

// ---- Messages --------------------------------------------------------------------------------

class TCommCommandAnalyticsLoginRequired : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsLoginRequired, TCommCommand)
    QString NOnce; // the server's nonce
    QString Version;
};

class TCommCommandAnalyticsLogin : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsLogin, TCommCommand)
    bool Admin = false;
    QString Username;
    QString CNOnce; // the client's nonce
    QString Auth;   // the login proof
    QString Version;
};

class TCommCommandAnalyticsLoginResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandAnalyticsLoginResponse, TCommCommandOK)
    TAnalyticsServerAuthenticationLevel Level = aalNone;
};

class TCommCommandAnalyticsPing : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsPing, TCommCommand)
};

class TCommCommandAnalyticsPong : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsPong, TCommCommand)
};

class TCommCommandAnalyticsGetServerHealth : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsGetServerHealth, TCommCommand)
};

class TCommCommandAnalyticsServerHealth : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsServerHealth, TCommCommand)
    TAnalyticsServerHealth ServerHealth;
    TServerInfo ServerInfo;
};

class TCommCommandAnalyticsGetServerConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsGetServerConfig, TCommCommand)
};

class TCommCommandAnalyticsServerConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsServerConfig, TCommCommand)
    TAnalyticsServerConfig ServerConfig;
    QString NetworkNames;
};

class TCommCommandAnalyticsSetServerConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsSetServerConfig, TCommCommand)
    TAnalyticsServerConfig ServerConfig;
};

class TCommCommandAnalyticsSetServerConfigResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandAnalyticsSetServerConfigResponse, TCommCommandOK)
};

class TCommCommandAnalyticsResetAdminPassword : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsResetAdminPassword, TCommCommand)
};

class TCommCommandAnalyticsResetAdminPasswordResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandAnalyticsResetAdminPasswordResponse, TCommCommandOK)
};

class TCommCommandAnalyticsCreateSession : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsCreateSession, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    QString Name;
    std::unique_ptr<TAnalyticsEngineConfigurationData> Data;
};

class TCommCommandAnalyticsCreateSessionResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsCreateSessionResponse, TCommCommand)
    QString Name;
    TAnalyticsCreateSessionResponseCode ResponseCode = crcOK;
    TAnalyticsSessionError SessionErrorCode = seOK;
};

class TCommCommandAnalyticsDeleteSession : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsDeleteSession, TCommCommand)
    QString Name;
};

class TCommCommandAnalyticsDeleteSessionResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandAnalyticsDeleteSessionResponse, TCommCommandOK)
    QString Name;
};

class TCommCommandAnalyticsClearSessions : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsClearSessions, TCommCommand)
};

class TCommCommandAnalyticsClearSessionsResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandAnalyticsClearSessionsResponse, TCommCommandOK)
};

class TCommCommandAnalyticsSessionReady : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsSessionReady, TCommCommand)
    QString Name;
};

class TCommCommandAnalyticsSessionInputData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsSessionInputData, TCommCommand)
    QString Name;
    TDateTime Timestamp = 0;
    int32_t FrameType = 0; // a media frame type
    QByteArray FrameData;
};

class TCommCommandAnalyticsSessionInputDataResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsSessionInputDataResponse, TCommCommand)
    QString Name;
    TAnalyticsSessionInputDataResponseCode ResponseCode = sidOK;
    TAnalyticsSessionError SessionErrorCode = seOK;
};

class TCommCommandAnalyticsSessionSetCounter : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsSessionSetCounter, TCommCommand)
    QString Name;
    int32_t ID = 0; // the counter
    uint32_t Value = 0;
};

// The three list messages: "Name", then the list compressed under "List".
template <typename TList>
class TAnalyticsSessionListCommand : public TCommCommand {
public:
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    QString Name;
    TList List;
};

class TCommCommandAnalyticsObjectsList final : public TAnalyticsSessionListCommand<TAnalyticsObjectsList> {
    KESTROVA_CLASS(TCommCommandAnalyticsObjectsList, TCommCommand)
};

class TCommCommandAnalyticsCounterList final : public TAnalyticsSessionListCommand<TAnalyticsCounterList> {
    KESTROVA_CLASS(TCommCommandAnalyticsCounterList, TCommCommand)
};

class TCommCommandAnalyticsZoneList final : public TAnalyticsSessionListCommand<TAnalyticsZoneList> {
    KESTROVA_CLASS(TCommCommandAnalyticsZoneList, TCommCommand)
};

class TCommCommandAnalyticsEvent : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsEvent, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    QString Name;
    std::unique_ptr<TAnalyticsEvent> Data;
};

// The 27 classes in their order of registration.
const std::array<TCommCommandClass, 27>& AnalyticsSessionCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterAnalyticsSessionCommands();
