// The hardware decoding library "KSV32QuickSync.dll" as a binding compiled into the program: H.264
// and H.265 decoding on Intel graphics through libavcodec's QuickSync decoders ("h264_qsv",
// "hevc_qsv").
//
// Contract:
//  1. The entries take and return what CodecLibraries.h states for them and never raise.
//  2. "CreateVideoDecoder" first opens a QuickSync device; without Intel graphics (or their
//     driver) that fails and it gives none, so the decoders stay uninitialised and the selection
//     goes on to the next variant.
//  3. A decoder handle is used by one thread at a time. "DecodeVideoFrame" copies each picture
//     into one contiguous NV12 surface the handle owns, valid until the handle's next call.
//  4. Pictures of more than 8 bits per sample are refused (failure), as the surface is 8-bit NV12.
#pragma once

#include "platform/module/LibraryBindings.h"

#include <cstdint>
#include <vector>

struct AVFrame;

// Version 1.1 of the library, which the bindings accept.
TLibraryBinding QuickSyncLibraryBinding();

// A contiguous NV12 picture: `Pitch` x `SurfaceHeight` luma bytes, then the interleaved chroma
// plane of `SurfaceHeight` / 2 rows of the same pitch (the width rounded up to even).
struct TNV12Surface {
    std::vector<uint8_t> Bytes;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Pitch = 0;
    int32_t SurfaceHeight = 0; // the height rounded up to even
};

// Copies an NV12 frame in system memory into `surface`; false for any other pixel format.
bool CopyToNV12Surface(const AVFrame& frame, TNV12Surface& surface);
