/*
 * Decodes audio frames to PCM, either by pointing into the frame (linear PCM) or through functions
 * looked up by name in a codec library. The AAC and speech variants append the frame to input_,
 * and DecodeBuffered drains it into decoded_, so a frame may yield output from bytes that came
 * earlier. The FFmpeg variants decode one frame per call and copy its samples to their own
 * storage. In these library variants the handle is matched to the frame's configuration before
 * decoding, and remade when it differs.
 */
#include "media/codecs/AudioDecoderVariants.h"

#include "media/codecs/AACCodecLibrary.h"
#include "media/parsers/AACFraming.h"

#include <algorithm>
#include <cstring>

namespace {

// What the AAC and speech libraries answer when the input holds no whole frame yet; any other
// non-zero answer refuses the input.
constexpr int32_t LibraryNeedsMoreData = AACNeedMoreData;

constexpr int32_t SpeechSampleRate = 8000;
constexpr int32_t SpeechBitsPerSample = 16;

void SetSpeechOutput(TPCMAudioData& output, const uint8_t* data, int32_t len, double timestamp) {
    output.Info = {1, SpeechSampleRate, SpeechBitsPerSample};
    output.Data = data;
    output.Len = len;
    output.Timestamp = timestamp;
}

template <typename Fn>
Fn AACProc(const char* name) {
    return CodecLibraries().Library(clCodecAAC).Proc<Fn>(name);
}

template <typename Fn>
Fn SpeechProc(const char* name) {
    return CodecLibraries().Library(clSpeechCodecs).Proc<Fn>(name);
}

} // namespace

bool TAudioDecoderLPCM::DecodeAudioFrame(const TAudioFrame& Frame, TPCMAudioData& Output) {
    TPackagedPCMInfo info;
    if (Frame.FrameType != 1 || !ReadPackagedPCMFrame(Frame, info))
        return false;
    Output.Info = {info.Channels, static_cast<int32_t>(info.SamplesPerSecond), info.BitsPerSample};
    Output.Data = info.Data;
    Output.Len = info.Len;
    Output.Timestamp = Frame.Timestamp;
    return true;
}

int32_t TAudioDecoderBufferedIPP::DecodeBuffered(
    const std::function<int32_t(const uint8_t*, int32_t*, uint8_t*, int32_t*)>& call) {
    const int32_t size = input_.GetSize();
    int32_t consumed = 0;
    int32_t produced = 0;
    bool succeeded = false;
    bool refused = false;
    // Each turn offers the rest of the input and the rest of the area. With 32778 input bytes and
    // a library that makes two bytes from one, the first call uses 32768 and fills the 65536, and
    // the 10 left over stay in input_.
    while (consumed < size && produced < DecodedAreaSize) {
        int32_t in = size - consumed;
        int32_t out = DecodedAreaSize - produced;
        const int32_t result = call(input_.Data() + consumed, &in, decoded_.data() + produced, &out);
        if (result != 0) {
            refused = result != LibraryNeedsMoreData;
            break;
        }
        succeeded = true;
        consumed += in;
        produced += out;
        // Success without using any input could otherwise repeat the same call without end.
        if (in == 0)
            break;
    }
    // A refusal empties the whole buffer, as the bad bytes would otherwise stand in front of the
    // next frame. A request for more data removes just the consumed bytes and leaves the tail to
    // be completed.
    if (refused)
        input_.ClearBuffer(rmKeepMemory);
    else
        input_.DeleteBuffer(consumed);
    // -1 is kept apart from 0, since a call may succeed and use input without producing samples.
    return succeeded ? produced : -1;
}

TAudioDecoderAACIPP::~TAudioDecoderAACIPP() {
    if (handle_)
        if (const auto free = AACProc<TAACFreeProc>("AACFreeDecoder"))
            free(handle_);
}

bool TAudioDecoderAACIPP::Reinitialize(const QByteArray& config) {
    const auto create = AACProc<TAACCreateProc>("AACCreateDecoder");
    const auto free = AACProc<TAACFreeProc>("AACFreeDecoder");
    const auto init = AACProc<TAACInitDecoderProc>("AACInitDecoder");
    // Cleared first so that any early return below makes the next frame try again.
    initialized_ = false;
    if (!create || !free || !init)
        return false;
    if (handle_)
        free(handle_);
    handle_ = create();
    const auto* bytes = config.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(config.constData());
    // When init fails the new handle stays in handle_, to be freed by the next attempt or the
    // destructor.
    if (!handle_ || !init(handle_, bytes, static_cast<int32_t>(config.size())))
        return false;
    initialized_ = true;
    config_ = config;
    // Bytes left from the old configuration would be misread by the new handle.
    input_.ClearBuffer(rmKeepMemory);
    return true;
}

