// The JPEG Library 1.5 "IJL15fix.dll" as a binding compiled into the program, backed by
// libjpeg-turbo as "KSV32CodecJPEG.dll" is: "ijlInit", "ijlFree" and "ijlRead" over the
// core-properties record below. The library has no version entries and is always accepted.
//
// The record is the program's own layout: the binding and its one caller, the JPEG Library 1.5
// video decoder, are both compiled into the program, and no record ever leaves it. It keeps the
// size callers reserve for it, and the fields are those the decoder sets and reads.
//
// Contract:
//  1. The caller zeroes a record and calls "ijlInit" on it; on success (IJLSuccess) it calls
//     "ijlFree" on the same record once it is done, whatever happened in between. A record is used
//     by one thread at a time; records are independent, so no call is locked. No entry raises.
//  2. "ijlRead" with `IJLReadParameters` reads the header of the JPEG picture that `JPGBytes` and
//     `JPGSizeBytes` name into `JPGWidth`, `JPGHeight` and `JPGChannels` (1 for a single-channel
//     picture, 3 for a colour one, 4 for CMYK). A header whose picture the data cannot hold, or
//     that passes FFmpeg's bound on picture sizes, is refused (`JpegDataCanHoldPicture`).
//  3. "ijlRead" with `IJLReadWholeImage` decodes the whole picture into `DIBBytes`: `DIBWidth` x
//     |`DIBHeight`| pixels, which must be the picture's own size, of `DIBChannels` bytes each,
//     every row followed by `DIBPadBytes` bytes it leaves alone. 3 channels take `IJLColourBGR`
//     (bytes B, G, R) and 1 channel `IJLColourGrey`; a colour picture decoded to grey is turned
//     to grey. A negative `DIBHeight` stores the rows bottom-up (the bottom row first in memory),
//     a positive one top-down. A picture the codec cannot read whole (damaged, cut short) fails.
//  4. Any other mode, a record without "ijlInit", or a DIB that does not fit the picture fails
//     with IJLFailure, writing nothing.
#pragma once

#include "platform/module/LibraryBindings.h"

#include <cstdint>

// The size of the core-properties record that callers reserve and zero.
inline constexpr int JPEGCorePropertiesSize = 20072;

// Results of the entries: IJLSuccess, or IJLFailure for anything else.
enum : int32_t { IJLSuccess = 0, IJLFailure = -1 };
// Modes of "ijlRead".
enum : int32_t { IJLReadParameters = 1, IJLReadWholeImage = 3 };
// Pixel layouts of the DIB.
enum : int32_t { IJLColourBGR = 2, IJLColourGrey = 4 };

// The fields of the core-properties record that callers and the library exchange.
struct TJPEGCorePropertiesFields {
    // Set by the caller before reading.
    const uint8_t* JPGBytes;
    int32_t JPGSizeBytes;
    // Set by the caller before reading the whole image.
    uint8_t* DIBBytes;
    int32_t DIBWidth;
    int32_t DIBHeight; // negative: rows stored bottom-up
    int32_t DIBPadBytes;
    int32_t DIBChannels;
    int32_t DIBColor;
    // Filled by "ijlRead" with IJLReadParameters.
    int32_t JPGWidth;
    int32_t JPGHeight;
    int32_t JPGChannels;
    // The library's own state from "ijlInit" to "ijlFree".
    void* Internal;
};

struct TJPEGCoreProperties : TJPEGCorePropertiesFields {
    uint8_t Reserved[JPEGCorePropertiesSize - sizeof(TJPEGCorePropertiesFields)];
};
static_assert(sizeof(TJPEGCoreProperties) == JPEGCorePropertiesSize);

using TIJLInitProc = int32_t (*)(TJPEGCoreProperties* properties);
using TIJLFreeProc = int32_t (*)(TJPEGCoreProperties* properties);
using TIJLReadProc = int32_t (*)(TJPEGCoreProperties* properties, int32_t mode);

// The library, always accepted (it has no version entries).
TLibraryBinding IJLLibraryBinding();
