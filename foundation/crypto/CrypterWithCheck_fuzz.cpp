// Deciphers arbitrary containers. An odd first byte puts the remaining bytes behind a header that
// carries the right check value, so that the cipher path is reached as well as the header checks.
// Each cipher and hash pair a header names has a crypter of its own, keyed once (the key
// derivation is what a container costs when its pair changes): an input's outcome never depends
// on the inputs before it, and the search spends its time on the container, not on deriving keys.
// The header's cipher and hash numbers are taken modulo 8: every number past the known ones (0 to
// 3) selects the same cipher or hash, so 4 to 7 stand for all of them, and the crypters (two key
// derivations each) stay 64 instead of one for each of the 65,536 byte pairs the search tries.
#include "foundation/crypto/Crypt.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace {

// The crypter of a pair, keyed; none when the pair cannot be keyed (an unknown cipher or hash).
TCrypterWithCheck* CrypterFor(std::uint8_t Cipher, std::uint8_t Hash) {
    static std::map<int, std::unique_ptr<TCrypterWithCheck>> Crypters;
    const int key = Cipher << 8 | Hash;
    auto found = Crypters.find(key);
    if (found == Crypters.end()) {
        std::unique_ptr<TCrypterWithCheck> crypter;
        try {
            crypter = std::make_unique<TCrypterWithCheck>(Cipher, Hash);
            crypter->Initialize(QStringLiteral("fuzz"));
        } catch (const Exception&) {
            crypter.reset();
        }
        found = Crypters.emplace(key, std::move(crypter)).first;
    }
    return found->second.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray container(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (size > 0 && (data[0] & 1) != 0) {
        TCrypterWithCheck* keyed = CrypterFor(ciAES, hiSHA256);
        keyed->Reset();
        container = keyed->Encrypt(QByteArray()) + container.mid(1);
    }
    if (container.size() >= TCrypterWithCheck::HeaderSize) {
        container[24] = char(container[24] & 7);
        container[25] = char(container[25] & 7);
    }
    TCrypterWithCheck* crypter = container.size() >= TCrypterWithCheck::HeaderSize
                                     ? CrypterFor(std::uint8_t(container[24]), std::uint8_t(container[25]))
                                     : CrypterFor(ciAES, hiSHA256);
    if (!crypter)
        return 0;
    try {
        crypter->Reset();
        const QByteArray plain = crypter->Decrypt(container);
        if (plain.size() != container.size() - TCrypterWithCheck::HeaderSize)
            __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
