// Deciphers arbitrary containers. An odd first byte puts the remaining bytes behind a header that
// carries the right check value, so that the cipher path is reached as well as the header checks.
#include "foundation/crypto/Crypt.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TCrypterWithCheck* const crypter = [] {
        auto* c = new TCrypterWithCheck(ciAES, hiSHA256);
        c->Initialize(QStringLiteral("fuzz"));
        return c;
    }();
    QByteArray container(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (size > 0 && (data[0] & 1) != 0) {
        crypter->Reset();
        container = crypter->Encrypt(QByteArray()) + container.mid(1);
    }
    try {
        crypter->Reset();
        const QByteArray plain = crypter->Decrypt(container);
        if (plain.size() != container.size() - TCrypterWithCheck::HeaderSize)
            __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
