/*
 * Reverses a PCM block frame by frame: the typed function works out the frame size from the format
 * and passes a view of the caller's bytes, without copying, to the raw one.
 */
#include "player/camera/ReversedAudio.h"

#include "media/codecs/AudioLibrary.h"

#include <algorithm>

QByteArray ReversePCMSampleFrames(const TPCMAudioData& pcm) {
    if (!pcm.Data || pcm.Len <= 0)
        return {};
    return ReverseSampleFrames(QByteArray::fromRawData(reinterpret_cast<const char*>(pcm.Data), pcm.Len),
                               pcm.Info.Channels * ((pcm.Info.BitsPerSample + 7) / 8));
}

QByteArray ReverseSampleFrames(const QByteArray& pcm, int frameBytes) {
    if (frameBytes < 1)
        return {};
    // Integer division drops a cut frame: 7 bytes in 4-byte frames give 1 frame.
    const qsizetype frames = pcm.size() / frameBytes;
    QByteArray reversed(frames * frameBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < frames; ++i)
        std::copy_n(pcm.constData() + (frames - 1 - i) * frameBytes, frameBytes,
                    reversed.data() + i * frameBytes);
    return reversed;
}
