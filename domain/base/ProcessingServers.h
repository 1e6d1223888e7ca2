// The records that the processing servers (the peers on which video analytics and licence-plate
// recognition run) and the servers that drive them report alike: a processing server's health,
// its general and TCP configuration, an edge server's connection, its frame counts, and the
// working status of a configuration it runs. The analytics and the LPR headers name them under
// their own type names.
//
// Byte form: the field form of foundation/params/Serialization.h, a parameter per field named like
// it in the order of each field list; integers are required on reading, Booleans and enumerations
// travel by value name, nested records as Bytes. A configuration's status has one set of fields
// but a field order of each kind of configuration: each kind derives its own record from
// `TProcessingConfigurationStatus` and states that order with its field list.
//
// Contract: plain values without thread affinity; nothing here raises. `AdminPassword` and the edge
// server's `Password` are a peer's data: carried and written back, never logged or shown.
#pragma once

#include "foundation/net/SSLVersionMethod.h"
#include "foundation/params/Serialization.h"

#include <QString>
#include <cstdint>

struct TProcessingServerHealth {
    int32_t GlobalCPUUsage = 0; // percent
    int32_t GlobalMemory = 0;
    double AverageGlobalCPUUsage = 0;
    friend bool operator==(const TProcessingServerHealth&, const TProcessingServerHealth&) = default;
};
KESTROVA_RECORD_FIELDS(TProcessingServerHealth, KFIELD(GlobalCPUUsage), KFIELD(GlobalMemory),
                       KFIELD(AverageGlobalCPUUsage));

struct TProcessingServerConfigGeneral {
    QString Network;
    QString AdminPassword;
    bool SaveAdminPassword = false;
    friend bool operator==(const TProcessingServerConfigGeneral&,
                           const TProcessingServerConfigGeneral&) = default;
};
KESTROVA_RECORD_FIELDS(TProcessingServerConfigGeneral, KFIELD(Network), KFIELD(AdminPassword),
                       KFIELD(SaveAdminPassword));

struct TProcessingServerConfigTCPSsl {
    bool UseSSL = false;
    int32_t Port = 0;
    QString CipherList;
    QString CryptoGroups;
    TSSLVersionMethod MinVersion = sslVerMax;
    TSSLVersionMethod MaxVersion = sslVerMax;
    friend bool operator==(const TProcessingServerConfigTCPSsl&,
                           const TProcessingServerConfigTCPSsl&) = default;
};
KESTROVA_RECORD_FIELDS(TProcessingServerConfigTCPSsl, KFIELD(UseSSL), KFIELD(Port), KFIELD(CipherList),
                       KFIELD(CryptoGroups), KFIELD(MinVersion), KFIELD(MaxVersion));

struct TProcessingServerConfigTCP {
    int32_t Port = 0;
    TProcessingServerConfigTCPSsl SSL;
    friend bool operator==(const TProcessingServerConfigTCP&, const TProcessingServerConfigTCP&) = default;
};
KESTROVA_RECORD_FIELDS(TProcessingServerConfigTCP, KFIELD(Port), KFIELD(SSL));

// The edge server (a device that runs the processing itself) on which a configuration runs.
struct TProcessingEdgeServerData {
    QString ServerType;
    QString Version;
    QString Address;
    int32_t Port = 0;
    bool UseSSL = false;
    QString User;
    QString Password;
    QString CameraID; // the camera's identifier on the edge server
    friend bool operator==(const TProcessingEdgeServerData&, const TProcessingEdgeServerData&) = default;
};
KESTROVA_RECORD_FIELDS(TProcessingEdgeServerData, KFIELD(ServerType), KFIELD(Version), KFIELD(Address),
                       KFIELD(Port), KFIELD(UseSSL), KFIELD(User), KFIELD(Password), KFIELD(CameraID));

// The frame counts of the processing server that serves a configuration.
struct TProcessingServerStatus {
    QString Address;
    int32_t LostFrames = 0;
    int32_t IgnoredFrames = 0;
    int32_t ProcessedFrames = 0;
    int32_t ErrorFrames = 0;
    friend bool operator==(const TProcessingServerStatus&, const TProcessingServerStatus&) = default;
};
KESTROVA_RECORD_FIELDS(TProcessingServerStatus, KFIELD(Address), KFIELD(LostFrames), KFIELD(IgnoredFrames),
                       KFIELD(ProcessedFrames), KFIELD(ErrorFrames));

// The working status of one configuration. It has no field list of its own: each kind of
// configuration derives its record from it.
struct TProcessingConfigurationStatus {
    QString Name;
    QString Description;
    QString Camera;
    QString MediaProfile;
    int32_t FPS = 0;
    int64_t ActiveTime = 0;
    int64_t InactiveTime = 0;
    bool Working = false;
    QString Status;
    QString Address;
    QString ProcessingNetwork;
    int32_t LostFrames = 0;
    TProcessingServerStatus CurrentServer;
    friend bool operator==(const TProcessingConfigurationStatus&,
                           const TProcessingConfigurationStatus&) = default;
};
