/*
 * Compares the cipher and hash helpers with fixed expected bytes, then checks rules that bytes
 * alone cannot show: chaining across calls, which error comes first, and how a password becomes
 * key bytes. Digests come first, then HMAC, then PBKDF2, because container keys rest on them in
 * that order, so the earliest failing test points nearest to the cause. The container vectors
 * share one plain text and one password and serve three tests: exact bytes, switching of the pair,
 * and refusal. A crypter keeps its chaining state from call to call, so the order of calls and of
 * Reset matters throughout.
 */
#include "foundation/crypto/Crypt.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// 38 bytes, a multiple of neither the 8-byte Blowfish block nor the 16-byte AES block, so the
// vectors also cover a last block that is only partly filled.
const QByteArray kPlain = QByteArrayLiteral("Camera 7, frame 0001, 2024-05-01 12:00");
// The letter outside ASCII is one byte in a Western ANSI code page and two in UTF-8, so the
// vectors also fix which encoding of the password makes the key.
const QString kPassword = QStringLiteral(u"Pa$$w\u00F6rd");

// Containers of kPlain under kPassword, made by an independent implementation of the format.
struct ContainerVector {
    TCipherId cipher;
    THashId hash;
    const char* hex;
};
// In the first entry 454e434441544131 spells the marker "ENCDATA1", 16 bytes of check value
// follow, then 03 and 02 name AES and SHA-256, and 26000000 is 38 in little-endian order, the
// length of kPlain. The cipher text is as long as the plain text, so a container here has 30 + 38
// = 68 bytes.
const ContainerVector kContainers[] = {
    {ciAES, hiSHA256,
     "454e4344415441314837ea81e67aecf758aaa4a111b3a07403022600000073bca226a3c10d855029270225310f1e1706a5abd78"
     "5a23c"
     "be129786e49338c94e06c2ad0ab7"},
    {ciBlowfish, hiSHA1,
     "454e434441544131d296ab5043d714afe8dc4db842c56a74000126000000f52ec70f60a6fcb995a2719d151021e9364f2e0e065"
     "e48c7"
     "e48aaee77f0def218428bf9f0850"},
    // SHA-1 keys AES with 160 bits, padded with zeros to a 192-bit key.
    {ciAES, hiSHA1,
     "454e43444154413143b1dbc55ff0b553bf2ce1000ec40fed030126000000163febcd7c72b87fe7bd72f3fd1a0e46b985fc9b6d6"
     "cbd4c"
     "b365346dbfc7ad3267b2af4bbead"},
    // SHA-512 keys AES with the first 256 bits and Blowfish with the first 448.
    {ciAES, hiSHA512,
     "454e434441544131eb6f987acb46eff5237a5156c09fd04b0303260000002048beb58a03d1f145e535b0e650072fe194cdc5240"
     "8c761"
     "7aeae3f1a487ad74851491da9fea"},
    // RC6 keyed with all 20 bytes of a SHA-1 key.
    {ciRC6, hiSHA1,
     "454e43444154413147aee9a43960fb0bb37031591c19278c0201260000009a7fdbfe82e329acde2b9d3d7239ac7b09d0de456ea"
     "353c0"
     "a7a5448d41aef4758a2ce8b523ce"},
    {ciBlowfish, hiSHA512,
     "454e4344415441311885172201138d9c87a75244b3f271a90003260000000a17e99059a43f6dd919788690f30d88a02c8e160b2"
     "0c6ba"
     "7c74e633b61b7c6b63fe5ae3876b"},
};

} // namespace

