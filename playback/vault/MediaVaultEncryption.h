// TMediaVaultEncryption: the optional encipherment of a vault's frames. In a protected vault each
// frame's block is an "ENCDATA1" container made with the vault's password, the chaining state
// reset to its initial vector before every frame.
//
// Contract:
//  1. Owned by its vault and shared by its writer and readers. EncryptData and DecryptData hold
//     the object's lock across the reset and the cipher pass, so frames encipher and decipher one
//     at a time per vault; Initialize and Deinitialize may be called from any thread.
//  2. Deciphering failures never leave DecryptData: a wrong key ("Invalid cipher key") or a short
//     container ("Invalid input data") give vdrFailed.
//  3. Keys are derived on the first frame after Initialize and reused until the key changes. The
//     password is wiped from memory when it is replaced or the object is destroyed, and it is never
//     logged or shown.
#pragma once

#include "foundation/crypto/Crypt.h"
#include "media/frames/MediaFrame.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>

enum TMediaVaultDecryptResult : std::uint8_t {
    vdrDecrypted = 0,
    vdrPlainWithoutKey = 1,
    vdrPlainWithKey = 2,
    vdrFailed = 3,
};

// Overwrites the characters of a password before emptying it.
void WipeVaultKey(QString& Text);

// The process-wide default protection of new vaults: off and without a key unless a caller sets it.
struct TDefaultVaultEncryption {
    bool Enabled = false;
    QString Key;
    TCipherId Cipher = ciAES;
    THashId Hash = hiSHA256;
};
TDefaultVaultEncryption& DefaultVaultEncryption();
// Replaces the default key, wiping the old one.
void SetDefaultVaultEncryptionKey(const QString& Key);
// Wipes the default key; the library stop runs it, so no key outlives the libraries.
void ForgetDefaultVaultEncryptionKey();

class TMediaVaultEncryption {
public:
    TMediaVaultEncryption();
    ~TMediaVaultEncryption();
    TMediaVaultEncryption(const TMediaVaultEncryption&) = delete;
    TMediaVaultEncryption& operator=(const TMediaVaultEncryption&) = delete;

    // Nothing at all for an empty key; otherwise keeps the key and the pair and activates.
    void Initialize(const QString& Key, TCipherId Cipher, THashId Hash);
    void Deinitialize();
    bool Active() const;
    // Whether this vault stores blocks as Key, Cipher and Hash make them: active with them, or
    // not active and Key empty.
    bool Uses(const QString& Key, TCipherId Cipher, THashId Hash) const;

    // The container of Len bytes; false (Output untouched) when not active.
    bool EncryptData(const void* Data, std::int32_t Len, QByteArray& Output);
    // Result is Frame, pointing at the container (valid until the next call) when enciphered.
    bool EncryptFrame(const TMediaFrame& Frame, TMediaFrame& Result);
    TMediaVaultDecryptResult DecryptData(const void* Data, std::int32_t Len, QByteArray& Output);

private:
    // Under lock_: the crypter, derived on first use; null when not active.
    TCrypterWithCheck* GetCrypter();

    mutable std::mutex lock_;
    std::unique_ptr<TCrypterWithCheck> crypter_;
    bool active_ = false;
    QString key_;
    TCipherId cipher_ = ciAES;
    THashId hash_ = hiSHA256;
    QByteArray outputBuffer_;
};
