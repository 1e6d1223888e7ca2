// Random frame sequences (kinds, codes, times, bytes) through the MP4 writer: it must never crash,
// and a file that received samples must open and read to its end in FFmpeg's demuxer.
//
// The AAC encoder is a stand-in on most inputs (FuzzedCodecLibraries.h): the real one starts with a
// context of more than half a megabyte, which would cost more than the rest of an input. The
// stand-in takes the same sample formats and gives its units in the same order, so the writer's
// handling of encoded sound is searched at full speed. One input in 32, chosen by a hash of its
// bytes, runs on the real codecs, and only its files are probed by decoding (the other files hold
// the stand-in's units, which no decoder reads); of those inputs one in eight brings sound to
// transcode, the others AAC sound only.
#include "media/codecs/FuzzedCodecLibraries.h"
#include "playback/export/FuzzedFrames.h"
#include "playback/export/MP4File.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

bool Bind() {
    av_log_set_level(AV_LOG_QUIET);
    TFuzzedCodecLibraries::Bind();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool Bound = Bind();
    if (!Bound || size == 0)
        return 0;
    static QTemporaryDir dir;
    const std::uint32_t hash = FuzzedInputHash(data, size);
    const bool real = FuzzedRealCodecs(hash);
    TFuzzedCodecLibraries::Real = real;
    const QString base = dir.filePath(QStringLiteral("Video.mp4"));
    std::int64_t written = 0;
    std::uint32_t files = 0;
    {
        TMP4File file;
        if (!file.New(base, 1))
            std::abort();
        ForEachFuzzedFrame(data, size, 1, FuzzedAudioCodeTable(!real || FuzzedSoundTranscoded(hash)),
                           [&](const TMediaFrame& frame) {
                               std::int32_t bytes = 0;
                               if (file.WriteMediaFrame(frame, bytes) == wrOK)
                                   written += bytes;
                           });
        files = file.FileNumber();
        file.Close();
    }
    if (TFuzzedCodecLibraries::Alive() != 0)
        std::abort();
    // A file that received no sample is removed when it closes.
    for (std::uint32_t n = 1; n <= files; ++n) {
        const QString name = dir.filePath(QStringLiteral("Video_%1.mp4").arg(n));
        if (written > 0 && QFile::exists(name) && !FuzzedFileReads(name, real))
            std::abort();
        QFile::remove(name);
    }
    return 0;
}
