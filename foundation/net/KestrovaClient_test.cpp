/*
 * Runs the login client against a local test peer that plays the server, and checks the bytes it
 * sends by deriving the keys a second time with Qt's own MD5. The fixture's peer sends "LOGIN" on
 * connection, TLoginClient answers from its handler with SendLogin, and the tests then read the
 * recorded frames or the client's list of events. Frames are awaited through the peer, while
 * events on the client side are awaited with WaitWithEvents before they are checked. The last two
 * tests need no connection and cover the version texts and the machine identifier.
 */
#include "foundation/net/KestrovaClient.h"
#include "foundation/net/testing/PrintQString.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/net/Sockets.h"
#include "foundation/net/UserAuthenticationLibrary.h"
#include "foundation/net/testing/TestCertificates.h"
#include "foundation/net/testing/TestPeer.h"
#include "foundation/params/CommandFrame.h"
#include "foundation/util/GeneralFunctions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// MD5 in upper-case hexadecimal, computed apart from the code under test.
QString Md5(const QString& text) {
    // Hashes the UTF-8 bytes; upper case matters because these digests are themselves joined as
    // text and hashed again.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex())
        .toUpper();
}

struct TDerivedKeys {
    QString Session;
    QString Fingerprint;
};

// What a server derives on its own from the nonces, the user name it keeps and the password.
TDerivedKeys ServerKeys(const QString& serverNonce, const QString& clientNonce, const QString& lowerUser,
                        const QString& password) {
    // The password enters only the fingerprint key, so a caller that needs just the session key
    // may pass an empty one.
    const QString session = Md5(Md5(lowerUser) + Md5(Md5(serverNonce + clientNonce)));
    return {session, Md5(session + password)};
}

// A client that answers each login request with the given credentials and notes what reaches it.
class TLoginClient : public TKestrovaClient {
public:
    // Fixed disk and network texts replace the system readers, which makes the "CID" value the
    // same on every computer.
    TLoginClient() {
        OnLoginRequest = TNotifyEvent::Of<&TLoginClient::LoginRequest>(this);
        OnOTPRequest = TNotifyEvent::Of<&TLoginClient::OTPRequest>(this);
        OnCommand = TProtocolCommandEvent::Of<&TLoginClient::Command>(this);
        OnError = TProtocolErrorEvent::Of<&TLoginClient::Error>(this);
        MachineIdentifierReaders = {[] { return QStringLiteral("1A2B-3C4Dext41000"); },
                                    [] { return QStringLiteral("00163E5A1B2C"); }};
    }

    QString user = QStringLiteral("Operador");
    QString password = QStringLiteral("S3nh@!");
    // 18 bytes, deliberately comparable by size later: not a multiple of Blowfish's 8-byte block,
    // so padding would show up as a longer cipher text.
    QByteArray fingerprint = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF0123");
    std::vector<QString> nonces;
    // Command names and formatted errors share one list, so a test can check their order of
    // arrival.
    std::vector<QString> events;
    int otpRequests = 0;

    bool Has(const QString& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

private:
    void LoginRequest(TObject*) {
        // The nonce is noted before the reply goes out, so an entry here means the request reached
        // the handler.
        nonces.push_back(ServerNonce());
        SendLogin(user, password, fingerprint);
    }
    void OTPRequest(TObject*) {
        // The answer is sent from within the handler, with a fixed token that the test looks for
        // at the peer.
        ++otpRequests;
        TCommCommandOTPAuthenticate answer;
        answer.Token = 123456;
        SendCommCommand(answer);
    }
    void Command(TObject*, const QString& command, TCommParams&) { events.push_back(command); }
    void Error(TObject*, std::int32_t code, const QString& text) {
        events.push_back(QStringLiteral("error %1 %2").arg(code).arg(text));
    }
};

// The result owns the parameters; callers pass get() within one expression, so the temporary lives
// until SendFrame returns.
std::unique_ptr<TCommParams> Nonce(const QString& nonce) {
    auto params = std::make_unique<TCommParams>();
    params->CreateStringParam(QStringLiteral("NONCE"), nonce);
    return params;
}

class KestrovaClientTest : public testing::Test {
protected:
    void SetUp() override {
        // The request goes out as soon as a connection arrives, so in the tests Connect alone is
        // enough to start a login.
        peer_.OnConnection = [](TTestPeer& peer) {
            peer.SendFrame(QStringLiteral("LOGIN"),
                           Nonce(QStringLiteral("0123456789ABCDEF0123456789ABCDEF")).get());
        };
        TKestrovaConnectionData data;
        data.Address = QStringLiteral("127.0.0.1");
        // The peer's own port replaces the default 8600.
        data.Port = peer_.Port();
        data.ConnectionType = ctPlayback;
        client_.SetConnectionData(data);
    }

