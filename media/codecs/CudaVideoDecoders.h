// The H.264 and H.265 decoders on the graphics cards: the FFmpeg decoders of those codecs with a
// hardware codec that the hardware decoding manager places on a card.
//
// Contract:
//  1. As the FFmpeg decoders they derive from (one decoding thread at a time; a hardware codec
//     from the manager, refused when the cards are loaded or absent, which leaves the decoder
//     uninitialised so that the selection goes on to the next variant).
//  2. Before each key frame the picture size is read from the frame's parameter sets; when it
//     differs from the last key frame's (both known), the codec is rebuilt on the same card
//     before that frame is decoded. Other frames never rebuild it.
//  3. An H.265 key frame in which the parser finds a unit cut short is `drFailed`.
//  4. `GetFrameDecodingLatency` is 1 while `CudaParallelDecoding` is on, else 0, read at each call.
#pragma once

#include "media/codecs/FFmpegVideoDecoders.h"

#include <memory>

class TH264StreamParser;
class TH265Parser;

// The size of the last key frame, and whether a new one differs from it.
class TKeyFrameSize {
public:
    // Remembers the size; true when a size was known before (both non-zero) and this one differs.
    bool Changed(int32_t width, int32_t height);

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
};

class TVideoDecoderH264Cuda final : public TVideoDecoderH264FFMPEG {
public:
    TVideoDecoderH264Cuda();
    ~TVideoDecoderH264Cuda() override;
    const TVideoDecoderClass& GetClass() const override;
    TVideoCodecType GetVideoCodecType() const override { return TVideoCodecType::vcH264Cuda; }
    int32_t GetFrameDecodingLatency() const override;

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;

private:
    std::unique_ptr<TH264StreamParser> parser_;
    TKeyFrameSize keyFrameSize_;
};

class TVideoDecoderH265Cuda final : public TVideoDecoderH265FFMPEG {
public:
    TVideoDecoderH265Cuda();
    ~TVideoDecoderH265Cuda() override;
    const TVideoDecoderClass& GetClass() const override;
    TVideoCodecType GetVideoCodecType() const override { return TVideoCodecType::vcH265Cuda; }
    int32_t GetFrameDecodingLatency() const override;

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;

private:
    std::unique_ptr<TH265Parser> parser_;
    TKeyFrameSize keyFrameSize_;
};
