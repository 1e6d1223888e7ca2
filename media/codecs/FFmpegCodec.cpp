#include "media/codecs/FFmpegCodec.h"

#include "media/parsers/BitstreamReader.h"
#include "media/parsers/H264Parser.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <algorithm>
#include <cstring>

TFFmpegCodec::~TFFmpegCodec() {
    av_packet_free(&Packet);
    avcodec_free_context(&Context);
}

namespace {

// The largest reordering delay the decoder keeps (one less than the pictures it can delay).
constexpr int MaxReorderDepth = 15;

// The reordering delay a stream of this sequence parameter set may need; -1 when the set states
// it (the decoder then takes it from there).
int ReorderDepthOf(const TH264ParsingCoreSps& Sps) {
    if (Sps.BitstreamRestrictionFlag)
        return -1;
    // With the picture order count of type 2, pictures are shown in decoding order.
    if (Sps.PicOrderCntType == 2)
        return 0;
    return std::min(Sps.MaxNumRefFrames, MaxReorderDepth);
}

bool IsH264BSlice(const uint8_t* payload, int len) {
    TH26XBitstreamReader reader;
    reader.SetRaising(false);
    reader.Init(payload, static_cast<uint32_t>(len));
    reader.GetUE(); // first_mb_in_slice
    const uint64_t sliceType = reader.GetUE();
    return !reader.Failed() && sliceType <= 9 && sliceType % 5 == 1;
}

// An H.264 stream without a bitstream restriction does not say how far its pictures are shown out
// of decoding order, and the decoder guesses it from the pictures so far: pictures that come in
// lower than the guess allows (B pictures that are themselves references, one level below
// another) are dropped. Before the first B picture the decoder is told the delay its stream can
// have: as many pictures as the sequence keeps for reference, which hold the pictures shown after
// it. A stream of P pictures keeps its picture for each packet.
void PrepareH264Output(TFFmpegCodec* codec, const uint8_t* data, int32_t len) {
    for (int at = FindH264StartCode(data, len, 0); at >= 0;) {
        const uint8_t type = data[at + 3] & 0x1F;
        if (type == 1 || type == 5) {
            // The first slice tells the picture's kind from its first bytes: the rest of the
            // packet, most of its bytes, is not searched.
            if (len > at + 4 && codec->H264ReorderDepth > codec->Context->has_b_frames &&
                IsH264BSlice(data + at + 4, len - at - 4))
                codec->Context->has_b_frames = codec->H264ReorderDepth;
            return;
        }
        const int next = FindH264StartCode(data, len, at + 4);
        if (type == 7) {
            TH264ParsingCoreSps sps;
            int id = 0;
            if (ParseH264Sps(data + at, (next < 0 ? len : next) - at, sps, id) == H264StatusOk)
                codec->H264ReorderDepth = ReorderDepthOf(sps);
        }
        at = next;
    }
}

} // namespace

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
    // libavcodec's own H.264 decoder, also where it decodes on a graphics card; the QuickSync one
    // orders its pictures itself.
    if (codec->Context->codec && std::strcmp(codec->Context->codec->name, "h264") == 0)
        PrepareH264Output(codec, data, len);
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
