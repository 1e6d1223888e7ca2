// Cipher and hash helpers: password-based encipherment, digests, HMAC and PBKDF2 key derivation,
// and the self-describing "ENCDATA1" container of protected recordings.
//
// Contract:
//  1. Identifiers are one byte. Ciphers: 0 Blowfish, 1 RC5 (12 rounds), 2 RC6 (20 rounds), 3 AES;
//     any other value is treated as RC5. Hashes: 0 MD5, 1 SHA-1, 2 SHA-256, 3 SHA-512; any other
//     value is treated as MD5, and TCrypt takes 255 as "no pre-hash of the password".
//  2. The bytes are part of stored files: the fixed salt "!QWVPRM4!", 1024 iterations, the HMAC
//     with a 64-byte block for every hash (SHA-512 included), the initial vector made by
//     enciphering a zero block, the feedback modes and the container layout never change.
//  3. TCrypt is stateless: its functions may be called from any thread; digests run one at a time
//     in the process, each cipher call has a cipher of its own.
//  4. TCrypter and TCrypterWithCheck take no lock: their chaining state belongs to one user at a
//     time, on one thread at a time.
//  5. Failures raise: ECrypterNotInitialized "Crypter not initialized" when a crypter is used
//     before Initialize, ECrypterInvalidData "Invalid input data" for a container shorter than 30
//     bytes, ECrypterInvalidKey "Invalid cipher key" for a container made with another key. A wrong
//     key given to TCrypt gives wrong bytes, not an error.
//  6. Secrets are never logged or shown. Key bytes, derived keys and the passwords the objects keep
//     are wiped from memory when they are no longer needed.
#pragma once

#include "platform/base/AnsiText.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <cstdint>
#include <memory>

using TCipherId = std::uint8_t;
using THashId = std::uint8_t;

constexpr TCipherId ciBlowfish = 0;
constexpr TCipherId ciRC5 = 1;
constexpr TCipherId ciRC6 = 2;
constexpr TCipherId ciAES = 3;
constexpr THashId hiMD5 = 0;
constexpr THashId hiSHA1 = 1;
constexpr THashId hiSHA256 = 2;
constexpr THashId hiSHA512 = 3;
// For TCrypt only: the password is used as it is, without a digest in front.
constexpr THashId hiNone = 255;

KESTROVA_DECLARE_EXCEPTION(ECrypterNotInitialized, Exception);
KESTROVA_DECLARE_EXCEPTION(ECrypterInvalidKey, Exception);
KESTROVA_DECLARE_EXCEPTION(ECrypterInvalidData, Exception);

QString GetCipherName(TCipherId Cipher);
QString GetHashName(THashId Hash);
TCipherId GetCipherIdAES();
THashId GetHashIdSHA256();
// Digest length in bytes of the hash an identifier selects.
int GetHashSize(THashId Hash);

// HMAC with a 64-byte block whatever the hash; a key longer than 64 bytes is replaced by its digest.
QByteArray HMACString(const QByteArray& Message, const QByteArray& Key, THashId Hash);
// PBKDF2 over HMACString with Password as the HMAC key; Length bytes of output.
QByteArray DeriveKeyPBKDF2(const AnsiString& Password, const AnsiString& Salt, int Iterations, THashId Hash,
                           int Length);

// 32 upper-case hexadecimal digits that differ on every call.
QString GenerateRandomToken();
// The Count bytes of Source from the 1-based Index, last one first; clipped to Source.
AnsiString ReverseCopy(const AnsiString& Source, int Index, int Count);
// A1, B1, A2, B2...; A or B alone when the other is empty; empty when the lengths differ.
QString InterleaveStrings(const QString& A, const QString& B);

// One-call encipherment with a password, in CFB mode with 8-bit feedback, and digests.
class TCrypt {
public:
    TCrypt() = delete;

