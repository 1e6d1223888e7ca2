/*
 * Converts a 16-byte identifier between its integer fields, a 36-character hexadecimal text and a
 * 16-byte array. The text shows the integer fields most significant byte first, while the array
 * stores them least significant byte first, so the two layouts are not interchangeable. Both
 * parsers clear the value before checking the input and assign fields only once all of it is
 * accepted.
 */
#include "foundation/util/DUID.h"

#include <cstring>

namespace {

constexpr int kTextLength = 36;

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    // Both cases are read but ToString writes capitals, so lower-case text comes back in upper
    // case.
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The 16 bytes in text order: the integer fields most significant byte first, then the 8 bytes.
void ToTextOrder(const TDUID& duid, uint8_t out[16]) {
    out[0] = uint8_t(duid.D1 >> 24);
    out[1] = uint8_t(duid.D1 >> 16);
    out[2] = uint8_t(duid.D1 >> 8);
    out[3] = uint8_t(duid.D1);
    out[4] = uint8_t(duid.D2 >> 8);
    out[5] = uint8_t(duid.D2);
    out[6] = uint8_t(duid.D3 >> 8);
    out[7] = uint8_t(duid.D3);
    std::memcpy(out + 8, duid.D4, 8);
}

} // namespace

// The parse result is dropped: malformed text yields the cleared value, not an error.
TDUID TDUID::CreateNew(const QString& text) {
    TDUID duid;
    duid.FromString(text);
    return duid;
}

bool TDUID::IsEmpty() const {
    return *this == TDUID();
}

bool operator==(const TDUID& a, const TDUID& b) {
    return a.D1 == b.D1 && a.D2 == b.D2 && a.D3 == b.D3 && std::memcmp(a.D4, b.D4, 8) == 0;
}

QString TDUID::ToString() const {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    uint8_t bytes[16];
    ToTextOrder(*this, bytes);
    QString text(kTextLength, Qt::Uninitialized);
    QChar* out = text.data();
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits; 32 digits and 4
    // hyphens fill the uninitialized text exactly.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

bool TDUID::FromString(const QString& text) {
    Clear();
    if (text.size() != kTextLength)
        return false;
    if (text[8] != u'-' || text[13] != u'-' || text[18] != u'-' || text[23] != u'-')
        return false;
    uint8_t bytes[16];
    int pos = 0;
    for (int i = 0; i < 16; ++i) {
        // Steps over a hyphen: after four bytes `pos` is 8, and byte 4 is read from 9 and 10.
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23)
            ++pos;
        const int high = HexValue(text[pos].unicode());
        const int low = HexValue(text[pos + 1].unicode());
        if (high < 0 || low < 0)
            return false;
        bytes[i] = uint8_t(high << 4 | low);
        pos += 2;
    }
    D1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    D2 = uint16_t(bytes[4] << 8 | bytes[5]);
    D3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(D4, bytes + 8, 8);
    return true;
}

QByteArray TDUID::ToBytes() const {
    QByteArray bytes(16, Qt::Uninitialized);
    char* out = bytes.data();
    // A D1 of 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out[i] = char(D1 >> (8 * i));
    out[4] = char(D2);
    out[5] = char(D2 >> 8);
    out[6] = char(D3);
    out[7] = char(D3 >> 8);
    std::memcpy(out + 8, D4, 8);
    return bytes;
}

bool TDUID::FromBytes(const QByteArray& bytes) {
    Clear();
    if (bytes.size() != 16)
        return false;
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.constData());
    // Widening before the shift keeps a top byte of 0x80 or more from overflowing a signed int.
    D1 = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
    D2 = uint16_t(in[4] | in[5] << 8);
    D3 = uint16_t(in[6] | in[7] << 8);
    std::memcpy(D4, in + 8, 8);
    return true;
}

size_t qHash(const TDUID& duid, size_t seed) noexcept {
    uint8_t bytes[16];
    ToTextOrder(duid, bytes);
    return qHashBits(bytes, sizeof bytes, seed);
}

int DUIDArrayIndexOf(const TDUIDArray& array, const TDUID& duid) {
    return int(array.indexOf(duid));
}

bool DUIDArrayContains(const TDUIDArray& array, const TDUID& duid) {
    return DUIDArrayIndexOf(array, duid) >= 0;
}

QString TDUIDServerPair::CreateString(const TDUID& duid, const QString& serverId) {
    // The identifier's text has a fixed length, so the colon is at index 36.
    return duid.ToString() + u':' + serverId;
}
