// TBlockCipher: one keyed block cipher with the chaining state of our feedback modes. Internal to
// the cipher helpers; callers use TCrypt, TCrypter and TCrypterWithCheck.
//
// Contract:
//  1. The ciphers are the published algorithms: Blowfish, RC5-32 with 12 rounds, RC6-32 with 20
//     rounds and AES; an unknown identifier selects RC5.
//  2. `InitKey` keys the cipher with the first min(bits, largest key) bits of the key bytes; AES
//     pads a key between its sizes with zero bytes up to the next size (16, 24 or 32 bytes). The
//     initial vector is an all-zero block enciphered once under the key; `Reset` returns to it.
//  3. Full-block feedback (`EncryptCFBBlock`): each whole block is XORed with the encipherment of
//     the chaining block, which then becomes the cipher block. A final partial block is XORed with
//     the encipherment of the chaining block, which becomes the new chaining block. The state
//     carries over to the next call: stored recordings depend on these exact bytes.
//  4. 8-bit feedback (`EncryptCFB8`): one byte at a time, the chaining block shifted left by one
//     byte with the cipher byte entering at the end.
//  5. Key material (schedule, initial vector, chaining block) is wiped by `Burn` and on
//     destruction. Using the cipher before `InitKey` raises EProgrammerError "Cipher not keyed".
//  6. No lock: one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace CryptoPP {
class BlockCipher;
}

using TCipherId = std::uint8_t;

class TBlockCipher {
public:
    explicit TBlockCipher(TCipherId Cipher);
    ~TBlockCipher();
    TBlockCipher(const TBlockCipher&) = delete;
    TBlockCipher& operator=(const TBlockCipher&) = delete;

    int BlockSize() const { return blockSize_; }
    int MaxKeyBits() const;
    bool Keyed() const;

    void InitKey(const std::uint8_t* Key, int Bits);
    void Reset();
    void Burn();

    // One block under the key, without chaining; the initial vector is made this way.
    void EncryptECB(const std::uint8_t* In, std::uint8_t* Out) const;

    void EncryptCFBBlock(const std::uint8_t* In, std::uint8_t* Out, std::size_t Len);
    void DecryptCFBBlock(const std::uint8_t* In, std::uint8_t* Out, std::size_t Len);
    void EncryptCFB8(const std::uint8_t* In, std::uint8_t* Out, std::size_t Len);
    void DecryptCFB8(const std::uint8_t* In, std::uint8_t* Out, std::size_t Len);

private:
    enum TDirection { cdEncrypt, cdDecrypt };
    void CFBBlock(const std::uint8_t* In, std::uint8_t* Out, std::size_t Len, TDirection Direction);
    void CFB8(const std::uint8_t* In, std::uint8_t* Out, std::size_t Len, TDirection Direction);
    void CheckKeyed() const;

    TCipherId cipher_;
    int blockSize_;
    std::unique_ptr<CryptoPP::BlockCipher> engine_;
    bool keyed_ = false;
    // Initial vector and chaining block, one block each.
    std::uint8_t iv_[16] = {};
    std::uint8_t cv_[16] = {};
};
