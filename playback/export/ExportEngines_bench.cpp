// Export speed of the AVI, JPEG and MP4 engines on one 1080p H.264 camera (25 frames a second, a
// key frame every 2 s, about 4 Mbit/s), each beside a reference doing the same work on the same
// frames in the same run. Both sides decode on one thread and write the same number of frames in
// the same format and size; the encoders use their own default threads on both sides:
//   AVI with the preset compressor  ours: decode, BGR24, x264 zero latency at 512 kbit/s, a key
//                                   frame each 30, 30 frames a second, every frame once;
//                                   ffmpeg -benchmark -threads 1 -r 30 -i same.h264 -c:v libx264
//                                   -tune zerolatency -b:v 524288 -g 30 -bf 0 -f avi out.avi
//   JPEG, one picture a second      ours: decode every frame, one JPEG a second;
//                                   ffmpeg -benchmark -threads 1 -i same.h264 -vf fps=1 -q:v 5
//                                   -threads 1 -filter_threads 1 img%05d.jpg
//   MP4 as recorded                 ours: the engine copying the frames into MP4; reference: the
//                                   media library's MP4 writer copying the same frames, in this
//                                   process, the frames in memory before the clock starts
//   MP4 re-encoded to H.264 (70)    ffmpeg -benchmark -threads 1 -i same.h264 -c:v libx264 at the
//                                   engine's settings
// The command's figures are its own `-benchmark` figures (the work alone: no start-up, no probing),
// which include reading and splitting the input that our side gets in memory. The clip lasts the
// number of seconds given on the command line (60 when none); a second argument runs only the
// cases whose name contains it (e.g. "re-encoded"). The stream is made once by the ffmpeg command
// in the benchmark's folder and split into frames before the clock starts, as the recording store
// hands them out whole. Each side runs three times, in turns; the best (the shortest time) and the
// range are printed with the load and the ratio of the best times, and beside them the processor
// time each side used (which other work on a shared machine disturbs less than the elapsed time).
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/ElementaryStream.h"
#include "playback/export/PlaybackExportingEngineAVI.h"
#include "playback/export/PlaybackExportingEngineJPEG.h"
#include "playback/export/PlaybackExportingEngineMP4.h"
#include "tools/bench/BenchSummary.h"
#include "tools/bench/CameraClip.h"
#include "tools/bench/LibavReference.h"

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
    std::string Input;     // the ffmpeg arguments before the input
    std::string Reference; // the ffmpeg arguments after the input; empty: the in-process stream copy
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
         "-threads 1 -r 30",
         "-c:v libx264 -tune zerolatency -b:v 524288 -g 30 -bf 0 -pix_fmt yuv420p -f avi out.avi"},
        {"JPEG, 1 a second",
         [](TPlaybackExportConfigData& c) {
             c.MediaFormat = efJPEG;
             c.JPEGOptions.FrameRateLimit.LimitFrameRate = true;
         },
         "-threads 1", "-vf fps=1 -q:v 5 -threads 1 -filter_threads 1 img%05d.jpg"},
        {"MP4, as recorded", [](TPlaybackExportConfigData& c) { c.MediaFormat = efMP4; }, "", ""},
        {"MP4, re-encoded H.264",
         [](TPlaybackExportConfigData& c) {
             c.MediaFormat = efMP4;
             c.MP4Options.Transcode.Active = true;
         },
         "-threads 1", "-c:v libx264 -preset veryfast -tune zerolatency -crf 14 -g 60 -bf 0 out.mp4"},
    };
    const TDateTime start = EncodeDateTime(2026, 3, 1, 10, 0, 0, 0);
    TLibavPackets packets;
    if (!ReadLibavPackets(stream, packets) || packets.Packets.size() != std::size_t(count)) {
        std::fprintf(stderr, "the media library read %zu frames, not %d\n", packets.Packets.size(), count);
        return 1;
    }
    std::printf("%d-second 1080p H.264 camera (%d frames), three runs each, best = shortest; load %s\n",
                seconds, count, MachineLoad().c_str());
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
            if (c.Reference.empty()) {
                const auto t1 = std::chrono::steady_clock::now();
                const double p1 = ProcessorSeconds(RUSAGE_SELF);
                if (!WriteLibavMP4(packets, (work / "ffmpeg" / "out.mp4").string()))
                    return 1;
                reference.Add(SecondsSince(t1));
                referenceProcessor.Add(ProcessorSeconds(RUSAGE_SELF) - p1);
                continue;
            }
            const std::string command = "cd '" + (work / "ffmpeg").string() +
                                        "' && ffmpeg -hide_banner -nostats -benchmark -loglevel info -y " +
                                        c.Input + " -i '" + stream + "' " + c.Reference;
            double wall = 0, processor = 0;
            if (!FFmpegBenchmarked(command, wall, processor)) {
                std::fprintf(stderr, "%s: the ffmpeg command failed or printed no figures\n", c.Name);
                return 1;
            }
            reference.Add(wall);
            referenceProcessor.Add(processor);
        }
        std::filesystem::remove_all(work);
        std::printf("  %s\n", c.Name);
        std::printf("    engine:  best %.3f s (range %.3f to %.3f s)\n", engine.Best, engine.Best,
                    engine.Worst);
        if (c.Reference.empty())
            std::printf(
                "    media library's MP4 stream copy, in process:  best %.3f s (range %.3f to %.3f s)\n",
                reference.Best, reference.Best, reference.Worst);
        else
            std::printf("    ffmpeg -benchmark %s -i same.h264 %s:  best %.3f s (range %.3f to %.3f s)\n",
                        c.Input.c_str(), c.Reference.c_str(), reference.Best, reference.Best,
                        reference.Worst);
        std::printf("    speed of the engine beside the reference: %.2fx\n", reference.Best / engine.Best);
        std::printf("    processor time: engine best %.3f s (range %.3f to %.3f s), reference best %.3f s "
                    "(range %.3f to %.3f s), ratio %.2fx\n",
                    engineProcessor.Best, engineProcessor.Best, engineProcessor.Worst,
                    referenceProcessor.Best, referenceProcessor.Best, referenceProcessor.Worst,
                    referenceProcessor.Best / engineProcessor.Best);
        PrintBenchSummary(std::string("export ") + c.Name + " beside its reference", engine.Best,
                          reference.Best, "s", TBenchGoal::NoGoal());
    }
    std::printf("load after: %s\n", MachineLoad().c_str());
    return 0;
}
