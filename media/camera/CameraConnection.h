// How to reach a device: `TCameraConnectionData`, everything a client needs to open a camera on its
// own, exchanged as a tagged parameter blob; and `TServerConnectionData`, the address and
// credentials of a server. (The kinds of client a login announces live with the login client,
// foundation/net/KestrovaClient.h.)
//
// Camera connection blob, in write order: String "NAM" name, "MDL" model, "FWE" firmware, Integer
// "VPT" video port, String "ADS" address, Integer "PRT" port, Boolean "SSL", String "USR" user,
// "PWD" password, Bytes "FGP" expected certificate fingerprint, Cardinal "TMO" time-out, Integer
// "TPT" transport ordinal, Bytes "PFE" the media profile's field blob (MediaProfiles.h), Boolean
// "URY" relay, "URM" relay multicast, the PTZ record under the prefix "PTZ" as cdsFull writes it,
// String "AID" analytics camera, Integer "APT" analytics process type, Integer "LPT" LPR process
// type, String "LID" LPR camera ("LPT" before "LID", as peers expect).
//
// Contract:
//  1. Plain values without thread affinity; nothing raises, nothing is logged. Passwords travel
//     as the texts the records hold: this record neither enciphers nor shows them.
//  2. `Deserialize` reads in write order with "PFE" last. Texts, Booleans, bytes and the PTZ
//     record are lenient (a missing one is empty, false, or the PTZ reading rules). "VPT", "PRT",
//     "TMO", "TPT", "APT" and "LPT" are required: the first one missing or of another type ends
//     the reading with false, the fields read before it set and the later ones untouched. A
//     transport ordinal outside the enumeration reads as ttAuto. Then the profile
//     starts from its defaults and takes what "PFE" holds (an absent one leaves the defaults); the
//     answer is whether that profile blob read.
//  3. Bytes that are not empty and form no parameter blob answer false and change nothing.
#pragma once

#include "media/camera/CameraData.h"
#include "media/camera/MediaProfiles.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

struct TCameraConnectionData {
    QString Name;
    QString Model;
    QString Firmware;
    int32_t VideoPort = 0;
    QString Address;
    int32_t Port = 0;
    bool UseSSL = false;
    QString User;
    QString Password;
    QByteArray Fingerprint;
    uint32_t Timeout = 0; // milliseconds
    TTransportType Transport = ttAuto;
    TMediaProfileData Profile;
    bool UseRelay = false;
    bool UseRelayMulticast = false;
    TCameraDataPTZ PTZ;
    QString AnalyticsCameraID;
    int32_t AnalyticsProcessType = 0;
    QString LPRCameraID;
    int32_t LPRProcessType = 0;

    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    // The connection of a camera record at its defaults: model "3S Vision N1071", firmware
    // "1.01", video port 1, port 80, time-out 30000, ttAuto, relay on; the rest empty, off or 0,
    // the profile and the PTZ record at their defaults.
    void SetDefaults();

    friend bool operator==(const TCameraConnectionData&, const TCameraConnectionData&) = default;
};

struct TServerConnectionData {
    QString Address;
    int32_t Port = 0;
    bool UseSSL = false;
    QString User;
    QString Password;
    QByteArray Fingerprint;

    // Empty texts and fingerprint, port 0, no SSL.
    void Clear() { *this = TServerConnectionData(); }
};
