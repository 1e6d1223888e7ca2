// The FFmpeg-based codec library "KSV32Codecs.dll" as a binding compiled into the program:
// video decoding (H.264, H.265, MPEG-4 Part 2, H.263 in software; H.264 and H.265 on NVIDIA
// graphics cards through CUDA), G.711 and G.726 decoding and
// encoding (8000 samples per second, one channel, 16 bits), and the conversion of decoded pictures
// into 24-bit BGR rows (or, for pictures the video encoders take as they are, their planes).
//
// Contract:
//  1. The binding's entries take and return exactly what CodecLibraries.h states for them; they
//     never raise and report failures by their results.
//  2. A codec handle is used by one thread at a time (its owner's); creation and release are
//     serialised by the caller (`CodecsLock`). Picture and sample handles are independent of the
//     codec and are released with "FreeAVFrame" on any thread.
//  3. The hardware (CUDA) codec types open libavcodec's H.264 or HEVC decoder on a CUDA device
//     of the card the parameters name, and give none when that card (or its driver) is not
//     there. Their pictures are brought into system memory (NV12) before "DecodeVideoPacket"
//     hands them out, so "GetAVFrameData" and "ConvertAVFrameToBGR" take them as any other. A
//     stream the card cannot take is decoded in software by the same codec.
//  4. Each decoder converts pictures with a conversion context of its own, created for the first
//     picture and kept while the pixel format and size stay the same.
#pragma once

#include "platform/module/LibraryBindings.h"

// Version 4.0 of the library, which the bindings accept.
TLibraryBinding FFmpegCodecsLibraryBinding();
