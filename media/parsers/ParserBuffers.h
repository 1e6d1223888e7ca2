// Helpers for the buffers the stream parsers keep: KeepBytes copies a unit they keep (a parameter
// set, a VOL header) into the byte array that held the last one, and MakeRoom grows a buffer
// ahead of an append.
//
// Contract:
//  1. Stateless inline functions: they own nothing, run on the caller's thread and raise nothing
//     beyond the allocation failures of QByteArray and TBuffer.
//  2. An array whose data is shared with a copy detaches first, so the copy keeps its bytes.
#pragma once

#include "foundation/graphics/Buffer.h"

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstring>

// Makes To hold the Len bytes at Data; no allocation when To owns room for them already.
inline void KeepBytes(QByteArray& To, const std::uint8_t* Data, int Len) {
    To.resize(Len);
    if (Len > 0)
        std::memcpy(To.data(), Data, static_cast<std::size_t>(Len));
}

// Gives Buffer room for Len more bytes. The room at least doubles when it grows: a buffer only
// grows to the size an append needs, so a picture that arrives unit by unit would otherwise be
// copied once per unit.
inline void MakeRoom(TBuffer& Buffer, int Len) {
    const int needed = Buffer.GetSize() + Len;
    if (needed > Buffer.GetCapacity())
        Buffer.IncreasePhysicalBufferMemory(std::max(needed - Buffer.GetCapacity(), Buffer.GetCapacity()));
}
