#include "foundation/crypto/BlockCipher.h"

#include "foundation/crypto/Crypt.h"
#include "platform/base/Exception.h"

#include <crypto++/aes.h>
#include <crypto++/algparam.h>
#include <crypto++/argnames.h>
#include <crypto++/blowfish.h>
#include <crypto++/misc.h>
#include <crypto++/rc5.h>
#include <crypto++/rc6.h>
#include <crypto++/secblock.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kRC5Rounds = 12;
constexpr unsigned kRC6Rounds = 20;

std::unique_ptr<CryptoPP::BlockCipher> CreateEngine(TCipherId cipher) {
    switch (cipher) {
    case ciBlowfish:
        return std::make_unique<CryptoPP::Blowfish::Encryption>();
    case ciRC6:
        return std::make_unique<CryptoPP::RC6::Encryption>();
    case ciAES:
        return std::make_unique<CryptoPP::AES::Encryption>();
    default:
        return std::make_unique<CryptoPP::RC5::Encryption>();
    }
}

} // namespace

TBlockCipher::TBlockCipher(TCipherId Cipher)
    : cipher_(Cipher), blockSize_(Cipher == ciRC6 || Cipher == ciAES ? 16 : 8),
      engine_(CreateEngine(Cipher)) {}

TBlockCipher::~TBlockCipher() {
    Burn();
}

int TBlockCipher::MaxKeyBits() const {
    switch (cipher_) {
    case ciBlowfish:
        return 448;
    case ciAES:
        return 256;
    default:
        return 2048;
    }
}

bool TBlockCipher::Keyed() const {
    return keyed_;
}

void TBlockCipher::InitKey(const std::uint8_t* Key, int Bits) {
    Burn();
    const std::size_t len = static_cast<std::size_t>(std::clamp(Bits, 0, MaxKeyBits()) / 8);
    // The key is copied into a block that wipes itself, so that padding never touches the caller's
    // bytes and no copy of the key outlives this call.
    CryptoPP::SecByteBlock key(Key, len);
    switch (cipher_) {
    case ciAES: {
        const std::size_t padded = len <= 16 ? 16 : len <= 24 ? 24 : 32;
        key.CleanGrow(padded);
        engine_->SetKey(key.data(), key.size());
        break;
    }
    case ciBlowfish:
        engine_->SetKey(key.data(), key.size());
        break;
    case ciRC6:
        // RC6 takes keys of any length up to 255 bytes, and keys made from SHA-1 or SHA-512
        // digests are 20 or 64 bytes; the library's length check admits only 16, 24 and 32, so
        // its key schedule is called directly.
        static_cast<CryptoPP::RC6::Encryption&>(*engine_).UncheckedSetKey(
            key.data(), static_cast<unsigned>(key.size()),
            CryptoPP::MakeParameters(CryptoPP::Name::Rounds(), int(kRC6Rounds)));
        break;
    default:
        // The library's RC5 defaults to 16 rounds; stored data uses 12.
        engine_->SetKeyWithRounds(key.data(), key.size(), kRC5Rounds);
        break;
    }
    keyed_ = true;
    std::memset(iv_, 0, sizeof iv_);
    EncryptECB(iv_, iv_);
    Reset();
}

void TBlockCipher::Reset() {
    CheckKeyed();
    std::memcpy(cv_, iv_, sizeof cv_);
}

void TBlockCipher::Burn() {
    // The key schedule lives in the library's self-wiping storage: the next key overwrites it and
    // freeing the cipher wipes it. The vectors are ours to wipe.
    CryptoPP::SecureWipeBuffer(iv_, sizeof iv_);
    CryptoPP::SecureWipeBuffer(cv_, sizeof cv_);
    keyed_ = false;
}

void TBlockCipher::CheckKeyed() const {
    if (!keyed_)
        throw EProgrammerError(QStringLiteral("Cipher not keyed"));
}

void TBlockCipher::EncryptECB(const std::uint8_t* In, std::uint8_t* Out) const {
    CheckKeyed();
    engine_->ProcessBlock(In, Out);
}

void TBlockCipher::EncryptCFBBlock(const std::uint8_t* In, std::uint8_t* Out, std::size_t Len) {
    CFBBlock(In, Out, Len, cdEncrypt);
}

void TBlockCipher::DecryptCFBBlock(const std::uint8_t* In, std::uint8_t* Out, std::size_t Len) {
    CFBBlock(In, Out, Len, cdDecrypt);
}

void TBlockCipher::CFBBlock(const std::uint8_t* In, std::uint8_t* Out, std::size_t Len,
                            TDirection Direction) {
    CheckKeyed();
    const std::size_t bs = static_cast<std::size_t>(blockSize_);
    const std::size_t whole = Len / bs * bs;
    if (whole > 0 && Direction == cdDecrypt && In != Out) {
        // Deciphering needs only the cipher blocks, which are all known: the first block chains
        // from the state, every later one from the cipher block before it, so the library can run
        // the whole stretch in one pass.
        engine_->ProcessAndXorBlock(cv_, In, Out);
        if (whole > bs)
            engine_->AdvancedProcessBlocks(In, In + bs, Out + bs, whole - bs, 0);
        std::memcpy(cv_, In + whole - bs, bs);
    } else if (whole > 0 && Direction == cdEncrypt) {
        // Each block chains on the cipher block just written, so the blocks go one after another;
        // the library still takes the whole stretch in one call, reading each block's chaining
        // input from the output as it goes (its own feedback mode does the same). In place as
        // well: a plain block is read before its place is written.
        engine_->ProcessAndXorBlock(cv_, In, Out);
        if (whole > bs)
            engine_->AdvancedProcessBlocks(Out, In + bs, Out + bs, whole - bs, 0);
        std::memcpy(cv_, Out + whole - bs, bs);
    } else {
        // Deciphering in place: each cipher block is kept before it is overwritten.
        for (std::size_t pos = 0; pos < whole; pos += bs) {
            std::uint8_t cipherBlock[16];
            std::memcpy(cipherBlock, In + pos, bs);
            engine_->ProcessAndXorBlock(cv_, In + pos, Out + pos);
            std::memcpy(cv_, cipherBlock, bs);
        }
    }
    const std::size_t tail = Len - whole;
    if (tail > 0) {
        engine_->ProcessBlock(cv_);
        for (std::size_t i = 0; i < tail; ++i)
            Out[whole + i] = In[whole + i] ^ cv_[i];
    }
}

void TBlockCipher::EncryptCFB8(const std::uint8_t* In, std::uint8_t* Out, std::size_t Len) {
    CFB8(In, Out, Len, cdEncrypt);
}

void TBlockCipher::DecryptCFB8(const std::uint8_t* In, std::uint8_t* Out, std::size_t Len) {
    CFB8(In, Out, Len, cdDecrypt);
}

void TBlockCipher::CFB8(const std::uint8_t* In, std::uint8_t* Out, std::size_t Len, TDirection Direction) {
    CheckKeyed();
    const std::size_t bs = static_cast<std::size_t>(blockSize_);
    std::uint8_t keystream[16];
    for (std::size_t i = 0; i < Len; ++i) {
        engine_->ProcessBlock(cv_, keystream);
        const std::uint8_t in = In[i];
        Out[i] = in ^ keystream[0];
        std::memmove(cv_, cv_ + 1, bs - 1);
        cv_[bs - 1] = Direction == cdEncrypt ? Out[i] : in;
    }
    CryptoPP::SecureWipeBuffer(keystream, sizeof keystream);
}
