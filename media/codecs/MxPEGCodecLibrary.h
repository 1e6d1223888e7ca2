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

#include <cstdint>

// Version 1.0 of the library, which the bindings accept.
TLibraryBinding MxPEGCodecLibraryBinding();

// What the segments of an MxPEG frame in front of its scan declare: the picture size of its frame
// header (0 x 0 without one) and, for a partial picture, the blocks across and down its mask
// names and the mask bytes its comment holds (BlocksX -1 without a mask).
struct TMxPEGPictureHeader {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BlocksX = -1;
    int32_t BlocksY = -1;
    int32_t MaskBytes = 0;
};

// Reads the segments from the one after the start-of-image marker up to the scan, or to the first
// that is not a marker segment or runs past the data. Reads nothing outside [data, data + len).
TMxPEGPictureHeader ReadMxPEGPictureHeader(const uint8_t* data, int32_t len);

// Whether the block mask of a partial picture fits the picture it updates, the picture the decoder
// keeps being `keptWidth` x `keptHeight` (0 x 0 before any): "MxPEGDecodeData" refuses a frame for
// which it does not (contract 3). The picture's size is that of its own frame header, or of the
// kept picture when it has none; a partial picture must have the kept picture's size, its mask one
// bit for each 16 x 16 block and all its bytes inside the comment. Frames without a mask pass.
bool MxPEGMaskFitsPicture(const TMxPEGPictureHeader& header, int32_t keptWidth, int32_t keptHeight);