bool TAudioDecoderAACIPP::DecodeAudioFrame(const TAudioFrame& Frame, TPCMAudioData& Output) {
    if (!GetDecoderActivated())
        return false;
    if (Frame.FrameType == 800) {
        TAACFrameData frameData;
        if (!ExtractAACFrameData(Frame, frameData))
            return false;
        // A handle made for ADTS frames (no configuration) is remade too.
        if ((!initialized_ || frameData.ConfigData != config_) && !Reinitialize(frameData.ConfigData))
            return false;
        input_.AppendBuffer(frameData.Data, frameData.Len);
    } else if (Frame.FrameType == 801) {
        // An empty config_ marks a handle made for ADTS. A run of 801 frames therefore keeps its
        // handle, while the first one after packaged frames with a configuration gets a new one.
        if ((!initialized_ || !config_.isEmpty()) && !Reinitialize(QByteArray()))
            return false;
        input_.AppendBuffer(Frame.Data, Frame.Len);
    } else {
        return false;
    }
    const auto decode = AACProc<TAACDecodeDataProc>("AACDecodeData");
    const auto parameters = AACProc<TAACGetAudioParametersProc>("AACGetAudioParameters");
    if (!decode || !parameters)
        return false;
    const int32_t produced =
        DecodeBuffered([&](const uint8_t* in, int32_t* inLen, uint8_t* out, int32_t* outLen) {
            return decode(handle_, in, inLen, out, outLen);
        });
    // The format is asked for after decoding because an ADTS stream gives it in its frame headers,
    // not at initialisation.
    TAACAudioParameters format{};
    if (!parameters(handle_, &format) || produced < 0)
        return false;
    Output.Info = {format.Channels, format.SamplesPerSecond, format.BitsPerSample};
    Output.Data = decoded_.data();
    Output.Len = produced;
    Output.Timestamp = Frame.Timestamp;
    return true;
}

TAudioDecoderSpeechIPP::~TAudioDecoderSpeechIPP() {
    if (handle_)
        if (const auto free = SpeechProc<TFreeSpeechCodecProc>("FreeSpeechDecoder"))
            free(handle_);
}

bool TAudioDecoderSpeechIPP::DecodeAudioFrame(const TAudioFrame& Frame, TPCMAudioData& Output) {
    if (!GetDecoderActivated())
        return false;
    const std::optional<TSpeechSetup> setup = SetupFor(Frame.FrameType);
    const auto create = SpeechProc<TCreateSpeechCodecProc>("CreateSpeechDecoder");
    const auto free = SpeechProc<TFreeSpeechCodecProc>("FreeSpeechDecoder");
    const auto init = SpeechProc<TInitSpeechCodecProc>("InitSpeechDecoder");
    const auto decode = SpeechProc<TSpeechDecodeDataProc>("SpeechDecodeData");
    if (!setup || !create || !free || !init || !decode)
        return false;
    // Mode is not compared because it follows from Kind: 3 for kinds 0 and 1, 0 for kind 2. A step
    // from code 404 to 405 changes BitRate from 16000 to 24000 and so remakes the handle.
    if (!initialized_ || setup->Kind != setup_.Kind || setup->Law != setup_.Law ||
        setup->BitRate != setup_.BitRate) {
        initialized_ = false;
        if (handle_)
            free(handle_);
        handle_ = create();
        if (!handle_ ||
            !init(handle_, setup->Kind, setup->Law, setup->BitRate, SpeechSampleRate, SpeechBitsPerSample, 1))
            return false;
        initialized_ = true;
        setup_ = *setup;
        input_.ClearBuffer(rmKeepMemory);
    }
    input_.AppendBuffer(Frame.Data, Frame.Len);
    const int32_t produced =
        DecodeBuffered([&](const uint8_t* in, int32_t* inLen, uint8_t* out, int32_t* outLen) {
            return decode(handle_, setup_.Mode, in, inLen, out, outLen);
        });
    if (produced < 0)
        return false;
    SetSpeechOutput(Output, decoded_.data(), produced, Frame.Timestamp);
    return true;
}

