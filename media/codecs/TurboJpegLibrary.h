// The JPEG codec library "KSV32CodecJPEG.dll" as a binding compiled into the program, backed by
// libjpeg-turbo: "JPEGCreateDecoder", "JPEGFreeDecoder", "JPEGRead", "JPEGDecode",
// "JPEGCreateEncoder", "JPEGFreeEncoder" and "JPEGEncode" as CodecLibraries.h states them.
//
// Contract:
//  1. A decoder handle is used by one thread at a time; its entries never raise and report a
//     damaged or truncated picture by a false result.
//  2. A header whose picture the data cannot hold, or that passes the size bound below, is refused
//     before anything is allocated for it (see `JpegDataCanHoldPicture`).
//  3. "JPEGDecode" writes 24-bit BGR rows top-down, each padded to a multiple of 4 bytes, into a
//     picture of the size that "JPEGRead" reports for the same data.
//  3. "JPEGEncode" writes baseline JPEG pictures with 4:2:0 chroma, the sampling cameras send.
#pragma once

#include "platform/module/LibraryBindings.h"

#include <cstdint>

// Whether `len` bytes of JPEG data can hold a whole picture of `width` x `height`. Every 8 x 8
// block of the picture costs at least one bit of coded data (the shortest code of its DC value),
// so fewer bytes than blocks / 8 cannot be a whole picture and would fail after the picture was
// allocated and decoded; and no picture may pass FFmpeg's own bound on decoded pictures,
// (width + 128) x (height + 128) below 2^28. So a damaged header that declares 20000 x 20000 in
// 700 bytes fails at once instead of costing seconds and gigabytes.
bool JpegDataCanHoldPicture(int32_t width, int32_t height, int64_t len);

// What the header of a JPEG picture says: its size and its colour space (a TJCS value).
struct TJpegHeader {
    int Width = 0;
    int Height = 0;
    int Colourspace = 0;
};

// Reads the header of the JPEG picture in `len` bytes at `data` with the libjpeg-turbo
// decompressor `decompressor`. False for no data, a header the codec cannot read, or one whose
// picture the data cannot hold (`JpegDataCanHoldPicture`), so that every JPEG decoder of the
// program refuses the same headers before it allocates a picture.
bool ReadJpegHeader(void* decompressor, const uint8_t* data, int32_t len, TJpegHeader& header);

// Version 1.0 of the library, which the bindings accept.
TLibraryBinding TurboJpegLibraryBinding();
