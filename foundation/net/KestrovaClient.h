// TKestrovaClient: the protocol client that logs in. It connects with a connection record,
// answers the server's "LOGIN" with "PASS" (the credentials enciphered under a key both sides
// derive from two nonces and the user name), marks itself logged in on "LOGGED", and raises the
// server's request for a one-time password. With it: the kinds of client a login announces, the
// program's version texts, the login error text and the machine identifier.
//
// The login on the wire ("PASS", in this order): String "USR" the trimmed user name; String
// "CNO" a fresh client nonce (32 upper-case hexadecimal digits); String "ATH" the password
// enciphered (Blowfish, SHA-1 key hash) under the session key, as Base64 of its Base64 text;
// Bytes "FIN" the fingerprint enciphered under the fingerprint key; String "VER" the version
// text of the connection type; String "SVR" "SOLVERANTE"; Integer "CTY" the connection type;
// String "CID" the machine identifier. Keys, all MD5 digests in upper-case hexadecimal:
//   session digest  = MD5(server nonce + client nonce)
//   session key     = MD5(MD5(user name, A-Z lowered) + MD5(session digest))
//   fingerprint key = MD5(session key + password)
// The wire stays as servers speak it: without TLS whoever records a login can derive the key
// and read the password, so with `UseSSL` the login goes out only after the server passed the
// TLS check (Sockets.h). Credentials are never logged or shown.
//
// Contract:
//  1. Threads and delivery as TCustomKestrovaProtocolClient. `SendLogin` is called on the owner
//     thread, normally from `OnLoginRequest`.
//  2. "LOGIN" (exactly, case included) is consumed: its String "NONCE" is kept and
//     `OnLoginRequest` fires; a missing nonce or a handler that raises gives `OnError` with code 1
//     and the text of "IDS_2000". "LOGGED" (exactly) sets `LoggedIn` and still reaches
//     `OnCommand`. Any other name, "logged" included, goes to the owner untouched.
//     `TCommCommandOTPRequest` is consumed and fires `OnOTPRequest`.
//  3. `LoggedIn` is false after creation, after Connect and once a session has closed.
//  4. The password the client keeps for the last login is wiped when replaced and when the
//     client is freed.
#pragma once

#include "foundation/net/CustomKestrovaProtocolClient.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// The kind of client a connection comes from; the ordinal travels in the login ("CTY").
enum TKestrovaClientConnectionType : std::uint8_t {
    ctConnection,
    ctAdministrationClient,
    ctSurveillanceClient,
    ctRelay,
    ctWebLivePlugin,
    ctWebPlaybackPlugin,
    ctPlayback,
    ctMap,
    ctAnalyticsLiveView,
    ctLPRLiveView,
    ctKestrovaSlaveServer,
    ctKestrovaServer,
    ctAdministrationClientCompat,
    ctOperationalMapLiveView,
};

struct TKestrovaConnectionData {
    QString Address;
    std::int32_t Port = 8600;
    bool UseSSL = false;
    TKestrovaClientConnectionType ConnectionType = ctConnection;

    // Empty address, port 8600, no TLS, ctConnection.
    void SetDefaults() { *this = TKestrovaConnectionData(); }
};

// ---- Version texts ------------------------------------------------------------------------------

enum TReleaseType { rtAlpha, rtBeta, rtPreview, rtCandidate, rtTest, rtDev, rtFinal };

inline constexpr int kVersionMajor = 7;
inline constexpr int kVersionMinor = 3;
inline constexpr int kVersionRelease = 0;
inline constexpr int kVersionBuild = 2;
inline constexpr TReleaseType kReleaseType = rtFinal;
inline constexpr int kReleaseNumber = 1;
inline constexpr int kRelayVersionMajor = 5;
inline constexpr int kRelayVersionMinor = 4;

// "7.3.0.2".
QString GetVersionNumberText();
// "KESTROVA 7.3.0 Final".
QString GetProductVersionText();
// The program's release text ("Final").
QString GetReleaseTypeText();
// "Alpha ", "Beta ", "Preview ", "Candidate ", "Test " or "Dev " and the number; "Final" alone.
QString GetReleaseTypeText(TReleaseType type, int number);
// "5.4".
QString GetRelayVersionText();
// The version text a login of that connection type sends: empty for ctConnection and unknown
// types, the relay version for ctRelay, the product version otherwise.
QString GetConnectionVersionText(TKestrovaClientConnectionType type);
// Code 1: the text of "IDS_2000"; any other code: empty.
QString GetLoginErrorText(std::int32_t code);

// ---- Machine identifier -------------------------------------------------------------------------

// Where the two parts of the machine identifier come from; each gives its text or an empty one.
struct TMachineIdentifierReaders {
    // Serial text + file-system type + size in decimal, of the root file system.
    std::function<QString()> DiskText;
    // The first network interface by index that is not loopback and has a non-zero hardware
    // address: its first six bytes as 12 upper-case hexadecimal digits.
    std::function<QString()> MacText;
};

TMachineIdentifierReaders SystemMachineIdentifierReaders();
// MD5(MD5(disk text) + MD5(MAC text)), an empty part left out and never hashed; empty when both
// parts are empty.
QString GetMachineIdentifier(const TMachineIdentifierReaders& readers);
QString GetMachineIdentifier();

// ---- The client ---------------------------------------------------------------------------------

class TKestrovaClient : public TCustomKestrovaProtocolClient {
public:
    TKestrovaClient();
    ~TKestrovaClient() override;

    // Copies the record and sets Host, Port and UseSSL from it.
    void SetConnectionData(const TKestrovaConnectionData& data);
    const TKestrovaConnectionData& ConnectionData() const { return connectionData_; }
    bool LoggedIn() const { return loggedIn_; }
    const QString& ServerNonce() const { return serverNonce_; }
    const QString& UserName() const { return userName_; }

    // Builds and sends "PASS" for the last server nonce.
    void SendLogin(const QString& username, const QString& password, const QByteArray& fingerprint);

    TNotifyEvent OnLoginRequest;
    TNotifyEvent OnOTPRequest;

    // The machine identifier sent at login and the source of client nonces; tests replace them.
    TMachineIdentifierReaders MachineIdentifierReaders;
    std::function<QString()> ClientNonceSource;

protected:
    void ClearBuffers() override;
    bool ProcessCommand(const QString& command, TCommParams& params) override;
    bool ProcessCommCommand(TCommCommand& command) override;
    void ReportLoginError(std::int32_t code);

private:
    TKestrovaConnectionData connectionData_;
    bool loggedIn_ = false;
    QString userName_;
    QString password_;
    QByteArray fingerprint_;
    QString serverNonce_;
};
