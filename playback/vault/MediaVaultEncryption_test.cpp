/*
 * Checks the vault encipherment against stored fixture files and a table of key and block
 * combinations, then the wiping of the default key and the key derivation functions underneath.
 * Tests that set the process-wide default key hold a guard that empties it again, since that state
 * outlives a single test. The fixture folder comes from a macro that the build has to define.
 */
#include "playback/vault/MediaVaultEncryption.h"

// Units that read vaults and decode their frames (snapshots, motion search, exports) include both.
#include "media/codecs/VideoDecoder.h"

#include "foundation/util/LibraryProcs.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

const QString Password = QStringLiteral("Evidencia-2020");

// A file that cannot be opened gives an empty array, not an error, so a test has to check for that
// where it matters.
QByteArray Fixture(const char* Name) {
    QFile File(QStringLiteral(KESTROVA_FIXTURES_DIR "/vault/") + QString::fromLatin1(Name));
    File.open(QIODevice::ReadOnly);
    return File.readAll();
}

// Restores the process default after a test that changes it.
struct TDefaultKeyGuard {
    // The destructor also runs when a failed ASSERT returns early. It resets the key alone, which
    // is the one default these tests change.
    ~TDefaultKeyGuard() { SetDefaultVaultEncryptionKey(QString()); }
};

// The container was made by an independent script; our writer must produce the same bytes (the
// chain restarts for every frame) and our reader must open it.
TEST(MediaVaultEncryption, GoldenContainer) {
    const QByteArray Plain = Fixture("encdata1_plain.bin");
    const QByteArray Container = Fixture("encdata1_aes_sha256.bin");
    // Stops at a missing fixture instead of going on with empty input.
    ASSERT_FALSE(Plain.isEmpty());
    TMediaVaultEncryption Encryption;
    Encryption.Initialize(Password, GetCipherIdAES(), GetHashIdSHA256());
    QByteArray Output;
    ASSERT_TRUE(Encryption.EncryptData(Plain.constData(), Plain.size(), Output));
    EXPECT_EQ(Output, Container);
    // Same object and same input: a chain carried over from the first call would give other bytes
    // here.
    ASSERT_TRUE(Encryption.EncryptData(Plain.constData(), Plain.size(), Output));
    EXPECT_EQ(Output, Container);
    QByteArray Decrypted;
    EXPECT_EQ(Encryption.DecryptData(Container.constData(), Container.size(), Decrypted), vdrDecrypted);
    EXPECT_EQ(Decrypted, Plain);

    TMediaFrame Frame;
    Frame.Data = reinterpret_cast<const std::uint8_t*>(Plain.constData());
    Frame.Len = Plain.size();
    Frame.Timestamp = 44088.5;
    TMediaFrame Enciphered;
    ASSERT_TRUE(Encryption.EncryptFrame(Frame, Enciphered));
    // Enciphered.Data points into the object's own buffer, so it is compared before another
    // EncryptFrame call can replace the bytes.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Enciphered.Data), Enciphered.Len), Container);
    EXPECT_EQ(Enciphered.Timestamp, 44088.5);
}

TEST(MediaVaultEncryption, DecryptDataResults) {
    const QByteArray Plain("plain frame bytes");
    const QByteArray Container = Fixture("encdata1_aes_sha256.bin");
    struct Case {
        const char* Name;
        const char* Key;
        const char* DefaultKey;
        bool UseContainer;
        TMediaVaultDecryptResult Result;
    };
    // An empty Key leaves the object inactive, so a container in those rows depends on DefaultKey.
    // The plain rows expect to learn whether a key was active, not a failure.
    const Case Cases[] = {
        {"right key", "Evidencia-2020", "", true, vdrDecrypted},
        {"wrong key", "Evidencia-2021", "", true, vdrFailed},
        {"key, plain block", "Evidencia-2020", "", false, vdrPlainWithKey},
        {"no key, plain block", "", "", false, vdrPlainWithoutKey},
        {"no key, container", "", "", true, vdrFailed},
        {"no key, default key", "", "Evidencia-2020", true, vdrDecrypted},
        {"no key, wrong default key", "", "other", true, vdrFailed},
    };
    for (const Case& C : Cases) {
        // Declared inside the loop, so the default key of one row is gone before the next row
        // starts.
        TDefaultKeyGuard Guard;
        SetDefaultVaultEncryptionKey(QString::fromLatin1(C.DefaultKey));
        TMediaVaultEncryption Encryption;
        Encryption.Initialize(QString::fromLatin1(C.Key), ciAES, hiSHA256);
        const QByteArray& Input = C.UseContainer ? Container : Plain;
        QByteArray Output("untouched");
        EXPECT_EQ(Encryption.DecryptData(Input.constData(), Input.size(), Output), C.Result) << C.Name;
        // The marker text shows that a failed or plain result did not write to Output.
        if (C.Result != vdrDecrypted) {
            EXPECT_EQ(Output, QByteArray("untouched")) << C.Name;
        }
    }
    // A container cut short fails without raising.
    TMediaVaultEncryption Encryption;
    Encryption.Initialize(Password, ciAES, hiSHA256);
    QByteArray Output;
    // Getting vdrFailed rather than vdrPlainWithKey means the 20 bytes were still recognised as a
    // container and the failure came from deciphering.
    EXPECT_EQ(Encryption.DecryptData(Container.constData(), 20, Output), vdrFailed);
}

