#include "media/codecs/ElementaryStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

TVideoFrame TElementaryFrame::VideoFrame() const {
    TVideoFrame frame;
    frame.Data = reinterpret_cast<const uint8_t*>(Data.constData());
    frame.Len = static_cast<int32_t>(Data.size());
    frame.Timestamp = 0.0;
    frame.FrameType = FrameType;
    return frame;
}

namespace {

struct TCodecCodes {
    AVCodecID Codec;
    uint16_t KeyFrame;
};

TCodecCodes CodesOf(TVideoCompressionType compression) {
    switch (compression) {
    case vcJPEG:
        return {AV_CODEC_ID_MJPEG, 10};
    case vcMPEG4:
        return {AV_CODEC_ID_MPEG4, 100};
    case vcH263:
        return {AV_CODEC_ID_H263, 200};
    case vcH264:
        return {AV_CODEC_ID_H264, 300};
    case vcH265:
        return {AV_CODEC_ID_HEVC, 400};
    default:
        return {AV_CODEC_ID_NONE, 0};
    }
}

// The H.263 parser finds pictures but not their kind: the picture coding type is bit 9 of the
// picture type field, which follows the 22-bit start code and the 8-bit temporal reference.
bool IsH263IntraPicture(const uint8_t* data, int size) {
    constexpr int bit = 22 + 8 + 8;
    return size > bit / 8 && ((data[bit / 8] >> (7 - bit % 8)) & 1) == 0;
}

} // namespace

std::vector<TElementaryFrame> SplitElementaryStream(TVideoCompressionType compression,
                                                    const QByteArray& stream) {
    std::vector<TElementaryFrame> frames;
    const TCodecCodes codes = CodesOf(compression);
    if (codes.Codec == AV_CODEC_ID_NONE)
        return frames;
    AVCodecParserContext* parser = av_parser_init(codes.Codec);
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(codes.Codec));
    if (parser && context) {
        const auto* data = reinterpret_cast<const uint8_t*>(stream.constData());
        int left = static_cast<int>(stream.size());
        // The last call, with no data, flushes the parser's last frame.
        for (bool flushed = false; !flushed;) {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int used = av_parser_parse2(parser, context, &out, &outSize, left > 0 ? data : nullptr,
                                              left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            flushed = left == 0;
            data += used;
            left -= used;
            if (outSize <= 0)
                continue;
            bool key = parser->key_frame == 1 || parser->pict_type == AV_PICTURE_TYPE_I;
            if (compression == vcH263)
                key = IsH263IntraPicture(out, outSize);
            if (compression == vcJPEG)
                key = true;
            frames.push_back({QByteArray(reinterpret_cast<const char*>(out), outSize),
                              static_cast<uint16_t>(codes.KeyFrame + (key ? 0 : 1))});
        }
    }
    avcodec_free_context(&context);
    av_parser_close(parser);
    return frames;
}
