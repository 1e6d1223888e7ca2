// The class-level answers of every video decoder variant, in decoder-type order.
#include "media/codecs/CudaVideoDecoders.h"
#include "media/codecs/DecodingSettings.h"
#include "media/codecs/FFmpegVideoDecoders.h"
#include "media/codecs/IPPVideoDecoders.h"
#include "media/codecs/JPEGVideoDecoders.h"
#include "media/codecs/MxPEGVideoDecoder.h"
#include "media/codecs/QuickSyncVideoDecoders.h"

namespace {

// Each instantiation is an ordinary function with the signature that the `Create` field takes, so
// a table row needs no hand-written factory. `T` must have a default constructor.
template <typename T>
std::unique_ptr<TVideoDecoder> MakeVideoDecoder() {
    // The pointer converts to the base class here, and the object is later freed through the
    // virtual destructor of `TVideoDecoder`.
    return std::make_unique<T>();
}

// An empty list instead of a null pointer lets callers run `GetDecoderFiles` on any row, `vdNone`
// included, without a check.
QStringList NoFiles() {
    return {};
}
QStringList IJLFiles() {
    return {QStringLiteral("IJL15fix.dll")};
}
QStringList JPEGFiles() {
    return {QStringLiteral("KSV32CodecJPEG.dll")};
}
// The name is asked for at each call instead of being fixed here; the H.264 and MPEG-4 lists below
// work the same way.
QStringList H263Files() {
    return {GetH263DecoderFile()};
}
QStringList H264Files() {
    return {GetH264DecoderFile()};
}
QStringList MPEG4Files() {
    return {GetMPEG4DecoderFile()};
}
// Shared by the FFmpeg and the Cuda rows, and the second file is also in the QuickSync list, so
// joining the lists of several variants gives duplicates that the caller must drop.
QStringList CodecsFiles() {
    return {QStringLiteral("KSV32Codecs.dll"), QStringLiteral("KSV32ImageUtils.dll")};
}
QStringList QuickSyncFiles() {
    return {QStringLiteral("KSV32QuickSync.dll"), QStringLiteral("KSV32ImageUtils.dll")};
}
QStringList MxPEGFiles() {
    return {QStringLiteral("KSV32CodecMxPEG.dll")};
}

bool QuickSyncH264() {
    return QuickSyncEnabled.load() && QuickSyncH264Enabled.load();
}
bool QuickSyncH265() {
    return QuickSyncEnabled.load() && QuickSyncH265Enabled.load();
}
bool CudaH264() {
    return CudaDecodingEnabled.load() && CudaH264Enabled.load();
}
bool CudaH265() {
    return CudaDecodingEnabled.load() && CudaH265Enabled.load();
}

// No code occurs in the sets of two codecs, so a frame's code alone settles which codec family it
// belongs to. Keep that true when adding codes.
const TVideoFrameTypeSet JPEGFrames = {1, 10, 11};
const TVideoFrameTypeSet H263Frames = {200, 201, 202, 203, 204, 205};
const TVideoFrameTypeSet H264Frames = {300, 301, 302};
const TVideoFrameTypeSet H265Frames = {400, 401, 402};
const TVideoFrameTypeSet MPEG4Frames = {100, 101, 102, 103};

// Rows are found by enum value, so their order must be that of `TVideoDecoderType`: `vdH264Cuda`
// is 9 and must be row 9. Swapped rows still compile, and a missing last row would be filled with
// defaults. The IJL15 row lists its own codes because it does not take 11, which the other JPEG
// rows do. Switch names are stored in the registry; after a rename the old value is no longer
// read, and a variant that was switched off counts as on.
const std::array<TVideoDecoderClass, VideoDecoderTypeCount> VideoDecoderClassTable = {{
    {vdNone, vcNone, {}, boBottomUp, nullptr, nullptr, &NoFiles, nullptr},
    {vdJPEGIJL15,
     vcJPEG,
     {1, 10},
     boBottomUp,
     "VideoDecoder_JPEG_IJL15_Activated",
     nullptr,
     &IJLFiles,
     &MakeVideoDecoder<TVideoDecoderJPEGIJL15>},
    {vdJPEGIPP, vcJPEG, JPEGFrames, boTopDown, "VideoDecoder_JPEG_IPP_Activated", nullptr, &JPEGFiles,
     &MakeVideoDecoder<TVideoDecoderJPEGIPP>},
    {vdJPEGNative, vcJPEG, JPEGFrames, boBottomUp, "VideoDecoder_JPEG_Native_Activated", nullptr, &NoFiles,
     &MakeVideoDecoder<TVideoDecoderJPEGNative>},
    {vdH263IPP, vcH263, H263Frames, boTopDown, "VideoDecoder_H263_IPP_Activated", nullptr, &H263Files,
     &MakeVideoDecoder<TVideoDecoderH263IPP>},
    {vdH263FFMPEG, vcH263, H263Frames, boTopDown, "VideoDecoder_H263_FFMPEG_Activated", nullptr, &CodecsFiles,
     &MakeVideoDecoder<TVideoDecoderH263FFMPEG>},
    {vdH264IPP, vcH264, H264Frames, boTopDown, "VideoDecoder_H264_IPP_Activated", nullptr, &H264Files,
     &MakeVideoDecoder<TVideoDecoderH264IPP>},
    {vdH264FFMPEG, vcH264, H264Frames, boTopDown, "VideoDecoder_H264_FFMPEG_Activated", nullptr, &CodecsFiles,
     &MakeVideoDecoder<TVideoDecoderH264FFMPEG>},
    {vdH264QuickSync, vcH264, H264Frames, boTopDown, "VideoDecoder_H264_QuickSync_Activated", &QuickSyncH264,
     &QuickSyncFiles, &MakeVideoDecoder<TVideoDecoderH264QuickSync>},
    {vdH264Cuda, vcH264, H264Frames, boTopDown, "VideoDecoder_H264_CUDA_Activated", &CudaH264, &CodecsFiles,
     &MakeVideoDecoder<TVideoDecoderH264Cuda>},
    {vdH265FFMPEG, vcH265, H265Frames, boTopDown, "VideoDecoder_H265_FFMPEG_Activated", nullptr, &CodecsFiles,
     &MakeVideoDecoder<TVideoDecoderH265FFMPEG>},
    {vdH265QuickSync, vcH265, H265Frames, boTopDown, "VideoDecoder_H265_QuickSync_Activated", &QuickSyncH265,
     &QuickSyncFiles, &MakeVideoDecoder<TVideoDecoderH265QuickSync>},
    {vdH265Cuda, vcH265, H265Frames, boTopDown, "VideoDecoder_H265_CUDA_Activated", &CudaH265, &CodecsFiles,
     &MakeVideoDecoder<TVideoDecoderH265Cuda>},
    {vdMPEG4IPP, vcMPEG4, MPEG4Frames, boTopDown, "VideoDecoder_MPEG4_IPP_Activated", nullptr, &MPEG4Files,
     &MakeVideoDecoder<TVideoDecoderMPEG4IPP>},
    {vdMPEG4FFMPEG, vcMPEG4, MPEG4Frames, boTopDown, "VideoDecoder_MPEG4_FFMPEG_Activated", nullptr,
     &CodecsFiles, &MakeVideoDecoder<TVideoDecoderMPEG4FFMPEG>},
    {vdMxPEG,
     vcMxPEG,
     {500, 501},
     boBottomUp,
     "VideoDecoder_MXPEG_Activated",
     nullptr,
     &MxPEGFiles,
     &MakeVideoDecoder<TVideoDecoderMxPEG>},
}};

} // namespace

