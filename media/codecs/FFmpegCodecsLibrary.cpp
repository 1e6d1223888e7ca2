#include "media/codecs/FFmpegCodecsLibrary.h"

#include "media/codecs/CodecLibraries.h"
#include "media/codecs/FFmpegCodec.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <string>

static_assert(AVERROR(EAGAIN) == CodecsNeedMoreData, "the codec's 'more data' code is FFmpeg's EAGAIN");
static_assert(AVERROR_EOF == CodecsEndOfStream, "the codec's 'end of stream' code is FFmpeg's EOF");
static_assert(AV_NOPTS_VALUE == INT64_MIN, "a packet without a tag is one without a time stamp");

namespace {

// The G.711 and G.726 codecs of the library's audio codec numbers; decoders and encoders number
// them alike except that only decoders have the little-endian G.726 packing (3).
AVCodecID AudioCodecId(int32_t audioCodec) {
    switch (audioCodec) {
    case 0:
        return AV_CODEC_ID_ADPCM_G726;
    case 1:
        return AV_CODEC_ID_PCM_ALAW;
    case 2:
        return AV_CODEC_ID_PCM_MULAW;
    case 3:
        return AV_CODEC_ID_ADPCM_G726LE;
    default:
        return AV_CODEC_ID_NONE;
    }
}

void ConfigureSpeech(AVCodecContext* context) {
    context->sample_rate = 8000;
    av_channel_layout_default(&context->ch_layout, 1);
}

int32_t GetDataPointerCount() {
    return AV_NUM_DATA_POINTERS;
}

// The hardware codecs decode into the card's memory when the stream allows it; a stream the card
// cannot take (a profile it lacks) is decoded in software by the same codec, so its pictures keep
// coming instead of every frame failing on a decoder the selection would keep choosing.
AVPixelFormat ChooseCardFormat(AVCodecContext*, const AVPixelFormat* formats) {
    for (const AVPixelFormat* format = formats; *format != AV_PIX_FMT_NONE; ++format)
        if (*format == AV_PIX_FMT_CUDA)
            return *format;
    for (const AVPixelFormat* format = formats; *format != AV_PIX_FMT_NONE; ++format)
        if (!(av_pix_fmt_desc_get(*format)->flags & AV_PIX_FMT_FLAG_HWACCEL))
            return *format;
    return AV_PIX_FMT_NONE;
}

void* EntryCreateVideoDecoder(int32_t codec, int32_t threads, int32_t parallelDecoding, int32_t gpuIndex) {
    AVCodecID id = AV_CODEC_ID_NONE;
    bool hardware = false;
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
        id = AV_CODEC_ID_H264;
        hardware = true;
        break;
    case TVideoCodecType::vcH265Cuda:
        id = AV_CODEC_ID_HEVC;
        hardware = true;
        break;
    }
    if (id == AV_CODEC_ID_NONE)
        return nullptr;
    if (!hardware)
        return OpenCodec(avcodec_find_decoder(id), [threads](AVCodecContext* context) {
            context->thread_count = threads < 1 ? 1 : threads;
            // Slice threads only: frame threads hold pictures back by one frame per thread, and
            // the player's frame stepping relies on a picture for each packet that completes one.
            context->thread_type = FF_THREAD_SLICE;
        });
    // A CUDA device on card `gpuIndex`; none when there is no such card (or no driver at all).
    if (gpuIndex < 0)
        return nullptr;
    const std::string card = std::to_string(gpuIndex);
    return OpenHardwareCodec(avcodec_find_decoder(id), AV_HWDEVICE_TYPE_CUDA, card.c_str(),
                             [parallelDecoding](AVCodecContext* context) {
                                 context->get_format = &ChooseCardFormat;
                                 // Parallel decoding overlaps two pictures, which holds one picture
                                 // back (the decoder's latency of one frame); otherwise each packet
                                 // gives its picture at once.
                                 context->thread_type = FF_THREAD_FRAME;
                                 context->thread_count = parallelDecoding != 0 ? 2 : 1;
                             });
}

