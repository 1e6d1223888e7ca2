/*
 * Turns compressed video frames into pictures by calling entries looked up in the loaded codec
 * library. A codec's DecodeData passes its frame on whole or cuts it at the first start code, then
 * hands it to the shared DecodePacket, which yields YUV planes or a BGR bitmap. CreateCodec has to
 * succeed first, since without a handle in codec_ every decode fails. Whether manager_ is set
 * decides how the handle is given back and whether the pixel rate is counted.
 */
#include "media/codecs/FFmpegVideoDecoders.h"

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/DecodingSettings.h"
#include "media/codecs/HardwareDecodingManager.h"
#include "media/parsers/H265Parser.h"

#include <memory>

int32_t FindH264StartCode(const uint8_t* data, int32_t len) {
    // The bound leaves room for the three code bytes and two more. In 00 00 00 01 65 88 (len 6), p
    // = 0 fails on the third zero and p = 1 matches, so a four-byte start code is found at its
    // second byte.
    for (int32_t p = 0; p <= len - 5; ++p)
        if (data[p] == 0 && data[p + 1] == 0 && data[p + 2] == 1)
            return p;
    return -1;
}

bool IsHardwareVideoCodec(TVideoCodecType type) {
    return type == TVideoCodecType::vcH264Cuda || type == TVideoCodecType::vcH265Cuda;
}

TVideoDecoderFFMPEG::TVideoDecoderFFMPEG(TClock& clock) : PixelRate(clock) {}

TVideoDecoderFFMPEG::~TVideoDecoderFFMPEG() {
    // The manager is told even when a failed recreation left codec_ null, because the decoder is
    // still registered there. A held picture is released after this body, which is allowed because
    // picture handles do not depend on the codec.
    if (manager_)
        manager_->ReleaseAVCodec(*this, codec_);
    else
        CodecsFreeCodec(codec_);
}

void TVideoDecoderFFMPEG::CreateCodec() {
    if (!IsCodecsLibraryLoaded() || !GetClass().GetDecoderActivated())
        return;
    // Called from a constructor, this virtual call reaches only the class being constructed, so a
    // subclass with another codec type must pass ccLeaveToSubclass and call CreateCodec itself.
    const TVideoCodecType type = GetVideoCodecType();
    if (IsHardwareVideoCodec(type)) {
        TVideoDecoderFFMPEGCudaManager& manager = GetCudaManager();
        codec_ = manager.CreateAVCodec(*this, type);
        if (codec_)
            manager_ = &manager;
    } else {
        codec_ = CodecsCreateVideoDecoder(type, GetCodecParameters(0));
    }
    PixelRate.Reset();
}

const TVideoCodecParameters& TVideoDecoderFFMPEG::GetCodecParameters(int32_t gpu) {
    // A decoder created on card 1 keeps GPUIndex 1 although RecreateCodec passes 0.
    if (parametersFixed_)
        return parameters_;
    parameters_.Threads = SoftwareDecodingThreads.load();
    const bool hardware = IsHardwareVideoCodec(GetVideoCodecType());
    parameters_.ParallelDecoding = hardware && CudaParallelDecoding.load() ? 1 : 0;
    parameters_.GPUIndex = hardware ? gpu : 0;
    parametersFixed_ = true;
    return parameters_;
}

int32_t TVideoDecoderFFMPEG::GetFrameDecodingLatency() const {
    const auto latency =
        CodecLibraries().Library(clCodecs).Proc<TGetVideoDecodingLatencyProc>("GetVideoDecodingLatency");
    return codec_ && latency ? latency(codec_) : 0;
}

void TVideoDecoderFFMPEG::RecreateCodec() {
    if (!codec_)
        return;
    // The handle is freed directly, not through the manager, so the registration stays. If the
    // creation below fails, codec_ is null and later calls here do nothing.
    CodecsFreeCodec(codec_);
    codec_ = CodecsCreateVideoDecoder(GetVideoCodecType(), GetCodecParameters(0));
    PixelRate.Reset();
}

