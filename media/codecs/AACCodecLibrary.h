// The AAC codec library "KSV32CodecAAC.dll" as a binding compiled into the program, over
// libavcodec's AAC decoder and encoder, with libswresample converting between the codec's planar
// float samples and the 16-bit interleaved PCM the callers exchange.
//
// Contract:
//  1. The entries take and return what the declarations below state; none raises.
//  2. A decoder or encoder handle is used by one thread at a time; handles are independent, so
//     no call is locked.
//  3. Decoder input: with a configuration ("AACInitDecoder" given an AudioSpecificConfig) each
//     call takes the bytes offered as raw access units, all of them; without one it takes the
//     first whole ADTS frame and answers AACNeedMoreData, consuming nothing, while the frame is
//     not all there. Decoded samples that do not fit the room given are kept and handed out first
//     at the next call.
//  4. Encoder input: one block of exactly the size "AACInitEncoder" gave (1024 sample frames of
//     16-bit interleaved PCM). The codec holds its first block back (its start-up delay), so a
//     call may succeed with no bytes produced; output is raw AAC access units, one per block and
//     at most one per call (a unit the call does not hand out waits for the next call). The
//     first unit holds the codec's start-up (the 1024 sample frames before the first block), so
//     unit k carries the sound of block k - 1. A call with no input (none and a block size of 0)
//     ends the stream: each such call hands out one of the units the codec still holds (0 bytes
//     when none is left), and no block may follow.
#pragma once

#include "platform/module/LibraryBindings.h"

#include <cstdint>

// Results of "AACDecodeData" and "AACEncodeData": 0 success, AACNeedMoreData when the input holds
// no whole frame yet, anything else failure.
enum : int32_t { AACSuccess = 0, AACNeedMoreData = 1, AACFailure = -1 };

// "AACGetAudioParameters" fills five 32-bit values; the last three are channels, samples per
// second and bits per sample.
struct TAACAudioParameters {
    int32_t Reserved0;
    int32_t Reserved1;
    int32_t Channels;
    int32_t SamplesPerSecond;
    int32_t BitsPerSample;
};

using TAACCreateProc = void* (*)();
using TAACFreeProc = void (*)(void* handle);
// No configuration (none, 0) for ADTS input.
using TAACInitDecoderProc = bool (*)(void* handle, const uint8_t* config, int32_t configLen);
// The lengths go in as the bytes offered and the room, and come back as the bytes consumed and
// produced.
using TAACDecodeDataProc = int32_t (*)(void* handle, const uint8_t* input, int32_t* inputLen, uint8_t* output,
                                       int32_t* outputLen);
// False until the decoder has decoded a frame.
using TAACGetAudioParametersProc = bool (*)(void* handle, TAACAudioParameters* parameters);
// One or two channels; a bit rate of 0 or less takes 64000 bit/s per channel. `blockSize`
// receives the input bytes of one block, `maxOutput` the most bytes one block gives.
using TAACInitEncoderProc = bool (*)(void* handle, int32_t sampleRate, int32_t channels, int32_t bitRate,
                                     bool stereo, int32_t* blockSize, int32_t* maxOutput);
// `blockSize` must be the block size; `outputLen` goes in as the room, comes back as the bytes
// produced.
using TAACEncodeDataProc = int32_t (*)(void* handle, const uint8_t* input, int32_t blockSize, uint8_t* output,
                                       int32_t* outputLen);

// Version 2.0 of the library, which the bindings accept.
TLibraryBinding AACCodecLibraryBinding();
