/*
 * Turns one video stream into another a frame at a time: decode, optionally let a hook draw, then
 * encode. Init stores the target settings and must come before Transcode or Pass, which otherwise
 * answer vtNotInitialized. Both feed the same decoder, so a passed frame still counts towards
 * decoding the later ones. Transcode leaves either planes or a bitmap for Encode, which picks its
 * route by whether the planes are empty.
 */
#include "playback/export/LinearVideoTranscoder.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>

namespace {

// Numerator / 100 rounded to the nearest integer, halves to even.
std::int32_t DivideBy100ToEven(std::int32_t numerator) {
    const std::int32_t quotient = numerator / 100;
    const std::int32_t remainder = numerator % 100;
    // Halves go to the even neighbour: 950 gives quotient 9, remainder 50, so 10, while 2850 gives
    // 28, which is even and stays 28. The remainder test expects a numerator that is not negative.
    if (remainder > 50 || (remainder == 50 && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

} // namespace

TLinearVideoTranscoder::TLinearVideoTranscoder() : decoder_(std::make_unique<TDynamicVideoDecoder>()) {}

TLinearVideoTranscoder::~TLinearVideoTranscoder() = default;

void TLinearVideoTranscoder::Init(std::int32_t Width, std::int32_t Height, bool KeepAspectRatio,
                                  std::int32_t Quality, TVideoCompressionType Compression) {
    // Drops the encoder made for the previous target; Transcode builds one only when none exists,
    // so a kept encoder would go on with the old size and quality.
    Reset();
    width_ = Width;
    height_ = Height;
    keepAspectRatio_ = KeepAspectRatio;
    quality_ = std::clamp(Quality, 1, 100);
    compression_ = Compression;
    initialized_ = true;
}

void TLinearVideoTranscoder::Reset() {
    planes_.Clear();
    decoder_ = std::make_unique<TDynamicVideoDecoder>();
    encoder_.reset();
    initialized_ = false;
}

std::int32_t TLinearVideoTranscoder::EncoderQuality(TVideoCompressionType Compression, std::int32_t Quality) {
    switch (Compression) {
    case vcJPEG:
        return 10 + DivideBy100ToEven(60 * Quality);
    case vcMPEG4:
        return DivideBy100ToEven(95 * Quality);
    case vcH264:
        return DivideBy100ToEven(53 * Quality);
    default:
        return Quality;
    }
}

namespace {

TVideoTranscodeResult DecodeResult(TDecodeResult result) {
    switch (result) {
    case drOK:
        return vtOK;
    case drNotEnoughData:
        return vtNotEnoughDataForDecoding;
    default:
        return vtDecodingError;
    }
}

} // namespace

TVideoTranscodeResult TLinearVideoTranscoder::Pass(const TVideoFrame& Input) {
    if (!initialized_)
        return vtNotInitialized;
    return DecodeResult(decoder_->PassVideoFrame(Input));
}

TVideoTranscodeResult TLinearVideoTranscoder::Transcode(const TVideoFrame& Input, TVideoFrame& Output) {
    if (!initialized_)
        return vtNotInitialized;
    // Encode takes non-empty planes as this frame's picture, so planes left from the frame before
    // must not survive into a decode that fills only the bitmap.
    planes_.Clear();
    const bool drawing = OnFrame && (!DrawsOnFrame || DrawsOnFrame());
    const TDecodeResult decoded = drawing ? decoder_->DecodeVideoFrame(Input, &bitmap_)
                                          : decoder_->DecodeVideoFrameYUV420(Input, &bitmap_, planes_);
    // Returning here also puts off making the encoder until a frame has decoded.
    if (decoded != drOK)
        return DecodeResult(decoded);
    // Made once and kept for the following frames; when creation fails the pointer stays null, so
    // the next decoded frame tries again.
    if (!encoder_) {
        TVideoEncodingParameters parameters;
        parameters.SetDefaults();
        parameters.Width = width_;
        parameters.Height = height_;
        parameters.KeepAspectRatio = keepAspectRatio_;
        parameters.Quality = EncoderQuality(compression_, quality_);
        parameters.FrameRate = 0;
        parameters.RateControl = rcQuality;
        parameters.Bitrate = 0;
        parameters.IDistance = 60;
        encoder_ = CreateVideoEncoderForCompression(compression_, parameters);
        if (!encoder_)
            return vtUnsupportedFormat;
    }
    return Encode(Input, Output, drawing);
}

TVideoTranscodeResult TLinearVideoTranscoder::Encode(const TVideoFrame& Input, TVideoFrame& Output,
                                                     bool Drawing) {
    TEncodeResult encoded = erError;
    if (!planes_.IsEmpty() && encoder_->TakesYUV420(planes_.Width, planes_.Height)) {
        encoded = encoder_->EncodeYUV420(planes_, Output);
    } else {
        if (!planes_.IsEmpty()) {
            // Planes the encoder does not take (a BGR-only kind, or another output size): the
            // bitmap the decoder would have made.
            bitmap_.SetSize(planes_.Width, -planes_.Height, 24);
            if (!converter_.Convert(AV_PIX_FMT_YUV420P, planes_.Planes, planes_.Pitches, bitmap_.Bits(),
                                    bitmap_.BytesPerLine(), planes_.Width, planes_.Height))
                return vtDecodingError;
        }
        // Uses the answer taken before decoding, so the hook runs only on a bitmap the decoder
        // filled directly.
        if (Drawing)
            OnFrame(this, Input, bitmap_);
        encoded = encoder_->Encode(bitmap_, Output);
    }
    if (encoded != erOK)
        return vtEncodingError;
    Output.Timestamp = Input.Timestamp;
    return vtOK;
}
