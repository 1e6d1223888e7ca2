// Export speed of the AVI, JPEG and MP4 engines on one 1080p H.264 camera (25 frames a second, a
// key frame every 2 s, about 4 Mbit/s), each beside the ffmpeg command that does the same work on
// the same stream in the same run:
//   AVI with the preset compressor   ffmpeg -i same.h264 -r 30 -c:v libx264 -f avi out.avi
//   JPEG, one picture a second       ffmpeg -i same.h264 -vf fps=1 -q:v 5 img%05d.jpg
//   MP4 as recorded                  ffmpeg -i same.h264 -c copy out.mp4
//   MP4 re-encoded to H.264 (70)     ffmpeg -i same.h264 -c:v libx264 at the engine's settings
// The clip lasts the number of seconds given on the command line (60 when none); a second argument
// runs only the cases whose name contains it (e.g. "re-encoded"). The stream is
// made once by the ffmpeg command in the benchmark's folder and split into frames before the
// clock starts, as the recording store hands them out whole. Each side runs three times; the best
// and the range are printed with the ratio of the best times, and beside them the processor time
// each side used (which other work on a shared machine disturbs less than the elapsed time).
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/ElementaryStream.h"
#include "playback/export/PlaybackExportingEngineAVI.h"
#include "playback/export/PlaybackExportingEngineJPEG.h"
#include "playback/export/PlaybackExportingEngineMP4.h"
#include "tools/bench/CameraClip.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Processor seconds, user and system, of this process (RUSAGE_SELF) or of its ended children.
double ProcessorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TCase {
    const char* Name;
    std::function<void(TPlaybackExportConfigData&)> Configure;
    std::string Reference; // the ffmpeg arguments after the input
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int count = seconds * 25;
    const std::string only = argc > 2 ? argv[2] : "";
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::string stream = H264CameraClip(count);
    if (stream.empty()) {
        std::fprintf(stderr, "the stream could not be made with the ffmpeg command\n");
        return 1;
    }
    QFile file(QString::fromStdString(stream));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const std::vector<TElementaryFrame> frames = SplitElementaryStream(vcH264, file.readAll());
    if (frames.size() != std::size_t(count)) {
        std::fprintf(stderr, "the stream split into %zu frames, not %d\n", frames.size(), count);
        return 1;
    }
    RebindCodecLibraries();

    const std::vector<TCase> cases = {
        {"AVI, preset compressor", [](TPlaybackExportConfigData& c) { c.MediaFormat = efAvi; },
         "-r 30 -c:v libx264 -f avi out.avi"},
        {"JPEG, 1 a second",
         [](TPlaybackExportConfigData& c) {
             c.MediaFormat = efJPEG;
             c.JPEGOptions.FrameRateLimit.LimitFrameRate = true;
         },
         "-vf fps=1 -q:v 5 img%05d.jpg"},
        {"MP4, as recorded", [](TPlaybackExportConfigData& c) { c.MediaFormat = efMP4; }, "-c copy out.mp4"},
        {"MP4, re-encoded H.264",
         [](TPlaybackExportConfigData& c) {
             c.MediaFormat = efMP4;
             c.MP4Options.Transcode.Active = true;
         },
         "-c:v libx264 -preset veryfast -tune zerolatency -crf 14 -g 60 -bf 0 out.mp4"},
    };
    const TDateTime start = EncodeDateTime(2026, 3, 1, 10, 0, 0, 0);
    std::printf("%d-second 1080p H.264 camera (%d frames), three runs each\n", seconds, count);
    for (const TCase& c : cases) {
        if (std::string(c.Name).find(only) == std::string::npos)
            continue;
        TBenchFigure engine;
        TBenchFigure reference;
        TBenchFigure engineProcessor;
        TBenchFigure referenceProcessor;
        const std::filesystem::path work = folder / "export_bench";
        for (int run = 0; run < 3; ++run) {
            std::filesystem::remove_all(work);
            std::filesystem::create_directories(work / "ffmpeg");
            TPlaybackExportConfigData config;
            c.Configure(config);
            const QString camera = QString::fromStdString((work / "Camera").string());
            const auto t0 = std::chrono::steady_clock::now();
            const double p0 = ProcessorSeconds(RUSAGE_SELF);
            {
                std::unique_ptr<TPlaybackExportingEngine> exporter =
                    TPlaybackExportingEngineFactory::CreateEngine(config, camera, 1);
                bool failed = false;
                exporter->OnEvent = [&failed](TPlaybackExportingEngine*, std::uint8_t) { failed = true; };
                for (std::size_t i = 0; i < frames.size(); ++i) {
                    const TMediaFrame frame{reinterpret_cast<const std::uint8_t*>(frames[i].Data.constData()),
                                            std::int32_t(frames[i].Data.size()),
                                            IncMilliSecond(start, std::int64_t(i) * 40), mkVideo,
                                            frames[i].FrameType};
                    std::int32_t bytes = 0;
                    exporter->ExportMediaFrame(frame, bytes);
                }
                if (failed) {
                    std::fprintf(stderr, "%s: the engine raised an event\n", c.Name);
                    return 1;
                }
            }
            engine.Add(SecondsSince(t0));
            engineProcessor.Add(ProcessorSeconds(RUSAGE_SELF) - p0);
            const std::string command = "cd '" + (work / "ffmpeg").string() +
                                        "' && ffmpeg -hide_banner -loglevel error -y -i '" + stream + "' " +
                                        c.Reference;
            const auto t1 = std::chrono::steady_clock::now();
            const double p1 = ProcessorSeconds(RUSAGE_CHILDREN);
            if (std::system(command.c_str()) != 0)
                return 1;
            reference.Add(SecondsSince(t1));
            referenceProcessor.Add(ProcessorSeconds(RUSAGE_CHILDREN) - p1);
        }
        std::filesystem::remove_all(work);
        std::printf("  %s\n", c.Name);
        std::printf("    engine:  best %.3f s (range %.3f to %.3f s)\n", engine.Best, engine.Best,
                    engine.Worst);
        std::printf("    ffmpeg %s:  best %.3f s (range %.3f to %.3f s)\n", c.Reference.c_str(),
                    reference.Best, reference.Best, reference.Worst);
        std::printf("    speed of the engine beside ffmpeg: %.2fx\n", reference.Best / engine.Best);
        std::printf("    processor time: engine best %.3f s (range %.3f to %.3f s), ffmpeg best %.3f s "
                    "(range %.3f to %.3f s), ratio %.2fx\n",
                    engineProcessor.Best, engineProcessor.Best, engineProcessor.Worst,
                    referenceProcessor.Best, referenceProcessor.Best, referenceProcessor.Worst,
                    referenceProcessor.Best / engineProcessor.Best);
    }
    return 0;
}
