// TDUID: the 16-byte object identifier, with its text and byte forms, and the small helpers
// built on it (identifier arrays, identifier and server pairs).
//
// Contract:
//  1. A plain value laid out like a GUID: a 32-bit field, two 16-bit fields and 8 bytes. The
//     byte form is the 16 bytes in memory order, the integer fields little-endian.
//  2. The text form is 36 characters, "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with upper-case
//     hexadecimal digits and no braces. Parsing accepts digits of either case and requires
//     exactly 36 characters with "-" at the positions 8, 13, 18 and 23.
//  3. Nothing raises: a failed parse reports false (or the all-zero identifier) and leaves the
//     identifier all zero.
//  4. No shared state: callable from any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

struct TDUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};

    static TDUID Empty() { return {}; }
    // The identifier parsed from its text; all zero when the text is not an identifier.
    static TDUID CreateNew(const QString& text);

    void Clear() { *this = TDUID(); }
    bool IsEmpty() const;

    QString ToString() const;
    bool FromString(const QString& text);
    QByteArray ToBytes() const;
    bool FromBytes(const QByteArray& bytes);

    friend bool operator==(const TDUID& a, const TDUID& b);
};

size_t qHash(const TDUID& duid, size_t seed = 0) noexcept;

using TDUIDArray = QList<TDUID>;

int DUIDArrayIndexOf(const TDUIDArray& array, const TDUID& duid);
bool DUIDArrayContains(const TDUIDArray& array, const TDUID& duid);

// An object identifier together with the server that holds the object.
struct TDUIDServerPair {
    TDUID DUID;
    QString ServerID;

    static TDUIDServerPair Create(const TDUID& duid, const QString& serverId) { return {duid, serverId}; }
    // The identifier text, ":" and the server identifier.
    static QString CreateString(const TDUID& duid, const QString& serverId);
    QString ToString() const { return CreateString(DUID, ServerID); }
};
