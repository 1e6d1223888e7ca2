// The JPEG video decoders: one over the JPEG Library 1.5 "IJL15fix.dll" (bottom-up pictures,
// 24-bit BGR for colour pictures and 8-bit grey for single-channel ones; frame codes 1 and 10
// only), one over the JPEG codec library "KSV32CodecJPEG.dll" (top-down 24-bit BGR pictures) and
// the built-in one over libjpeg-turbo (bottom-up pictures, as the JPEG Library 1.5 gives them).
//
// Contract:
//  1. A decoder is used by one thread at a time. The "KSV32CodecJPEG.dll" decoder owns one library
//     handle, created with the decoder when the library is loaded and the variant switched on;
//     `IsInitialized` is true exactly while it exists. The JPEG Library 1.5 decoder keeps no
//     handle: it is initialised when, at its creation, the library was loaded with its entries
//     and the variant switched on. The built-in decoder is always initialised.
//  2. A picture the codec cannot read whole (damaged or cut short) is `drFailed`, never a picture
//     with grey rows in place of the lost ones: a recording must not show what it does not hold.
//     JPEG frames never answer `drNotEnoughData`.
//  3. An 8-bit picture always comes with the grey palette (index 0 black to 255 white), whatever
//     palette the caller's bitmap held before.
#pragma once

#include "media/codecs/VideoDecoder.h"

class TVideoDecoderJPEGIJL15 : public TVideoDecoder {
public:
    TVideoDecoderJPEGIJL15();
    bool IsInitialized() const override { return initialized_; }
    const TVideoDecoderClass& GetClass() const override;

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;

private:
    bool initialized_ = false;
};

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
