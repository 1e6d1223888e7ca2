/*
 * Holds the steps common to the video decoders, the ordered table of variants, and the dynamic
 * decoder that picks one to suit the stream. A frame given to the dynamic decoder first settles
 * which variant is in use, then goes to that variant's shared entry, which strips the metadata
 * block, calls the variant's DecodeData and post-processes the bitmap. Members set for the length
 * of one call tell DecodeData and the post-processing what the caller wants, so calls on one
 * decoder must not overlap.
 */
#include "media/codecs/VideoDecoder.h"

#include "foundation/config/Config.h"
#include "foundation/graphics/FastDIB.h"
#include "foundation/util/ModuleUtils.h"
#include "media/codecs/CodecLibraries.h"

#include <QFileInfo>

bool TVideoDecoderClass::GetDecoderActivated() const {
    // A class without a hardware test skips this check.
    if (HardwareEnabled && !HardwareEnabled())
        return false;
    // A class without a switch name is never activated; one with a name counts as on when the
    // registry holds no value.
    return SwitchName && ReadRegistryBoolean(QString::fromLatin1(VideoDecodersRegistryKey),
                                             QString::fromLatin1(SwitchName), true);
}

TVideoDecoder::~TVideoDecoder() = default;

TVideoDecoderWithHandle::TVideoDecoderWithHandle(void* handle) : handle_(handle) {}

TDecodeResult TVideoDecoder::DecodeVideoFrame(const TVideoFrame& frame, TFastDIB* output, int64_t tag) {
    if (!output || !IsInitialized() || !frame.Data || frame.Len <= 0)
        return drFailed;
    // The parsed metadata stays in the member because post-processing takes its filters from it,
    // also when a picture is drained later. A result of zero or less means there is no block to
    // skip.
    const int32_t block = ParseVideoFrameMetadata(frame.Data, frame.Len, &frameMetadata_);
    const int32_t skip = block > 0 ? block : 0;
    // A frame that holds nothing but its metadata block has no picture to give.
    if (skip >= frame.Len)
        return drFailed;
    frameTag_ = tag;
    // The frame's own tag is the default; DecodeData may replace it when the picture belongs to
    // another frame, or to an unknown one.
    pictureTag_ = tag;
    // Post-processing works on bitmaps only.
    if (planesWanted_ && !PostProcessingFiltersOf(frameMetadata_).IsEmpty())
        planesWanted_ = nullptr;
    const TDecodeResult result = DecodeData(frame.FrameType, frame.Data + skip, frame.Len - skip, *output);
    // Filters change the bitmap only, so they are skipped when the variant delivered planes or
    // when the caller wants no picture.
    if (result == drOK && pictureWanted_ && (!planesWanted_ || planesWanted_->IsEmpty()))
        PostProcessFrame(*output);
    return result;
}

TDecodeResult TVideoDecoder::DecodeVideoFrameYUV420(const TVideoFrame& frame, TFastDIB* output,
                                                    TYUV420Picture& planes, int64_t tag) {
    planes.Clear();
    // The destructor clears the pointer on return and on an exception alike. Otherwise a later
    // plain decode would write into planes that the caller may have destroyed.
    struct TNoPlanesAgain {
        TYUV420Picture*& wanted;
        ~TNoPlanesAgain() { wanted = nullptr; }
    } const noPlanesAgain{planesWanted_};
    planesWanted_ = &planes;
    return DecodeVideoFrame(frame, output, tag);
}

TDecodeResult TVideoDecoder::PassVideoFrame(const TVideoFrame& frame, int64_t tag) {
    // DecodeVideoFrame refuses a null output, so passing a frame needs a bitmap of its own, made
    // once and kept.
    if (!passOutput_)
        passOutput_ = std::make_unique<TFastDIB>();
    // Restores the flag even if decoding throws; left false, it would switch off post-processing
    // for the following frames.
    struct TWantedAgain {
        bool& wanted;
        ~TWantedAgain() { wanted = true; }
    } const wantedAgain{pictureWanted_};
    pictureWanted_ = false;
    return DecodeVideoFrame(frame, passOutput_.get(), tag);
}

