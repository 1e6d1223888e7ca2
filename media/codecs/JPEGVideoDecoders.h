// The JPEG video decoders: one over the JPEG codec library "KSV32CodecJPEG.dll" (top-down 24-bit
// BGR pictures) and the built-in one over libjpeg-turbo (bottom-up pictures, 24-bit BGR for
// colour pictures and 8-bit grey for single-channel ones).
//
// Contract:
//  1. A decoder is used by one thread at a time. The library decoder owns one library handle,
//     created with the decoder when the library is loaded and the variant switched on;
//     `IsInitialized` is true exactly while it exists. The built-in decoder is always initialised.
//  2. A picture the codec cannot read whole (damaged or cut short) is `drFailed`, never a picture
//     with grey rows in place of the lost ones: a recording must not show what it does not hold.
//     JPEG frames never answer `drNotEnoughData`.
#pragma once

#include "media/codecs/VideoDecoder.h"

class TVideoDecoderJPEGIPP : public TVideoDecoderWithHandle {
public:
    TVideoDecoderJPEGIPP();
    ~TVideoDecoderJPEGIPP() override;
    const TVideoDecoderClass& GetClass() const override;

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};

class TVideoDecoderJPEGNative : public TVideoDecoderWithHandle {
public:
    TVideoDecoderJPEGNative();
    ~TVideoDecoderJPEGNative() override;
    const TVideoDecoderClass& GetClass() const override;

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};
