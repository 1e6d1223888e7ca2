// TLinearVideoTranscoder: decodes one camera's video frames and encodes them again, in order, as
// JPEG, MPEG-4 Part 2 or H.264, optionally resized, with a hook between decoding and encoding that
// draws into the picture (the exports burn the privacy mask, the camera information and the
// watermark texts in there).
//
// Contract:
//  1. Owned by one export engine and used by its export thread, one frame at a time.
//  2. Nothing raises (std::bad_alloc aside): `Transcode` answers a TVideoTranscodeResult, and the
//     decoder's and encoder's failures come back as results.
//  3. The output frame points into the encoder's own buffer and stays valid until the next
//     `Transcode`, `Init`, `Reset` or the transcoder's destruction. It carries the input's
//     timestamp.
//  4. The encoder is made with the first picture that decodes, for the target compression, with
//     the quality mapped onto the encoder's scale (`EncoderQuality`) and a key frame every 60
//     frames.
//  5. A picture `OnFrame` draws nothing on (`DrawsOnFrame` answers false) is not handed to
//     `OnFrame`, and skips the BGR picture where it can: the decoder hands its 4:2:0 planes to an
//     encoder that takes them, at the output size, as they are. Without `DrawsOnFrame` every
//     picture is drawn on.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/BGRConverter.h"
#include "media/codecs/VideoDecoder.h"
#include "media/codecs/VideoEncoder.h"

#include <cstdint>
#include <functional>
#include <memory>

enum TVideoTranscodeResult : std::uint8_t {
    vtOK,
    vtNotInitialized,
    vtUnsupportedFormat,
    vtNotEnoughDataForDecoding,
    vtDecodingError,
    vtEncodingError
};

class TLinearVideoTranscoder {
public:
    using TFrameEvent =
        std::function<void(TLinearVideoTranscoder* Sender, const TVideoFrame& Frame, TFastDIB& Bitmap)>;

    TLinearVideoTranscoder();
    ~TLinearVideoTranscoder();
    TLinearVideoTranscoder(const TLinearVideoTranscoder&) = delete;
    TLinearVideoTranscoder& operator=(const TLinearVideoTranscoder&) = delete;

    // Resets, then keeps the target: a side of -1 keeps the decoded size; Quality is clamped to
    // 1..100.
    void Init(std::int32_t Width, std::int32_t Height, bool KeepAspectRatio, std::int32_t Quality,
              TVideoCompressionType Compression);
    // A fresh decoder, no encoder, not initialised.
    void Reset();
    TVideoTranscodeResult Transcode(const TVideoFrame& Input, TVideoFrame& Output);
    // Decodes a frame only so that the frames after it decode: no picture is made, nothing is
    // drawn or encoded. Results as Transcode's decoding step; vtOK when it decoded.
    TVideoTranscodeResult Pass(const TVideoFrame& Input);

    bool Initialized() const { return initialized_; }
    std::int32_t Quality() const { return quality_; }
    TVideoCompressionType Compression() const { return compression_; }

    // Quality 1 to 100 on the encoder's own scale for that compression: JPEG 10 + 60 q / 100,
    // MPEG-4 95 q / 100, H.264 53 q / 100, each rounded to the nearest integer, halves to even;
    // other compressions take q unchanged.
    static std::int32_t EncoderQuality(TVideoCompressionType Compression, std::int32_t Quality);

    // Called between decoding and encoding, on the transcoding thread.
    TFrameEvent OnFrame;
    // Whether `OnFrame` would draw anything on the next picture; asked before it is decoded, on
    // the transcoding thread.
    std::function<bool()> DrawsOnFrame;

private:
    TVideoTranscodeResult Encode(const TVideoFrame& Input, TVideoFrame& Output, bool Drawing);

    std::unique_ptr<TDynamicVideoDecoder> decoder_;
    std::unique_ptr<TVideoEncoder> encoder_;
    TFastDIB bitmap_;
    // The decoded picture's planes when the decoder gave them instead of the bitmap, and the
    // conversion that makes the bitmap of them for an encoder that takes BGR only.
    TYUV420Picture planes_;
    TBGRConverter converter_;
    std::int32_t width_ = -1;
    std::int32_t height_ = -1;
    bool keepAspectRatio_ = false;
    std::int32_t quality_ = 70;
    TVideoCompressionType compression_ = vcNone;
    bool initialized_ = false;
};