void* CreateAudioDecoder(int32_t audioCodec, int32_t bitsPerCodedSample) {
    const AVCodecID id = AudioCodecId(audioCodec);
    if (id == AV_CODEC_ID_NONE)
        return nullptr;
    if ((id == AV_CODEC_ID_ADPCM_G726 || id == AV_CODEC_ID_ADPCM_G726LE) &&
        (bitsPerCodedSample < 2 || bitsPerCodedSample > 5))
        return nullptr;
    return OpenCodec(avcodec_find_decoder(id), [bitsPerCodedSample](AVCodecContext* context) {
        ConfigureSpeech(context);
        context->bits_per_coded_sample = bitsPerCodedSample;
    });
}

// Encoders take 8000 samples per second of one channel of 16-bit PCM, the only format the
// recordings' speech codecs carry; G.726 takes its code-word size from the bit rate.
void* EntryCreateAudioEncoder(int32_t audioCodec, int32_t channels, int32_t sampleRate, int32_t bitsPerSample,
                              int32_t bitRate) {
    const AVCodecID id = AudioCodecId(audioCodec);
    if (id == AV_CODEC_ID_NONE || id == AV_CODEC_ID_ADPCM_G726LE || channels != 1 || sampleRate != 8000 ||
        bitsPerSample != 16)
        return nullptr;
    return OpenCodec(avcodec_find_encoder(id), [bitRate](AVCodecContext* context) {
        ConfigureSpeech(context);
        context->sample_fmt = AV_SAMPLE_FMT_S16;
        context->bit_rate = bitRate;
    });
}

// Encodes one frame of the encoder's frame size (G.726), or as many whole samples as are offered
// (G.711). 0: done, with the bytes consumed and produced; 1: too few samples, or too little room
// for them (no codec writes more than one byte per sample); anything else: failure.
int32_t EncodeAudioPacket(void* handle, const uint8_t* input, int32_t* inputLen, uint8_t* output,
                          int32_t* outputLen) {
    auto* codec = static_cast<TFFmpegCodec*>(handle);
    const int32_t offered = *inputLen;
    const int32_t room = *outputLen;
    *inputLen = 0;
    *outputLen = 0;
    if (!codec || !av_codec_is_encoder(codec->Context->codec) || !input || !output || offered < 0 || room < 0)
        return AVERROR(EINVAL);
    const int32_t frameSize = codec->Context->frame_size;
    const int32_t samples = frameSize > 0 ? frameSize : std::min(offered / 2, room);
    if (samples <= 0 || samples * 2 > offered || samples > room)
        return 1;

    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return AVERROR(ENOMEM);
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = samples;
    frame->sample_rate = codec->Context->sample_rate;
    int result = av_channel_layout_copy(&frame->ch_layout, &codec->Context->ch_layout);
    if (result >= 0)
        result = av_frame_get_buffer(frame, 0);
    if (result >= 0) {
        std::memcpy(frame->data[0], input, size_t(samples) * 2);
        result = avcodec_send_frame(codec->Context, frame);
    }
    av_frame_free(&frame);
    if (result < 0)
        return result;
    *inputLen = samples * 2;
    AVPacket* packet = codec->Packet;
    result = avcodec_receive_packet(codec->Context, packet);
    if (result == AVERROR(EAGAIN))
        return 0;
    if (result < 0)
        return result;
    const bool fits = packet->size <= room;
    if (fits) {
        std::memcpy(output, packet->data, size_t(packet->size));
        *outputLen = packet->size;
    }
    av_packet_unref(packet);
    return fits ? 0 : AVERROR(ENOSPC);
}

