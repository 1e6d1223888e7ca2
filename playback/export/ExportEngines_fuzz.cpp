// Fuzz target: random frame sequences (kinds, codes, times, bytes) through the export engines of
// each format (native, MP4 as recorded and transcoded, AVI, JPEG pictures), as an export of a
// damaged recording feeds them. The engines must never crash or leak, and every video file of an
// engine that finished without reporting a failure must open and read to its end in FFmpeg's
// demuxer. The first byte picks the format and whether MP4 transcodes video.
//
// The video decoders of the codecs library and the AAC encoder are stand-ins on most inputs
// (FuzzedCodecLibraries.h): each real one starts with a context of more than half a megabyte, and
// the AVI, JPEG and transcoding MP4 engines decode every picture, so that the codecs' set-up would
// cost more than everything else an input does. The stand-ins answer from the frames' bytes
// (pictures of small sizes that change, failures, requests for more data), so the engines' own
// handling of what decoders give is searched at full speed. One input in 32, chosen by a hash of
// its bytes, runs on the real codecs, and only its files are probed by decoding (the other files
// hold the stand-ins' sound units, which no decoder reads); of those inputs, MP4 gets sound to
// transcode on one in eight (the real AAC encoder's set-up per file), AAC sound only on the others.
// The AVI files of the real inputs are compressed as a headless export does (the preset, H.264);
// those of the other inputs by one of the other compressors offered, chosen by the hash, as the H.264
// encoder's set-up per file would again outweigh the rest of an input; for the same reason MP4 files
// are transcoded into H.264 (the default) on the real inputs only, into MPEG-4 or JPEG pictures on
// the others.
#include "media/codecs/FuzzedCodecLibraries.h"
#include "playback/export/AVICompressorChoice.h"
#include "playback/export/FuzzedFrames.h"
#include "playback/export/PlaybackExportingEngine.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

// The AVI compressor of the next export; none for the preset.
QByteArray ChosenHandler;

bool Bind() {
    av_log_set_level(AV_LOG_QUIET);
    TFuzzedCodecLibraries::Bind();
    TGlobalAVIVideoOptions::SetChooser(
        [](const std::vector<TAVICompressorEntry>&, TAVICompressorChoice& Choice) {
            if (!ChosenHandler.isEmpty())
                Choice.Handler = ChosenHandler;
            return true;
        });
    return true;
}

// The compressor of an input's AVI files: the preset on the real inputs, else one of the others.
QByteArray ChooseHandler(bool Real, std::uint32_t Hash) {
    if (Real)
        return {};
    std::vector<QByteArray> others;
    for (const TAVICompressorEntry& entry : AvailableAVICompressors())
        if (entry.Handler != "X264")
            others.push_back(entry.Handler);
    return others.empty() ? QByteArray() : others[(Hash >> 8) % others.size()];
}

// Whether the walk below reads the video files it meets, and probes them.
struct TRemoval {
    bool Check = false;
    bool Probe = false;
};
TRemoval Removal;

int RemoveEntry(const char* Path, const struct stat*, int Type, struct FTW* Walk) {
    if (Type == FTW_DP) {
        ::rmdir(Path);
        return 0;
    }
    // Only the files in the camera folder itself are its videos.
    const std::size_t length = std::strlen(Path);
    const char* extension = Path + (length < 4 ? 0 : length - 4);
    const bool video =
        Walk->level == 1 && (::strcasecmp(extension, ".mp4") == 0 || ::strcasecmp(extension, ".avi") == 0);
    if (Removal.Check && video && !FuzzedFileReads(Path, Removal.Probe))
        std::abort();
    ::unlink(Path);
    return 0;
}

// Checks that every video file an engine left in Camera reads, when `Check`, and removes all it
// wrote, Camera included, so that the next input starts without it: one walk of the tree, each
// folder after what it holds, through the system's own calls (a walk of Qt's builds file
// information objects and names for every entry, which cost more than the rest of a short input).
void CheckAndRemove(const std::string& Camera, bool Check, bool Probe) {
    Removal = {Check, Probe};
    ::nftw(Camera.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool Bound = Bind();
    static QTemporaryDir Folder;
    if (!Bound || size == 0)
        return 0;
    static const QString camera = Folder.filePath(QStringLiteral("Media 1/Camera 1"));
    static const std::string cameraPath = QFile::encodeName(camera).toStdString();

    const std::uint32_t hash = FuzzedInputHash(data, size);
    const bool real = FuzzedRealCodecs(hash);
    TFuzzedCodecLibraries::Real = real;
    TPlaybackExportConfigData config;
    config.MediaFormat = TPlaybackExportFormat(data[0] % 4);
    config.MP4Options.Transcode.Active = data[0] & 0x10;
    if (!real)
        config.MP4Options.Transcode.Format = (hash >> 12) & 1 ? vcMPEG4 : vcJPEG;
    if (config.MediaFormat == efAvi) {
        ChosenHandler = ChooseHandler(real, hash);
        if (!TGlobalAVIVideoOptions::QueryOptions(config.AVIOptions))
            std::abort();
    }
    std::uint8_t finished = 0;
    {
        std::unique_ptr<TPlaybackExportingEngine> engine =
            TPlaybackExportingEngineFactory::CreateEngine(config, camera, 1);
        if (!engine)
            std::abort();
        const bool transcodedSound = config.MediaFormat != efMP4 || !real || FuzzedSoundTranscoded(hash);
        ForEachFuzzedFrame(data, size, 1, FuzzedAudioCodeTable(transcodedSound),
                           [&](const TMediaFrame& frame) {
                               std::int32_t bytes = 0;
                               engine->ExportMediaFrame(frame, bytes);
                           });
        finished = engine->Finish();
    }
    if (TFuzzedCodecLibraries::Alive() != 0)
        std::abort();
    // A file the engine reported as finished must read; one it reported as failed may not.
    CheckAndRemove(cameraPath, finished == 0, real);
    return 0;
}
