// Random frame sequences (kinds, codes, times, bytes) through the MP4 writer: it must never crash,
// and a file that received samples must open and read to its end in FFmpeg's demuxer. One input
// in eight brings sound to transcode (the AAC encoder's set-up would cost more than the rest of
// every input); the other inputs bring AAC sound only.
#include "playback/export/FuzzedFrames.h"
#include "playback/export/MP4File.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    if (size == 0)
        return 0;
    static QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("Video.mp4"));
    std::int64_t written = 0;
    std::uint32_t files = 0;
    {
        TMP4File file;
        if (!file.New(base, 1))
            std::abort();
        ForEachFuzzedFrame(data, size, 1, FuzzedAudioCodeTable(FuzzedSoundTranscoded(data, size)),
                           [&](const TMediaFrame& frame) {
                               std::int32_t bytes = 0;
                               if (file.WriteMediaFrame(frame, bytes) == wrOK)
                                   written += bytes;
                           });
        files = file.FileNumber();
        file.Close();
    }
    // A file that received no sample is removed when it closes.
    for (std::uint32_t n = 1; n <= files; ++n) {
        const QString name = dir.filePath(QStringLiteral("Video_%1.mp4").arg(n));
        if (written > 0 && QFile::exists(name) && !FuzzedFileReads(name))
            std::abort();
        QFile::remove(name);
    }
    return 0;
}
