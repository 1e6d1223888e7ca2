#include "media/codecs/FFmpegCodec.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

TFFmpegCodec::~TFFmpegCodec() {
    av_packet_free(&Packet);
    avcodec_free_context(&Context);
}

// A decoder that holds output it has not handed out refuses new input (EAGAIN); then that output
// is taken first and the packet sent again, so no packet is dropped.
AVFrame* DecodeFrame(TFFmpegCodec* codec, const uint8_t* data, int32_t len, int32_t* returnCode,
                     int64_t tag) {
    *returnCode = AVERROR(EINVAL);
    if (!codec || (!data && len != 0) || len < 0 || (data && len == 0))
        return nullptr;
    if (!data)
        return DrainFrame(codec, returnCode);
    // New data after a drain that was not run to its end: the pictures still held are dropped
    // and the data starts a new stream.
    if (codec->Draining) {
        avcodec_flush_buffers(codec->Context);
        codec->Draining = false;
    }
    AVPacket* packet = codec->Packet;
    packet->data = const_cast<uint8_t*>(data); // not reference-counted: the decoder copies it
    packet->size = len;
    packet->pts = tag;
    int result = avcodec_send_packet(codec->Context, packet);
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    if (result == AVERROR(EAGAIN)) {
        result = avcodec_receive_frame(codec->Context, frame);
        if (result >= 0)
            avcodec_send_packet(codec->Context, packet);
    } else if (result >= 0) {
        result = avcodec_receive_frame(codec->Context, frame);
    }
    packet->data = nullptr;
    packet->size = 0;
    packet->pts = AV_NOPTS_VALUE;
    if (result < 0) {
        av_frame_free(&frame);
        *returnCode = result;
        return nullptr;
    }
    *returnCode = len;
    return frame;
}

// The first call tells the decoder that no more input comes; each call then takes one of the
// pictures it held back. When none is left the decoder is reset, so that it takes a new stream
// (from its next key frame) as a fresh one.
AVFrame* DrainFrame(TFFmpegCodec* codec, int32_t* returnCode) {
    if (!codec->Draining) {
        const int sent = avcodec_send_packet(codec->Context, nullptr);
        if (sent < 0 && sent != AVERROR_EOF) {
            *returnCode = sent;
            return nullptr;
        }
        codec->Draining = true;
    }
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    const int result = avcodec_receive_frame(codec->Context, frame);
    if (result >= 0) {
        *returnCode = 0;
        return frame;
    }
    av_frame_free(&frame);
    avcodec_flush_buffers(codec->Context);
    codec->Draining = false;
    *returnCode = result;
    return nullptr;
}

int32_t GetHeldFrameCount(const TFFmpegCodec* codec) {
    if (!codec || !codec->Context)
        return 0;
    const AVCodecContext* context = codec->Context;
    // Reordering holds back as many pictures as the stream may show out of order; frame threads
    // each hold one picture more. Slice threads hold none.
    const int32_t threads = (context->active_thread_type & FF_THREAD_FRAME) && context->thread_count > 1
                                ? context->thread_count - 1
                                : 0;
    return context->has_b_frames + threads;
}

AVFrame* TakeToSystemMemory(AVFrame* frame) {
    if (!frame || !frame->hw_frames_ctx)
        return frame;
    AVFrame* system = av_frame_alloc();
    if (system && (av_hwframe_transfer_data(system, frame, 0) < 0 || av_frame_copy_props(system, frame) < 0))
        av_frame_free(&system);
    av_frame_free(&frame);
    return system;
}