TDecodeResult TVideoDecoder::DrainVideoFrame(TFastDIB* output) {
    if (!output || !IsInitialized())
        return drFailed;
    // No frame is handed in here, so the tag stays unknown unless DrainData sets it.
    frameTag_ = NoFrameTag;
    pictureTag_ = NoFrameTag;
    const TDecodeResult result = DrainData(*output);
    if (result == drOK)
        PostProcessFrame(*output);
    return result;
}

void TVideoDecoder::PostProcessFrame(TFastDIB& output) {
    postProcessing_.ApplyPostProcessing(output, PostProcessingFiltersOf(frameMetadata_));
}

// The row order is the order of preference: selection takes the first usable row. An H.264 frame
// thus tries Cuda, then QuickSync, then FFmpeg, then IPP.
const std::array<TVideoDecoderPreference, 15> VideoDecoderPreferenceTable = {{
    {vdJPEGIJL15, "JPEG Intel IJL 1.5"},
    {vdJPEGIPP, "JPEG Intel IPP"},
    {vdJPEGNative, "JPEG Native"},
    {vdMPEG4IPP, "MPEG-4 Intel IPP"},
    {vdMPEG4FFMPEG, "MPEG-4"},
    {vdH263IPP, "H.263 Intel IPP"},
    {vdH263FFMPEG, "H.263"},
    {vdH264Cuda, "H.264 NVidia Cuda"},
    {vdH264QuickSync, "H.264 Intel QuickSync"},
    {vdH264FFMPEG, "H.264"},
    {vdH264IPP, "H.264 Intel IPP"},
    {vdH265Cuda, "H.265 NVidia Cuda"},
    {vdH265QuickSync, "H.265 Intel QuickSync"},
    {vdH265FFMPEG, "H.265"},
    {vdMxPEG, "MxPEG"},
}};

// A type without a class yields an empty set, so selection passes over its row.
TVideoFrameTypeSet GetVideoDecoderSupportedFrames(TVideoDecoderType type) {
    const TVideoDecoderClass* c = GetVideoDecoderClass(type);
    return c ? c->SupportedFrames : TVideoFrameTypeSet();
}

std::unique_ptr<TVideoDecoder> CreateVideoDecoder(TVideoDecoderType type) {
    const TVideoDecoderClass* c = GetVideoDecoderClass(type);
    // A non-null result only means that the variant is switched on; callers must still check
    // IsInitialized, since opening its library or device can fail.
    if (!c || !c->GetDecoderActivated())
        return nullptr;
    return c->Create();
}