    // Declared before the client, so the client is destroyed first while its peer still exists.
    TTestPeer peer_;
    TLoginClient client_;
};

TEST_F(KestrovaClientTest, AnswersTheLoginWithCredentialsTheServerCanDecipher) {
    // A fixed client nonce, together with the fixed server nonce, makes the keys reproducible
    // constants.
    client_.ClientNonceSource = [] { return QStringLiteral("FEDCBA9876543210FEDCBA9876543210"); };
    client_.Connect();
    ASSERT_TRUE(peer_.WaitForFrames(1));
    // Held in a local so that the parameters referenced below stay alive.
    const TPeerFrame pass = peer_.Frames().front();
    ASSERT_EQ(pass.Command, QStringLiteral("PASS"));
    const TCommParams& params = *pass.Params;
    const char* names[] = {"USR", "CNO", "ATH", "FIN", "VER", "SVR", "CTY", "CID"};
    const TCommParamType types[] = {ptString, ptString, ptString,  ptBytes,
                                    ptString, ptString, ptInteger, ptString};
    // Stops the test on a wrong count, since the loop indexes eight parameters; position, name and
    // type are all part of the wire format.
    ASSERT_EQ(params.Count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(params.Param(i).Name(), QLatin1String(names[i]));
        EXPECT_EQ(params.Param(i).ParamType(), types[i]) << names[i];
    }
    EXPECT_EQ(params.ReadStringParam(u"USR", rmStrict, {}), QStringLiteral("Operador"));
    EXPECT_EQ(params.ReadStringParam(u"VER", rmStrict, {}), QStringLiteral("KESTROVA 7.3.0 Final"));
    EXPECT_EQ(params.ReadStringParam(u"SVR", rmStrict, {}), QStringLiteral("SOLVERANTE"));
    // The ordinal of ctPlayback, which the fixture put in the connection record.
    EXPECT_EQ(params.ReadIntegerParam(u"CTY", rmStrict, 0), 6);
    EXPECT_EQ(params.ReadStringParam(u"CID", rmStrict, {}),
              QStringLiteral("14107DD7D21933F1FAF37DB9170066E4"));

    // The fixed vector: nonces, user and password give these keys (computed independently).
    const QString clientNonce = params.ReadStringParam(u"CNO", rmStrict, {});
    EXPECT_EQ(clientNonce, QStringLiteral("FEDCBA9876543210FEDCBA9876543210"));
    // The server side starts from the lowered "operador" although "USR" carried "Operador"; the
    // keys match only if the client lowered the name before hashing.
    const TDerivedKeys keys = ServerKeys(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), clientNonce,
                                         QStringLiteral("operador"), QStringLiteral("S3nh@!"));
    EXPECT_EQ(keys.Session, QStringLiteral("2B06BCD4318755C4F19B38FD348453E4"));
    EXPECT_EQ(keys.Fingerprint, QStringLiteral("A63CDCFA524A7248C93B946F1E8C3877"));
    // Removing the outer Base64 leaves the inner Base64 text, which is the form Decrypt takes
    // here.
    const QString ath = params.ReadStringParam(u"ATH", rmStrict, {});
    const QString innerBase64 = QString::fromUtf8(Base64ToBytes(ath));
    EXPECT_EQ(TCrypt::Decrypt(innerBase64, keys.Session, ciBlowfish, hiSHA1), QStringLiteral("S3nh@!"));
    const QByteArray fin = params.ReadBytesParam(u"FIN", rmStrict, {});
    // 18 bytes in and 18 out: the cipher text has the length of the plain fingerprint.
    EXPECT_EQ(fin.size(), client_.fingerprint.size());
    EXPECT_EQ(TCrypt::Decrypt(fin, keys.Fingerprint, ciBlowfish, hiSHA1), client_.fingerprint);

