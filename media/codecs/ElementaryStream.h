// Splits a raw video stream, as a camera or an encoder writes it, into the frames the decoders
// take, each with its frame-type code: the reading side of test streams and benchmark clips.
//
// Contract: a pure function of its input (libavcodec's stream parsers do the splitting); never
// raises. Key frames get the codec's key-frame code (10 for JPEG, 100 MPEG-4, 200 H.263, 300
// H.264, 400 H.265), the others the next code.
#pragma once

#include "media/frames/MediaFrame.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

struct TElementaryFrame {
    QByteArray Data;
    uint16_t FrameType = 0;

    // A frame record over `Data`, valid while this object lives unchanged.
    TVideoFrame VideoFrame() const;
};

// The frames of `stream`; empty for a compression without a parser (none, JPEG 2000, MxPEG).
std::vector<TElementaryFrame> SplitElementaryStream(TVideoCompressionType compression,
                                                    const QByteArray& stream);

struct AVCodecContext;
struct AVCodecParserContext;

// Splits a stream given in pieces, as it comes from an encoder, into the same frames with the
// same codes as SplitElementaryStream gives for the whole stream. Owned by its caller, used on
// one thread at a time.
class TElementaryStreamSplitter {
public:
    using TTakeFrame = std::function<bool(const TElementaryFrame& Frame)>;

    explicit TElementaryStreamSplitter(TVideoCompressionType compression);
    ~TElementaryStreamSplitter();
    TElementaryStreamSplitter(const TElementaryStreamSplitter&) = delete;
    TElementaryStreamSplitter& operator=(const TElementaryStreamSplitter&) = delete;

    // False for a compression without a parser: Feed then gives nothing.
    bool Valid() const { return parser_ != nullptr && context_ != nullptr; }
    // Hands Take every frame that Bytes complete; empty Bytes end the stream and give its last
    // frame. False as soon as Take refuses one.
    bool Feed(const QByteArray& Bytes, const TTakeFrame& Take);

private:
    TVideoCompressionType compression_;
    std::uint16_t keyFrame_ = 0;
    AVCodecParserContext* parser_ = nullptr;
    AVCodecContext* context_ = nullptr;
};
