// The H.264 and MPEG-4 Part 2 codec libraries "KSV32CodecH264.dll" and "KSV32CodecMPEG4.dll" as
// bindings compiled into the program. They carry the six encoder entries of CodecLibraries.h
// (no decoders: pictures of those families are decoded by "KSV32Codecs.dll"): H.264 through
// libavcodec's libx264 ("veryfast" preset, zero latency, no B-frames), MPEG-4 through libavcodec's
// own mpeg4 encoder (no B-frames).
//
// Contract:
//  1. An encoder handle is used by one thread at a time; its entries never raise and report every
//     failure by their results.
//  2. Parameters: a picture of 1 x 1 to 8192 x 8192 pixels; a frame rate below 1 counts as 25 (it
//     only paces the rate control); an I distance below 1 makes every frame a key frame. Constant
//     quality (rate control 0) maps the quality to the codec's quantiser, higher being better:
//     H.264 takes the constant rate factor 51 - quality (0 to 51), MPEG-4 the quantiser
//     31 - quality x 30 / 100 (1 to 31). Bit-rate control (1) needs a bit rate of at least 1.
//     Anything else is refused (false) and the handle stays without a codec.
//  3. Every encode call gives exactly one frame: a key frame every I distance frames, starting
//     with the first, each key frame carrying the stream headers so that decoding can start at
//     any of them. Odd sides are padded to even ones by repeating the last column or row, which
//     the codecs' 4:2:0 pictures need.
//  4. Sending parameters again starts a new stream (the next frame is a key frame).
//  5. "EncodeYUV420" copies the planes into the codec's picture as they are: BGR pictures are
//     converted to the same limited-range BT.601 samples, so both entries make the same stream
//     of the same picture, and one stream may mix them.
#pragma once

#include "platform/module/LibraryBindings.h"

// Version 1.1 of each library, which the bindings accept.
TLibraryBinding FFmpegH264EncoderLibraryBinding();
TLibraryBinding FFmpegMPEG4EncoderLibraryBinding();
