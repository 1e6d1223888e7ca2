// The JPEG codec library "KSV32CodecJPEG.dll" as a binding compiled into the program, backed by
// libjpeg-turbo: "JPEGCreateDecoder", "JPEGFreeDecoder", "JPEGRead", "JPEGDecode",
// "JPEGCreateEncoder", "JPEGFreeEncoder" and "JPEGEncode" as CodecLibraries.h states them.
//
// Contract:
//  1. A decoder handle is used by one thread at a time; its entries never raise and report a
//     damaged or truncated picture by a false result.
//  2. "JPEGDecode" writes 24-bit BGR rows top-down, each padded to a multiple of 4 bytes, into a
//     picture of the size that "JPEGRead" reports for the same data.
//  3. "JPEGEncode" writes baseline JPEG pictures with 4:2:0 chroma, the sampling cameras send.
#pragma once

#include "platform/module/LibraryBindings.h"

// Version 1.0 of the library, which the bindings accept.
TLibraryBinding TurboJpegLibraryBinding();
