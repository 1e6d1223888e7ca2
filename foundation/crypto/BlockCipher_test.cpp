#include "foundation/crypto/BlockCipher.h"
#include "platform/base/Exception.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace {

const std::uint8_t* Bytes(const QByteArray& a) {
    return reinterpret_cast<const std::uint8_t*>(a.constData());
}

} // namespace

// Published known answers of each cipher with the parameters stored data uses (RC5 with 12 rounds,
// RC6 with 20); a library default of other rounds fails here.
TEST(BlockCipher, EachCipherGivesThePublishedKnownAnswers) {
    struct Vector {
        TCipherId cipher;
        const char* key;
        const char* plain;
        const char* expected;
    };
    const Vector vectors[] = {
        {3, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {3, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
        {0, "0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {0, "fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
        {1, "000102030405060708090a0b0c0d0e0f", "0001020304050607", "c8d3b3c486700cfa"},
        {1, "00000000000000000000000000000000", "0000000000000000", "21a5dbee154b8f6d"},
        {2, "00000000000000000000000000000000", "00000000000000000000000000000000",
         "8fc3a53656b1f778c129df4e9848a41e"},
        {2, "0123456789abcdef0112233445566778", "02132435465768798a9bacbdcedfe0f1",
         "524e192f4715c6231f51f6367ea43f18"},
        {2, "0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe",
         "02132435465768798a9bacbdcedfe0f1", "c8241816f0d7e48920ad16a1674e5d48"},
        // Keys of SHA-1 and SHA-512 length, checked against an independent implementation of RC6.
        {2, "000102030405060708090a0b0c0d0e0f10111213", "00112233445566778899aabbccddeeff",
         "30b0fde3bd2cb3968fd028f700a6be51"},
        {2,
         "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303"
         "132333435"
         "363738393a3b3c3d3e3f",
         "00112233445566778899aabbccddeeff", "120b6ce700c6e9d0fdd2033d3d38d7cb"},
    };
    for (const Vector& v : vectors) {
        TBlockCipher cipher(v.cipher);
        const QByteArray key = QByteArray::fromHex(v.key);
        cipher.InitKey(Bytes(key), static_cast<int>(key.size()) * 8);
        const QByteArray plain = QByteArray::fromHex(v.plain);
        QByteArray out(plain.size(), '\0');
        cipher.EncryptECB(Bytes(plain), reinterpret_cast<std::uint8_t*>(out.data()));
        EXPECT_EQ(out.toHex(), QByteArray(v.expected)) << int(v.cipher) << " key " << v.key;
    }
}

TEST(BlockCipher, UnknownIdentifiersAreRC5AndUnkeyedUseIsRefused) {
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain = QByteArray::fromHex("0001020304050607");
    TBlockCipher cipher(77);
    EXPECT_EQ(cipher.BlockSize(), 8);
    std::uint8_t out[8];
    EXPECT_THROW(cipher.EncryptECB(Bytes(plain), out), EProgrammerError);
    cipher.InitKey(Bytes(key), 128);
    cipher.EncryptECB(Bytes(plain), out);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 8).toHex(), "c8d3b3c486700cfa");
}

// The chaining state carries over between calls: whole blocks chain on the cipher text, and after a
// partial block the enciphered chaining block becomes the state.
TEST(BlockCipher, FullBlockFeedbackCarriesItsStateAcrossCalls) {
    const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    QByteArray plain(80, '\0');
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 7);
    auto run = [&](std::initializer_list<int> pieces) {
        TBlockCipher cipher(3);
        cipher.InitKey(Bytes(key), 128);
        QByteArray out(plain.size(), '\0');
        int pos = 0;
        for (int n : pieces) {
            cipher.EncryptCFBBlock(Bytes(plain) + pos, reinterpret_cast<std::uint8_t*>(out.data()) + pos, n);
            pos += n;
        }
        return out;
    };
    const QByteArray whole = run({80});
    EXPECT_EQ(run({32, 48}), whole);
    // A partial block ends the feedback of a call: the next call does not continue the stream.
    const QByteArray split = run({20, 60});
    EXPECT_EQ(split.left(20), whole.left(20));
    EXPECT_NE(split.mid(20), whole.mid(20));

    // Each split deciphers with the same split, in place as well.
    for (auto pieces : {std::initializer_list<int>{80}, {20, 60}, {5, 5, 70}}) {
        QByteArray cipherText = run(pieces);
        TBlockCipher cipher(3);
        cipher.InitKey(Bytes(key), 128);
        int pos = 0;
        for (int n : pieces) {
            auto* p = reinterpret_cast<std::uint8_t*>(cipherText.data()) + pos;
            cipher.DecryptCFBBlock(p, p, n);
            pos += n;
        }
        EXPECT_EQ(cipherText, plain);
    }
}

// Stored recordings depend on the exact feedback bytes: enciphering a stretch of whole blocks in one
// call, out of place and in place, gives what chaining single blocks by hand gives (from the
// initial vector, the enciphered zero block), for the 16-byte and the 8-byte ciphers.
TEST(BlockCipher, FullBlockFeedbackOverALongStretchChainsEachBlockOnTheLastCipherBlock) {
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    for (TCipherId id : {TCipherId(0), TCipherId(1), TCipherId(2), TCipherId(3)}) {
        TBlockCipher reference(id);
        reference.InitKey(Bytes(key), 128);
        const std::size_t bs = std::size_t(reference.BlockSize());
        QByteArray plain(int(bs * 9 + 5), '\0');
        for (int i = 0; i < plain.size(); ++i)
            plain[i] = static_cast<char>(i * 13 + 1);
        std::uint8_t chain[16] = {};
        std::uint8_t zero[16] = {};
        reference.EncryptECB(zero, chain);
        QByteArray expected(plain.size(), '\0');
        auto* e = reinterpret_cast<std::uint8_t*>(expected.data());
        for (std::size_t pos = 0; pos < std::size_t(plain.size()); pos += bs) {
            std::uint8_t keystream[16];
            reference.EncryptECB(chain, keystream);
            const std::size_t n = std::min(bs, std::size_t(plain.size()) - pos);
            for (std::size_t i = 0; i < n; ++i)
                e[pos + i] = std::uint8_t(Bytes(plain)[pos + i] ^ keystream[i]);
            std::memcpy(chain, e + pos, n);
        }

        TBlockCipher apart(id);
        apart.InitKey(Bytes(key), 128);
        QByteArray out(plain.size(), '\0');
        apart.EncryptCFBBlock(Bytes(plain), reinterpret_cast<std::uint8_t*>(out.data()),
                              std::size_t(plain.size()));
        EXPECT_EQ(out.toHex(), expected.toHex()) << "cipher " << int(id);

        TBlockCipher inPlace(id);
        inPlace.InitKey(Bytes(key), 128);
        QByteArray same = plain;
        auto* p = reinterpret_cast<std::uint8_t*>(same.data());
        inPlace.EncryptCFBBlock(p, p, std::size_t(same.size()));
        EXPECT_EQ(same.toHex(), expected.toHex()) << "cipher " << int(id) << " in place";
    }
}