// The comparison is case-sensitive, so lower-case digits would fail too. At two digits per byte
// the expected texts have 32, 40, 64 and 128 digits for MD5, SHA-1, SHA-256 and SHA-512.
TEST(Crypt, DigestsArePublishedValuesInUpperCaseHex) {
    struct Vector {
        THashId hash;
        const char* text;
        const char* expected;
    };
    const Vector vectors[] = {
        {hiMD5, "", "D41D8CD98F00B204E9800998ECF8427E"},
        {hiMD5, "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {hiSHA1, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {hiSHA256, "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {hiSHA512, "abc",
         "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454"
         "D4423643C"
         "E80E2A9AC94FA54CA49F"},
        {200, "abc", "900150983CD24FB0D6963F7D28E17F72"}, // unknown identifiers are MD5
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(TCrypt::Hash(QString::fromUtf8(v.text), v.hash), QString::fromLatin1(v.expected)) << v.text;
    // The text is hashed as UTF-8.
    EXPECT_EQ(TCrypt::HashBytes(QStringLiteral(u"\u00E7").toUtf8(), hiMD5),
              TCrypt::HashBytes(QByteArray("\xC3\xA7"), hiMD5));
}

// MD5, SHA-1 and SHA-256 work on 64-byte blocks by themselves, so their values here equal the
// standard HMAC. SHA-512 works on 128-byte blocks, which is why it alone departs from the
// standard; changing its block size would change every key derived with it.
TEST(Crypt, HmacUsesA64ByteBlockForEveryHash) {
    const QByteArray fox = QByteArrayLiteral("The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(HMACString(fox, "key", hiMD5).toHex(), "80070713463e7749b90c2dc24911e275");
    EXPECT_EQ(HMACString(fox, "key", hiSHA1).toHex(), "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
    EXPECT_EQ(HMACString(fox, "key", hiSHA256).toHex(),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
    // A key longer than the block is replaced by its digest.
    EXPECT_EQ(HMACString("message", QByteArray(100, 'K'), hiSHA256).toHex(),
              "25b10b1dd71a4ee78690bc88780434088b30ac376b64e890e6a0df5229d69936");
    // SHA-512 keeps the 64-byte block too, unlike the standard HMAC-SHA-512 (b42af090...).
    EXPECT_EQ(HMACString(fox, "key", hiSHA512).toHex(), "020414262cd1c719d9a80063cc0daa8feea0aa71c4223446642b"
                                                        "44f2f03cab2d3acf09b07f3449ea3e9f122b31c75dcbc41643"
                                                        "1eb0d5c5f6e8cbe9c814fad604");
}

TEST(Crypt, Pbkdf2GivesThePublishedAndTheStoredDerivations) {
    // One iteration and 20 bytes make exactly one SHA-1 block, so this checks the block number and
    // salt without the repeated XOR; the 4096 iterations below add that step.
    EXPECT_EQ(DeriveKeyPBKDF2("password", "salt", 1, hiSHA1, 20).toHex(),
              "0c60c80f961f0e71f3a9b524af6012062fe037a6");
    EXPECT_EQ(DeriveKeyPBKDF2("password", "salt", 4096, hiSHA1, 20).toHex(),
              "4b007901b765489abead49d926f721d065a429c1");
    // Two blocks, the second cut short.
    EXPECT_EQ(DeriveKeyPBKDF2("secret", "!QWVPRM4!", 1024, hiMD5, 40).toHex(),
              "7d0337315d31cb13b28a214dd9774b19f0f7f38e58cc6c523f261dfe4920dcf358f45774c6959415");
    // 80 bytes take one whole 64-byte SHA-512 digest and the first 16 bytes of a second. The value
    // rests on the 64-byte HMAC block, so a standard PBKDF2 with HMAC-SHA-512 does not reproduce
    // it.
    EXPECT_EQ(DeriveKeyPBKDF2("secret", "!QWVPRM4!", 1024, hiSHA512, 80).toHex(),
              "dae240507fb10983b84f0b21f437c6e35369f4abf34da64ae8516df33b7dbfd2307d78db85461d60581017687ec379"
              "45f70031"
              "3efe215f32935be73ce275f5f4a7d323d76f4e9fce9d49b375a42e3137");
}

TEST(Crypt, OneCallEnciphermentMatchesStoredTextsAndRoundTrips) {
    struct Vector {
        const char16_t* text;
        const char* key;
        TCipherId cipher;
        THashId hash;
        const char* base64;
    };
    // The first text has 18 characters but 19 UTF-8 bytes, and its Base64 form decodes to 19
    // bytes: nothing is padded or put in front. The last two entries differ only in the hash,
    // which shows that hiNone really leaves the digest of the password out.
    const Vector vectors[] = {
        {u"Exported by: Ana \u00C7", "k3y", ciAES, hiSHA256, "7nVd6Nsw+Q69ykUfmmqGSerYzQ=="},
        {u"password", "session", ciBlowfish, hiSHA1, "NdFkpRRqq7M="},
        {u"password", "session", ciBlowfish, hiNone, "7XPoEmsm0NA="},
    };
    for (const Vector& v : vectors) {
        const QString text = QString::fromUtf16(v.text);
        const QString key = QString::fromLatin1(v.key);
        EXPECT_EQ(TCrypt::Encrypt(text, key, v.cipher, v.hash), QString::fromLatin1(v.base64)) << v.base64;
        EXPECT_EQ(TCrypt::Decrypt(QString::fromLatin1(v.base64), key, v.cipher, v.hash), text);
    }
    // Raw bytes with a leading zero and values above 7f: code that stopped at a zero byte or went
    // through UTF-8 text would lose them. Six bytes are also fewer than one block of Blowfish or
    // AES, and the size must still stay the same.
    const QByteArray data = QByteArray::fromHex("00ff10ef7f80");
    for (TCipherId cipher : {ciBlowfish, ciRC5, ciRC6, ciAES}) {
        const QByteArray enciphered = TCrypt::Encrypt(data, "k", cipher, hiSHA512);
        EXPECT_EQ(enciphered.size(), data.size());
        EXPECT_EQ(TCrypt::Decrypt(enciphered, "k", cipher, hiSHA512), data) << int(cipher);
        // A wrong key is not detected in this form. It yields other bytes without raising, unlike
        // the containers, whose header carries a check value.
        EXPECT_NE(TCrypt::Decrypt(enciphered, "K", cipher, hiSHA512), data) << int(cipher);
    }
}

TEST(Crypt, ContainersHaveTheStoredBytesAndDecipher) {
    for (const ContainerVector& v : kContainers) {
        const QByteArray expected = QByteArray::fromHex(v.hex);
        TCrypterWithCheck crypter(v.cipher, v.hash);
        crypter.Initialize(kPassword);
        // Both sides are compared as hexadecimal so that a failure prints readable bytes.
        EXPECT_EQ(crypter.Encrypt(kPlain).toHex(), expected.toHex())
            << GetCipherName(v.cipher).toStdString() << GetHashName(v.hash).toStdString();
        // Encrypt has moved the chaining state past 38 bytes. Without this Reset the key check
        // would still pass, but Decrypt would start from the wrong state and return wrong bytes.
        crypter.Reset();
        EXPECT_EQ(crypter.Decrypt(expected), kPlain);
        EXPECT_TRUE(TCrypterWithCheck::IsEncrypted(expected.constData(), expected.size()));
    }
}

// The crypter starts with RC5 and MD5 while the header names 3 and 2. Initialize is called once
// only, so the new key must come from the password the crypter keeps, and the getters must then
// report the container's pair.
TEST(Crypt, AContainerMadeWithAnotherPairSwitchesTheCrypterToThatPair) {
    TCrypterWithCheck crypter(ciRC5, hiMD5);
    crypter.Initialize(kPassword);
    EXPECT_EQ(crypter.Decrypt(QByteArray::fromHex(kContainers[0].hex)), kPlain);
    EXPECT_EQ(crypter.GetCipher(), ciAES);
    EXPECT_EQ(crypter.GetHash(), hiSHA256);
}

TEST(Crypt, ContainersRefuseMisuseShortDataAndOtherKeys) {
    TCrypterWithCheck crypter(ciAES, hiSHA256);
    // kPlain is no container, yet the error is about initialization: that check comes before any
    // look at the data.
    EXPECT_THROW(crypter.Encrypt(kPlain), ECrypterNotInitialized);
    EXPECT_THROW(crypter.Decrypt(kPlain), ECrypterNotInitialized);
    EXPECT_THROW(crypter.Reset(), ECrypterNotInitialized);
    // The pair equals the container's, so no switch takes place and the check value alone tells
    // the two passwords apart.
    crypter.Initialize(QStringLiteral("another"));
    const QByteArray container = QByteArray::fromHex(kContainers[0].hex);
    try {
        crypter.Decrypt(container);
        FAIL() << "a container of another key deciphered";
    } catch (const ECrypterInvalidKey& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid cipher key"));
    }
    try {
        // One byte less than the header. The key is still the wrong one, so getting
        // ECrypterInvalidData here shows that the length is checked before the key.
        crypter.Decrypt(container.left(29));
        FAIL() << "a short container deciphered";
    } catch (const ECrypterInvalidData& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid input data"));
    }
    // A header alone is an empty container.
    const QByteArray empty = crypter.Encrypt(QByteArray());
    ASSERT_EQ(empty.size(), 30);
    // No Reset is needed between the two calls, since an empty text passes no bytes through the
    // cipher and the chaining state has no effect on it.
    EXPECT_TRUE(crypter.Decrypt(empty).isEmpty());
    // One byte too short for the marker, then the full length with a different last character.
    EXPECT_FALSE(TCrypterWithCheck::IsEncrypted("ENCDATA", 7));
    EXPECT_FALSE(TCrypterWithCheck::IsEncrypted("ENCDATA2", 8));
}

// Containers enciphered one after the other continue one chaining state: the second deciphers only
// where the first was deciphered before it, or where both sides reset.
TEST(Crypt, ChainingStateCarriesAcrossCallsUntilReset) {
    // 40 bytes are two AES blocks and a half, so the state handed to the next call is not at a
    // block boundary.
    const QByteArray first = QByteArray(40, 'a');
    const QByteArray second = QByteArray(40, 'b');
    TCrypterWithCheck writer(ciAES, hiSHA256);
    writer.Initialize(kPassword);
    const QByteArray c1 = writer.Encrypt(first);
    const QByteArray c2 = writer.Encrypt(second);
    writer.Reset();
    const QByteArray c3 = writer.Encrypt(second);

    TCrypterWithCheck reader(ciAES, hiSHA256);
    reader.Initialize(kPassword);
    // The key is right, so the check value matches and nothing is raised; only the bytes come out
    // wrong, because c2 was made 40 bytes into the chain and the reader stands at its start.
    EXPECT_NE(reader.Decrypt(c2), second);
    // Needed because the failed attempt above has moved the reader's state as well.
    reader.Reset();
    EXPECT_EQ(reader.Decrypt(c1), first);
    EXPECT_EQ(reader.Decrypt(c2), second);
    reader.Reset();
    EXPECT_EQ(reader.Decrypt(c3), second);

    // The plain crypter follows the same rule, and its text form is Base64 of the UTF-8 bytes.
    TCrypter plainWriter(ciRC6, hiSHA1), plainReader(ciRC6, hiSHA1);
    // Each text below is 8 bytes in UTF-8, half an RC6 block, so the second one starts in the
    // middle of a block on both sides.
    plainWriter.Initialize(kPassword);
    plainReader.Initialize(kPassword);
    const QString t1 = plainWriter.Encrypt(QStringLiteral(u"Sa\u00EDda 1"));
    const QString t2 = plainWriter.Encrypt(QStringLiteral(u"Sa\u00EDda 2"));
    EXPECT_EQ(plainReader.Decrypt(t1), QStringLiteral(u"Sa\u00EDda 1"));
    EXPECT_EQ(plainReader.Decrypt(t2), QStringLiteral(u"Sa\u00EDda 2"));
}

// The crypters key on the password in the ANSI code page as the recording machines write it: a
// letter outside it becomes its close letter, so a container protected with "złoty" carries the
// check value of "zloty" and opens with either; with no close letter it becomes '?'. The one-call
// form keys on the UTF-8 bytes.
TEST(Crypt, PasswordsOutsideTheAnsiCodePage) {
    const struct {
        QString password;
        QString ansiForm;
    } cases[] = {
        {QStringLiteral(u"z\u0142oty"), QStringLiteral("zloty")},
        {QStringLiteral(u"\u03A9mega \uFF11\u221E"), QStringLiteral("Omega 18")},
        {QStringLiteral(u"\u0414om"), QStringLiteral("?om")},
    };
    for (const auto& c : cases) {
        TCrypterWithCheck protector(ciAES, hiSHA256), same(ciAES, hiSHA256);
        protector.Initialize(c.password);
        same.Initialize(c.ansiForm);
        const QByteArray container = protector.Encrypt(kPlain);
        // The check value lies in the header: equal containers mean equal check values.
        EXPECT_EQ(container.toHex(), same.Encrypt(kPlain).toHex()) << c.ansiForm.toStdString();
        TCrypterWithCheck reader(ciAES, hiSHA256);
        reader.Initialize(c.password);
        EXPECT_EQ(reader.Decrypt(container), kPlain) << c.ansiForm.toStdString();

        // The plain crypter writes no header, so equal output here shows equal keys directly and
        // not through the check value.
        TCrypter a(ciAES, hiSHA256), b(ciAES, hiSHA256);
        a.Initialize(c.password);
        b.Initialize(c.ansiForm);
        EXPECT_EQ(a.Encrypt(kPlain), b.Encrypt(kPlain)) << c.ansiForm.toStdString();
        // The same two passwords differ as UTF-8, so the one-call form must give different bytes
        // for them.
        EXPECT_NE(TCrypt::Encrypt(kPlain, c.password, ciAES, hiSHA256),
                  TCrypt::Encrypt(kPlain, c.ansiForm, ciAES, hiSHA256));
    }
}

TEST(Crypt, SmallTextHelpers) {
    EXPECT_EQ(InterleaveStrings("AB", "12"), "A1B2");
    EXPECT_EQ(InterleaveStrings("AB", "1"), "");
    EXPECT_EQ(InterleaveStrings("", "12"), "12");
    EXPECT_EQ(InterleaveStrings("AB", ""), "AB");
    // Counting from 1, three characters from position 2 are "bcd", returned as "dcb". From
    // position 5 only "ef" is left of the ten asked for, and position 7 lies past the end.
    EXPECT_EQ(ReverseCopy("abcdef", 2, 3), "dcb");
    EXPECT_EQ(ReverseCopy("abcdef", 5, 10), "fe");
    EXPECT_EQ(ReverseCopy("abcdef", 7, 1), "");
    EXPECT_EQ(GetCipherName(9), "RC5");
    EXPECT_EQ(GetHashName(9), "MD5");

    QSet<QString> tokens;
    for (int i = 0; i < 3; ++i) {
        const QString token = GenerateRandomToken();
        EXPECT_EQ(token.size(), 32);
        EXPECT_EQ(token, token.toUpper());
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 3);
}

// The text goes in as "a" and "bc" and must give the digest of "abc", so the split between Update
// calls does not matter. The lock is held from Init to Final because the running state is shared:
// another user's Init in between would discard it.
TEST(Crypt, SharedMd5HashGivesTheDigestOfWhatWasAdded) {
    TMD5SafeHash hash;
    hash.Lock();
    hash.Init();
    hash.Update("a", 1);
    hash.Update("bc", 2);
    const QByteArray digest = hash.Final();
    hash.Unlock();
    EXPECT_EQ(digest.toHex(), "900150983cd24fb0d6963f7d28e17f72");
}
