/*
 * Enciphers and deciphers a vault's frame blocks with a crypter that is built from the stored key
 * when first needed and kept until the key changes or the object is deinitialised. A new key drops
 * the old crypter, and the next block builds another through GetCrypter. Deciphering can fall back
 * to the process-wide default key, whose wipe is registered for the library stop during static
 * initialisation.
 */
#include "playback/vault/MediaVaultEncryption.h"

#include "foundation/util/LibraryProcs.h"

void WipeVaultKey(QString& Text) {
    // A string that shares its characters gets its own copy first, so other holders of the text
    // keep theirs.
    if (!Text.isEmpty() && !Text.isDetached())
        Text.detach();
    std::fill(Text.begin(), Text.end(), QChar(0));
    Text.clear();
}

TDefaultVaultEncryption& DefaultVaultEncryption() {
    static TDefaultVaultEncryption Defaults;
    return Defaults;
}

void SetDefaultVaultEncryptionKey(const QString& Key) {
    // The wipe comes before the copy, so Key must not be a reference to the default's own Key.
    WipeVaultKey(DefaultVaultEncryption().Key);
    DefaultVaultEncryption().Key = Key;
}

void ForgetDefaultVaultEncryptionKey() {
    WipeVaultKey(DefaultVaultEncryption().Key);
}

namespace {

const bool forgetsKeyAtStop = [] {
    RegisterLibraryFinalizeProc(&ForgetDefaultVaultEncryptionKey);
    return true;
}();

} // namespace

TMediaVaultEncryption::TMediaVaultEncryption() = default;

TMediaVaultEncryption::~TMediaVaultEncryption() {
    WipeVaultKey(key_);
}

void TMediaVaultEncryption::Initialize(const QString& Key, TCipherId Cipher, THashId Hash) {
    if (Key.isEmpty())
        return;
    std::lock_guard Guard(lock_);
    crypter_.reset();
    WipeVaultKey(key_);
    key_ = Key;
    cipher_ = Cipher;
    hash_ = Hash;
    active_ = true;
}

void TMediaVaultEncryption::Deinitialize() {
    std::lock_guard Guard(lock_);
    crypter_.reset();
    active_ = false;
}

bool TMediaVaultEncryption::Active() const {
    std::lock_guard Guard(lock_);
    return active_;
}

bool TMediaVaultEncryption::Uses(const QString& Key, TCipherId Cipher, THashId Hash) const {
    std::lock_guard Guard(lock_);
    if (!active_)
        return Key.isEmpty();
    return key_ == Key && cipher_ == Cipher && hash_ == Hash;
}

TCrypterWithCheck* TMediaVaultEncryption::GetCrypter() {
    if (!crypter_ && active_) {
        auto Crypter = std::make_unique<TCrypterWithCheck>(cipher_, hash_);
        Crypter->Initialize(key_);
        // Stored only after the key setup returns, so an exception there leaves crypter_ null and
        // the next call tries again.
        crypter_ = std::move(Crypter);
    }
    return crypter_.get();
}

bool TMediaVaultEncryption::EncryptData(const void* Data, std::int32_t Len, QByteArray& Output) {
    std::lock_guard Guard(lock_);
    if (!active_)
        return false;
    TCrypterWithCheck* Crypter = GetCrypter();
    Crypter->Reset();
    Output = Crypter->Encrypt(Data, Len);
    return true;
}

bool TMediaVaultEncryption::EncryptFrame(const TMediaFrame& Frame, TMediaFrame& Result) {
    // The copy carries over the timestamp and other fields; without an active key Result stays the
    // plain frame.
    Result = Frame;
    if (!EncryptData(Frame.Data, Frame.Len, outputBuffer_))
        return false;
    Result.Data = reinterpret_cast<const std::uint8_t*>(outputBuffer_.constData());
    Result.Len = std::int32_t(outputBuffer_.size());
    return true;
}

TMediaVaultDecryptResult TMediaVaultEncryption::DecryptData(const void* Data, std::int32_t Len,
                                                            QByteArray& Output) {
    const bool Container = TCrypterWithCheck::IsEncrypted(Data, Len);
    {
        std::lock_guard Guard(lock_);
        if (!Container)
            return active_ ? vdrPlainWithKey : vdrPlainWithoutKey;
        if (!active_ && DefaultVaultEncryption().Key.isEmpty())
            return vdrFailed;
    }
    // The block above has released lock_, which is not recursive: Active and Initialize lock it
    // themselves.
    if (!Active()) {
        // The default key stays in force afterwards, so later EncryptData calls use it too.
        const TDefaultVaultEncryption& Defaults = DefaultVaultEncryption();
        Initialize(Defaults.Key, Defaults.Cipher, Defaults.Hash);
    }
    std::lock_guard Guard(lock_);
    try {
        TCrypterWithCheck* Crypter = GetCrypter();
        // Null when another thread called Deinitialize after the checks above.
        if (Crypter == nullptr)
            return vdrFailed;
        Crypter->Reset();
        Output = Crypter->Decrypt(Data, Len);
        return vdrDecrypted;
    } catch (const std::exception&) {
        return vdrFailed;
    }
}
