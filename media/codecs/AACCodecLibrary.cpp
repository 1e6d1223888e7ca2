/*
 * Decodes AAC to 16-bit interleaved PCM and encodes it back, behind a table of C-style entries
 * working on an opaque handle. A handle starts empty and becomes a decoder or an encoder when one
 * of the two init entries opens its codec; both roles share the same context, packet, frame and
 * converter. Decoding runs each packet through the codec and the converter into a byte queue, from
 * which the caller's room is filled. Encoding converts one block, sends it and queues the
 * resulting access units, handing out one a call. Initialisation must therefore come before any
 * data, and a failed check is answered with a result code.
 */
#include "media/codecs/AACCodecLibrary.h"

#include "media/codecs/CodecLibraries.h"
#include "media/parsers/AACFraming.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// Sample frames in one encoder block. The block size is derived from it: 1024 * 2 channels * 2
// bytes = 4096 bytes for stereo, 2048 for mono.
constexpr int AACFrameSamples = 1024;
// The largest access unit a channel can take: 6144 bits.
constexpr int32_t MaxAccessUnitBytesPerChannel = 768;
// An ADTS frame length counts its own header, so a smaller value cannot be a frame.
constexpr int32_t ADTSShortestHeader = 7;
constexpr int32_t ADTSLongestHeader = 9; // with its CRC
// The bit rate of a caller that asks for none.
constexpr int32_t DefaultBitRatePerChannel = 64000;

struct TAACCodec {
    AVCodecContext* Context = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    SwrContext* Resampler = nullptr;
    // Set when the decoder is initialised without a configuration; decides whether a call takes
    // one framed unit or all the bytes offered.
    bool ADTSInput = false;
    // Decoder: the format of the last decoded frame (0 before the first) and the samples the
    // caller had no room for yet.
    int32_t Channels = 0;
    int32_t SampleRate = 0;
    std::vector<uint8_t> Pending;
    // Encoder: the position of the next block in sample frames, 1024 further after each block
    // sent.
    int64_t NextPts = 0;
    // Encoder: the access units not handed out yet, and whether the stream has ended.
    std::deque<std::vector<uint8_t>> Units;
    // Once set, blocks are refused and the codec is not told of the end a second time.
    bool Ended = false;

    ~TAACCodec() { Close(); }
    // The libav free functions accept null and reset the pointer they are given, so this may run
    // on a handle half opened, closed already or never opened.
    void Close() {
        swr_free(&Resampler);
        av_frame_free(&Frame);
        av_packet_free(&Packet);
        avcodec_free_context(&Context);
        Pending.clear();
        Units.clear();
        Ended = false;
        Channels = 0;
        SampleRate = 0;
        NextPts = 0;
    }
    // Closing first lets a handle be initialised again, dropping all samples and units of its
    // former use. When an allocation fails, what was obtained stays in the fields for the next
    // Close or the destructor.
    bool Open(const AVCodec* codecClass) {
        Close();
        if (!codecClass)
            return false;
        Context = avcodec_alloc_context3(codecClass);
        Packet = av_packet_alloc();
        Frame = av_frame_alloc();
        return Context && Packet && Frame;
    }
};

void* AACCreate() {
    return new TAACCodec();
}

void AACFree(void* handle) {
    delete static_cast<TAACCodec*>(handle);
}