void* DecodeVideoPacket(void* codec, const uint8_t* data, int32_t len, int32_t* width, int32_t* height,
                        uint8_t* gotPicture, int32_t* returnCode, int64_t* tag) {
    *width = 0;
    *height = 0;
    *gotPicture = 0;
    AVFrame* frame = DecodeFrame(static_cast<TFFmpegCodec*>(codec), data, len, returnCode, *tag);
    if (!frame)
        return nullptr;
    // Properties (the tag among them) go with the picture out of the card's memory.
    frame = TakeToSystemMemory(frame);
    if (!frame) {
        *returnCode = AVERROR(EIO);
        return nullptr;
    }
    *width = frame->width;
    *height = frame->height;
    *gotPicture = 1;
    *tag = frame->pts;
    return frame;
}

void* DecodeAudioPacket(void* codec, const uint8_t* data, int32_t len, uint8_t* gotSamples,
                        int32_t* returnCode) {
    *gotSamples = 0;
    AVFrame* frame = DecodeFrame(static_cast<TFFmpegCodec*>(codec), data, len, returnCode);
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

int32_t GetVideoDecodingLatency(void* codec) {
    return GetHeldFrameCount(static_cast<const TFFmpegCodec*>(codec));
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
    return codec->Conversion.Convert(frame->format, frame->data, frame->linesize, destination,
                                     destinationStride, width, height,
                                     TPictureColours{frame->colorspace, frame->color_range});
}

bool GetAVFrameYUV420(void* handle, const uint8_t** planes, int32_t* pitches) {
    const auto* frame = static_cast<const AVFrame*>(handle);
    if (!planes || !pitches)
        return false;
    for (int plane = 0; plane < 3; ++plane) {
        planes[plane] = nullptr;
        pitches[plane] = 0;
    }
    if (!frame || frame->width <= 0 || frame->height <= 0 ||
        !IsBT601LimitedYUV420(frame->format, TPictureColours{frame->colorspace, frame->color_range}))
        return false;
    for (int plane = 0; plane < 3; ++plane) {
        if (!frame->data[plane] || frame->linesize[plane] <= 0)
            return false;
        planes[plane] = frame->data[plane];
        pitches[plane] = frame->linesize[plane];
    }
    return true;
}

} // namespace

TLibraryBinding FFmpegCodecsLibraryBinding() {
    TLibraryBinding binding;
    binding.FileName = QStringLiteral("KSV32Codecs.dll");
    binding.Version = {4, 0, 0};
    binding.EntryPoints = {
        {"GetDataPointerCount", AsLibraryEntry(&GetDataPointerCount)},
        {"CreateVideoDecoder", AsLibraryEntry<TCreateVideoDecoderProc>(&EntryCreateVideoDecoder)},
        {"DecodeVideoPacket", AsLibraryEntry<TDecodeVideoPacketProc>(&DecodeVideoPacket)},
        {"CreateAudioDecoder", AsLibraryEntry<TCreateAudioDecoderProc>(&CreateAudioDecoder)},
        {"DecodeAudioPacket", AsLibraryEntry<TDecodeAudioPacketProc>(&DecodeAudioPacket)},
        {"CreateAudioEncoder", AsLibraryEntry<TCreateAudioEncoderProc>(&EntryCreateAudioEncoder)},
        {"EncodeAudioPacket", AsLibraryEntry<TEncodeAudioPacketProc>(&EncodeAudioPacket)},
        {"GetAVFrameData", AsLibraryEntry<TGetAVFrameDataProc>(&GetAVFrameData)},
        {"FreeAVFrame", AsLibraryEntry<TFreeAVFrameProc>(&FreeAVFrame)},
        {"FreeAVCodec", AsLibraryEntry<TFreeAVCodecProc>(&FreeAVCodec)},
        {"ConvertAVFrameToBGR", AsLibraryEntry<TConvertAVFrameToBGRProc>(&ConvertAVFrameToBGR)},
        {"GetAVFrameYUV420", AsLibraryEntry<TGetAVFrameYUV420Proc>(&GetAVFrameYUV420)},
        {"GetVideoDecodingLatency", AsLibraryEntry<TGetVideoDecodingLatencyProc>(&GetVideoDecodingLatency)},
        {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<4>)},
        {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
        {"GetBugfixVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
    };
    return binding;
}
