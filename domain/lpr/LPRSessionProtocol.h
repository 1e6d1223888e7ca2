// The protocol spoken with LPR servers, the peers on which recognition runs: a nonce login, keep-
// alive pings, the server's health and configuration, an administrator-password reset, and named
// recognition sessions that are created with an engine type and its settings, fed with frames (or
// single frames answered one by one, or an external sensor's commands) and report every plate they
// recognise with its image. The player registers the 27 classes so that received commands of these
// names are understood; it sends none and opens no such connection.
//
// Byte forms: the field form of foundation/params/Serialization.h (each public field a parameter
// named like it, own fields first, then inherited ones; Booleans and enumerations by value name,
// integers as Integer and required on reading, a TDateTime as Double, a DUID as its text, records
// as Bytes) except three classes:
//  - `TCommCommandLPRCreateSession`: String "Name", Integer "EngineType" (the ordinal), Bytes
//    "Data" (the engine settings' blob, LPREngineConfigurations.h);
//  - `TCommCommandLPRLicensePlateData`: String "Name", Bytes "Data" (the recognition's blob);
//  - `TCommCommandLPRProcessSingleFrameResponse`: String "Name", String "RequestID", Integer
//    "ErrorCode" (the ordinal), and Bytes "Data" only when it holds a recognition.
// The administrator password travels as the server stores it: carried and written back, never
// logged or shown. How a login's "Auth" is derived is the two ends' business, not computed here.
//
// Contract: records are plain values; commands as every command (foundation/params/
// CommCommand.h). A command that holds an object (settings or recognition) owns it; loading
// replaces it. Nothing here raises; loads report false as each class says.
#pragma once

#include "domain/base/ProcessingServers.h"
#include "domain/lpr/LPREngineConfigurations.h"
#include "foundation/net/SSLVersionMethod.h"
#include "foundation/net/ServerInfoLibrary.h"
#include "foundation/params/CommCommandLibrary.h"
#include "foundation/util/DUID.h"

#include <array>
#include <memory>

// The answer codes carry the same value names as those of the analytics session protocol, with
// other ordinals; their own namespace keeps the two sets of identifiers apart.
namespace lpr_protocol {

enum TLPRCreateSessionResponseCode : uint8_t {
    crcOK,
    crcErrorSessionAlreadyExists,
    crcErrorInitializingSession
};
KESTROVA_ENUM_NAMES(TLPRCreateSessionResponseCode, crcOK, crcErrorSessionAlreadyExists,
                    crcErrorInitializingSession);

enum TLPRSessionInputDataResponseCode : uint8_t { sidOK, sidErrorSessionNotFound, sidErrorSessionError };
KESTROVA_ENUM_NAMES(TLPRSessionInputDataResponseCode, sidOK, sidErrorSessionNotFound, sidErrorSessionError);

} // namespace lpr_protocol

using lpr_protocol::TLPRCreateSessionResponseCode;
using lpr_protocol::TLPRSessionInputDataResponseCode;

// The server's health and configuration records (domain/base/ProcessingServers.h).
using TLPRServerHealth = TProcessingServerHealth;
using TLPRServerConfigGeneral = TProcessingServerConfigGeneral;
using TLPRServerConfigTCPSsl = TProcessingServerConfigTCPSsl;
using TLPRServerConfigTCP = TProcessingServerConfigTCP;

struct TLPRServerConfigSensors {
    int32_t PhysicalImages = 0;
    int32_t ExternalImages = 0;
    friend bool operator==(const TLPRServerConfigSensors&, const TLPRServerConfigSensors&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRServerConfigSensors, KFIELD(PhysicalImages), KFIELD(ExternalImages));

struct TLPRServerConfig {
    TLPRServerConfigGeneral General;
    TLPRServerConfigTCP TCP;
    TLPRServerConfigSensors Sensors;
    friend bool operator==(const TLPRServerConfig&, const TLPRServerConfig&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRServerConfig, KFIELD(General), KFIELD(TCP), KFIELD(Sensors));

class TCommCommandLPRLoginRequired : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRLoginRequired, TCommCommand)
    QString NOnce;
    QString Version;
};

class TCommCommandLPRLogin : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRLogin, TCommCommand)
    bool Admin = false;
    QString Username;
    QString CNOnce;
    QString Auth;
    QString Version;
};

// "Level", then "OK".
class TCommCommandLPRLoginResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandLPRLoginResponse, TCommCommandOK)
    TLPRServerAuthenticationLevel Level = lalNone;
};

class TCommCommandLPRPing : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRPing, TCommCommand)
};