namespace {

// A library file the decoders use that lies beside the program: one that is loaded and not
// built into the program. The built-in libraries (and the ones no binding stands behind) have
// no file to copy.
bool IsUsedLibraryFile(const QString& file) {
    if (file.isEmpty() || !QFileInfo::exists(GetModuleDirectory() + file))
        return false;
    for (int library = 0; library < CodecLibraryCount; ++library) {
        const TCodecLibraryBinding& binding = CodecLibraries().Library(static_cast<TCodecLibrary>(library));
        if (binding.IsLoaded() && binding.FileName().compare(file, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QStringList GetVideoDecoderFiles() {
    QStringList files;
    for (const TVideoDecoderPreference& row : VideoDecoderPreferenceTable) {
        // Each variant is really constructed, as only that shows whether it can run here, and is
        // released again at the end of the iteration.
        const std::unique_ptr<TVideoDecoder> decoder = CreateVideoDecoder(row.Type);
        if (!decoder || !decoder->IsInitialized())
            continue;
        for (const QString& file : decoder->GetClass().GetDecoderFiles())
            if (!files.contains(file) && IsUsedLibraryFile(file))
                files.append(file);
    }
    return files;
}

namespace {

// The first switched-on and initialised variant of the preference table that takes the frame.
std::unique_ptr<TVideoDecoder> SelectDecoder(const TVideoFrame& frame) {
    for (const TVideoDecoderPreference& row : VideoDecoderPreferenceTable) {
        if (!VideoFrameTypeSetContains(GetVideoDecoderSupportedFrames(row.Type), frame.FrameType))
            continue;
        std::unique_ptr<TVideoDecoder> decoder = CreateVideoDecoder(row.Type);
        if (decoder && decoder->IsInitialized())
            return decoder;
    }
    return nullptr;
}

// A decoder given up after this many key frames in a row that gave no picture.
constexpr int32_t MaxKeyFrameFailures = 3;

} // namespace

TDynamicVideoDecoder::TDynamicVideoDecoder() = default;
TDynamicVideoDecoder::~TDynamicVideoDecoder() = default;

void TDynamicVideoDecoder::UpdateDecoder(const TVideoFrame& frame) {
    const bool keyFrame = IsVideoKeyFrame(frame.FrameType);
    // The stream changed codec.
    if (decoder_ && !VideoFrameTypeSetContains(decoder_->GetClass().SupportedFrames, frame.FrameType))
        decoder_.reset();
    // A new decoder knows nothing of earlier frames, so the others are replaced only where the
    // stream can start again: at a key frame.
    if (decoder_ && keyFrame && (decoder_->RecreationRequested() || keyFrameFailures_ > MaxKeyFrameFailures))
        decoder_.reset();
    // This also runs for frames that are not key frames. While no variant fits, each new frame
    // repeats the whole selection.
    if (!decoder_) {
        decoder_ = SelectDecoder(frame);
        keyFrameFailures_ = 0;
    }
}

bool TDynamicVideoDecoder::PrepareDecoder(const TVideoFrame& frame) {
    UpdateDecoder(frame);
    return decoder_ != nullptr;
}

TDecodeResult TDynamicVideoDecoder::DecodeVideoFrame(const TVideoFrame& frame, TFastDIB* output,
                                                     int64_t tag) {
    return Decode(frame, [&] { return decoder_->DecodeVideoFrame(frame, output, tag); });
}

TDecodeResult TDynamicVideoDecoder::PassVideoFrame(const TVideoFrame& frame, int64_t tag) {
    return Decode(frame, [&] { return decoder_->PassVideoFrame(frame, tag); });
}

TDecodeResult TDynamicVideoDecoder::DecodeVideoFrameYUV420(const TVideoFrame& frame, TFastDIB* output,
                                                           TYUV420Picture& planes, int64_t tag) {
    // Cleared here as well, because the variant's own clearing is not reached when no decoder can
    // be found.
    planes.Clear();
    return Decode(frame, [&] { return decoder_->DecodeVideoFrameYUV420(frame, output, planes, tag); });
}

template <typename TDecode>
TDecodeResult TDynamicVideoDecoder::Decode(const TVideoFrame& frame, TDecode decode) {
    // The callers' lambdas dereference the decoder without a check, so they may run only after
    // this test has passed.
    if (!PrepareDecoder(frame))
        return drFailed;
    TDecodeResult result = drFailed;
    try {
        result = decode();
    } catch (...) {
        // A variant's exception (a library refusing a size, memory running out) fails this frame
        // only; the count below replaces a decoder that keeps failing.
        result = drFailed;
    }
    // Any result but drOK on a key frame counts, including drNotEnoughData, while failures on
    // other frames leave the count unchanged. The count must exceed 3, so after a fourth such key
    // frame the next key frame replaces the decoder. Selection then starts from the top of the
    // table and may pick the same variant again.
    if (result == drOK)
        keyFrameFailures_ = 0;
    else if (IsVideoKeyFrame(frame.FrameType))
        ++keyFrameFailures_;
    return result;
}

int32_t TDynamicVideoDecoder::GetFrameDecodingLatency() const {
    return decoder_ ? decoder_->GetFrameDecodingLatency() : 0;
}

TDecodeResult TDynamicVideoDecoder::DrainVideoFrame(TFastDIB* output) {
    // Without a decoder nothing can be held back, so this reports that no picture is left rather
    // than a failure.
    if (!decoder_)
        return drNotEnoughData;
    try {
        // Drain results do not touch the key frame failure count.
        return decoder_->DrainVideoFrame(output);
    } catch (...) {
        return drFailed;
    }
}

int64_t TDynamicVideoDecoder::PictureTag() const {
    return decoder_ ? decoder_->PictureTag() : NoFrameTag;
}
