#include "playback/export/LinearVideoTranscoder.h"

#include <algorithm>

namespace {

// Numerator / 100 rounded to the nearest integer, halves to even.
std::int32_t DivideBy100ToEven(std::int32_t numerator) {
    const std::int32_t quotient = numerator / 100;
    const std::int32_t remainder = numerator % 100;
    if (remainder > 50 || (remainder == 50 && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

} // namespace

TLinearVideoTranscoder::TLinearVideoTranscoder() : decoder_(std::make_unique<TDynamicVideoDecoder>()) {}

TLinearVideoTranscoder::~TLinearVideoTranscoder() = default;

void TLinearVideoTranscoder::Init(std::int32_t Width, std::int32_t Height, bool KeepAspectRatio,
                                  std::int32_t Quality, TVideoCompressionType Compression) {
    Reset();
    width_ = Width;
    height_ = Height;
    keepAspectRatio_ = KeepAspectRatio;
    quality_ = std::clamp(Quality, 1, 100);
    compression_ = Compression;
    initialized_ = true;
}

void TLinearVideoTranscoder::Reset() {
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
    if (const TVideoTranscodeResult decoded = DecodeResult(decoder_->DecodeVideoFrame(Input, &bitmap_));
        decoded != vtOK)
        return decoded;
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
    if (OnFrame)
        OnFrame(this, Input, bitmap_);
    if (encoder_->Encode(bitmap_, Output) != erOK)
        return vtEncodingError;
    Output.Timestamp = Input.Timestamp;
    return vtOK;
}
