/*
 * Turns a server's login request into an enciphered reply and tracks whether the session is logged
 * in. ProcessCommand stores the nonce from the request and then fires the owner's handler, which
 * normally calls SendLogin; the keys are derived from the stored nonce, so it has to be in place
 * first. The reply also carries a version text chosen by connection type and a machine identifier
 * hashed from disk and network texts. Exceptions from the request handlers end in
 * ReportLoginError.
 */
#include "foundation/net/KestrovaClient.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/l10n/DTraducao.h"
#include "foundation/net/DiskInfo.h"
#include "foundation/net/UserAuthenticationLibrary.h"
#include "foundation/util/GeneralFunctions.h"

#include <QNetworkInterface>

#include <algorithm>

// ---- Version texts ------------------------------------------------------------------------------

QString GetVersionNumberText() {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(kVersionMajor)
        .arg(kVersionMinor)
        .arg(kVersionRelease)
        .arg(kVersionBuild);
}

QString GetReleaseTypeText(TReleaseType type, int number) {
    static const char* const kNames[] = {"Alpha ", "Beta ", "Preview ", "Candidate ", "Test ", "Dev "};
    // The range test guards the table below, which has six entries for ordinals 0 to 5; a value
    // cast from outside the enum reads as "Final".
    if (type == rtFinal || int(type) < 0 || int(type) > int(rtDev))
        return QStringLiteral("Final");
    return QLatin1String(kNames[type]) + QString::number(number);
}

QString GetReleaseTypeText() {
    return GetReleaseTypeText(kReleaseType, kReleaseNumber);
}

QString GetProductVersionText() {
    return QStringLiteral("KESTROVA %1.%2.%3 ").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRelease) +
           GetReleaseTypeText();
}

QString GetRelayVersionText() {
    return QStringLiteral("%1.%2").arg(kRelayVersionMajor).arg(kRelayVersionMinor);
}

QString GetConnectionVersionText(TKestrovaClientConnectionType type) {
    // Ordinals past the last enumerator, 14 and up, can only come from a cast and get no text.
    if (type == ctConnection || type > ctOperationalMapLiveView)
        return {};
    if (type == ctRelay)
        return GetRelayVersionText();
    return GetProductVersionText();
}

QString GetLoginErrorText(std::int32_t code) {
    return code == 1 ? GetLocalizedText(QStringLiteral("IDS_2000")) : QString();
}

// ---- Machine identifier -------------------------------------------------------------------------

namespace {

QString SystemDiskText() {
    // The constructor reads "/"; if that fails, SerialText stays empty and the disk part is left
    // out of the identifier.
    TDiskInfo disk;
    if (disk.SerialText.isEmpty())
        return {};
    return disk.SerialText + disk.FileSystemName + QString::number(disk.Size);
}

QString SystemMacText() {
    QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // Ordering by index makes the choice independent of the order in which the interfaces are
    // listed.
    std::sort(interfaces.begin(), interfaces.end(),
              [](const QNetworkInterface& a, const QNetworkInterface& b) { return a.index() < b.index(); });
    for (const QNetworkInterface& interface : interfaces) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // "00:16:3E:5A:1B:2C" loses its colons and becomes six bytes; longer hardware addresses
        // are cut to six, shorter ones are skipped below.
        const QByteArray address =
            QByteArray::fromHex(interface.hardwareAddress().remove(QLatin1Char(':')).toLatin1()).left(6);
        if (address.size() < 6 || address.count('\0') == address.size())
            continue;
        return QString::fromLatin1(address.toHex()).toUpper();
    }
    return {};
}

// The digest of a part, or empty for an empty part (an empty text is never hashed).
QString HashPart(const QString& text) {
    return text.isEmpty() ? QString() : TCrypt::Hash(text, hiMD5);
}

