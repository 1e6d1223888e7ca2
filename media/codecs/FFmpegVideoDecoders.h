// The software video decoders over the FFmpeg-based codec library "KSV32Codecs.dll": H.263,
// MPEG-4 Part 2, H.264 and H.265, each picture converted into a top-down 24-bit BGR bitmap.
//
// Contract:
//  1. A decoder owns one codec handle of the library, created with the decoder (when the library
//     is loaded and the variant switched on) and freed with it; `IsInitialized` is true exactly
//     while the handle exists. Creation and release take the library's `CodecsLock`; decoding
//     runs without it, on the one thread that uses the decoder at a time.
//  2. The codec parameters are fixed at the first creation (threads from
//     `SoftwareDecodingThreads`) and kept for every recreation.
//  3. `drNotEnoughData` only when the library answers that it needs more data; every other frame
//     without a picture is `drFailed`. A picture handle the library gives is always released.
#pragma once

#include "media/codecs/CodecLibraries.h"
#include "media/codecs/VideoDecoder.h"

// The position of the first 00 00 01 at or before `len` - 5, or -1 (also for `len` below 5).
int32_t FindH264StartCode(const uint8_t* data, int32_t len);
// The position of the first 00 00 01 from `from` whose NAL unit (the next byte) is of type 40 or
// less, or -1.
int32_t FindH265StartCode(const uint8_t* data, int32_t len, int32_t from);

class TVideoDecoderFFMPEG : public TVideoDecoder {
public:
    ~TVideoDecoderFFMPEG() override;

    bool IsInitialized() const override { return codec_ != nullptr; }
    int32_t GetFrameDecodingLatency() const override;
    virtual TVideoCodecType GetVideoCodecType() const = 0;

    // Decodes codec data that already starts where the codec expects it.
    TDecodeResult DecodePacket(uint16_t frameType, const uint8_t* data, TFastDIB& output, int32_t len);
    // Frees the codec and creates a fresh one with the same parameters.
    void RecreateCodec();

protected:
    TVideoDecoderFFMPEG() = default;
    // Creates the codec; each concrete class calls it from its constructor, once its codec type
    // is known.
    void CreateCodec();
    const TVideoCodecParameters& GetCodecParameters(int32_t gpu);

private:
    void* codec_ = nullptr;
    TVideoCodecParameters parameters_;
    bool parametersFixed_ = false;
};

class TVideoDecoderH263FFMPEG : public TVideoDecoderFFMPEG {
public:
    TVideoDecoderH263FFMPEG() { CreateCodec(); }
    const TVideoDecoderClass& GetClass() const override;
    TVideoCodecType GetVideoCodecType() const override { return TVideoCodecType::vcH263; }

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};

class TVideoDecoderMPEG4FFMPEG : public TVideoDecoderFFMPEG {
public:
    TVideoDecoderMPEG4FFMPEG() { CreateCodec(); }
    const TVideoDecoderClass& GetClass() const override;
    TVideoCodecType GetVideoCodecType() const override { return TVideoCodecType::vcMPEG4; }

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};

class TVideoDecoderH264FFMPEG : public TVideoDecoderFFMPEG {
public:
    TVideoDecoderH264FFMPEG() { CreateCodec(); }
    const TVideoDecoderClass& GetClass() const override;
    TVideoCodecType GetVideoCodecType() const override { return TVideoCodecType::vcH264; }

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};

class TVideoDecoderH265FFMPEG : public TVideoDecoderFFMPEG {
public:
    TVideoDecoderH265FFMPEG() { CreateCodec(); }
    const TVideoDecoderClass& GetClass() const override;
    TVideoCodecType GetVideoCodecType() const override { return TVideoCodecType::vcH265; }

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};