bool AACInitDecoder(void* handle, const uint8_t* config, int32_t configLen) {
    auto* codec = static_cast<TAACCodec*>(handle);
    if (!codec || configLen < 0 || !codec->Open(avcodec_find_decoder(AV_CODEC_ID_AAC)))
        return false;
    codec->ADTSInput = !config || configLen == 0;
    if (!codec->ADTSInput) {
        // The buffer must come from libav's allocator because the context frees it, and needs
        // zeroed padding because the bit reader may read past the end.
        codec->Context->extradata =
            static_cast<uint8_t*>(av_mallocz(size_t(configLen) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!codec->Context->extradata)
            return false;
        std::memcpy(codec->Context->extradata, config, size_t(configLen));
        codec->Context->extradata_size = configLen;
    }
    if (avcodec_open2(codec->Context, codec->Context->codec, nullptr) < 0) {
        codec->Close();
        return false;
    }
    return true;
}

// Converts the decoded frame into 16-bit interleaved samples behind the pending ones, setting the
// converter up again when the frame's format changed.
bool QueueDecodedSamples(TAACCodec& codec) {
    AVFrame& frame = *codec.Frame;
    const int32_t channels = frame.ch_layout.nb_channels;
    if (channels <= 0 || frame.sample_rate <= 0)
        return false;
    // The converter keeps the sample rate and only changes the sample format, so it depends on the
    // input format alone and is reused from frame to frame.
    if (!codec.Resampler || channels != codec.Channels || frame.sample_rate != codec.SampleRate) {
        swr_free(&codec.Resampler);
        if (swr_alloc_set_opts2(&codec.Resampler, &frame.ch_layout, AV_SAMPLE_FMT_S16, frame.sample_rate,
                                &frame.ch_layout, static_cast<AVSampleFormat>(frame.format),
                                frame.sample_rate, 0, nullptr) < 0 ||
            swr_init(codec.Resampler) < 0)
            return false;
        codec.Channels = channels;
        codec.SampleRate = frame.sample_rate;
    }
    const size_t start = codec.Pending.size();
    // Room is made for the whole frame first, then cut to what was converted: 1024 stereo samples
    // take 4096 bytes. On failure the queue returns to its former length.
    codec.Pending.resize(start + size_t(frame.nb_samples) * size_t(channels) * 2);
    uint8_t* out = codec.Pending.data() + start;
    const int converted = swr_convert(codec.Resampler, &out, frame.nb_samples,
                                      const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (converted < 0) {
        codec.Pending.resize(start);
        return false;
    }
    codec.Pending.resize(start + size_t(converted) * size_t(channels) * 2);
    return true;
}

// Both length pointers must be valid, as they are read before anything is checked. They are zeroed
// at once, so every early return reports nothing consumed and nothing produced.
int32_t AACDecodeData(void* handle, const uint8_t* input, int32_t* inputLen, uint8_t* output,
                      int32_t* outputLen) {
    auto* codec = static_cast<TAACCodec*>(handle);
    const int32_t offered = *inputLen;
    const int32_t room = *outputLen;
    *inputLen = 0;
    *outputLen = 0;
    if (!codec || !codec->Context || !input || !output || offered < 0 || room < 0)
        return AACFailure;
    int32_t take = offered;
    if (codec->ADTSInput) {
        // A header cut short waits for the rest; bytes that are no header, or a header whose
        // frame cannot even hold it, are refused.
        take = ADTSFrameLength(input, offered);
        // With no length found, 5 bytes offered ask for more, while 20 bytes fail.
        if (take < 0)
            return offered < ADTSLongestHeader ? AACNeedMoreData : AACFailure;
        if (take < ADTSShortestHeader)
            return AACFailure;
        // With a frame of 400 bytes and 300 offered, nothing is consumed: the caller must offer
        // the same bytes again with the rest behind them.
        if (take > offered)
            return AACNeedMoreData;
    }
    // Offering 0 bytes to a decoder with a configuration skips the codec and only hands out
    // pending samples. An empty packet must not be sent, since libavcodec takes it as the end of
    // the stream.
    if (take > 0) {
        AVPacket* packet = codec->Packet;
        packet->data = const_cast<uint8_t*>(input); // not reference-counted: the decoder copies it
        packet->size = take;
        int result = avcodec_send_packet(codec->Context, packet);
        // The bytes belong to the caller, so the packet must not point at them after this call.
        packet->data = nullptr;
        packet->size = 0;
        while (result >= 0) {
            result = avcodec_receive_frame(codec->Context, codec->Frame);
            if (result < 0)
                break;
            const bool queued = QueueDecodedSamples(*codec);
            av_frame_unref(codec->Frame);
            if (!queued)
                return AACFailure;
        }
        // EAGAIN is the normal way out: every frame has been taken and the codec wants input. An
        // error from sending skips the loop and ends here too.
        if (result != AVERROR(EAGAIN))
            return AACFailure;
    }
    // With 4096 bytes pending and room for 3000, 1096 stay at the front of the queue for the next
    // call.
    const auto produced = static_cast<int32_t>(std::min<size_t>(codec->Pending.size(), size_t(room)));
    std::memcpy(output, codec->Pending.data(), size_t(produced));
    codec->Pending.erase(codec->Pending.begin(), codec->Pending.begin() + produced);
    *inputLen = take;
    *outputLen = produced;
    return AACSuccess;
}

bool AACGetAudioParameters(void* handle, TAACAudioParameters* parameters) {
    const auto* codec = static_cast<const TAACCodec*>(handle);
    if (!codec || !parameters || codec->Channels == 0)
        return false;
    *parameters = {0, 0, codec->Channels, codec->SampleRate, 16};
    return true;
}

// The unnamed flag is ignored; the channel count alone decides. Stereo gives a block of 4096
// bytes, at most 1536 bytes of output and, with no bit rate asked for, 128000 bit/s.
bool AACInitEncoder(void* handle, int32_t sampleRate, int32_t channels, int32_t bitRate, bool,
                    int32_t* blockSize, int32_t* maxOutput) {
    auto* codec = static_cast<TAACCodec*>(handle);
    *blockSize = 0;
    *maxOutput = 0;
    if (!codec || sampleRate <= 0 || channels < 1 || channels > 2 ||
        !codec->Open(avcodec_find_encoder(AV_CODEC_ID_AAC)))
        return false;
    AVCodecContext* context = codec->Context;
    context->sample_rate = sampleRate;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->bit_rate = bitRate > 0 ? bitRate : DefaultBitRatePerChannel * channels;
    // Makes one timestamp unit one sample frame, which is how NextPts counts.
    context->time_base = AVRational{1, sampleRate};
    av_channel_layout_default(&context->ch_layout, channels);
    // A codec with another frame size is refused, because the block size told to the caller rests
    // on 1024.
    if (avcodec_open2(context, context->codec, nullptr) < 0 || context->frame_size != AACFrameSamples ||
        swr_alloc_set_opts2(&codec->Resampler, &context->ch_layout, AV_SAMPLE_FMT_FLTP, sampleRate,
                            &context->ch_layout, AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr) < 0 ||
        swr_init(codec->Resampler) < 0) {
        codec->Close();
        return false;
    }
    // One frame serves every block: the codec takes a reference while it reads the samples and
    // lets it go before the next block, so the buffer is written again in place.
    AVFrame* frame = codec->Frame;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = AACFrameSamples;
    frame->sample_rate = sampleRate;
    // The buffer is sized from the format, sample count and layout, so these must be set before it
    // is allocated.
    if (av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0 ||
        av_frame_get_buffer(frame, 0) < 0) {
        codec->Close();
        return false;
    }
    codec->Channels = channels;
    codec->SampleRate = sampleRate;
    *blockSize = AACFrameSamples * channels * 2;
    *maxOutput = MaxAccessUnitBytesPerChannel * channels;
    return true;
}

// Sends one block of input (none: the end of the stream) and keeps every access unit the codec
// gives back.
int32_t SendAndReceive(TAACCodec& codec, const uint8_t* input) {
    AVFrame* frame = nullptr;
    if (input) {
        frame = codec.Frame;
        // A new buffer only should the codec still hold this one.
        if (av_frame_make_writable(frame) < 0 ||
            swr_convert(codec.Resampler, frame->extended_data, AACFrameSamples, &input, AACFrameSamples) !=
                AACFrameSamples)
            return AACFailure;
        frame->pts = codec.NextPts;
    }
    // A null frame starts the draining: the codec then gives its remaining packets until it
    // answers AVERROR_EOF, where after a block it stops with EAGAIN.
    int result = avcodec_send_frame(codec.Context, frame);
    if (result < 0)
        return AACFailure;
    if (input)
        codec.NextPts += AACFrameSamples;
    while ((result = avcodec_receive_packet(codec.Context, codec.Packet)) >= 0) {
        // The bytes are copied because the packet is released and used again for the next unit.
        codec.Units.emplace_back(codec.Packet->data, codec.Packet->data + codec.Packet->size);
        av_packet_unref(codec.Packet);
    }
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? AACSuccess : AACFailure;
}

int32_t AACEncodeData(void* handle, const uint8_t* input, int32_t blockSize, uint8_t* output,
                      int32_t* outputLen) {
    auto* codec = static_cast<TAACCodec*>(handle);
    const int32_t room = *outputLen;
    *outputLen = 0;
    // Also turns away a handle that was initialised as a decoder.
    if (!codec || !codec->Context || !av_codec_is_encoder(codec->Context->codec) || !output)
        return AACFailure;
    const bool end = !input && blockSize == 0;
    if (!end && (!input || codec->Ended || blockSize != AACFrameSamples * codec->Channels * 2))
        return AACFailure;
    // Every block is sent, but the end only once, since libavcodec refuses a second null frame.
    // Later end calls just empty the queue.
    if (!end || !codec->Ended) {
        codec->Ended = end;
        if (SendAndReceive(*codec, input) != AACSuccess)
            return AACFailure;
    }
    if (codec->Units.empty())
        return AACSuccess;
    const std::vector<uint8_t>& unit = codec->Units.front();
    // A unit too large for the room stays queued. The block of this call is already encoded by
    // then, so offering it again would encode it twice; room for `maxOutput` bytes avoids this.
    if (int32_t(unit.size()) > room)
        return AACFailure;
    std::memcpy(output, unit.data(), unit.size());
    *outputLen = int32_t(unit.size());
    // Removed only after the copy, since `unit` refers to the element itself.
    codec->Units.pop_front();
    return AACSuccess;
}

} // namespace

// The create and free entries of decoder and encoder lead to the same two functions, as the role
// is chosen only at initialisation. The version stated here and the three version entries must be
// changed together.
TLibraryBinding AACCodecLibraryBinding() {
    TLibraryBinding binding;
    binding.FileName = QStringLiteral("KSV32CodecAAC.dll");
    binding.Version = {2, 0, 0};
    binding.EntryPoints = {
        {"AACCreateDecoder", AsLibraryEntry<TAACCreateProc>(&AACCreate)},
        {"AACFreeDecoder", AsLibraryEntry<TAACFreeProc>(&AACFree)},
        {"AACInitDecoder", AsLibraryEntry<TAACInitDecoderProc>(&AACInitDecoder)},
        {"AACDecodeData", AsLibraryEntry<TAACDecodeDataProc>(&AACDecodeData)},
        {"AACGetAudioParameters", AsLibraryEntry<TAACGetAudioParametersProc>(&AACGetAudioParameters)},
        {"AACCreateEncoder", AsLibraryEntry<TAACCreateProc>(&AACCreate)},
        {"AACFreeEncoder", AsLibraryEntry<TAACFreeProc>(&AACFree)},
        {"AACInitEncoder", AsLibraryEntry<TAACInitEncoderProc>(&AACInitEncoder)},
        {"AACEncodeData", AsLibraryEntry<TAACEncodeDataProc>(&AACEncodeData)},
        {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<2>)},
        {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
        {"GetBugfixVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
    };
    return binding;
}