// Only A-Z change, as the servers lower the name.
QString AsciiLowerCase(QString text) {
    for (QChar& c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

void Wipe(QString& text) {
    text.fill(QChar(0));
    text.clear();
}

} // namespace

TMachineIdentifierReaders SystemMachineIdentifierReaders() {
    return {&SystemDiskText, &SystemMacText};
}

QString GetMachineIdentifier(const TMachineIdentifierReaders& readers) {
    // A reader that is not set counts as an empty part, the same as one that returns no text.
    const QString disk = HashPart(readers.DiskText ? readers.DiskText() : QString());
    const QString mac = HashPart(readers.MacText ? readers.MacText() : QString());
    // With one part present this is the digest of that part's digest, not the part's digest
    // itself.
    return HashPart(disk + mac);
}

QString GetMachineIdentifier() {
    return GetMachineIdentifier(SystemMachineIdentifierReaders());
}

// ---- The client ---------------------------------------------------------------------------------

TKestrovaClient::TKestrovaClient()
    : MachineIdentifierReaders(SystemMachineIdentifierReaders()), ClientNonceSource(&GenerateRandomToken) {}

TKestrovaClient::~TKestrovaClient() {
    Wipe(password_);
    fingerprint_.fill('\0');
}

// The whole record is kept besides the three copied settings because SendLogin later reads
// ConnectionType from it.
void TKestrovaClient::SetConnectionData(const TKestrovaConnectionData& data) {
    connectionData_ = data;
    Host = data.Address;
    Port = data.Port;
    UseSSL = data.UseSSL;
}

void TKestrovaClient::SendLogin(const QString& username, const QString& password,
                                const QByteArray& fingerprint) {
    // The trimmed name is both sent and hashed into the key, so the server derives from the same
    // text it receives.
    userName_ = username.trimmed();
    Wipe(password_);
    password_ = password;
    fingerprint_.fill('\0');
    fingerprint_ = fingerprint;

    const QString clientNonce = ClientNonceSource ? ClientNonceSource() : GenerateRandomToken();
    // Server nonce first, then client nonce; the digest is hashed once more inside the session
    // key, and swapping the order would change every key.
    const QString sessionDigest = TCrypt::Hash(serverNonce_ + clientNonce, hiMD5);
    QString sessionKey = TCrypt::Hash(
        TCrypt::Hash(AsciiLowerCase(userName_), hiMD5) + TCrypt::Hash(sessionDigest, hiMD5), hiMD5);
    const QString cipherText = TCrypt::Encrypt(password_, sessionKey, ciBlowfish, hiSHA1);
    // Derived from the session key, so it has to be computed before that key is wiped below.
    QString fingerprintKey = TCrypt::Hash(sessionKey + password_, hiMD5);
    const QByteArray fingerprintCipher = TCrypt::Encrypt(fingerprint_, fingerprintKey, ciBlowfish, hiSHA1);
    Wipe(sessionKey);
    Wipe(fingerprintKey);

    TCommParams params;
    params.CreateStringParam(QStringLiteral("USR"), userName_);
    params.CreateStringParam(QStringLiteral("CNO"), clientNonce);
    // The cipher text is already Base64 text; this adds the second layer that the receiver removes
    // first.
    params.CreateStringParam(QStringLiteral("ATH"), AnsiToBase64(cipherText.toUtf8()));
    params.CreateBytesParam(QStringLiteral("FIN"), fingerprintCipher);
    params.CreateStringParam(QStringLiteral("VER"), GetConnectionVersionText(connectionData_.ConnectionType));
    params.CreateStringParam(QStringLiteral("SVR"), QStringLiteral("SOLVERANTE"));
    params.CreateIntegerParam(QStringLiteral("CTY"), std::int32_t(connectionData_.ConnectionType));
    params.CreateStringParam(QStringLiteral("CID"), GetMachineIdentifier(MachineIdentifierReaders));
    SendCommand(QStringLiteral("PASS"), &params);
}

void TKestrovaClient::ClearBuffers() {
    loggedIn_ = false;
    TCustomKestrovaProtocolClient::ClearBuffers();
}

// Returning true consumes the command; false lets it travel on to the owner.
bool TKestrovaClient::ProcessCommand(const QString& command, TCommParams& params) {
    if (command == QLatin1String("LOGIN")) {
        try {
            // A strict read raises when the nonce is missing, so the handler is not fired and the
            // previous nonce stays stored.
            serverNonce_ = params.ReadStringParam(u"NONCE", rmStrict, {});
            if (OnLoginRequest)
                OnLoginRequest(this);
        } catch (...) {
            ReportLoginError(1);
        }
        return true;
    }
    // The flag is set before the command is passed on, so the owner already sees LoggedIn as true
    // when "LOGGED" reaches it.
    if (command == QLatin1String("LOGGED"))
        loggedIn_ = true;
    return false;
}

bool TKestrovaClient::ProcessCommCommand(TCommCommand& command) {
    // Commands of other types are declined here and left to the caller.
    if (!dynamic_cast<TCommCommandOTPRequest*>(&command))
        return false;
    try {
        if (OnOTPRequest)
            OnOTPRequest(this);
    } catch (...) {
        ReportLoginError(1);
    }
    return true;
}

void TKestrovaClient::ReportLoginError(std::int32_t code) {
    ReportError(code, GetLoginErrorText(code));
}