TEST(MediaVaultEncryption, DecryptResultsDoNotCollideWithDecodeResults) {
    // Both enumerations are visible here: each failure keeps its own name and value.
    EXPECT_EQ(static_cast<int>(drFailed), 2);
    EXPECT_EQ(static_cast<int>(vdrFailed), 3);
}

TEST(MediaVaultEncryption, TheLibraryStopWipesTheDefaultKey) {
    TDefaultKeyGuard Guard;
    SetDefaultVaultEncryptionKey(Password);
    const auto& Stop = GetLibraryFinalizeList();
    // The list is only searched, not run; the wipe is then called directly, so other registered
    // procedures are left alone.
    EXPECT_NE(std::find(Stop.begin(), Stop.end(), &ForgetDefaultVaultEncryptionKey), Stop.end());
    ForgetDefaultVaultEncryptionKey();
    EXPECT_TRUE(DefaultVaultEncryption().Key.isEmpty());
}

TEST(MediaVaultEncryption, EmptyKeyKeepsStateAndDeinitializeStops) {
    TMediaVaultEncryption Encryption;
    QByteArray Output;
    EXPECT_FALSE(Encryption.EncryptData("x", 1, Output));
    Encryption.Deinitialize();
    EXPECT_FALSE(Encryption.Active());
    Encryption.Initialize(Password, ciAES, hiSHA256);
    Encryption.Initialize(QString(), ciAES, hiSHA256);
    EXPECT_TRUE(Encryption.Active());
    const QByteArray Plain = Fixture("encdata1_plain.bin");
    ASSERT_TRUE(Encryption.EncryptData(Plain.constData(), Plain.size(), Output));
    EXPECT_EQ(Output, Fixture("encdata1_aes_sha256.bin")); // still the old key
    Encryption.Deinitialize();
    EXPECT_FALSE(Encryption.EncryptData("x", 1, Output));
}

// Key derivations against vectors computed with hashlib (HMAC with a 64-byte block for every hash).
TEST(MediaVaultEncryption, KeyDerivationVectors) {
    QFile File(QStringLiteral(KESTROVA_FIXTURES_DIR "/vault/pbkdf2_vectors.txt"));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream Stream(&File);
    int Checked = 0;
    // The hash is chosen by the end of the name; a name with neither suffix counts as MD5.
    const auto HashOf = [](const QString& Name) {
        if (Name.endsWith(QStringLiteral("sha512")))
            return hiSHA512;
        if (Name.endsWith(QStringLiteral("sha256")))
            return hiSHA256;
        return hiMD5;
    };
    while (!Stream.atEnd()) {
        const QStringList Parts = Stream.readLine().split(u' ');
        // Six fields make a PBKDF2 case and four an HMAC case; lines with another number of fields
        // are skipped.
        if (Parts.size() == 6) {
            const QByteArray Derived = DeriveKeyPBKDF2(QByteArray::fromHex(Parts[1].toLatin1()),
                                                       QByteArray::fromHex(Parts[2].toLatin1()),
                                                       Parts[3].toInt(), HashOf(Parts[0]), Parts[4].toInt());
            EXPECT_EQ(Derived.toHex(), Parts[5].toLatin1()) << Parts[0].toStdString();
            ++Checked;
        } else if (Parts.size() == 4) {
            // Field 2 is passed first and field 1 second, the reverse of their order in the line.
            EXPECT_EQ(HMACString(QByteArray::fromHex(Parts[2].toLatin1()),
                                 QByteArray::fromHex(Parts[1].toLatin1()), HashOf(Parts[0]))
                          .toHex(),
                      Parts[3].toLatin1());
            ++Checked;
        }
    }
    // Skipped lines raise no error, so the count proves that four vectors really ran.
    EXPECT_EQ(Checked, 4);
}

} // namespace
