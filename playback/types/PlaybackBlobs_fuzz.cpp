// Fuzz target: timeline, motion-search and progress blobs from peers, plain and deflated. The
// readers must never raise, crash or allocate beyond what the blob holds.
#include "playback/types/PlaybackLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    const QByteArray Blob(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const TBlobCompression Compression : {TBlobCompression::bcNone, TBlobCompression::bcZlib}) {
        TPlaybackTimelineDataList Timeline;
        DeserializeTimelineDataList(Blob, Timeline, Compression);
        if (Timeline.size() > size)
            __builtin_trap();
        TPlaybackMotionSearchDataList Motion;
        DeserializeMotionSearchDataList(Blob, Motion, Compression);
        if (Motion.size() > size)
            __builtin_trap();
    }
    TPlaybackMotionSearchProgress Progress;
    DeserializeMotionSearchProgress(Blob, Progress);
    return 0;
}
