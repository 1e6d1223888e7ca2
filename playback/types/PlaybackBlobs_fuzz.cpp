// Fuzz target: timeline, motion-search and progress blobs from peers, plain and deflated. The
// readers must never raise, crash or allocate beyond what the blob holds.
#include "playback/types/PlaybackLibrary.h"

// The first byte picks the reader and the compression, so that each input is read once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 20)
        return 0;
    const QByteArray Blob(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const TBlobCompression Compression = data[0] & 1 ? TBlobCompression::bcZlib : TBlobCompression::bcNone;
    switch (data[0] >> 1 & 3) {
    case 0: {
        TPlaybackTimelineDataList Timeline;
        DeserializeTimelineDataList(Blob, Timeline, Compression);
        if (Timeline.size() > size)
            __builtin_trap();
        break;
    }
    case 1: {
        TPlaybackMotionSearchDataList Motion;
        DeserializeMotionSearchDataList(Blob, Motion, Compression);
        if (Motion.size() > size)
            __builtin_trap();
        break;
    }
    default: {
        TPlaybackMotionSearchProgress Progress;
        DeserializeMotionSearchProgress(Blob, Progress);
        break;
    }
    }
    return 0;
}
