/*
 * Cuts a raw video stream into frames with libavcodec's parsers and gives each a frame-type code.
 * The splitter keeps the parser and its context between calls to Feed, so a frame may begin in one
 * piece and end in a later one. Each finished frame is copied and handed to the callback, which
 * can stop the run. Feeding empty bytes flushes the last frame, so it must come after all data;
 * SplitElementaryStream does both steps for a whole stream.
 */
#include "media/codecs/ElementaryStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>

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
    // Bit 38 lies in byte 4 (38 / 8) and is shifted down by 1 (7 - 38 % 8), so five bytes are
    // needed; 0 means intra, and shorter data counts as not intra.
    constexpr int bit = 22 + 8 + 8;
    return size > bit / 8 && ((data[bit / 8] >> (7 - bit % 8)) & 1) == 0;
}

} // namespace

TElementaryStreamSplitter::TElementaryStreamSplitter(TVideoCompressionType compression)
    : compression_(compression) {
    const TCodecCodes codes = CodesOf(compression);
    // Both pointers stay null here, which makes Valid() false and leaves the destructor nothing to
    // free.
    if (codes.Codec == AV_CODEC_ID_NONE)
        return;
    keyFrame_ = codes.KeyFrame;
    parser_ = av_parser_init(codes.Codec);
    context_ = avcodec_alloc_context3(avcodec_find_decoder(codes.Codec));
}

TElementaryStreamSplitter::~TElementaryStreamSplitter() {
    avcodec_free_context(&context_);
    av_parser_close(parser_);
}

bool TElementaryStreamSplitter::Feed(const QByteArray& Bytes, const TTakeFrame& Take) {
    if (!Valid())
        return true;
    // The parser may read a little past the data it is given.
    std::vector<uint8_t> padded(std::size_t(Bytes.size()) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::copy(Bytes.begin(), Bytes.end(), padded.begin());
    const uint8_t* data = padded.data();
    int left = int(Bytes.size());
    // Without data the parser gives the frame it holds: only at the end of the stream.
    const bool last = Bytes.isEmpty();
    while (last || left > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        // Returns the bytes consumed, which may be fewer than given, so the loop goes on with the
        // rest; outSize stays 0 while a frame is incomplete.
        const int used = av_parser_parse2(parser_, context_, &out, &outSize, last ? nullptr : data, left,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= used;
        if (outSize > 0) {
            bool key = parser_->key_frame == 1 || parser_->pict_type == AV_PICTURE_TYPE_I;
            if (compression_ == vcH263)
                key = IsH263IntraPicture(out, outSize);
            if (compression_ == vcJPEG)
                key = true;
            // The frame is copied because `out` points into memory of the parser or of `padded`.
            // For H.264 a key frame gets 300, any other 301.
            if (!Take({QByteArray(reinterpret_cast<const char*>(out), outSize),
                       static_cast<uint16_t>(keyFrame_ + (key ? 0 : 1))}))
                return false;
        }
        if (last)
            break;
    }
    return true;
}

std::vector<TElementaryFrame> SplitElementaryStream(TVideoCompressionType compression,
                                                    const QByteArray& stream) {
    std::vector<TElementaryFrame> frames;
    TElementaryStreamSplitter splitter(compression);
    const TElementaryStreamSplitter::TTakeFrame take = [&frames](const TElementaryFrame& Frame) {
        frames.push_back(Frame);
        return true;
    };
    // An empty piece would already count as the end of the stream, which is signalled once below.
    if (!stream.isEmpty())
        splitter.Feed(stream, take);
    splitter.Feed({}, take);
    return frames;
}
