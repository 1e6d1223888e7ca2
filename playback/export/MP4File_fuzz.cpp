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

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

bool Bind() {
    av_log_set_level(AV_LOG_QUIET);
    TFuzzedCodecLibraries::Bind();
    return true;
}

// The names of the files of one input, made once: "Video_<n>.mp4" in the folder, as the system
// spells it.
const QByteArray& FileName(const QTemporaryDir& Dir, std::uint32_t Number) {
    static std::vector<QByteArray> names;
    while (names.size() < Number)
        names.push_back(
            QFile::encodeName(Dir.filePath(QStringLiteral("Video_%1.mp4").arg(names.size() + 1))));
    return names[Number - 1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool Bound = Bind();
    if (!Bound || size == 0)
        return 0;
    static QTemporaryDir dir;
    static const QString base = dir.filePath(QStringLiteral("Video.mp4"));
    const std::uint32_t hash = FuzzedInputHash(data, size);
    const bool real = FuzzedRealCodecs(hash);
    TFuzzedCodecLibraries::Real = real;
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
        const QByteArray& name = FileName(dir, n);
        if (written > 0 && ::access(name.constData(), F_OK) == 0 && !FuzzedFileReads(name.constData(), real))
            std::abort();
        ::unlink(name.constData());
    }
    return 0;
}
