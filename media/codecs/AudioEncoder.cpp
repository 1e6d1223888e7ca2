#include "media/codecs/AudioEncoder.h"

#include "foundation/config/Config.h"
#include "media/codecs/AACCodecLibrary.h"
#include "media/codecs/VideoDecoder.h"
#include "media/parsers/AACFraming.h"

namespace {

template <typename T>
std::unique_ptr<TAudioEncoder> Make() {
    return std::make_unique<T>();
}

const TAudioEncoderClass G711Class = {aeG711FFMPEG, actG711, clCodecs, "AudioEncoder_G711_FFMPEG_Activated",
                                      &Make<TAudioEncoderG711FFMPEG>};
const TAudioEncoderClass G726Class = {aeG726FFMPEG, actG726, clCodecs, "AudioEncoder_G726_FFMPEG_Activated",
                                      &Make<TAudioEncoderG726FFMPEG>};
const TAudioEncoderClass AACClass = {aeAACIPP, actAAC, clCodecAAC, "AudioEncoder_AAC_IPP_Activated",
                                     &Make<TAudioEncoderAACIPP>};

template <typename Fn>
Fn AACProc(const char* name) {
    return CodecLibraries().Library(clCodecAAC).Proc<Fn>(name);
}

} // namespace

bool TAudioEncoderClass::GetEncoderActivated() const {
    return CodecLibraries().IsLoaded(Library) &&
           ReadRegistryBoolean(QString::fromLatin1(VideoDecodersRegistryKey), QString::fromLatin1(SwitchName),
                               true);
}

TAudioEncoder::~TAudioEncoder() = default;

void TAudioEncoder::Initialize(const TPCMAudioInfo& PCMInfo, const TAudioBitstreamInfo& BitstreamInfo) {
    channels_ = PCMInfo.Channels;
    samplesPerSecond_ = PCMInfo.SamplesPerSecond;
    bitsPerSample_ = PCMInfo.BitsPerSample;
    law_ = BitstreamInfo.Law;
    bitRate_ = BitstreamInfo.Bitrate;
    initialized_ = true;
}

bool TAudioEncoder::TakeInput(const TPCMAudioData& PCMData) {
    if (!initialized_ || !GetEncoderActivated())
        return false;
    if (PCMData.Data && PCMData.Len > 0)
        input_.AppendBuffer(PCMData.Data, PCMData.Len);
    return true;
}

TAudioEncoderFFMPEG::~TAudioEncoderFFMPEG() {
    CodecsFreeCodec(codec_);
}

void TAudioEncoderFFMPEG::Initialize(const TPCMAudioInfo& PCMInfo, const TAudioBitstreamInfo& BitstreamInfo) {
    if (!GetEncoderActivated())
        return;
    initialized_ = false;
    CodecsFreeCodec(codec_);
    TAudioCodecParameters parameters;
    parameters.SetDefaults();
    parameters.Channels = PCMInfo.Channels;
    parameters.SampleRate = PCMInfo.SamplesPerSecond;
    parameters.BitsPerSample = PCMInfo.BitsPerSample;
    parameters.BitRate = BitstreamInfo.Bitrate;
    codec_ = CodecsCreateAudioEncoder(CodecFor(BitstreamInfo), parameters);
    if (!codec_)
        return;
    input_.ClearBuffer(rmKeepMemory);
    TAudioEncoder::Initialize(PCMInfo, BitstreamInfo);
}

bool TAudioEncoderFFMPEG::EncodePCMData(const TPCMAudioData& PCMData, TAudioFrame& Output) {
    const auto encode = CodecLibraries().Library(clCodecs).Proc<TEncodeAudioPacketProc>("EncodeAudioPacket");
    if (!encode || !TakeInput(PCMData))
        return false;
    int32_t consumed = 0;
    int32_t produced = 0;
    bool encoded = false;
    while (consumed < input_.GetSize()) {
        int32_t in = input_.GetSize() - consumed;
        int32_t out = EncodedAreaSize - produced;
        const int32_t result =
            encode(codec_, input_.Data() + consumed, &in, encoded_.data() + produced, &out);
        // 1: too few samples left, or no room for them.
        if (result != 0)
            break;
        consumed += in;
        produced += out;
        encoded = true;
    }
    input_.DeleteBuffer(consumed);
    if (!encoded)
        return false;
    Output.Data = encoded_.data();
    Output.Len = produced;
    Output.Timestamp = PCMData.Timestamp;
    Output.FrameType = FrameType();
    return true;
}

