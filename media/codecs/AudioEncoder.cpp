/*
 * PCM handed over in blocks of varying size gathers in input_, is encoded by procedures looked up
 * in the codec libraries, and comes back as frames built from encoded_. GetAudioEncoderClass picks
 * a static record by compression; its Create makes the encoder, which takes samples only after a
 * successful Initialize. The FFMPEG encoders put as many steps as they can into one frame. The AAC
 * encoder gives one unit a call and derives its time from samplesTaken_, unitsGiven_ and marks_,
 * so these must stay in step with the input, and Flush drains what is left.
 */
#include "media/codecs/AudioEncoder.h"

#include "foundation/config/Config.h"
#include "media/codecs/AACCodecLibrary.h"
#include "media/codecs/VideoDecoder.h"
#include "media/parsers/AACFraming.h"
#include "platform/base/DateTime.h"

#include <algorithm>
#include <cstring>

namespace {

// Create needs one function type for all classes, so this returns the base pointer, where
// std::make_unique<T> alone returns a pointer to T.
template <typename T>
std::unique_ptr<TAudioEncoder> MakeAudioEncoder() {
    return std::make_unique<T>();
}

const TAudioEncoderClass G711Class = {aeG711FFMPEG, actG711, clCodecs, "AudioEncoder_G711_FFMPEG_Activated",
                                      &MakeAudioEncoder<TAudioEncoderG711FFMPEG>};
const TAudioEncoderClass G726Class = {aeG726FFMPEG, actG726, clCodecs, "AudioEncoder_G726_FFMPEG_Activated",
                                      &MakeAudioEncoder<TAudioEncoderG726FFMPEG>};
const TAudioEncoderClass AACClass = {aeAACIPP, actAAC, clCodecAAC, "AudioEncoder_AAC_IPP_Activated",
                                     &MakeAudioEncoder<TAudioEncoderAACIPP>};

// The procedure is looked up at each use and not kept, so callers test the result before calling
// it.
template <typename Fn>
Fn AACEncoderProc(const char* name) {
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

bool TAudioEncoder::Flush(TAudioFrame&) {
    return false;
}

bool TAudioEncoder::TakeInput(const TPCMAudioData& PCMData) {
    // Activation is checked again on each call, so an encoder switched off after Initialize takes
    // no more samples.
    if (!initialized_ || !GetEncoderActivated())
        return false;
    // An empty block still answers true, which lets a caller go on with input left from an earlier
    // call.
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
    // Cleared before the codec is replaced, so a refused format leaves an encoder that takes no
    // samples; the base call at the end sets it again.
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
    // Samples left from the former format must not reach the new codec.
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
        // in and out carry the available room into the library and the bytes used back out. If a
        // step takes 160 bytes and gives 80, 480 buffered bytes end with consumed at 480 and
        // produced at 240.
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
    // This is the time of the call's own block, even when the frame begins with samples left from
    // an earlier call.
    Output.Timestamp = PCMData.Timestamp;
    Output.FrameType = FrameType();
    return true;
}

// Runs before the base has stored law_, so the law has to come from the argument.
std::int32_t TAudioEncoderG711FFMPEG::CodecFor(const TAudioBitstreamInfo& BitstreamInfo) const {
    return BitstreamInfo.Law == alALaw ? 1 : 2;
}

std::uint16_t TAudioEncoderG711FFMPEG::FrameType() const {
    return law_ == alALaw ? 100 : 101;
}

// One number serves all rates; the rate itself reaches the library as the BitRate parameter.
std::int32_t TAudioEncoderG726FFMPEG::CodecFor(const TAudioBitstreamInfo&) const {
    return 0;
}

std::uint16_t TAudioEncoderG726FFMPEG::FrameType() const {
    // At 8000 samples a second the code is 398 plus the bits per sample: 32000 / 8000 = 4 gives
    // 402.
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
        if (const auto free = AACEncoderProc<TAACFreeProc>("AACFreeEncoder"))
            free(handle_);
}

void TAudioEncoderAACIPP::Initialize(const TPCMAudioInfo& PCMInfo, const TAudioBitstreamInfo& BitstreamInfo) {
    const auto create = AACEncoderProc<TAACCreateProc>("AACCreateEncoder");
    const auto free = AACEncoderProc<TAACFreeProc>("AACFreeEncoder");
    const auto init = AACEncoderProc<TAACInitEncoderProc>("AACInitEncoder");
    if (!GetEncoderActivated() || !create || !free || !init)
        return;
    initialized_ = false;
    if (handle_)
        free(handle_);
    handle_ = create();
    // init reports blockSize_ in bytes. It must be a positive multiple of BlockSamples because
    // their quotient serves as the bytes per sample frame: 2048 / 1024 = 2 for 16-bit mono. After
    // a refusal handle_ is kept for a later Initialize or the destructor to free.
    if (!handle_ ||
        !init(handle_, PCMInfo.SamplesPerSecond, PCMInfo.Channels, BitstreamInfo.Bitrate,
              PCMInfo.Channels == 2, &blockSize_, &maxBlockOutput_) ||
        blockSize_ <= 0 || blockSize_ % BlockSamples != 0)
        return;
    TAACAudioSpecificConfig config;
    config.AudioObjectType = 2;
    config.SamplingRate = PCMInfo.SamplesPerSecond;
    config.ChannelConfiguration = PCMInfo.Channels;
    BuildAudioSpecificConfig(config, config_);
    input_.ClearBuffer(rmKeepMemory);
    // With the counts back at zero the next unit is taken as the start-up unit again.
    marks_.clear();
    samplesTaken_ = 0;
    unitsGiven_ = 0;
    ended_ = false;
    TAudioEncoder::Initialize(PCMInfo, BitstreamInfo);
}

bool TAudioEncoderAACIPP::EncodePCMData(const TPCMAudioData& PCMData, TAudioFrame& Output) {
    if (ended_ || !TakeInput(PCMData))
        return false;
    if (PCMData.Data && PCMData.Len > 0) {
        // Marked before the count moves on, so the mark holds the index of the block's first
        // sample: blocks of 1500, 500 and 1000 give marks at 0, 1500 and 2000.
        marks_.push_back({samplesTaken_, PCMData.Timestamp});
        samplesTaken_ += PCMData.Len / (blockSize_ / BlockSamples);
    }
    return EncodeBlocks(Output);
}

bool TAudioEncoderAACIPP::EncodeBlocks(TAudioFrame& Output) {
    const auto encode = AACEncoderProc<TAACEncodeDataProc>("AACEncodeData");
    if (!encode)
        return false;
    std::int32_t consumed = 0;
    std::int32_t produced = 0;
    // Stops at the first unit, since the next encode would overwrite encoded_. For 4000 buffered
    // bytes and a block of 2048, one block is encoded and 1952 bytes wait.
    while (produced == 0 && input_.GetSize() - consumed >= blockSize_) {
        std::int32_t out = EncodedAreaSize;
        if (encode(handle_, input_.Data() + consumed, blockSize_, encoded_.data(), &out) != 0)
            break;
        consumed += blockSize_;
        produced = out;
    }
    input_.DeleteBuffer(consumed);
    return produced > 0 && Package(produced, Output);
}

bool TAudioEncoderAACIPP::Flush(TAudioFrame& Output) {
    const auto encode = AACEncoderProc<TAACEncodeDataProc>("AACEncodeData");
    if (!encode || !initialized_)
        return false;
    if (!ended_) {
        if (EncodeBlocks(Output))
            return true;
        // The last samples, short of a whole block, completed with silence.
        if (input_.GetSize() > 0) {
            std::vector<std::uint8_t> last(std::size_t(blockSize_), 0);
            // A failed block can leave more than one block buffered, so the copy is limited to the
            // size of last.
            std::memcpy(last.data(), input_.Data(), std::size_t(std::min(input_.GetSize(), blockSize_)));
            input_.ClearBuffer(rmKeepMemory);
            std::int32_t out = EncodedAreaSize;
            ended_ = encode(handle_, last.data(), blockSize_, encoded_.data(), &out) != 0;
            // ended_ is still false on this return; the next call finds the input empty, sets it
            // and starts draining the codec.
            if (!ended_ && out > 0)
                return Package(out, Output);
        }
        ended_ = true;
    }
    std::int32_t out = EncodedAreaSize;
    // A null input asks the codec for one held-back unit.
    if (encode(handle_, nullptr, 0, encoded_.data(), &out) != 0 || out <= 0)
        return false;
    return Package(out, Output);
}

std::int64_t TAudioEncoderAACIPP::FramesOwed() const {
    if (samplesTaken_ == 0)
        return 0;
    // The start-up unit, then one unit a block, the last block completed with silence.
    const std::int64_t due = (samplesTaken_ + BlockSamples - 1) / BlockSamples + 1;
    return std::max<std::int64_t>(due - unitsGiven_, 0);
}

TDateTime TAudioEncoderAACIPP::TimeOfSample(std::int64_t Index) const {
    if (marks_.empty())
        return 0;
    auto mark = marks_.begin();
    // Marks are in rising order, so this ends on the last one at or before Index. A negative Index
    // stays on the first mark and counts back from it: -1024 at 8000 Hz is 128 ms earlier.
    for (auto next = mark; next != marks_.end() && next->Sample <= Index; ++next)
        mark = next;
    return IncMilliSecond(mark->Time, (Index - mark->Sample) * 1000 / samplesPerSecond_);
}

bool TAudioEncoderAACIPP::Package(std::int32_t Bytes, TAudioFrame& Output) {
    // Unit k carries the sound of block k - 1: the first one is the codec's start-up.
    const std::int64_t first = (unitsGiven_ - 1) * BlockSamples;
    // Worked out before the marks are trimmed and the count moves on; the first unit gets sample
    // -1024, the third 1024.
    const TDateTime time = TimeOfSample(first);
    ++unitsGiven_;
    // The marks before the next unit's first sample are no longer asked for.
    while (marks_.size() > 1 && marks_[1].Sample <= first + BlockSamples)
        marks_.pop_front();
    BuildPackagedAACFrame(packaged_, config_, encoded_.data(), Output, time, Bytes);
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

// The encoder is made even when its library is missing; that shows only in Initialized after
// Initialize.
std::unique_ptr<TAudioEncoder> CreateAudioEncoder(TAudioCompressionType Compression) {
    const TAudioEncoderClass* c = GetAudioEncoderClass(Compression);
    return c ? c->Create() : nullptr;
}
