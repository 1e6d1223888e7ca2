// The command set of the mobile camera server, the companion service that accepts video from
// mobile devices acting as cameras: a nonce login, keep-alive pings, the registered devices with
// fetch, store, delete and activate, the server configuration (administrator password, ports, TLS
// settings, streaming and display options), an administrator-password reset and a status report
// with the open device connections. The player registers the 21 classes so that received
// commands of these names are understood; it sends none and opens no connection of this kind.
//
// Byte forms:
//  - the parts of the configuration, the device's general record, the status and the connection
//    info travel in the field form of foundation/params/Serialization.h (integers as Integer and
//    required on reading, texts as String, Booleans and TLS versions by value name, the SSL record
//    nested as Bytes);
//  - `TMobileCameraServerConfigData`: Bytes "General", "Network", "Streaming", "Advanced", each a
//    part's blob; `TMobileDeviceData`: Bytes "General";
//  - the connection list: Integer "CO", then Bytes "REC0" ... each a connection's blob.
// The administrator password and a device's password are a peer's wire data: carried and written
// back, never logged or shown. The login's "Auth" is computed by the two ends of such a login,
// not here.
//
// Contract: records are plain values; commands as every command (foundation/params/
// CommCommand.h) and own their lists. Nothing here raises.
#pragma once

#include "domain/base/RecordParams.h"
#include "domain/base/RegistrationResult.h"
#include "domain/objects/ObjectLists.h"
#include "foundation/net/SSLVersionMethod.h"
#include "foundation/params/CommCommandLibrary.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

struct TMobileCameraServerConfigDataGeneral {
    QString AdminPassword;
    bool SaveAdminPassword = false;
    void SetDefaults() { *this = {}; }
    friend bool operator==(const TMobileCameraServerConfigDataGeneral&,
                           const TMobileCameraServerConfigDataGeneral&) = default;
};
KESTROVA_RECORD_FIELDS(TMobileCameraServerConfigDataGeneral, KFIELD(AdminPassword),
                       KFIELD(SaveAdminPassword));

// The server's TLS settings, kept as the server stores them.
struct TMobileCameraServerConfigDataNetworkSsl {
    bool UseSSL = false;
    int32_t AdminPort = 8450;
    int32_t HTTPPort = 8451;
    int32_t StreamPort = 8452;
    QString CipherList;
    QString CryptoGroups;
    TSSLVersionMethod MinVersion = sslVerSSL3;
    TSSLVersionMethod MaxVersion = sslVerMax;
    void SetDefaults() { *this = {}; }
    friend bool operator==(const TMobileCameraServerConfigDataNetworkSsl&,
                           const TMobileCameraServerConfigDataNetworkSsl&) = default;
};
KESTROVA_RECORD_FIELDS(TMobileCameraServerConfigDataNetworkSsl, KFIELD(UseSSL), KFIELD(AdminPort),
                       KFIELD(HTTPPort), KFIELD(StreamPort), KFIELD(CipherList), KFIELD(CryptoGroups),
                       KFIELD(MinVersion), KFIELD(MaxVersion));

struct TMobileCameraServerConfigDataNetwork {
    int32_t AdminPort = 8650;
    int32_t HTTPPort = 8651;
    int32_t StreamPort = 8652;
    TMobileCameraServerConfigDataNetworkSsl SSL;
    void SetDefaults() { *this = {}; }
    friend bool operator==(const TMobileCameraServerConfigDataNetwork&,
                           const TMobileCameraServerConfigDataNetwork&) = default;
};
KESTROVA_RECORD_FIELDS(TMobileCameraServerConfigDataNetwork, KFIELD(AdminPort), KFIELD(HTTPPort),
                       KFIELD(StreamPort), KFIELD(SSL));

struct TMobileCameraServerConfigDataStreaming {
    bool WaitingInputMessage = true;
    void SetDefaults() { *this = {}; }
    friend bool operator==(const TMobileCameraServerConfigDataStreaming&,
                           const TMobileCameraServerConfigDataStreaming&) = default;
};
KESTROVA_RECORD_FIELDS(TMobileCameraServerConfigDataStreaming, KFIELD(WaitingInputMessage));

struct TMobileCameraServerConfigDataAdvanced {
    bool DoNotShowCameraList = false;
    void SetDefaults() { *this = {}; }
    friend bool operator==(const TMobileCameraServerConfigDataAdvanced&,
                           const TMobileCameraServerConfigDataAdvanced&) = default;
};
KESTROVA_RECORD_FIELDS(TMobileCameraServerConfigDataAdvanced, KFIELD(DoNotShowCameraList));

struct TMobileCameraServerConfigData {
    TMobileCameraServerConfigDataGeneral General;
    TMobileCameraServerConfigDataNetwork Network;
    TMobileCameraServerConfigDataStreaming Streaming;
    TMobileCameraServerConfigDataAdvanced Advanced;

    void SetDefaults() { *this = {}; }
    QByteArray Serialize() const;
    // `SetDefaults`, then the four parts in order, each from its Bytes parameter (empty when
    // missing); reading stops at the first part that fails, the later ones keeping their
    // defaults. True only when all four were read.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TMobileCameraServerConfigData&,
                           const TMobileCameraServerConfigData&) = default;
};

struct TMobileDeviceDataGeneral {
    QString Name;
    QString Description;
    QString Password;
    bool Active = true;
    void SetDefaults() { *this = {}; }
    friend bool operator==(const TMobileDeviceDataGeneral&, const TMobileDeviceDataGeneral&) = default;
};
KESTROVA_RECORD_FIELDS(TMobileDeviceDataGeneral, KFIELD(Name), KFIELD(Description), KFIELD(Password),
                       KFIELD(Active));

