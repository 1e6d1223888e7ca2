/*
 * Provides the entry points bound under "KSV32QuickSync.dll" with functions built on FFmpeg's
 * QuickSync decoders. A handle from the create entry carries the codec and one NV12 buffer. Each
 * decode call sends a packet through the codec, brings the picture into system memory, copies it
 * into that buffer and hands out pointers into it. The binding at the end publishes these
 * functions by name.
 */
#include "media/codecs/QuickSyncLibrary.h"

#include "media/codecs/CodecLibraries.h"
#include "media/codecs/FFmpegCodec.h"

#include <cstring>

namespace {

// The surface lives with the handle because callers receive a bare pointer into it: it holds until
// the next decoded picture overwrites it or the handle is freed.
struct TQuickSyncDecoder {
    std::unique_ptr<TFFmpegCodec> Codec;
    TNV12Surface Surface;
};

// Pictures come out in system memory, so the surface copy needs no transfer from the card.
AVPixelFormat ChooseSystemMemoryFormat(AVCodecContext*, const AVPixelFormat* formats) {
    for (const AVPixelFormat* format = formats; *format != AV_PIX_FMT_NONE; ++format)
        if (*format == AV_PIX_FMT_NV12)
            return *format;
    // Without NV12 on offer the first format is taken; a picture that is still not NV12 in system
    // memory is later refused by `CopyToNV12Surface`.
    return formats[0];
}

void* QuickSyncCreateVideoDecoder(int32_t codec) {
    const char* name = codec == qcH264 ? "h264_qsv" : codec == qcH265 ? "hevc_qsv" : nullptr;
    const AVCodec* codecClass = name ? avcodec_find_decoder_by_name(name) : nullptr;
    // The decoders themselves open lazily, at their first packet: the device is opened here so
    // that a machine without QuickSync refuses the decoder instead of failing every frame.
    auto decoder = std::make_unique<TQuickSyncDecoder>();
    decoder->Codec.reset(
        OpenHardwareCodec(codecClass, AV_HWDEVICE_TYPE_QSV, "auto",
                          [](AVCodecContext* context) { context->get_format = &ChooseSystemMemoryFormat; }));
    // On success ownership passes to the caller, who gives it back through `FreeVideoDecoder`; on
    // failure the record is freed here.
    return decoder->Codec ? decoder.release() : nullptr;
}

void FreeVideoDecoder(void* decoder) {
    delete static_cast<TQuickSyncDecoder*>(decoder);
}

// The outputs are cleared before any check, so every error return leaves a null picture and zero
// sizes.
int32_t DecodeVideoFrame(void* handle, const uint8_t* data, int32_t len, bool, int32_t*, uint8_t** luma,
                         int32_t* width, int32_t* height, int32_t* pitch, int32_t* surfaceHeight) {
    *luma = nullptr;
    *width = 0;
    *height = 0;
    *pitch = 0;
    *surfaceHeight = 0;
    auto* decoder = static_cast<TQuickSyncDecoder*>(handle);
    if (!decoder)
        return AVERROR(EINVAL);
    int32_t returnCode = 0;
    AVFrame* frame = TakeToSystemMemory(DecodeFrame(decoder->Codec.get(), data, len, &returnCode));
    // A negative code other than EAGAIN is passed on unchanged. No picture with a non-negative
    // code becomes EIO, so the caller still gets an error.
    if (!frame)
        return returnCode == AVERROR(EAGAIN) ? QuickSyncNeedMoreData
                                             : (returnCode < 0 ? returnCode : AVERROR(EIO));
    const bool copied = CopyToNV12Surface(*frame, decoder->Surface);
    // Freed before `copied` is tested, so that the refused picture is released too.
    av_frame_free(&frame);
    if (!copied)
        return AVERROR(EINVAL);
    TNV12Surface& surface = decoder->Surface;
    *luma = surface.Bytes.data();
    *width = surface.Width;
    *height = surface.Height;
    *pitch = surface.Pitch;
    *surfaceHeight = surface.SurfaceHeight;
    return QuickSyncPictureReady;
}

} // namespace

// The checks come before the first write, so a refused frame leaves the surface as it was.
bool CopyToNV12Surface(const AVFrame& frame, TNV12Surface& surface) {
    if (frame.format != AV_PIX_FMT_NV12 || frame.width <= 0 || frame.height <= 0 || !frame.data[0] ||
        !frame.data[1])
        return false;
    // Even, so that a chroma row holds whole pairs of samples also for an odd width.
    const int32_t pitch = (frame.width + 1) & ~1;
    const int32_t surfaceHeight = (frame.height + 1) & ~1;
    // NV12 needs one luma byte per pixel and half as much again for chroma. A 5 x 3 picture has
    // pitch 6 and surface height 4, so 24 + 12 = 36 bytes.
    surface.Bytes.resize(size_t(pitch) * size_t(surfaceHeight) * 3 / 2);
    surface.Width = frame.width;
    surface.Height = frame.height;
    surface.Pitch = pitch;
    surface.SurfaceHeight = surfaceHeight;
    uint8_t* lumaRows = surface.Bytes.data();
    // Chroma starts after the padded surface height, not the picture height: at byte 24 for 5 x 3,
    // not 18. Readers must therefore use `SurfaceHeight` to find it.
    uint8_t* chromaRows = lumaRows + size_t(pitch) * size_t(surfaceHeight);
    // Rows are copied singly because the frame's line size can differ from the pitch.
    for (int32_t y = 0; y < frame.height; ++y)
        std::memcpy(lumaRows + size_t(y) * size_t(pitch), frame.data[0] + ptrdiff_t(y) * frame.linesize[0],
                    size_t(frame.width));
    // Half the rows, rounded up: a height of 3 has two chroma rows.
    for (int32_t y = 0; y < (frame.height + 1) / 2; ++y)
        std::memcpy(chromaRows + size_t(y) * size_t(pitch), frame.data[1] + ptrdiff_t(y) * frame.linesize[1],
                    size_t(pitch));
    return true;
}

TLibraryBinding QuickSyncLibraryBinding() {
    TLibraryBinding binding;
    binding.FileName = QStringLiteral("KSV32QuickSync.dll");
    // The three version entries below answer the same 1, 1, 0, so they change together with this.
    binding.Version = {1, 1, 0};
    binding.EntryPoints = {
        {"CreateVideoDecoder",
         AsLibraryEntry<TQuickSyncCreateVideoDecoderProc>(&QuickSyncCreateVideoDecoder)},
        {"FreeVideoDecoder", AsLibraryEntry<TQuickSyncFreeVideoDecoderProc>(&FreeVideoDecoder)},
        {"DecodeVideoFrame", AsLibraryEntry<TQuickSyncDecodeVideoFrameProc>(&DecodeVideoFrame)},
        {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<1>)},
        {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<1>)},
        {"GetBugfixVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
    };
    return binding;
}
