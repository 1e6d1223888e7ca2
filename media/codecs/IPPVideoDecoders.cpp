/*
 * Runs one frame at a time through a decoder library's function table, writing straight into the
 * caller's bitmap. The concrete constructors pick the table for their family and create the
 * handle, and their DecodeData methods pass the frame to DecodeWithLibrary. That method sizes the
 * bitmap from the last known picture, decodes, asks for the real size and decodes again if the two
 * differ. The size and ready flag carry over from frame to frame.
 */
#include "media/codecs/IPPVideoDecoders.h"

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/FFmpegVideoDecoders.h"

TVideoDecoderIPP::TVideoDecoderIPP(const TVideoDecoderEntries& entries) : entries_(entries) {}

TVideoDecoderIPP::~TVideoDecoderIPP() {
    if (handle_ && entries_.FreeDecoder)
        entries_.FreeDecoder(handle_);
}

void TVideoDecoderIPP::CreateHandle() {
    // GetClass is virtual, so this has to run in the concrete constructor; the base constructor
    // could not reach the override. ChangeVideoDecodingSpeed is not required here, so its caller
    // checks it.
    if (entries_.Available && entries_.CreateDecoder && entries_.FreeDecoder && entries_.DecodeData &&
        entries_.GetVideoParameters && GetClass().GetDecoderActivated())
        handle_ = entries_.CreateDecoder();
}

template <typename BeforeSize>
TDecodeResult TVideoDecoderIPP::DecodeWithLibrary(const uint8_t* data, int32_t len, TFastDIB& output,
                                                  BeforeSize beforeSize) {
    // The negative height asks for top-down rows. Before the first picture the size is 0 x 0.
    output.SetSize(parameters_.Width, -parameters_.Height, 24);
    const int32_t result = entries_.DecodeData(handle_, data, len, output.Bits(), parameters_.Ready);
    if (result == 1)
        return drNotEnoughData;
    if (result != 0 && result != 2 && result != 3)
        return drFailed;
    beforeSize();
    TDecoderVideoParameters parameters{0, 0, 0, 0};
    if (!entries_.GetVideoParameters(handle_, &parameters) || parameters.Ready == 0 ||
        parameters.Width <= 0 || parameters.Height <= 0)
        return drFailed;
    // Stored before the second decode, so even if that fails the next frame starts at the new
    // size.
    parameters_ = parameters;
    if (output.Width() == parameters.Width && output.AbsHeight() == parameters.Height)
        return drOK;
    // The library learnt the size from this frame: decode it again into a bitmap of that size.
    output.SetSize(parameters.Width, -parameters.Height, 24);
    const int32_t again = entries_.DecodeData(handle_, data, len, output.Bits(), parameters_.Ready);
    // Only 0 counts as a picture here, while the first call also lets 2 and 3 go on to the size
    // query.
    if (again == 0)
        return drOK;
    return again == 1 ? drNotEnoughData : drFailed;
}

TVideoDecoderH263IPP::TVideoDecoderH263IPP() : TVideoDecoderIPP(CodecLibraries().H263Decoder()) {
    CreateHandle();
}

TDecodeResult TVideoDecoderH263IPP::DecodeData(uint16_t, const uint8_t* data, int32_t len, TFastDIB& output) {
    return DecodeWithLibrary(data, len, output, [] {});
}

TVideoDecoderMPEG4IPP::TVideoDecoderMPEG4IPP() : TVideoDecoderIPP(CodecLibraries().MPEG4Decoder()) {
    CreateHandle();
}

TDecodeResult TVideoDecoderMPEG4IPP::DecodeData(uint16_t, const uint8_t* data, int32_t len,
                                                TFastDIB& output) {
    return DecodeWithLibrary(data, len, output, [] {});
}

TVideoDecoderH264IPP::TVideoDecoderH264IPP() : TVideoDecoderIPP(CodecLibraries().H264Decoder()) {
    CreateHandle();
}

TDecodeResult TVideoDecoderH264IPP::DecodeData(uint16_t, const uint8_t* data, int32_t len, TFastDIB& output) {
    const int32_t p = FindH264StartCode(data, len);
    if (p < 0)
        return drFailed;
    return DecodeWithLibrary(data + p, len - p, output, [this] {
        // appliedSpeed_ changes only when the library accepts the speed, so a refused request is
        // tried again on the next frame that gets this far.
        if (requestedSpeed_ != appliedSpeed_ && entries_.ChangeVideoDecodingSpeed &&
            entries_.ChangeVideoDecodingSpeed(handle_, requestedSpeed_))
            appliedSpeed_ = requestedSpeed_;
    });
}
