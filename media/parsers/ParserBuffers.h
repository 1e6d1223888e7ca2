// KeepBytes copies a unit the stream parsers keep (a parameter set, a VOL header) into the byte
// array that held the last one.
//
// Contract:
//  1. A stateless inline function: it owns nothing, runs on the caller's thread and raises nothing
//     beyond QByteArray's allocation failures.
//  2. An array whose data is shared with a copy detaches first, so the copy keeps its bytes.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstring>

// Makes To hold the Len bytes at Data; no allocation when To owns room for them already.
inline void KeepBytes(QByteArray& To, const std::uint8_t* Data, int Len) {
    To.resize(Len);
    if (Len > 0)
        std::memcpy(To.data(), Data, static_cast<std::size_t>(Len));
}