TDecodeResult TVideoDecoderFFMPEG::DecodePacket(uint16_t, const uint8_t* data, TFastDIB& output,
                                                int32_t len) {
    const TCodecLibraryBinding& library = CodecLibraries().Library(clCodecs);
    const auto decode = library.Proc<TDecodeVideoPacketProc>("DecodeVideoPacket");
    const auto convert = library.Proc<TConvertAVFrameToBGRProc>("ConvertAVFrameToBGR");
    const auto freeFrame = library.Proc<TFreeAVFrameProc>("FreeAVFrame");
    if (!codec_ || !decode || !freeFrame)
        return drFailed;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t gotPicture = 0;
    int32_t returnCode = 0;
    // Goes in as this frame's tag and comes back as that of the picture handed out, which may
    // belong to an earlier frame when the stream reorders.
    int64_t tag = FrameTag();
    // The planes handed out last are given up with the decoder's next call.
    heldPicture_.reset();
    void* const picture = decode(codec_, data, len, &width, &height, &gotPicture, &returnCode, &tag);
    // Released whatever way the decode ends, unless its planes are handed out.
    std::unique_ptr<void, TFreeAVFrameProc> release(picture, freeFrame);
    if (returnCode >= 0 && gotPicture != 0 && picture) {
        if (!convert || width <= 0 || height <= 0)
            return drFailed;
        TYUV420Picture* const planes = PlanesWanted();
        const auto yuv420 = library.Proc<TGetAVFrameYUV420Proc>("GetAVFrameYUV420");
        if (!PictureWanted()) {
            // A frame passed through only for the frames after it needs no picture.
        } else if (planes && yuv420 && yuv420(picture, planes->Planes, planes->Pitches)) {
            planes->Width = width;
            planes->Height = height;
            // Moving the handle keeps the planes valid after return; otherwise release would free
            // them here.
            heldPicture_ = std::move(release);
        } else {
            // The negative height makes the bitmap top-down, so Bits() is the top row and the
            // stride is positive.
            output.SetSize(width, -height, 24);
            if (!convert(codec_, picture, output.Bits(), output.BytesPerLine(), width, height))
                return drFailed;
        }
        if (manager_)
            PixelRate.AddPicture(width, height);
        SetPictureTag(tag);
        return drOK;
    }
    // End of stream counts as drNotEnoughData only while draining; with data it is a failure.
    return returnCode == CodecsNeedMoreData || (!data && returnCode == CodecsEndOfStream) ? drNotEnoughData
                                                                                          : drFailed;
}

TDecodeResult TVideoDecoderH263FFMPEG::DecodeData(uint16_t frameType, const uint8_t* data, int32_t len,
                                                  TFastDIB& output) {
    return DecodePacket(frameType, data, output, len);
}

TDecodeResult TVideoDecoderMPEG4FFMPEG::DecodeData(uint16_t frameType, const uint8_t* data, int32_t len,
                                                   TFastDIB& output) {
    return DecodePacket(frameType, data, output, len);
}

TVideoDecoderH264FFMPEG::TVideoDecoderH264FFMPEG(TCodecCreation creation) {
    if (creation == ccCreateNow)
        CreateCodec();
}

TDecodeResult TVideoDecoderH264FFMPEG::DecodeData(uint16_t frameType, const uint8_t* data, int32_t len,
                                                  TFastDIB& output) {
    // Bytes before the start code are dropped, and a frame without one never reaches the codec.
    const int32_t p = FindH264StartCode(data, len);
    return p < 0 ? drFailed : DecodePacket(frameType, data + p, output, len - p);
}

TVideoDecoderH265FFMPEG::TVideoDecoderH265FFMPEG(TCodecCreation creation) {
    if (creation == ccCreateNow)
        CreateCodec();
}

TDecodeResult TVideoDecoderH265FFMPEG::DecodeData(uint16_t frameType, const uint8_t* data, int32_t len,
                                                  TFastDIB& output) {
    const int32_t p = FindH265StartCode(data, len, 0);
    return p < 0 ? drFailed : DecodePacket(frameType, data + p, output, len - p);
}
