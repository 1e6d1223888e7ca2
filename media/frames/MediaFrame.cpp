/*
 * Classifies the numeric frame-type codes by codec and by key frame, names the codecs, and reads
 * the code of a kind-neutral record according to its kind. The functions are fixed tables with no
 * shared state, and a code outside them gives the none value or false instead of an error. The
 * codec table and the key-frame table are separate, so a new code has to be entered in both to be
 * recognised consistently.
 */
#include "media/frames/MediaFrame.h"

#include <algorithm>

int32_t TMediaFrame::FrameType() const {
    switch (MediaKind) {
    case mkVideo:
        return VideoFrameType();
    case mkAudio:
        return AudioFrameType();
    case mkMetadata:
        return MetadataFrameType();
    }
    // Real codes are zero-extended and so not negative, which keeps -1 distinct from them.
    return -1;
}

TVideoCompressionType VideoFrameTypeToCompressionType(uint16_t code) {
    switch (code) {
    case 1:
    case 10:
    case 11:
        return vcJPEG;
    case 100:
    case 101:
    case 102:
    case 103:
        return vcMPEG4;
    case 300:
    case 301:
    case 302:
        return vcH264;
    case 400:
    case 401:
    case 402:
        return vcH265;
    case 500:
    case 501:
        return vcMxPEG;
    default:
        break;
    }
    // The range is tested after the switch: 205 still gives vcH263, while 206 falls through to
    // vcNone.
    if (code >= 200 && code <= 205)
        return vcH263;
    return vcNone;
}

TAudioCompressionType AudioFrameTypeToCompressionType(uint16_t code) {
    if (code == 1)
        return actPCM;
    if (code == 100 || code == 101)
        return actG711;
    if (code >= 400 && code <= 407)
        return actG726;
    if (code == 800 || code == 801)
        return actAAC;
    return actNone;
}

// All three JPEG codes count as key frames, since each such picture decodes alone. The other
// codecs have one key code each: 300 is a key frame, 301 and 302 are not.
bool IsVideoKeyFrame(uint16_t code) {
    switch (code) {
    case 1:
    case 10:
    case 11:
    case 100:
    case 200:
    case 300:
    case 400:
    case 500:
        return true;
    default:
        return false;
    }
}

// Without a default label, a compiler that checks switches can point out a newly added codec that
// is not classified here.
bool IsInterFrameCompression(TVideoCompressionType compression) {
    switch (compression) {
    case vcMPEG4:
    case vcH263:
    case vcH264:
    case vcH265:
    case vcMxPEG:
        return true;
    case vcNone:
    case vcJPEG:
    case vcJPEG2000:
        break;
    }
    return false;
}

QString VideoCompressionTypeToText(TVideoCompressionType compression) {
    switch (compression) {
    case vcJPEG:
        return QStringLiteral("Motion JPEG");
    case vcJPEG2000:
        return QStringLiteral("JPEG 2000");
    case vcMPEG4:
        return QStringLiteral("MPEG-4");
    case vcH263:
        return QStringLiteral("H.263");
    case vcH264:
        return QStringLiteral("H.264");
    case vcH265:
        return QStringLiteral("H.265");
    case vcMxPEG:
        return QStringLiteral("MxPEG");
    case vcNone:
        break;
    }
    return QString();
}

bool VideoFrameTypeSetContains(const TVideoFrameTypeSet& set, uint16_t code) {
    return std::find(set.begin(), set.end(), code) != set.end();
}

bool AudioFrameTypeSetContains(const TAudioFrameTypeSet& set, uint16_t code) {
    // Both set types are aliases of the same vector type, so one linear search serves both.
    return VideoFrameTypeSetContains(set, code);
}