std::int32_t TAudioEncoderG711FFMPEG::CodecFor(const TAudioBitstreamInfo& BitstreamInfo) const {
    return BitstreamInfo.Law == alALaw ? 1 : 2;
}

std::uint16_t TAudioEncoderG711FFMPEG::FrameType() const {
    return law_ == alALaw ? 100 : 101;
}

std::int32_t TAudioEncoderG726FFMPEG::CodecFor(const TAudioBitstreamInfo&) const {
    return 0;
}

std::uint16_t TAudioEncoderG726FFMPEG::FrameType() const {
    switch (bitRate_) {
    case 16000:
        return 400;
    case 24000:
        return 401;
    case 32000:
        return 402;
    case 40000:
        return 403;
    default:
        return 0;
    }
}

TAudioEncoderAACIPP::~TAudioEncoderAACIPP() {
    if (handle_)
        if (const auto free = AACProc<TAACFreeProc>("AACFreeEncoder"))
            free(handle_);
}

void TAudioEncoderAACIPP::Initialize(const TPCMAudioInfo& PCMInfo, const TAudioBitstreamInfo& BitstreamInfo) {
    const auto create = AACProc<TAACCreateProc>("AACCreateEncoder");
    const auto free = AACProc<TAACFreeProc>("AACFreeEncoder");
    const auto init = AACProc<TAACInitEncoderProc>("AACInitEncoder");
    if (!GetEncoderActivated() || !create || !free || !init)
        return;
    initialized_ = false;
    if (handle_)
        free(handle_);
    handle_ = create();
    if (!handle_ ||
        !init(handle_, PCMInfo.SamplesPerSecond, PCMInfo.Channels, BitstreamInfo.Bitrate,
              PCMInfo.Channels == 2, &blockSize_, &maxBlockOutput_) ||
        blockSize_ <= 0)
        return;
    input_.ClearBuffer(rmKeepMemory);
    TAudioEncoder::Initialize(PCMInfo, BitstreamInfo);
}

bool TAudioEncoderAACIPP::EncodePCMData(const TPCMAudioData& PCMData, TAudioFrame& Output) {
    const auto encode = AACProc<TAACEncodeDataProc>("AACEncodeData");
    if (!encode || !TakeInput(PCMData))
        return false;
    int32_t consumed = 0;
    int32_t produced = 0;
    bool encoded = false;
    // A block is only started with room for the most it can give, since the codec takes it whole.
    while (input_.GetSize() - consumed >= blockSize_ && EncodedAreaSize - produced >= maxBlockOutput_) {
        int32_t out = EncodedAreaSize - produced;
        if (encode(handle_, input_.Data() + consumed, blockSize_, encoded_.data() + produced, &out) != 0)
            break;
        consumed += blockSize_;
        produced += out;
        encoded = encoded || out > 0;
    }
    input_.DeleteBuffer(consumed);
    if (!encoded)
        return false;
    TAACAudioSpecificConfig config;
    config.AudioObjectType = 2;
    config.SamplingRate = PCMData.Info.SamplesPerSecond;
    config.ChannelConfiguration = PCMData.Info.Channels;
    QByteArray configBytes;
    BuildAudioSpecificConfig(config, configBytes);
    BuildPackagedAACFrame(packaged_, configBytes, encoded_.data(), Output, PCMData.Timestamp, produced);
    return true;
}

const TAudioEncoderClass& TAudioEncoderG711FFMPEG::GetClass() const {
    return G711Class;
}

const TAudioEncoderClass& TAudioEncoderG726FFMPEG::GetClass() const {
    return G726Class;
}

const TAudioEncoderClass& TAudioEncoderAACIPP::GetClass() const {
    return AACClass;
}

const TAudioEncoderClass* GetAudioEncoderClass(TAudioCompressionType Compression) {
    switch (Compression) {
    case actG711:
        return &G711Class;
    case actG726:
        return &G726Class;
    case actAAC:
        return &AACClass;
    default:
        return nullptr;
    }
}

std::unique_ptr<TAudioEncoder> CreateAudioEncoder(TAudioCompressionType Compression) {
    const TAudioEncoderClass* c = GetAudioEncoderClass(Compression);
    return c ? c->Create() : nullptr;
}
