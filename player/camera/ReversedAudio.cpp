#include "player/camera/ReversedAudio.h"

#include "media/codecs/AudioLibrary.h"

#include <algorithm>

QByteArray ReversePCMSampleFrames(const TPCMAudioData& pcm) {
    const int frameBytes = pcm.Info.Channels * ((pcm.Info.BitsPerSample + 7) / 8);
    if (frameBytes <= 0 || !pcm.Data || pcm.Len <= 0)
        return {};
    const int frames = pcm.Len / frameBytes;
    QByteArray reversed(qsizetype(frames) * frameBytes, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i)
        std::copy_n(pcm.Data + qsizetype(frames - 1 - i) * frameBytes, frameBytes,
                    reversed.data() + qsizetype(i) * frameBytes);
    return reversed;
}
