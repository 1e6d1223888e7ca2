#include "media/codecs/FFmpegCodecsLibrary.h"

#include "media/codecs/CodecLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

static_assert(AVERROR(EAGAIN) == CodecsNeedMoreData, "the codec's 'more data' code is FFmpeg's EAGAIN");

namespace {

// One codec handle of the library.
struct TFFmpegCodec {
    AVCodecContext* Context = nullptr;
    AVPacket* Packet = nullptr;
    // Guarded by nothing: a codec is used by one thread at a time.
    SwsContext* Conversion = nullptr;
    AVPixelFormat ConversionFormat = AV_PIX_FMT_NONE;
    int ConversionWidth = 0;
    int ConversionHeight = 0;

    ~TFFmpegCodec() {
        sws_freeContext(Conversion);
        av_packet_free(&Packet);
        avcodec_free_context(&Context);
    }
};

TFFmpegCodec* OpenCodec(AVCodecID id, void (*configure)(AVCodecContext*, int32_t, int32_t), int32_t a,
                        int32_t b) {
    const AVCodec* decoder = avcodec_find_decoder(id);
    if (!decoder)
        return nullptr;
    auto codec = std::make_unique<TFFmpegCodec>();
    codec->Context = avcodec_alloc_context3(decoder);
    codec->Packet = av_packet_alloc();
    if (!codec->Context || !codec->Packet)
        return nullptr;
    configure(codec->Context, a, b);
    if (avcodec_open2(codec->Context, decoder, nullptr) < 0)
        return nullptr;
    return codec.release();
}

int32_t GetDataPointerCount() {
    return AV_NUM_DATA_POINTERS;
}

void* CreateVideoDecoder(int32_t codec, int32_t threads, int32_t, int32_t) {
    AVCodecID id = AV_CODEC_ID_NONE;
    switch (static_cast<TVideoCodecType>(codec)) {
    case TVideoCodecType::vcH264:
        id = AV_CODEC_ID_H264;
        break;
    case TVideoCodecType::vcMPEG4:
        id = AV_CODEC_ID_MPEG4;
        break;
    case TVideoCodecType::vcH263:
        id = AV_CODEC_ID_H263;
        break;
    case TVideoCodecType::vcH265:
        id = AV_CODEC_ID_HEVC;
        break;
    case TVideoCodecType::vcH264Cuda:
    case TVideoCodecType::vcH265Cuda:
        return nullptr;
    }
    if (id == AV_CODEC_ID_NONE)
        return nullptr;
    return OpenCodec(
        id,
        [](AVCodecContext* context, int32_t threadCount, int32_t) {
            context->thread_count = threadCount < 1 ? 1 : threadCount;
            // Slice threads only: frame threads hold pictures back by one frame per thread, and
            // the player's frame stepping relies on a picture for each packet that completes one.
            context->thread_type = FF_THREAD_SLICE;
        },
        threads, 0);
}

void* CreateAudioDecoder(int32_t audioCodec, int32_t bitsPerCodedSample) {
    AVCodecID id = AV_CODEC_ID_NONE;
    switch (audioCodec) {
    case 0:
        id = AV_CODEC_ID_ADPCM_G726;
        break;
    case 1:
        id = AV_CODEC_ID_PCM_ALAW;
        break;
    case 2:
        id = AV_CODEC_ID_PCM_MULAW;
        break;
    case 3:
        id = AV_CODEC_ID_ADPCM_G726LE;
        break;
    default:
        return nullptr;
    }
    if ((audioCodec == 0 || audioCodec == 3) && (bitsPerCodedSample < 2 || bitsPerCodedSample > 5))
        return nullptr;
    return OpenCodec(
        id,
        [](AVCodecContext* context, int32_t bits, int32_t) {
            context->sample_rate = 8000;
            av_channel_layout_default(&context->ch_layout, 1);
            context->bits_per_coded_sample = bits;
        },
        bitsPerCodedSample, 0);
}

// Sends one packet and takes one frame back. A decoder that holds output it has not handed out
// refuses new input (EAGAIN); then that output is taken first and the packet sent again, so no
// packet is dropped.
AVFrame* Decode(TFFmpegCodec* codec, const uint8_t* data, int32_t len, int32_t* returnCode) {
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

void* DecodeVideoPacket(void* codec, const uint8_t* data, int32_t len, int32_t* width, int32_t* height,
                        uint8_t* gotPicture, int32_t* returnCode) {
    *width = 0;
    *height = 0;
    *gotPicture = 0;
    AVFrame* frame = Decode(static_cast<TFFmpegCodec*>(codec), data, len, returnCode);
    if (!frame)
        return nullptr;
    *width = frame->width;
    *height = frame->height;
    *gotPicture = 1;
    return frame;
}

void* DecodeAudioPacket(void* codec, const uint8_t* data, int32_t len, uint8_t* gotSamples,
                        int32_t* returnCode) {
    *gotSamples = 0;
    AVFrame* frame = Decode(static_cast<TFFmpegCodec*>(codec), data, len, returnCode);
    if (!frame)
        return nullptr;
    // Callers read plane 0 as 16-bit samples of one channel.
    if (frame->format != AV_SAMPLE_FMT_S16 || frame->ch_layout.nb_channels != 1) {
        av_frame_free(&frame);
        *returnCode = AVERROR(EINVAL);
        return nullptr;
    }
    *gotSamples = 1;
    return frame;
}

bool GetAVFrameData(void* handle, int32_t plane, uint8_t** data, int32_t* lineSize) {
    *data = nullptr;
    *lineSize = 0;
    const auto* frame = static_cast<const AVFrame*>(handle);
    if (!frame || plane < 0 || plane >= AV_NUM_DATA_POINTERS || !frame->data[plane])
        return false;
    *data = frame->data[plane];
    // The line size of decoded audio is padded; callers take it as the number of sample bytes.
    *lineSize = frame->nb_samples > 0 && frame->width == 0 ? frame->nb_samples * 2 : frame->linesize[plane];
    return true;
}

void FreeAVFrame(void* handle) {
    auto* frame = static_cast<AVFrame*>(handle);
    av_frame_free(&frame);
}

void FreeAVCodec(void* codec) {
    delete static_cast<TFFmpegCodec*>(codec);
}

bool ConvertAVFrameToBGR(void* handle, void* picture, uint8_t* destination, int32_t destinationStride,
                         int32_t width, int32_t height) {
    auto* codec = static_cast<TFFmpegCodec*>(handle);
    const auto* frame = static_cast<const AVFrame*>(picture);
    if (!codec || !frame || !destination || width <= 0 || height <= 0 || frame->width != width ||
        frame->height != height)
        return false;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    if (!codec->Conversion || codec->ConversionFormat != format || codec->ConversionWidth != width ||
        codec->ConversionHeight != height) {
        sws_freeContext(codec->Conversion);
        codec->Conversion = sws_getContext(width, height, format, width, height, AV_PIX_FMT_BGR24,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr);
        codec->ConversionFormat = format;
        codec->ConversionWidth = width;
        codec->ConversionHeight = height;
        if (!codec->Conversion)
            return false;
    }
    uint8_t* const rows[4] = {destination, nullptr, nullptr, nullptr};
    const int strides[4] = {destinationStride, 0, 0, 0};
    return sws_scale(codec->Conversion, frame->data, frame->linesize, 0, height, rows, strides) == height;
}

} // namespace

TLibraryBinding FFmpegCodecsLibraryBinding() {
    TLibraryBinding binding;
    binding.FileName = QStringLiteral("KSV32Codecs.dll");
    binding.Version = {4, 0, 0};
    binding.EntryPoints = {
        {"GetDataPointerCount", AsLibraryEntry(&GetDataPointerCount)},
        {"CreateVideoDecoder", AsLibraryEntry<TCreateVideoDecoderProc>(&CreateVideoDecoder)},
        {"DecodeVideoPacket", AsLibraryEntry<TDecodeVideoPacketProc>(&DecodeVideoPacket)},
        {"CreateAudioDecoder", AsLibraryEntry<TCreateAudioDecoderProc>(&CreateAudioDecoder)},
        {"DecodeAudioPacket", AsLibraryEntry<TDecodeAudioPacketProc>(&DecodeAudioPacket)},
        {"GetAVFrameData", AsLibraryEntry<TGetAVFrameDataProc>(&GetAVFrameData)},
        {"FreeAVFrame", AsLibraryEntry<TFreeAVFrameProc>(&FreeAVFrame)},
        {"FreeAVCodec", AsLibraryEntry<TFreeAVCodecProc>(&FreeAVCodec)},
        {"ConvertAVFrameToBGR", AsLibraryEntry<TConvertAVFrameToBGRProc>(&ConvertAVFrameToBGR)},
        {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<4>)},
        {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
        {"GetBugfixVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
    };
    return binding;
}