struct TMobileDeviceData {
    TMobileDeviceDataGeneral General;

    void SetDefaults() { *this = {}; }
    QByteArray Serialize() const;
    // `SetDefaults`, then "General" (empty when missing); the record reader's result.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TMobileDeviceData&, const TMobileDeviceData&) = default;
};

struct TMobileCameraServerStatus {
    int32_t DeviceConnections = 0; // open device connections
    int32_t DeviceTraffic = 0;

    QByteArray Serialize() const;
    // False when an Integer is missing or of another type.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TMobileCameraServerStatus&, const TMobileCameraServerStatus&) = default;
};
KESTROVA_RECORD_FIELDS(TMobileCameraServerStatus, KFIELD(DeviceConnections), KFIELD(DeviceTraffic));

struct TMobileCameraServerDeviceConnectionInfo {
    int32_t ID = 0;
    QString Device;
    QString Address;
    int32_t Traffic = 0;
    uint32_t ConnectionTime = 0;
    friend bool operator==(const TMobileCameraServerDeviceConnectionInfo&,
                           const TMobileCameraServerDeviceConnectionInfo&) = default;
};
KESTROVA_RECORD_FIELDS(TMobileCameraServerDeviceConnectionInfo, KFIELD(ID), KFIELD(Device), KFIELD(Address),
                       KFIELD(Traffic), KFIELD(ConnectionTime));

// Insertion order.
class TMobileCameraServerDeviceConnectionInfoList
    : public TSerializableSimpleDataList<TMobileCameraServerDeviceConnectionInfo> {};

// Field form: "NOnce", "Version".
class TCommCommandMCSLoginRequired : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSLoginRequired, TCommCommand)
    QString NOnce;
    QString Version;
};

// Field form: "Username", "CNOnce", "Auth", "Version".
class TCommCommandMCSLogin : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSLogin, TCommCommand)
    QString Username;
    QString CNOnce;
    QString Auth;
    QString Version;
};

// "OK".
class TCommCommandMCSLoginResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandMCSLoginResponse, TCommCommandOK)
};

class TCommCommandMCSPing : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSPing, TCommCommand)
};

class TCommCommandMCSPong : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSPong, TCommCommand)
};

class TCommCommandMCSGetMobileDeviceList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSGetMobileDeviceList, TCommCommand)
};

// "List", the object-description list (domain/objects/ObjectLists.h).
class TCommCommandMCSMobileDeviceList : public TCommCommandObjectDescriptionList {
    KESTROVA_CLASS(TCommCommandMCSMobileDeviceList, TCommCommandObjectDescriptionList)
};

// Field form: "Name".
class TCommCommandMCSGetMobileDevice : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSGetMobileDevice, TCommCommand)
    QString Name;
};

// "Data" Bytes (optional), then "RegistrationError" (read first, required); the device's result.
class TCommCommandMCSMobileDevice : public TCommCommandRecordAnswer<TMobileDeviceData> {
    KESTROVA_CLASS(TCommCommandMCSMobileDevice, TCommCommandRegistrationResult)
};

// "Data" Bytes (optional); the device's result.
class TCommCommandMCSSetMobileDevice : public TCommCommandWithRecord<TMobileDeviceData> {
    KESTROVA_CLASS(TCommCommandMCSSetMobileDevice, TCommCommand)
};

// Field form: "Name".
class TCommCommandMCSDelMobileDevice : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSDelMobileDevice, TCommCommand)
    QString Name;
};

// Field form of its base: "RegistrationError" by value name.
class TCommCommandMCSMobileDeviceResponse : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandMCSMobileDeviceResponse, TCommCommandRegistrationResult)
};

// Field form: "Active", "Devices".
class TCommCommandMCSSetMobileDeviceActive : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSSetMobileDeviceActive, TCommCommand)
    bool Active = false;
    QString Devices;
};

class TCommCommandMCSGetConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSGetConfig, TCommCommand)
};

// "Config" Bytes (optional); the configuration's result.
class TCommCommandMCSConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSConfig, TCommCommand)
    TMobileCameraServerConfigData Config;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// As `TCommCommandMCSConfig`: the new configuration.
class TCommCommandMCSSetConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSSetConfig, TCommCommand)
    TMobileCameraServerConfigData Config;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// "OK".
class TCommCommandMCSSetConfigResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandMCSSetConfigResponse, TCommCommandOK)
};

class TCommCommandMCSResetAdminPassword : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSResetAdminPassword, TCommCommand)
};

// "OK".
class TCommCommandMCSResetAdminPasswordResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandMCSResetAdminPasswordResponse, TCommCommandOK)
};

class TCommCommandMCSGetStatus : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSGetStatus, TCommCommand)
};

// "Status" Bytes (the status's blob), "DeviceConnections" Bytes (the list, compressed); both
// optional. The list is read only when the status was, and untouched otherwise; true only when
// both were read.
class TCommCommandMCSStatus : public TCommCommand {
    KESTROVA_CLASS(TCommCommandMCSStatus, TCommCommand)
    TMobileCameraServerStatus Status;
    TMobileCameraServerDeviceConnectionInfoList DeviceConnections;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// The 21 classes in their order of registration.
const std::array<TCommCommandClass, 21>& MobileCameraServerCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterMobileCameraServerCommands();
