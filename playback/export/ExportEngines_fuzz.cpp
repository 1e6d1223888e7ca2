// Fuzz target: random frame sequences (kinds, codes, times, bytes) through the export engines of
// each format (native, MP4 as recorded and transcoded, AVI, JPEG pictures), as an export of a
// damaged recording feeds them. The engines must never crash or leak, and every video file of an
// engine that finished without reporting a failure must open and read to its end in FFmpeg's
// demuxer. The first byte picks the format and whether MP4 transcodes video. MP4 gets sound to
// transcode on one input in eight (the AAC encoder's set-up per file would cost more than the rest
// of every input), AAC sound only on the others.
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "playback/export/FuzzedFrames.h"
#include "playback/export/PlaybackExportingEngine.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

bool Bind() {
    av_log_set_level(AV_LOG_QUIET);
    RebindCodecLibraries();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool Bound = Bind();
    static QTemporaryDir Folder;
    if (!Bound || size == 0)
        return 0;
    const QString camera = Folder.filePath(QStringLiteral("Media 1/Camera 1"));
    QDir(camera).removeRecursively();

    TPlaybackExportConfigData config;
    config.MediaFormat = TPlaybackExportFormat(data[0] % 4);
    config.MP4Options.Transcode.Active = data[0] & 0x10;
    std::uint8_t finished = 0;
    {
        std::unique_ptr<TPlaybackExportingEngine> engine =
            TPlaybackExportingEngineFactory::CreateEngine(config, camera, 1);
        if (!engine)
            std::abort();
        const bool transcodedSound = config.MediaFormat != efMP4 || FuzzedSoundTranscoded(data, size);
        ForEachFuzzedFrame(data, size, 1, FuzzedAudioCodeTable(transcodedSound),
                           [&](const TMediaFrame& frame) {
                               std::int32_t bytes = 0;
                               engine->ExportMediaFrame(frame, bytes);
                           });
        finished = engine->Finish();
    }
    // A file the engine reported as finished must read; one it reported as failed may not.
    if (finished != 0)
        return 0;
    // The names are matched here rather than by name filters of the iterator, which would build
    // their patterns again for every input.
    QDirIterator files(camera, QDir::Files);
    while (files.hasNext()) {
        const QString file = files.next();
        const bool video = file.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive) ||
                           file.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive);
        if (video && !FuzzedFileReads(file))
            std::abort();
    }
    return 0;
}