class TCommCommandLPRPong : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRPong, TCommCommand)
};

class TCommCommandLPRGetServerHealth : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRGetServerHealth, TCommCommand)
};

class TCommCommandLPRServerHealth : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRServerHealth, TCommCommand)
    TLPRServerHealth ServerHealth;
    TServerInfo ServerInfo;
};

class TCommCommandLPRGetServerConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRGetServerConfig, TCommCommand)
};

class TCommCommandLPRServerConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRServerConfig, TCommCommand)
    TLPRServerConfig ServerConfig;
    QString NetworkNames;
};

class TCommCommandLPRSetServerConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRSetServerConfig, TCommCommand)
    TLPRServerConfig ServerConfig;
};

class TCommCommandLPRSetServerConfigResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandLPRSetServerConfigResponse, TCommCommandOK)
};

class TCommCommandLPRResetAdminPassword : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRResetAdminPassword, TCommCommand)
};

class TCommCommandLPRResetAdminPasswordResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandLPRResetAdminPasswordResponse, TCommCommandOK)
};

class TCommCommandLPRCreateSession : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRCreateSession, TCommCommand)
    QString Name;
    TLPREngineType EngineType = lprNone;
    std::unique_ptr<TCustomLPRConfigurationData> Data;

    // False, writing nothing, when the command holds no settings.
    bool SaveParams(TCommParams& params) override;
    // "Name" and "EngineType" are required (the settings held kept when either fails); then new
    // settings of the engine's class read from "Data" (missing: empty, so the defaults), and
    // their result.
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandLPRCreateSessionResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRCreateSessionResponse, TCommCommand)
    QString Name;
    TLPRCreateSessionResponseCode ResponseCode = lpr_protocol::crcOK;
    TLPRSessionError SessionErrorCode = lsOK;
};

class TCommCommandLPRDeleteSession : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRDeleteSession, TCommCommand)
    QString Name;
};

class TCommCommandLPRDeleteSessionResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandLPRDeleteSessionResponse, TCommCommandOK)
    QString Name;
};

class TCommCommandLPRClearSessions : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRClearSessions, TCommCommand)
};

class TCommCommandLPRClearSessionsResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandLPRClearSessionsResponse, TCommCommandOK)
};

class TCommCommandLPRSessionReady : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRSessionReady, TCommCommand)
    QString Name;
};

class TCommCommandLPRSessionInputData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRSessionInputData, TCommCommand)
    QString Name;
    TDateTime Timestamp = 0;
    int32_t FrameType = 0;
    QByteArray FrameData;
};

class TCommCommandLPRSessionInputDataResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRSessionInputDataResponse, TCommCommand)
    QString Name;
    TLPRSessionInputDataResponseCode ResponseCode = lpr_protocol::sidOK;
    TLPRSessionError SessionErrorCode = lsOK;
};

class TCommCommandLPRSessionRecognizeLicensePlate : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRSessionRecognizeLicensePlate, TCommCommand)
    QString Name;
};

class TCommCommandLPRSessionExternalSensorControl : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRSessionExternalSensorControl, TCommCommand)
    QString Name;
    TLPRExternalSensorAction Action = lpesInstant;
};

// "RequestID" is a DUID's text; one that is no DUID reads as the all-zero DUID.
class TCommCommandLPRSessionProcessSingleFrame : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRSessionProcessSingleFrame, TCommCommand)
    QString Name;
    TDUID RequestID;
    TDateTime Timestamp = 0;
    int32_t FrameType = 0;
    QByteArray FrameData;
};

class TCommCommandLPRLicensePlateData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRLicensePlateData, TCommCommand)
    QString Name;
    std::unique_ptr<TLPRLicensePlateData> Data;

    // False, writing nothing, when the command holds no recognition.
    bool SaveParams(TCommParams& params) override;
    // "Name" is required; then a new recognition read from "Data" (missing: empty), and its
    // result.
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandLPRProcessSingleFrameResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRProcessSingleFrameResponse, TCommCommand)
    QString Name;
    TDUID RequestID;
    TLPRSessionError ErrorCode = lsOK;
    std::unique_ptr<TLPRLicensePlateData> Data; // none when the frame gave no plate

    bool SaveParams(TCommParams& params) override;
    // "Name", "ErrorCode" and "RequestID" are required; a recognition is made only when "Data"
    // is present (its own result not used); true.
    bool LoadParams(TCommParams& params) override;
};

// The 27 classes in their order of registration.
const std::array<TCommCommandClass, 27>& LPRSessionCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterLPRSessionCommands();