    // Sending the credentials does not count as being logged in; only the server's "LOGGED" does.
    EXPECT_FALSE(client_.LoggedIn());
    peer_.SendFrame(QStringLiteral("LOGGED"));
    // The flag is set before the owner hears of the command, so once the event is listed the flag
    // can be checked at once.
    ASSERT_TRUE(WaitWithEvents([&] { return client_.Has(QStringLiteral("LOGGED")); }));
    EXPECT_TRUE(client_.LoggedIn()) << "LOGGED sets the flag and still reaches the owner";

    peer_.Close();
    ASSERT_TRUE(WaitWithEvents([&] { return !client_.LoggedIn(); })) << "a closed session clears the flag";
}

TEST_F(KestrovaClientTest, OnlyAsciiLettersOfTheUserNameAreLowered) {
    // Spaces on both sides test the trimming, and the accented capital tests the lowering: the
    // name hashed is "josÉ", with É unchanged.
    client_.user = QStringLiteral("  JOSÉ ");
    client_.ClientNonceSource = [] { return QStringLiteral("FEDCBA9876543210FEDCBA9876543210"); };
    client_.Connect();
    ASSERT_TRUE(peer_.WaitForFrames(1));
    const TPeerFrame first = peer_.Frames().front();
    const TCommParams& params = *first.Params;
    EXPECT_EQ(params.ReadStringParam(u"USR", rmStrict, {}), QStringLiteral("JOSÉ"));
    const QString inner = QString::fromUtf8(Base64ToBytes(params.ReadStringParam(u"ATH", rmStrict, {})));
    const QString serverNonce = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    const QString clientNonce = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    // Pins the expected session key as a constant; the empty password has no influence on it.
    EXPECT_EQ(ServerKeys(serverNonce, clientNonce, QStringLiteral("josÉ"), {}).Session,
              QStringLiteral("F8C99F6283BB909E517DE0758D76B429"));
    EXPECT_EQ(TCrypt::Decrypt(inner, ServerKeys(serverNonce, clientNonce, QStringLiteral("josÉ"), {}).Session,
                              ciBlowfish, hiSHA1),
              QStringLiteral("S3nh@!"));
    // Full Unicode lowering would give "josé", hence another key, and the password would not come
    // back.
    EXPECT_NE(TCrypt::Decrypt(inner, ServerKeys(serverNonce, clientNonce, QStringLiteral("josé"), {}).Session,
                              ciBlowfish, hiSHA1),
              QStringLiteral("S3nh@!"));
}

TEST_F(KestrovaClientTest, EachLoginRequestTakesItsNonceAndEachLoginItsOwnKey) {
    // No nonce source is fixed here, so the default generator supplies a new client nonce for each
    // login.
    client_.Connect();
    ASSERT_TRUE(peer_.WaitForFrames(1));
    // A second request within the same session, with another server nonce, must lead to a second
    // "PASS".
    peer_.SendFrame(QStringLiteral("LOGIN"), Nonce(QStringLiteral("AAAABBBBCCCCDDDDAAAABBBBCCCCDDDD")).get());
    ASSERT_TRUE(peer_.WaitForFrames(2));
    EXPECT_EQ(client_.nonces, (std::vector<QString>{QStringLiteral("0123456789ABCDEF0123456789ABCDEF"),
                                                    QStringLiteral("AAAABBBBCCCCDDDDAAAABBBBCCCCDDDD")}));
    const std::vector<TPeerFrame> frames = peer_.Frames();
    // The password is the same in both logins, so a different "ATH" shows that the key changed
    // with the nonces.
    for (const char16_t* name : {u"CNO", u"ATH"})
        EXPECT_NE(frames[0].Params->ReadStringParam(name, rmStrict, {}),
                  frames[1].Params->ReadStringParam(name, rmStrict, {}));
    // The fingerprint key depends on the session key, so this cipher text changes along with it.
    EXPECT_NE(frames[0].Params->ReadBytesParam(u"FIN", rmStrict, {}),
              frames[1].Params->ReadBytesParam(u"FIN", rmStrict, {}));
    EXPECT_FALSE(client_.Has(QStringLiteral("LOGIN"))) << "the client consumes the login request";
}

