// The MxPEG codec library "KSV32CodecMxPEG.dll" as a binding compiled into the program, backed by
// libavcodec's MxPEG decoder: "MxPEGCreateDecoder", "MxPEGFreeDecoder", "MxPEGDecodeData" and
// "MxPEGGetVideoParameters" as MxPEGVideoDecoder.h states them.
//
// An MxPEG stream is a run of JPEG pictures. A full picture codes every 16 x 16 block; a partial
// picture carries an "MXM" comment with a bitmask of the blocks it codes, and its scan holds only
// those. The decoder keeps the last picture and replaces only the blocks a partial picture names.
//
// Contract:
//  1. The entries never raise and report failures by their results.
//  2. A decoder handle is used by one thread at a time. "MxPEGDecodeData" gives the whole picture
//     after each frame as 24-bit BGR rows stored bottom-up, each padded to a multiple of 4 bytes,
//     in a buffer the handle owns until its next call; "MxPEGGetVideoParameters" then gives its
//     width and height.
//  3. A partial picture before any full one gives no picture (failure), as does a picture whose
//     mask is cut short or names another number of blocks than the picture has; such a refused
//     frame leaves the kept picture as it was, so the next partial picture builds on it.
//  4. A picture whose colour planes are at full resolution (4:4:4) is refused: the codec would
//     give it wrong colours. Cameras code MxPEG as 4:2:0.
#pragma once

#include "platform/module/LibraryBindings.h"

// Version 1.0 of the library, which the bindings accept.
TLibraryBinding MxPEGCodecLibraryBinding();
