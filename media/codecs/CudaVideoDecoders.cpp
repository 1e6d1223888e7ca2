#include "media/codecs/CudaVideoDecoders.h"

#include "media/codecs/DecodingSettings.h"
#include "media/parsers/H264Parser.h"
#include "media/parsers/H265Parser.h"

namespace {

int32_t CudaLatency() {
    return CudaParallelDecoding.load() ? 1 : 0;
}

} // namespace

bool TKeyFrameSize::Changed(int32_t width, int32_t height) {
    const bool changed = width_ != 0 && height_ != 0 && (width != width_ || height != height_);
    width_ = width;
    height_ = height;
    return changed;
}

TVideoDecoderH264Cuda::TVideoDecoderH264Cuda() : TVideoDecoderH264FFMPEG(ccLeaveToSubclass) {
    CreateCodec();
}

TVideoDecoderH264Cuda::~TVideoDecoderH264Cuda() = default;

int32_t TVideoDecoderH264Cuda::GetFrameDecodingLatency() const {
    return CudaLatency();
}

TDecodeResult TVideoDecoderH264Cuda::DecodeData(uint16_t frameType, const uint8_t* data, int32_t len,
                                                TFastDIB& output) {
    if (IsVideoKeyFrame(frameType)) {
        // Made at the first key frame: the selection creates decoders that the cards refuse.
        if (!parser_)
            parser_ = std::make_unique<TH264StreamParser>();
        parser_->Reset();
        // A key frame whose slice header is cut short fails, as a decoder's failure does.
        if (!parser_->AddH264Frame(data, static_cast<uint32_t>(len), 0, 0))
            return drFailed;
        if (keyFrameSize_.Changed(parser_->GetWidth(), parser_->GetHeight()))
            RecreateCodec();
    }
    return TVideoDecoderH264FFMPEG::DecodeData(frameType, data, len, output);
}

TVideoDecoderH265Cuda::TVideoDecoderH265Cuda() : TVideoDecoderH265FFMPEG(ccLeaveToSubclass) {
    CreateCodec();
}

TVideoDecoderH265Cuda::~TVideoDecoderH265Cuda() = default;

int32_t TVideoDecoderH265Cuda::GetFrameDecodingLatency() const {
    return CudaLatency();
}

TDecodeResult TVideoDecoderH265Cuda::DecodeData(uint16_t frameType, const uint8_t* data, int32_t len,
                                                TFastDIB& output) {
    if (IsVideoKeyFrame(frameType)) {
        if (!parser_)
            parser_ = std::make_unique<TH265Parser>();
        parser_->Reset();
        // A key frame with a unit cut short fails, as the parser's exception failed it before; one
        // too long for the parser's buffer (its only other refusal) goes on to the codec.
        if (!parser_->AddH265Data(data, static_cast<uint32_t>(len), 0, true) && len <= H265MaxPendingBytes)
            return drFailed;
        if (keyFrameSize_.Changed(parser_->GetWidth(), parser_->GetHeight()))
            RecreateCodec();
    }
    return TVideoDecoderH265FFMPEG::DecodeData(frameType, data, len, output);
}
