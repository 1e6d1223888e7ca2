// Splits a raw video stream, as a camera or an encoder writes it, into the frames the decoders
// take, each with its frame-type code: the reading side of test streams and benchmark clips.
//
// Contract: a pure function of its input (libavcodec's stream parsers do the splitting); never
// raises. Key frames get the codec's key-frame code (10 for JPEG, 100 MPEG-4, 200 H.263, 300
// H.264, 400 H.265), the others the next code.
#pragma once

#include "media/frames/MediaFrame.h"

#include <QByteArray>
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