    // The UTF-8 bytes of Text enciphered, as Base64 text.
    static QString Encrypt(const QString& Text, const QString& Key, TCipherId Cipher, THashId Hash);
    static QByteArray Encrypt(const QByteArray& Data, const QString& Key, TCipherId Cipher, THashId Hash);
    // Base64 text deciphered and read as UTF-8.
    static QString Decrypt(const QString& Text, const QString& Key, TCipherId Cipher, THashId Hash);
    static QByteArray Decrypt(const QByteArray& Data, const QString& Key, TCipherId Cipher, THashId Hash);

    // The digest of the UTF-8 bytes of Text as upper-case hexadecimal, two digits per byte.
    static QString Hash(const QString& Text, THashId Hash);
    static QByteArray HashBytes(const QByteArray& Data, THashId Hash);
};

class TBlockCipher;

// A keyed cipher in CFB mode with full-block feedback whose chaining state carries over from one
// call to the next; Reset returns to the initial vector. The key is derived from the password by
// PBKDF2 over the hash, with the fixed salt and 1024 iterations.
class TCrypter : public TObject {
public:
    TCrypter(TCipherId Cipher, THashId Hash);
    ~TCrypter() override;
    TCrypter(const TCrypter&) = delete;
    TCrypter& operator=(const TCrypter&) = delete;

    // Keys a new cipher of the given pair; the pair this crypter keeps does not change.
    virtual void Initialize(TCipherId Cipher, THashId Hash, const QString& Key);
    virtual void Initialize(const QString& Key);

    virtual QByteArray Encrypt(const void* Data, int Len);
    QByteArray Encrypt(const QByteArray& Data);
    // UTF-8 bytes enciphered, as Base64 text.
    QString Encrypt(const QString& Data);
    virtual QByteArray Decrypt(const void* Data, int Len);
    QByteArray Decrypt(const QByteArray& Data);
    QString Decrypt(const QString& Data);

    virtual void Reset();

    TCipherId GetCipher() const { return cipher_; }
    THashId GetHash() const { return hash_; }
    bool Initialized() const { return initialized_; }

protected:
    enum TCipherDirection { cdEncipher, cdDecipher };

    void CheckInitialized() const;
    // Len bytes from Data through the cipher into Out, continuing the chaining state.
    void CipherInto(const void* Data, int Len, std::uint8_t* Out, TCipherDirection Direction);
    QByteArray Ciphered(const void* Data, int Len, TCipherDirection Direction);

    TCipherId cipher_;
    THashId hash_;

private:
    std::unique_ptr<TBlockCipher> cipherObject_;
    bool initialized_ = false;
};

// A TCrypter whose output is the "ENCDATA1" container:
//   offset 0, 8 bytes: "ENCDATA1"; 8, 16: key check value; 24, 1: cipher identifier;
//   25, 1: hash identifier; 26, 4: plain length (little-endian); 30: the cipher text.
// Deciphering a container made with another cipher and hash switches this crypter to them and
// derives the key again from the password it keeps.
class TCrypterWithCheck : public TCrypter {
public:
    TCrypterWithCheck(TCipherId Cipher, THashId Hash);
    ~TCrypterWithCheck() override;

    using TCrypter::Decrypt;
    using TCrypter::Encrypt;
    using TCrypter::Initialize;

    void Initialize(const QString& Key) override;
    // The container of Len bytes, enciphered from the current chaining state.
    QByteArray Encrypt(const void* Data, int Len) override;
    // The plain bytes of a container; the stored plain length is not consulted.
    QByteArray Decrypt(const void* Data, int Len) override;

    static bool IsEncrypted(const void* Data, int Len);

    static constexpr int HeaderSize = 30;

private:
    QByteArray checkValue_;
    QString key_;
};

// An MD5 digest shared by several users, who hold its lock around Init, Update and Final.
class TMD5SafeHash {
public:
    TMD5SafeHash();
    ~TMD5SafeHash();

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

    void Init();
    void Update(const void* Data, int Len);
    // The 16 digest bytes; the hash starts afresh afterwards.
    QByteArray Final();

private:
    struct TState;
    QMutex mutex_;
    std::unique_ptr<TState> state_;
};