std::optional<TAudioDecoderSpeechIPP::TSpeechSetup> TAudioDecoderG711IPP::SetupFor(uint16_t frameType) const {
    constexpr int32_t G711BitRate = 64000;
    constexpr int32_t G711Mode = 3;
    if (frameType == 100)
        return TSpeechSetup{0, 1, G711BitRate, G711Mode};
    if (frameType == 101)
        return TSpeechSetup{1, 2, G711BitRate, G711Mode};
    return std::nullopt;
}

std::optional<TAudioDecoderSpeechIPP::TSpeechSetup> TAudioDecoderG726IPP::SetupFor(uint16_t frameType) const {
    constexpr int32_t G726Kind = 2;
    constexpr int32_t G726Mode = 0;
    if (frameType < 404 || frameType > 407)
        return std::nullopt;
    // Code 406 gives 16000 + 2 x 8000 = 32000 bit/s, which is 4 bits for each of 8000 samples per
    // second.
    return TSpeechSetup{G726Kind, 0, 16000 + (frameType - 404) * 8000, G726Mode};
}

TAudioDecoderFFMPEG::~TAudioDecoderFFMPEG() {
    CodecsFreeCodec(codec_);
}

bool TAudioDecoderFFMPEG::DecodeAudioFrame(const TAudioFrame& Frame, TPCMAudioData& Output) {
    int32_t audioCodec = 0;
    int32_t bits = 0;
    if (!CodecFor(Frame.FrameType, audioCodec, bits))
        return false;
    if (!codec_ || audioCodec != audioCodec_ || bits != bits_) {
        CodecsFreeCodec(codec_);
        codec_ = CodecsCreateAudioDecoder(audioCodec, bits);
        // The -1 values match no real set-up, and the null codec_ makes the next frame try again.
        audioCodec_ = codec_ ? audioCodec : -1;
        bits_ = codec_ ? bits : -1;
        if (!codec_)
            return false;
    }
    const TCodecLibraryBinding& library = CodecLibraries().Library(clCodecs);
    const auto decode = library.Proc<TDecodeAudioPacketProc>("DecodeAudioPacket");
    const auto frameData = library.Proc<TGetAVFrameDataProc>("GetAVFrameData");
    const auto freeFrame = library.Proc<TFreeAVFrameProc>("FreeAVFrame");
    if (!decode || !frameData || !freeFrame)
        return false;
    uint8_t gotSamples = 0;
    int32_t returnCode = 0;
    void* samples = decode(codec_, Frame.Data, Frame.Len, &gotSamples, &returnCode);
    uint8_t* data = nullptr;
    int32_t lineSize = 0;
    const bool got = samples && gotSamples != 0 && frameData(samples, 0, &data, &lineSize) && lineSize > 0;
    if (got) {
        // The limit keeps the copy inside the decoded frame. For 160 bytes of G.711 OutputLength
        // asks for 320, and lineSize caps it if smaller.
        const int32_t len = std::min(OutputLength(Frame.Len, lineSize), lineSize);
        // The samples belong to the library's frame, so they are copied before freeFrame releases
        // it.
        samples_.assign(data, data + len);
    }
    if (samples)
        freeFrame(samples);
    if (!got)
        return false;
    SetSpeechOutput(Output, samples_.data(), static_cast<int32_t>(samples_.size()), Frame.Timestamp);
    return true;
}

bool TAudioDecoderG711FFMPEG::CodecFor(uint16_t frameType, int32_t& audioCodec, int32_t& bits) const {
    audioCodec = frameType == 100 ? 1 : 2;
    bits = 0;
    return true;
}

int32_t TAudioDecoderG711FFMPEG::OutputLength(int32_t frameLen, int32_t) const {
    return 2 * frameLen;
}

int32_t G726BitsPerCodeWord(uint16_t frameType) {
    // Codes rise by one with the word size in both ranges: 400 and 404 give 2, 403 and 407 give 5.
    if (frameType >= 400 && frameType <= 403)
        return frameType - 398;
    if (frameType >= 404 && frameType <= 407)
        return frameType - 402;
    return -1;
}

// An unknown code such as 408 gives -1 bits and so false, which stops the caller before it makes a
// codec.
bool TAudioDecoderG726BaseFFMPEG::CodecFor(uint16_t frameType, int32_t& audioCodec, int32_t& bits) const {
    bits = G726BitsPerCodeWord(frameType);
    audioCodec = GetAudioCodec();
    return bits > 0;
}

int32_t TAudioDecoderG726BaseFFMPEG::OutputLength(int32_t, int32_t sampleBytes) const {
    return sampleBytes;
}
