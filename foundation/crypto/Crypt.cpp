/*
 * Hashes, derives keys and enciphers text and bytes on top of TBlockCipher and Crypto++. TCrypt
 * works in single calls: a key made by MD5, then 8-bit feedback from a fresh cipher. TCrypter
 * derives its key with PBKDF2 in Initialize, which must come first, and then keeps one cipher
 * whose chaining state runs on from call to call until Reset. TCrypterWithCheck puts a header
 * before the cipher bytes, so that Decrypt can pick the algorithms and refuse a wrong key before
 * it deciphers. The remaining functions supply digests, HMAC, Base64, tokens and string shuffling.
 */
#include "foundation/crypto/Crypt.h"

#include "foundation/crypto/BlockCipher.h"

// Crypto++ keeps MD5 in its Weak namespace and expects this macro before md5.h is included.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/base64.h>
#include <crypto++/filters.h>
#include <crypto++/md5.h>
#include <crypto++/misc.h>
#include <crypto++/secblock.h>
#include <crypto++/sha.h>

#include <QRandomGenerator>
#include <QUuid>

#include <chrono>
#include <cstring>
#include <mutex>

namespace {

// Part of every stored key derivation: changing it makes existing exports unreadable.
const AnsiString kFixedSalt = QByteArrayLiteral("!QWVPRM4!");
// Used for both the cipher key and the check value; another count gives other bytes, and data
// stored earlier no longer opens.
constexpr int kIterations = 1024;
// The pad length in Hmac for each hash, SHA-512 included. It shapes every derived key and check
// value, so it is as fixed as the salt.
constexpr int kHmacBlock = 64;
constexpr int kCheckValueSize = 16;
const QByteArray kMagic = QByteArrayLiteral("ENCDATA1");

// Identifiers above hiSHA512 fall back to MD5. HashBuffer and GetHashSize index their arrays with
// the result, so this also keeps them within bounds.
THashId KnownHash(THashId hash) {
    return hash <= hiSHA512 ? hash : hiMD5;
}

std::unique_ptr<CryptoPP::HashTransformation> CreateHash(THashId hash) {
    switch (KnownHash(hash)) {
    case hiSHA1:
        return std::make_unique<CryptoPP::SHA1>();
    case hiSHA256:
        return std::make_unique<CryptoPP::SHA256>();
    case hiSHA512:
        return std::make_unique<CryptoPP::SHA512>();
    default:
        return std::make_unique<CryptoPP::Weak::MD5>();
    }
}

const std::uint8_t* Bytes(const QByteArray& a) {
    return reinterpret_cast<const std::uint8_t*>(a.constData());
}
std::uint8_t* Bytes(QByteArray& a) {
    return reinterpret_cast<std::uint8_t*>(a.data());
}

// Overwrites the bytes only when this object is their sole owner. On shared data the non-const
// access would first detach, and the wipe would hit a fresh copy; in that case the reference is
// merely dropped and the other holder keeps its bytes.
void Wipe(QByteArray& a) {
    if (!a.isEmpty() && a.isDetached())
        CryptoPP::SecureWipeBuffer(Bytes(a), static_cast<std::size_t>(a.size()));
    a.clear();
}

void Wipe(QString& s) {
    if (!s.isEmpty() && s.isDetached())
        CryptoPP::SecureWipeBuffer(reinterpret_cast<char16_t*>(s.data()), static_cast<std::size_t>(s.size()));
    s.clear();
}

// Final also restarts the hash object, so the next message can follow at once; Hmac relies on
// this.
QByteArray Digest(CryptoPP::HashTransformation& h, const QByteArray& data) {
    QByteArray out(static_cast<int>(h.DigestSize()), Qt::Uninitialized);
    h.Update(Bytes(data), static_cast<std::size_t>(data.size()));
    h.Final(Bytes(out));
    return out;
}

// The HMAC of one message on a hash object the caller reuses.
QByteArray Hmac(CryptoPP::HashTransformation& h, const QByteArray& message, const QByteArray& key) {
    CryptoPP::SecByteBlock pad(kHmacBlock);
    std::memset(pad.data(), 0, pad.size());
    // A key of exactly 64 bytes is used as it stands; from 65 on its digest takes its place. The
    // longest digest, SHA-512's 64 bytes, just fills the pad, and shorter keys leave the zero
    // bytes set above.
    if (key.size() > kHmacBlock) {
        QByteArray hashed = Digest(h, key);
        std::memcpy(pad.data(), hashed.constData(), static_cast<std::size_t>(hashed.size()));
        Wipe(hashed);
    } else {
        std::memcpy(pad.data(), key.constData(), static_cast<std::size_t>(key.size()));
    }
    for (auto& b : pad)
        b ^= 0x36;
    h.Update(pad.data(), pad.size());
    h.Update(Bytes(message), static_cast<std::size_t>(message.size()));
    CryptoPP::SecByteBlock inner(h.DigestSize());
    h.Final(inner.data());
    // The pad still holds key ^ 0x36. XOR with 0x36 ^ 0x5C cancels the first mask and leaves key ^
    // 0x5C, so the key need not be loaded again.
    for (auto& b : pad)
        b ^= 0x36 ^ 0x5C;
    h.Update(pad.data(), pad.size());
    h.Update(inner.data(), inner.size());
    QByteArray out(static_cast<int>(h.DigestSize()), Qt::Uninitialized);
    h.Final(Bytes(out));
    return out;
}

// One hash object per identifier, shared by every TCrypt digest under one lock.
struct THashCache {
    std::mutex lock;
    std::unique_ptr<CryptoPP::HashTransformation> hashes[hiSHA512 + 1];
};

QByteArray HashBuffer(const void* data, std::size_t len, THashId hash) {
    static THashCache cache;
    // Held until the digest is read out: the cached object carries the running state of one
    // message, and two threads feeding it would mix their data.
    const std::lock_guard guard(cache.lock);
    auto& h = cache.hashes[KnownHash(hash)];
    if (!h)
        h = CreateHash(hash);
    // Clears whatever an earlier use may have left if it broke off before Final.
    h->Restart();
    h->Update(static_cast<const std::uint8_t*>(data), len);
    QByteArray out(static_cast<int>(h->DigestSize()), Qt::Uninitialized);
    h->Final(Bytes(out));
    return out;
}

// The source owns the encoder and the encoder owns the sink, so nothing is deleted here. The final
// false turns off line breaks, giving one unbroken line.
QString ToBase64(const QByteArray& data) {
    std::string text;
    CryptoPP::StringSource(Bytes(data), static_cast<std::size_t>(data.size()), true,
                           new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The decoder skips characters outside the Base64 alphabet, such as line breaks, and reports no
// error; malformed text simply yields whatever bytes it decodes to.
QByteArray FromBase64(const QString& text) {
    const QByteArray latin = text.toLatin1();
    std::string data;
    CryptoPP::StringSource(Bytes(latin), static_cast<std::size_t>(latin.size()), true,
                           new CryptoPP::Base64Decoder(new CryptoPP::StringSink(data)));
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

enum TCFB8Direction { fdEncipher, fdDecipher };

// One-call 8-bit feedback with a cipher keyed by the MD5 digest of the (pre-hashed) password.
QByteArray CipherBytesCFB8(const QByteArray& data, const QString& key, TCipherId cipherId, THashId hash,
                           TCFB8Direction direction) {
    TBlockCipher cipher(cipherId);
    // The pre-hash is the upper-case hex text, not the raw digest: with SHA-256 the MD5 below runs
    // over 64 characters. Changing the letter case would change the key.
    QString keyText = hash == hiNone ? key : TCrypt::Hash(key, hash);
    QByteArray keyBytes = keyText.toUtf8();
    CryptoPP::Weak::MD5 md5;
    CryptoPP::SecByteBlock digest(md5.DigestSize());
    md5.CalculateDigest(digest.data(), Bytes(keyBytes), static_cast<std::size_t>(keyBytes.size()));
    Wipe(keyBytes);
    // With hiNone, keyText shares the caller's text; only a digest text made here is ours to wipe.
    if (hash != hiNone)
        Wipe(keyText);
    // MD5 gives 16 bytes, so the key is 128 bits whichever cipher or pre-hash is chosen. InitKey
    // also sets the chaining block to the initial vector, so equal data under an equal key gives
    // equal output on each call.
    cipher.InitKey(digest.data(), 128);
    std::memset(digest.data(), 0xFF, digest.size());

    QByteArray out(data.size(), Qt::Uninitialized);
    const auto len = static_cast<std::size_t>(data.size());
    if (direction == fdEncipher)
        cipher.EncryptCFB8(Bytes(data), Bytes(out), len);
    else
        cipher.DecryptCFB8(Bytes(data), Bytes(out), len);
    return out;
}

} // namespace

QString GetCipherName(TCipherId Cipher) {
    switch (Cipher) {
    case ciBlowfish:
        return QStringLiteral("BLOWFISH");
    case ciRC6:
        return QStringLiteral("RC6");
    case ciAES:
        return QStringLiteral("AES");
    default:
        return QStringLiteral("RC5");
    }
}

QString GetHashName(THashId Hash) {
    switch (KnownHash(Hash)) {
    case hiSHA1:
        return QStringLiteral("SHA1");
    case hiSHA256:
        return QStringLiteral("SHA256");
    case hiSHA512:
        return QStringLiteral("SHA512");
    default:
        return QStringLiteral("MD5");
    }
}

TCipherId GetCipherIdAES() {
    return ciAES;
}
THashId GetHashIdSHA256() {
    return hiSHA256;
}

// Digest sizes in bytes, in the order of the identifiers: MD5, SHA-1, SHA-256, SHA-512.
// TCrypter::Initialize takes its key length from here.
int GetHashSize(THashId Hash) {
    static const int sizes[] = {16, 20, 32, 64};
    return sizes[KnownHash(Hash)];
}

QByteArray HMACString(const QByteArray& Message, const QByteArray& Key, THashId Hash) {
    const auto h = CreateHash(Hash);
    return Hmac(*h, Message, Key);
}

// Builds the key from digest-sized blocks, each the XOR of a chain of HMACs keyed by the password.
// For 40 bytes with SHA-1 it makes two blocks of 20; for 16 bytes with SHA-512 it makes one and
// keeps its first 16 of 64. A Length of zero gives an empty result, and an Iterations of 1 or less
// still runs the first HMAC.
QByteArray DeriveKeyPBKDF2(const AnsiString& Password, const AnsiString& Salt, int Iterations, THashId Hash,
                           int Length) {
    const auto h = CreateHash(Hash);
    const int digestSize = static_cast<int>(h->DigestSize());
    QByteArray result;
    result.reserve(Length);
    for (std::uint32_t block = 1; result.size() < Length; ++block) {
        QByteArray salted = Salt;
        // The block number follows the salt with its high byte first, starting at 1: 00 00 00 01.
        const char index[4] = {static_cast<char>(block >> 24), static_cast<char>(block >> 16),
                               static_cast<char>(block >> 8), static_cast<char>(block)};
        salted.append(index, 4);
        QByteArray u = Hmac(*h, salted, Password);
        // Shares its bytes with u for now. Wipe leaves shared bytes alone, so the first Wipe(u) in
        // the loop only drops u's reference and t keeps the first term.
        QByteArray t = u;
        for (int j = 2; j <= Iterations; ++j) {
            QByteArray next = Hmac(*h, u, Password);
            Wipe(u);
            u = std::move(next);
            // Through plain pointers: an indexed write to the array would check per byte whether
            // it is shared.
            char* const sum = t.data();
            const char* const term = u.constData();
            for (int k = 0; k < digestSize; ++k)
                sum[k] = static_cast<char>(sum[k] ^ term[k]);
        }
        // The last block is cut to the bytes still wanted.
        result.append(t.constData(), std::min(digestSize, Length - static_cast<int>(result.size())));
        Wipe(u);
        Wipe(t);
    }
    return result;
}

// Joins a random number, the low 32 bits of the millisecond clock and a new GUID, and returns
// their MD5 as 32 upper-case hex digits.
QString GenerateRandomToken() {
    const auto ticks = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::steady_clock::now().time_since_epoch())
                                                      .count());
    const QString text = QString::number(QRandomGenerator::global()->bounded(2147483647)) +
                         QString::number(ticks) + QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    return TCrypt::Hash(text, hiMD5);
}

// Index counts from 1, and values below 1 are taken as 1. A Count reaching past the end is cut
// short. For "ABCDE", 2, 3 the part is "BCD" and the result "DCB".
AnsiString ReverseCopy(const AnsiString& Source, int Index, int Count) {
    const qsizetype start = std::max(Index, 1) - 1;
    if (Count <= 0 || start >= Source.size())
        return {};
    AnsiString part = Source.mid(start, std::min<qsizetype>(Count, Source.size() - start));
    std::reverse(part.begin(), part.end());
    return part;
}

// "ABC" and "123" give "A1B2C3". If one string is empty the other comes back unchanged; two
// non-empty strings of different lengths give an empty result.
QString InterleaveStrings(const QString& A, const QString& B) {
    if (A.isEmpty())
        return B;
    if (B.isEmpty())
        return A;
    if (A.size() != B.size())
        return {};
    QString out;
    out.reserve(A.size() * 2);
    for (qsizetype i = 0; i < A.size(); ++i) {
        out.append(A[i]);
        out.append(B[i]);
    }
    return out;
}

// TCrypt

QString TCrypt::Encrypt(const QString& Text, const QString& Key, TCipherId Cipher, THashId Hash) {
    return ToBase64(Encrypt(Text.toUtf8(), Key, Cipher, Hash));
}

QByteArray TCrypt::Encrypt(const QByteArray& Data, const QString& Key, TCipherId Cipher, THashId Hash) {
    return CipherBytesCFB8(Data, Key, Cipher, Hash, fdEncipher);
}

// Undoes the text form of Encrypt in reverse order: Base64, cipher, UTF-8. Nothing in the data
// marks the key, so a wrong one yields other text rather than an error.
QString TCrypt::Decrypt(const QString& Text, const QString& Key, TCipherId Cipher, THashId Hash) {
    return QString::fromUtf8(Decrypt(FromBase64(Text), Key, Cipher, Hash));
}

QByteArray TCrypt::Decrypt(const QByteArray& Data, const QString& Key, TCipherId Cipher, THashId Hash) {
    return CipherBytesCFB8(Data, Key, Cipher, Hash, fdDecipher);
}

QString TCrypt::Hash(const QString& Text, THashId Hash) {
    return QString::fromLatin1(HashBytes(Text.toUtf8(), Hash).toHex().toUpper());
}

QByteArray TCrypt::HashBytes(const QByteArray& Data, THashId Hash) {
    return HashBuffer(Data.constData(), static_cast<std::size_t>(Data.size()), Hash);
}

// TCrypter

TCrypter::TCrypter(TCipherId Cipher, THashId Hash) : cipher_(Cipher), hash_(Hash) {}

// Defined here, where TBlockCipher is complete, because deleting the cipher requires it; its own
// destructor wipes the vectors.
TCrypter::~TCrypter() = default;

void TCrypter::Initialize(TCipherId Cipher, THashId Hash, const QString& Key) {
    // The old cipher goes first, so if a later step throws, the object is left uninitialized and
    // not still keyed with the former password.
    cipherObject_.reset();
    initialized_ = false;
    auto cipher = std::make_unique<TBlockCipher>(Cipher);
    QByteArray password = ToAnsi(Key);
    QByteArray keyBytes = DeriveKeyPBKDF2(password, kFixedSalt, kIterations, Hash, GetHashSize(Hash));
    Wipe(password);
    // The key is as long as the digest, and InitKey fits it to the cipher: the 20 bytes of SHA-1
    // are padded to 24 for AES, while the 64 bytes of SHA-512 are cut to 32 for AES and 56 for
    // Blowfish.
    cipher->InitKey(Bytes(keyBytes), static_cast<int>(keyBytes.size()) * 8);
    Wipe(keyBytes);
    cipherObject_ = std::move(cipher);
    initialized_ = true;
}

void TCrypter::Initialize(const QString& Key) {
    Initialize(cipher_, hash_, Key);
}

void TCrypter::CheckInitialized() const {
    if (!initialized_)
        throw ECrypterNotInitialized(QStringLiteral("Crypter not initialized"));
}

// Continues from the chaining state the previous call left. Data enciphered in several calls must
// therefore be deciphered in the same order and with the same split, since a partial block changes
// the state differently from a whole one. A Len of zero or less touches neither the buffers nor
// the state.
void TCrypter::CipherInto(const void* Data, int Len, std::uint8_t* Out, TCipherDirection Direction) {
    CheckInitialized();
    if (Len <= 0)
        return;
    const auto* in = static_cast<const std::uint8_t*>(Data);
    if (Direction == cdEncipher)
        cipherObject_->EncryptCFBBlock(in, Out, static_cast<std::size_t>(Len));
    else
        cipherObject_->DecryptCFBBlock(in, Out, static_cast<std::size_t>(Len));
}

QByteArray TCrypter::Ciphered(const void* Data, int Len, TCipherDirection Direction) {
    CheckInitialized();
    QByteArray out(std::max(Len, 0), Qt::Uninitialized);
    CipherInto(Data, Len, Bytes(out), Direction);
    return out;
}

QByteArray TCrypter::Encrypt(const void* Data, int Len) {
    return Ciphered(Data, Len, cdEncipher);
}

QByteArray TCrypter::Encrypt(const QByteArray& Data) {
    return Encrypt(Data.constData(), Data.size());
}

QString TCrypter::Encrypt(const QString& Data) {
    const QByteArray utf8 = Data.toUtf8();
    return ToBase64(Encrypt(utf8.constData(), utf8.size()));
}

QByteArray TCrypter::Decrypt(const void* Data, int Len) {
    return Ciphered(Data, Len, cdDecipher);
}

QByteArray TCrypter::Decrypt(const QByteArray& Data) {
    return Decrypt(Data.constData(), Data.size());
}

QString TCrypter::Decrypt(const QString& Data) {
    const QByteArray bytes = FromBase64(Data);
    return QString::fromUtf8(Decrypt(bytes.constData(), bytes.size()));
}

// Returns the chaining block to the initial vector under the same key, without repeating the slow
// derivation. Call it before deciphering with the object that did the enciphering.
void TCrypter::Reset() {
    CheckInitialized();
    cipherObject_->Reset();
}

// TCrypterWithCheck

TCrypterWithCheck::TCrypterWithCheck(TCipherId Cipher, THashId Hash) : TCrypter(Cipher, Hash) {}

TCrypterWithCheck::~TCrypterWithCheck() {
    Wipe(key_);
    Wipe(checkValue_);
}

void TCrypterWithCheck::Initialize(const QString& Key) {
    TCrypter::Initialize(cipher_, hash_, Key);
    // For AES with SHA-256 this is "AESSHA256". It is added to both password and salt, so the
    // check value depends on the algorithms too and is derived from different input than the
    // cipher key.
    const QByteArray names = ToAnsi(GetCipherName(cipher_) + GetHashName(hash_));
    QByteArray ansiKey = ToAnsi(Key);
    QByteArray password;
    // Room for both parts up front; growing during append could leave an unwiped copy of the
    // password in freed memory.
    password.reserve(ansiKey.size() + names.size());
    password.append(ansiKey).append(names);
    Wipe(ansiKey);
    QByteArray check = DeriveKeyPBKDF2(password, kFixedSalt + names, kIterations, hiSHA512, kCheckValueSize);
    Wipe(password);
    Wipe(checkValue_);
    checkValue_ = std::move(check);
    // Decrypt passes key_ itself when it changes algorithms; that is already our own copy and
    // stays as it is.
    if (&Key != &key_) {
        // A copy of our own, so that wiping it cannot touch the caller's text and no shared copy
        // of the password survives the crypter.
        QString kept(Key.constData(), Key.size());
        Wipe(key_);
        key_ = std::move(kept);
    }
}

// Header layout: magic at 0 to 7, check value at 8 to 23, cipher at 24, hash at 25, plain length
// at 26 to 29; the cipher bytes begin at HeaderSize. The header itself is not enciphered, because
// Decrypt must read it before it has the right key.
QByteArray TCrypterWithCheck::Encrypt(const void* Data, int Len) {
    CheckInitialized();
    const int len = std::max(Len, 0);
    QByteArray out(HeaderSize + len, Qt::Uninitialized);
    std::uint8_t* p = Bytes(out);
    std::memcpy(p, kMagic.constData(), 8);
    std::memcpy(p + 8, checkValue_.constData(), kCheckValueSize);
    p[24] = cipher_;
    p[25] = hash_;
    const auto plainLen = static_cast<std::uint32_t>(len);
    // Low byte first: a length of 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        p[26 + i] = static_cast<std::uint8_t>(plainLen >> (8 * i));
    CipherInto(Data, len, p + HeaderSize, cdEncipher);
    return out;
}

QByteArray TCrypterWithCheck::Decrypt(const void* Data, int Len) {
    CheckInitialized();
    if (Len < HeaderSize)
        throw ECrypterInvalidData(QStringLiteral("Invalid input data"));
    const auto* p = static_cast<const std::uint8_t*>(Data);
    // Data made with other algorithms re-keys this object from the kept password, which also
    // restarts the chaining and recomputes the check value. The new identifiers stay in force for
    // later calls, Encrypt included. With matching identifiers the chaining state simply runs on.
    if (p[24] != cipher_ || p[25] != hash_) {
        cipher_ = p[24];
        hash_ = p[25];
        Initialize(key_);
    }
    // Must follow the re-keying, since the check value depends on the algorithms. It throws before
    // any data is deciphered, so a wrong key does not advance the chaining state.
    if (std::memcmp(p + 8, checkValue_.constData(), kCheckValueSize) != 0)
        throw ECrypterInvalidKey(QStringLiteral("Invalid cipher key"));
    return TCrypter::Decrypt(p + HeaderSize, Len - HeaderSize);
}

// Looks only at the eight magic bytes, so it needs no key; null or shorter data gives false.
bool TCrypterWithCheck::IsEncrypted(const void* Data, int Len) {
    return Data && Len >= 8 && std::memcmp(Data, kMagic.constData(), 8) == 0;
}

// TMD5SafeHash

struct TMD5SafeHash::TState {
    CryptoPP::Weak::MD5 md5;
};

TMD5SafeHash::TMD5SafeHash() : state_(std::make_unique<TState>()) {}
// Stands after TState is complete, which the unique_ptr needs in order to delete it.
TMD5SafeHash::~TMD5SafeHash() = default;

void TMD5SafeHash::Init() {
    state_->md5.Restart();
}

void TMD5SafeHash::Update(const void* Data, int Len) {
    if (Len > 0)
        state_->md5.Update(static_cast<const std::uint8_t*>(Data), static_cast<std::size_t>(Len));
}

// Returns the 16 raw digest bytes and restarts the MD5 object, so a following Update begins a new
// message even without Init.
QByteArray TMD5SafeHash::Final() {
    QByteArray out(16, Qt::Uninitialized);
    state_->md5.Final(Bytes(out));
    return out;
}