TEST_F(KestrovaClientTest, RefusalsAndOtherNamesReachTheOwner) {
    client_.Connect();
    ASSERT_TRUE(peer_.WaitForFrames(1));
    // The client has no handling of its own for these names, so they should pass through to
    // OnCommand.
    peer_.SendFrame(QStringLiteral("ERRO_LOGIN"));
    peer_.SendFrame(QStringLiteral("INVVER"));
    peer_.SendFrame(QStringLiteral("logged"));
    // The strict read of "NONCE" raises, which has to surface as an error event and not as a
    // command.
    peer_.SendFrame(QStringLiteral("LOGIN")); // without a nonce
    // Three commands and one error are expected; comparing the whole list afterwards also checks
    // their order.
    ASSERT_TRUE(WaitWithEvents([&] { return client_.events.size() >= 4; }));
    EXPECT_EQ(client_.events, (std::vector<QString>{QStringLiteral("ERRO_LOGIN"), QStringLiteral("INVVER"),
                                                    QStringLiteral("logged"),
                                                    QStringLiteral("error 1 Pacote de login inválido")}));
    EXPECT_FALSE(client_.LoggedIn()) << "only LOGGED, exactly, logs in";
}

TEST_F(KestrovaClientTest, AOneTimePasswordRequestIsAnsweredWithTheToken) {
    client_.Connect();
    ASSERT_TRUE(peer_.WaitForFrames(1));
    TCommCommandOTPRequest request;
    // The frame is built from the command object itself, so its name and parameters are those the
    // client recognises as a request for a one-time password.
    peer_.SendFrame(request.CommandName(), &request.GetParams());
    // The first frame is the "PASS" that answered the fixture's login request; the token reply is
    // the second, at index 1.
    ASSERT_TRUE(peer_.WaitForFrames(2));
    EXPECT_EQ(client_.otpRequests, 1);
    const TPeerFrame answer = peer_.Frames()[1];
    EXPECT_EQ(answer.Command, QStringLiteral("TCommCommandOTPAuthenticate"));
    EXPECT_EQ(answer.Params->ReadIntegerParam(u"Token", rmStrict, 0), 123456);
}

TEST_F(KestrovaClientTest, WithTlsNoCredentialLeavesBeforeTheServerPassedTheCheck) {
    // An empty temporary folder serves as the keys root, so at first there is no root certificate
    // to check the server against.
    QTemporaryDir keys;
    TSSLSettings::SetKeysRoot(keys.path());
    // Answers each name with the loopback address, so the test does not depend on the computer's
    // name resolution.
    SetSocketResolver([](const QString&, QString& address) {
        address = QStringLiteral("127.0.0.1");
        return true;
    });
    const TTestCertificates certificates = MakeTestCertificates(QStringLiteral("localhost"));
    TTestPeer tlsPeer({certificates.ServerCertificatePem, certificates.ServerKeyPem, false});
    // The TLS peer sends the same login request as the plain one, so a client that skipped the
    // check would have something to answer.
    tlsPeer.OnConnection = peer_.OnConnection;
    // Starts from the current record, which keeps ctPlayback and changes just the address, port
    // and TLS setting.
    TKestrovaConnectionData data = client_.ConnectionData();
    data.Address = QStringLiteral("localhost");
    data.Port = tlsPeer.Port();
    data.UseSSL = true;
    client_.SetConnectionData(data);

    client_.Connect();
    ASSERT_TRUE(WaitWithEvents([&] { return !client_.events.empty(); }));
    // The certificate error must be the first event, ahead of anything that belongs to a login.
    EXPECT_EQ(client_.events.front(), QStringLiteral("error %1 %2")
                                          .arg(SocketErrorTLSCertificateUntrusted)
                                          .arg(SocketErrorDesc(SocketErrorTLSCertificateUntrusted)));
    // No request reached the handler and the peer received nothing, so neither the user name nor
    // the password was sent.
    EXPECT_TRUE(client_.nonces.empty());
    EXPECT_TRUE(tlsPeer.Received().isEmpty());

    // Installing the root that belongs to the peer's certificate is the one change before the
    // second attempt, so its success is due to the trust check.
    QFile root(keys.path() + QStringLiteral("/SSLRootCert"));
    ASSERT_TRUE(root.open(QIODevice::WriteOnly));
    root.write(certificates.RootCertificatePem);
    // Closed before connecting, so that the certificate is completely written when the client
    // looks for it.
    root.close();
    client_.Connect();
    ASSERT_TRUE(tlsPeer.WaitForFrames(1));
    EXPECT_EQ(tlsPeer.Frames().front().Command, QStringLiteral("PASS"));
    client_.Disconnect();
    // The keys root and the resolver are not members of the fixture, so they are put back for the
    // tests that follow.
    TSSLSettings::SetKeysRoot({});
    SetSocketResolver({});
    // Waits until no lookup is still running before the test ends.
    EXPECT_TRUE(WaitWithEvents([] { return RunningDnsLookups() == 0; }));
}

