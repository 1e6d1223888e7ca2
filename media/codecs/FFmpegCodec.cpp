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
AVFrame* DecodeFrame(TFFmpegCodec* codec, const uint8_t* data, int32_t len, int32_t* returnCode) {
    *returnCode = AVERROR(EINVAL);
    if (!codec || !data || len <= 0)
        return nullptr;
    AVPacket* packet = codec->Packet;
    packet->data = const_cast<uint8_t*>(data); // not reference-counted: the decoder copies it
    packet->size = len;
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
    if (result < 0) {
        av_frame_free(&frame);
        *returnCode = result;
        return nullptr;
    }
    *returnCode = len;
    return frame;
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
