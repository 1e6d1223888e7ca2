// The video decoders over the per-family decoder libraries (H.263, H.264, MPEG-4 Part 2), each
// driving the decoder set that the codec library selection chose for its family.
//
// Contract:
//  1. A decoder owns one handle of its family's library, created with the decoder when the set
//     is available and the variant switched on, freed with it; `IsInitialized` is true exactly
//     while the handle exists. Used by one thread at a time; nothing is locked.
//  2. The library writes 24-bit BGR rows top-down straight into the output bitmap. The decoder
//     keeps the last picture size, so only the first picture and a size change cost a second
//     decode call: the first into the old size to learn the new one, the second at the new size.
//  3. `drNotEnoughData` when the library answers that it needs more data; every other frame
//     without a picture is `drFailed`.
#pragma once

#include "media/codecs/CodecLibraries.h"
#include "media/codecs/VideoDecoder.h"

class TVideoDecoderIPP : public TVideoDecoder {
public:
    ~TVideoDecoderIPP() override;
    bool IsInitialized() const override { return handle_ != nullptr; }

protected:
    explicit TVideoDecoderIPP(const TVideoDecoderEntries& entries);
    // Creates the library handle; each concrete class calls it from its constructor.
    void CreateHandle();
    // Decodes data that starts where the library expects it; `beforeSize` runs between the
    // first decode call and the size query.
    template <typename BeforeSize>
    TDecodeResult DecodeWithLibrary(const uint8_t* data, int32_t len, TFastDIB& output,
                                    BeforeSize beforeSize);

    const TVideoDecoderEntries& entries_;
    void* handle_ = nullptr;
    TDecoderVideoParameters parameters_{0, 0, 0, 0};
};

class TVideoDecoderH263IPP : public TVideoDecoderIPP {
public:
    TVideoDecoderH263IPP();
    const TVideoDecoderClass& GetClass() const override;

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};

class TVideoDecoderMPEG4IPP : public TVideoDecoderIPP {
public:
    TVideoDecoderMPEG4IPP();
    const TVideoDecoderClass& GetClass() const override;

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};

class TVideoDecoderH264IPP : public TVideoDecoderIPP {
public:
    TVideoDecoderH264IPP();
    const TVideoDecoderClass& GetClass() const override;

    // The decoding speed asked of the library; 0 by default, applied at the next frame.
    void SetDecodingSpeed(int32_t speed) { requestedSpeed_ = speed; }

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;

private:
    int32_t requestedSpeed_ = 0;
    int32_t appliedSpeed_ = 0;
};