TEST(KestrovaClientTexts, VersionTextsFollowTheConnectionType) {
    struct TCase {
        // The value 14 used below is one past ctOperationalMapLiveView and stands for an unknown
        // type.
        TKestrovaClientConnectionType type;
        QString expected;
    } cases[] = {
        {ctPlayback, QStringLiteral("KESTROVA 7.3.0 Final")},
        {ctConnection, QString()},
        {TKestrovaClientConnectionType(14), QString()},
        {ctRelay, QStringLiteral("5.4")},
        {ctAdministrationClient, QStringLiteral("KESTROVA 7.3.0 Final")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GetConnectionVersionText(c.type), c.expected) << int(c.type);
    // The number follows the release name, except for "Final", which drops it: rtTest with 3 gives
    // "Test 3", rtFinal with 3 just "Final".
    EXPECT_EQ(GetReleaseTypeText(rtTest, 3), QStringLiteral("Test 3"));
    EXPECT_EQ(GetReleaseTypeText(rtFinal, 3), QStringLiteral("Final"));
    EXPECT_EQ(GetVersionNumberText(), QStringLiteral("7.3.0.2"));
    // Code 1 is the only one with a text.
    EXPECT_EQ(GetLoginErrorText(2), QString());

    TKestrovaConnectionData data;
    data.Address = QStringLiteral("x");
    data.SetDefaults();
    EXPECT_EQ(data.Port, 8600);
    EXPECT_EQ(data.ConnectionType, ctConnection);
}

TEST(KestrovaClientTexts, TheMachineIdentifierHashesOnlyThePartsThatExist) {
    // Makes a reader from a literal; capturing the bare pointer is enough because string literals
    // live as long as the program.
    auto text = [](const char* value) { return [value] { return QString::fromLatin1(value); }; };
    struct TCase {
        const char* name;
        // With one part empty, the expected value is the MD5 of the other part's MD5; hashing the
        // empty text as well would give a different result.
        TMachineIdentifierReaders readers;
        QString expected;
    } cases[] = {
        {"both parts",
         {text("1A2B-3C4Dext41000"), text("00163E5A1B2C")},
         Md5(Md5("1A2B-3C4Dext41000") + Md5("00163E5A1B2C"))},
        {"network only",
         {text(""), text("00163E5A1B2C")},
         QStringLiteral("54E3A27E0E50EE5E4D927C9659A58B30")},
        {"disk only",
         {text("1A2B-3C4Dext41000"), text("")},
         QStringLiteral("31120313F4AF5E18BF54CDF95097D216")},
        {"neither", {text(""), text("")}, QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GetMachineIdentifier(c.readers), c.expected) << c.name;
    // Accepts a length of 0 or 32, since the real disk and network parts vary between computers
    // and may both be absent.
    EXPECT_EQ(GetMachineIdentifier().size() % 32, 0) << "this computer's identifier is a digest or empty";
}

} // namespace
