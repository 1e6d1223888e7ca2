/*
 * Both decoder classes delegate to a session that holds the library handle and a converter.
 * Construction asks the library for a handle. Each frame is cut back to a start code, handed to
 * the library's decode entry, and the NV12 surface that comes back is converted into the caller's
 * bitmap. Library entries are looked up by name at each call and tested before use, so a missing
 * one leads to a failed result or a skipped call.
 */
#include "media/codecs/QuickSyncVideoDecoders.h"

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/FFmpegVideoDecoders.h"
#include "media/codecs/YCbCr420Converter.h"
#include "media/parsers/H265Parser.h"

namespace {

template <typename Fn>
Fn QuickSync(const char* name) {
    return CodecLibraries().Library(clQuickSync).Proc<Fn>(name);
}

} // namespace

TQuickSyncSession::TQuickSyncSession() = default;

TQuickSyncSession::~TQuickSyncSession() {
    if (!handle_)
        return;
    if (const auto free = QuickSync<TQuickSyncFreeVideoDecoderProc>("FreeVideoDecoder"))
        free(handle_);
}

void TQuickSyncSession::Create(int32_t codec) {
    const auto create = QuickSync<TQuickSyncCreateVideoDecoderProc>("CreateVideoDecoder");
    if (create)
        handle_ = create(codec);
}

TDecodeResult TQuickSyncSession::Decode(const uint8_t* data, int32_t len, bool keyFrame, TFastDIB& output) {
    const auto decode = QuickSync<TQuickSyncDecodeVideoFrameProc>("DecodeVideoFrame");
    if (!handle_ || !decode)
        return drFailed;
    int32_t reserved = 0;
    uint8_t* luma = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t surfaceHeight = 0;
    const int32_t answer =
        decode(handle_, data, len, keyFrame, &reserved, &luma, &width, &height, &pitch, &surfaceHeight);
    if (answer == QuickSyncNeedMoreData)
        return drNotEnoughData;
    // A pitch below the width would make rows overlap, and a surface height below the picture
    // height would put the chroma pointer inside the luma rows.
    if (answer != QuickSyncPictureReady || !luma || width <= 0 || height <= 0 || pitch < width ||
        surfaceHeight < height)
        return drFailed;
    // The negative height makes the bitmap top-down, matching the row order of the surface.
    output.SetSize(width, -height, 24);
    if (!converter_)
        converter_ = std::make_unique<TYCbCr420Converter>();
    // Chroma follows the whole surface, not the visible picture: with pitch 16, surface height 6
    // and picture height 4 it starts at byte 96, not 64. The cast widens the product before
    // multiplying.
    const uint8_t* chroma = luma + ptrdiff_t(pitch) * surfaceHeight;
    return converter_->Convert(luma, pitch, chroma, pitch, output.Bits(), output.BytesPerLine(), width,
                               height)
               ? drOK
               : drFailed;
}

TVideoDecoderH264QuickSync::TVideoDecoderH264QuickSync() {
    if (IsQuickSyncLibraryLoaded() && GetClass().GetDecoderActivated())
        session_.Create(qcH264);
}

TDecodeResult TVideoDecoderH264QuickSync::DecodeData(uint16_t frameType, const uint8_t* data, int32_t len,
                                                     TFastDIB& output) {
    // The library's pictures lag one frame behind and it does not say whose they are.
    SetPictureTag(NoFrameTag);
    // For 00 00 00 01 65 the result is 1, so the extra leading zero is dropped.
    const int32_t p = FindH264StartCode(data, len);
    return p < 0 ? drFailed : session_.Decode(data + p, len - p, IsVideoKeyFrame(frameType), output);
}

TVideoDecoderH265QuickSync::TVideoDecoderH265QuickSync() {
    if (IsQuickSyncLibraryLoaded() && GetClass().GetDecoderActivated())
        session_.Create(qcH265);
}

TDecodeResult TVideoDecoderH265QuickSync::DecodeData(uint16_t frameType, const uint8_t* data, int32_t len,
                                                     TFastDIB& output) {
    // The picture tag is left alone here, so it keeps the frame's own tag that the base class set
    // before this call.
    const int32_t p = FindH265StartCode(data, len, 0);
    return p < 0 ? drFailed : session_.Decode(data + p, len - p, IsVideoKeyFrame(frameType), output);
}
