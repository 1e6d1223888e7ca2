#include "media/codecs/MxPEGCodecLibrary.h"

#include "media/codecs/CodecLibraries.h"
#include "media/codecs/FFmpegCodec.h"
#include "media/codecs/MxPEGVideoDecoder.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct TMxPEGDecoder {
    std::unique_ptr<TFFmpegCodec> Codec;
    std::vector<uint8_t> Picture;
    int32_t Width = 0;
    int32_t Height = 0;
};

int32_t BigEndian16(const uint8_t* p) {
    return (int32_t(p[0]) << 8) | p[1];
}

int32_t LittleEndian16(const uint8_t* p) {
    return int32_t(p[0]) | (int32_t(p[1]) << 8);
}

void* MxPEGCreateDecoder() {
    auto decoder = std::make_unique<TMxPEGDecoder>();
    decoder->Codec.reset(OpenCodec(avcodec_find_decoder(AV_CODEC_ID_MXPEG), [](AVCodecContext* context) {
        // One thread: each picture builds on the one before, so there is nothing to decode ahead.
        context->thread_count = 1;
        // A mask that does not fit the picture, or a scan that breaks off, fails the frame; left
        // to itself the codec logs it and still hands out a picture with blocks it never placed.
        context->err_recognition |= AV_EF_EXPLODE;
    }));
    return decoder->Codec ? decoder.release() : nullptr;
}

void MxPEGFreeDecoder(void* decoder) {
    delete static_cast<TMxPEGDecoder*>(decoder);
}

// Each frame is handed to the codec as one whole packet: the codec reads the block mask from the
// picture's comment and the blocks from its scan, so a frame split anywhere else is no picture.
int32_t MxPEGDecodeData(void* handle, const uint8_t* data, int32_t len, uint8_t** picture,
                        int32_t* pictureLen) {
    *picture = nullptr;
    *pictureLen = 0;
    auto* decoder = static_cast<TMxPEGDecoder*>(handle);
    if (!decoder || !data || len <= 0)
        return AVERROR(EINVAL);
    // The codec checks the mask itself, but on a mismatch it skips the scan and still hands out the
    // picture, with blocks it never placed, and keeps it to build the next partial pictures on; so
    // such a frame must never reach it.
    if (!MxPEGMaskFitsPicture(ReadMxPEGPictureHeader(data, len), decoder->Width, decoder->Height))
        return AVERROR_INVALIDDATA;
    int32_t returnCode = 0;
    AVFrame* frame = DecodeFrame(decoder->Codec.get(), data, len, &returnCode);
    if (!frame)
        return returnCode < 0 ? returnCode : AVERROR(EIO);
    // The codec takes a picture whose three components are all at full resolution for red, green
    // and blue planes, and its colours would be wrong: such pictures are refused. Cameras code
    // 4:2:0, whose 16 x 16 blocks are the ones the masks name.
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const bool colourPlanes = format && (format->flags & AV_PIX_FMT_FLAG_RGB);
    const int32_t width = frame->width;
    const int32_t height = frame->height;
    const int64_t pitch = (int64_t(width) * 3 + 3) & ~int64_t(3);
    bool converted = false;
    if (width > 0 && height > 0 && !colourPlanes) {
        decoder->Picture.resize(size_t(pitch * height));
        // Bottom-up: the first row of the picture is the last row of the buffer.
        converted = decoder->Codec->Conversion.Convert(
            frame->format, frame->data, frame->linesize, decoder->Picture.data() + pitch * (height - 1),
            -int32_t(pitch), width, height, TPictureColours{frame->colorspace, frame->color_range});
    }
    av_frame_free(&frame);
    if (!converted)
        return AVERROR(EINVAL);
    decoder->Width = width;
    decoder->Height = height;
    *picture = decoder->Picture.data();
    *pictureLen = int32_t(decoder->Picture.size());
    return 0;
}

bool MxPEGGetVideoParameters(void* handle, TMxPEGVideoParameters* parameters) {
    const auto* decoder = static_cast<const TMxPEGDecoder*>(handle);
    if (!decoder || !parameters || decoder->Width <= 0)
        return false;
    *parameters = {decoder->Width, decoder->Height, {0, 0}};
    return true;
}

} // namespace

TMxPEGPictureHeader ReadMxPEGPictureHeader(const uint8_t* data, int32_t len) {
    TMxPEGPictureHeader header;
    for (int32_t pos = 2; pos + 4 <= len && data[pos] == 0xFF;) {
        const uint8_t marker = data[pos + 1];
        const int32_t length = BigEndian16(data + pos + 2);
        if (marker == 0xDA || length < 2 || pos + 2 + length > len)
            break;
        const uint8_t* segment = data + pos + 4;
        const bool frameHeader =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader && length >= 7) {
            header.Height = BigEndian16(segment + 1);
            header.Width = BigEndian16(segment + 3);
        } else if (marker == 0xFE && length >= 2 + 12 && std::memcmp(segment, "MXM", 3) == 0) {
            header.BlocksX = LittleEndian16(segment + 4);
            header.BlocksY = LittleEndian16(segment + 6);
            header.MaskBytes = length - 2 - 12;
        }
        pos += 2 + length;
    }
    return header;
}

bool MxPEGMaskFitsPicture(const TMxPEGPictureHeader& header, int32_t keptWidth, int32_t keptHeight) {
    if (header.BlocksX < 0)
        return true;
    int32_t width = header.Width;
    int32_t height = header.Height;
    if (keptWidth > 0 && width > 0 && (width != keptWidth || height != keptHeight))
        return false;
    if (width <= 0) {
        width = keptWidth;
        height = keptHeight;
    }
    return width > 0 && height > 0 && header.BlocksX == (width + 15) / 16 &&
           header.BlocksY == (height + 15) / 16 &&
           (header.BlocksX * header.BlocksY + 7) / 8 <= header.MaskBytes;
}

TLibraryBinding MxPEGCodecLibraryBinding() {
    TLibraryBinding binding;
    binding.FileName = QStringLiteral("KSV32CodecMxPEG.dll");
    binding.Version = {1, 0, 0};
    binding.EntryPoints = {
        {"MxPEGCreateDecoder", AsLibraryEntry<TMxPEGCreateDecoderProc>(&MxPEGCreateDecoder)},
        {"MxPEGFreeDecoder", AsLibraryEntry<TMxPEGFreeDecoderProc>(&MxPEGFreeDecoder)},
        {"MxPEGDecodeData", AsLibraryEntry<TMxPEGDecodeDataProc>(&MxPEGDecodeData)},
        {"MxPEGGetVideoParameters", AsLibraryEntry<TMxPEGGetVideoParametersProc>(&MxPEGGetVideoParameters)},
        {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<1>)},
        {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
        {"GetBugfixVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
    };
    return binding;
}