// The pointer leads into the constant table, so callers must not free it.
const TVideoDecoderClass* GetVideoDecoderClass(TVideoDecoderType type) {
    // `vdNone` has a row but is answered as no class. The enum is unsigned, so the upper bound is
    // enough: 15 is the last row, and 16 or more would read past the table.
    if (type == vdNone || type >= VideoDecoderTypeCount)
        return nullptr;
    return &VideoDecoderClassTable[type];
}

// Defined in this file because the table is visible only here. The index skips the check above, so
// `Type` must be a real row.
#define KESTROVA_DECODER_CLASS(ClassName, Type)                                                              \
    const TVideoDecoderClass& ClassName::GetClass() const {                                                  \
        return VideoDecoderClassTable[Type];                                                                 \
    }

// The order of these lines is free, but each pairing matters: a wrong type compiles and gives the
// decoder another variant's switch, files and orientation.
KESTROVA_DECODER_CLASS(TVideoDecoderJPEGIJL15, vdJPEGIJL15)
KESTROVA_DECODER_CLASS(TVideoDecoderJPEGIPP, vdJPEGIPP)
KESTROVA_DECODER_CLASS(TVideoDecoderJPEGNative, vdJPEGNative)
KESTROVA_DECODER_CLASS(TVideoDecoderH263IPP, vdH263IPP)
KESTROVA_DECODER_CLASS(TVideoDecoderH263FFMPEG, vdH263FFMPEG)
KESTROVA_DECODER_CLASS(TVideoDecoderH264IPP, vdH264IPP)
KESTROVA_DECODER_CLASS(TVideoDecoderH264FFMPEG, vdH264FFMPEG)
KESTROVA_DECODER_CLASS(TVideoDecoderH265FFMPEG, vdH265FFMPEG)
KESTROVA_DECODER_CLASS(TVideoDecoderH264QuickSync, vdH264QuickSync)
KESTROVA_DECODER_CLASS(TVideoDecoderH264Cuda, vdH264Cuda)
KESTROVA_DECODER_CLASS(TVideoDecoderH265QuickSync, vdH265QuickSync)
KESTROVA_DECODER_CLASS(TVideoDecoderH265Cuda, vdH265Cuda)
KESTROVA_DECODER_CLASS(TVideoDecoderMPEG4IPP, vdMPEG4IPP)
KESTROVA_DECODER_CLASS(TVideoDecoderMPEG4FFMPEG, vdMPEG4FFMPEG)
KESTROVA_DECODER_CLASS(TVideoDecoderMxPEG, vdMxPEG)
