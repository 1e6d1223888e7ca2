// The libavcodec codec handle that the built-in codec libraries ("KSV32Codecs.dll",
// "KSV32QuickSync.dll") hand out, and the steps they share: opening a codec, decoding one packet
// into one frame, and bringing a picture from a graphics card's memory into system memory.
//
// Contract:
//  1. Internal to the built-in libraries: only their sources include this header (it pulls in
//     libavcodec). A codec is owned by the library handle that made it and used by one thread at
//     a time.
//  2. Nothing here raises; failures are none or FFmpeg's negative error codes.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
}

#include "media/codecs/BGRConverter.h"

#include <cstdint>
#include <memory>

// One codec handle of the library.
struct TFFmpegCodec {
    AVCodecContext* Context = nullptr;
    AVPacket* Packet = nullptr;
    // Guarded by nothing: a codec is used by one thread at a time.
    TBGRConverter Conversion;
    // True between the first call of a drain and the moment it runs out of pictures.
    bool Draining = false;
    // H.264: how many pictures the stream of the last sequence parameter set may show out of
    // decoding order, once it is seen to have B pictures; -1 when the decoder learns it from the
    // set itself (a bitstream restriction) or no set was seen.
    int H264ReorderDepth = -1;

    ~TFFmpegCodec();
};

// Opens a decoder or encoder; `configure` sets the context up before it opens. None on failure.
template <typename Configure>
TFFmpegCodec* OpenCodec(const AVCodec* codecClass, Configure configure) {
    if (!codecClass)
        return nullptr;
    auto codec = std::make_unique<TFFmpegCodec>();
    codec->Context = avcodec_alloc_context3(codecClass);
    codec->Packet = av_packet_alloc();
    if (!codec->Context || !codec->Packet)
        return nullptr;
    configure(codec->Context);
    if (avcodec_open2(codec->Context, codecClass, nullptr) < 0)
        return nullptr;
    return codec.release();
}

// Opens a decoder on a new hardware device of `type` named `device`, which the decoder then holds;
// `configure` sets the context up further. None when the device (or the codec) does not open.
template <typename Configure>
TFFmpegCodec* OpenHardwareCodec(const AVCodec* codecClass, AVHWDeviceType type, const char* device,
                                Configure configure) {
    if (!codecClass)
        return nullptr;
    AVBufferRef* context = nullptr;
    if (av_hwdevice_ctx_create(&context, type, device, nullptr, 0) < 0)
        return nullptr;
    TFFmpegCodec* codec = OpenCodec(codecClass, [context, &configure](AVCodecContext* codecContext) {
        codecContext->hw_device_ctx = av_buffer_ref(context);
        configure(codecContext);
    });
    av_buffer_unref(&context);
    return codec;
}

// Sends one packet and takes one frame back; none with the error in `returnCode` (EAGAIN when
// the codec needs more data), else the frame with `returnCode` = `len`. No data (none, 0) drains:
// see `DrainFrame`. `tag` goes in as the packet's time stamp, which the codec hands on to the
// frame made from it (`pts`), whenever that frame comes out.
AVFrame* DecodeFrame(TFFmpegCodec* codec, const uint8_t* data, int32_t len, int32_t* returnCode,
                     int64_t tag = AV_NOPTS_VALUE);
// Takes one picture that the decoder still holds back once no more input comes (the end of a
// recording, a jump), with `returnCode` 0; none with AVERROR_EOF when it holds none any more, and
// the decoder is then reset to take a new stream from its next key frame.
AVFrame* DrainFrame(TFFmpegCodec* codec, int32_t* returnCode);
// How many pictures the decoder holds back at this moment before it gives one out: the
// reordering delay of the stream (known once the decoder has read its parameter sets) and one
// picture for each frame thread beyond the first.
int32_t GetHeldFrameCount(const TFFmpegCodec* codec);

// The frame itself when it lies in system memory; a picture in a graphics card's memory is
// transferred into a new frame in system memory (NV12 for 8-bit pictures) with its properties and
// released. None when the transfer fails (the card's picture is released either way).
AVFrame* TakeToSystemMemory(AVFrame* frame);
