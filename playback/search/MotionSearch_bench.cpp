// Speed of a local motion search over one 1080p H.264 camera (10 minutes at 25 frames per second
// by default; KESTROVA_MOTION_BENCH_MINUTES changes it), in records examined per second, beside the
// ffmpeg command decoding the same stream with one thread in the same run, timed by its own
// "-benchmark" figure (the work alone, without its start-up and probing). The goal: the search
// costs at most 1.25 times a plain decode (a ratio of at least 0.80). The clip is made with the
// ffmpeg command and written into a vault in the benchmark's own folder the first time it runs.
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/DecodingSettings.h"
#include "media/codecs/ElementaryStream.h"
#include "playback/search/MotionDetectionEngine.h"
#include "playback/vault/MediaVault.h"
#include "tools/bench/BenchSummary.h"
#include "tools/bench/LibavReference.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int FramesPerSecond = 25;

struct TClip {
    std::int64_t Frames = 0;
    double FFmpegFramesPerSecond = 0;
    QString VaultRoot;
    TDateTime Start = 0;
    TDateTime End = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int ClipMinutes() {
    const char* value = std::getenv("KESTROVA_MOTION_BENCH_MINUTES");
    const int minutes = value ? std::atoi(value) : 10;
    return minutes > 0 ? minutes : 10;
}

bool WriteVault(const QString& root, const std::vector<TElementaryFrame>& frames, TDateTime start) {
    QDir(root).removeRecursively();
    TMediaVault vault(mkVideo, root, nullptr);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        TMediaFrame frame;
        frame.Data = reinterpret_cast<const std::uint8_t*>(frames[i].Data.constData());
        frame.Len = std::int32_t(frames[i].Data.size());
        frame.Timestamp = IncMilliSecond(start, std::int64_t(i) * 1000 / FramesPerSecond);
        frame.MediaKind = mkVideo;
        frame.RawFrameType = frames[i].FrameType;
        if (!vault.Writer().RecordMediaFrame(frame))
            return false;
    }
    vault.Close();
    return true;
}

const TClip& Clip() {
    static const TClip clip = [] {
        TClip c;
        const int minutes = ClipMinutes();
        const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        const std::string path =
            (folder / ("h264_1920x1080_" + std::to_string(minutes) + "min.h264")).string();
        if (!std::filesystem::exists(path)) {
            const std::string make =
                "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=" +
                std::to_string(FramesPerSecond) + " -t " + std::to_string(minutes * 60) +
                " -pix_fmt yuv420p -c:v libx264 -threads 3 -preset veryfast -crf 28 -bf 0 -g 50 "
                "-x264-params slices=1:aud=0 -f h264 '" +
                path + "'";
            if (std::system(make.c_str()) != 0)
                return c;
        }
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            return c;
        const std::vector<TElementaryFrame> frames = SplitElementaryStream(vcH264, file.readAll());
        c.Start = EncodeDateTime(2020, 9, 14, 10, 0, 0, 0);
        c.End = IncMilliSecond(c.Start, std::int64_t(frames.size()) * 1000 / FramesPerSecond);
        c.VaultRoot =
            QString::fromStdString((folder / ("motion_vault_" + std::to_string(minutes) + "min")).string());
        if (!WriteVault(c.VaultRoot, frames, c.Start))
            return c;
        c.Frames = std::int64_t(frames.size());
        const std::string reference =
            "ffmpeg -hide_banner -nostats -benchmark -loglevel info -threads 1 -i '" + path + "' -f null -";
        for (int run = 0; run < 3; ++run) {
            double wall = 0, processor = 0;
            if (!FFmpegBenchmarked(reference, wall, processor))
                return c;
            const double fps = double(c.Frames) / wall;
            std::printf("reference run %d: %.1f fps\n", run + 1, fps);
            std::fflush(stdout);
            c.FFmpegFramesPerSecond = std::max(c.FFmpegFramesPerSecond, fps);
        }
        return c;
    }();
    return clip;
}

// The search's work on each record (read through a sub-reader, decode, compare every half second),
// timed on the benchmark's own thread: the search thread runs at the lowest priority, so on a shared
// machine its wall time measures the other work rather than the search.
void BM_MotionSearchH264_1080p(benchmark::State& state) {
    const TClip& clip = Clip();
    if (clip.Frames == 0 || clip.FFmpegFramesPerSecond <= 0) {
        state.SkipWithError("the clip could not be made, recorded or decoded by the ffmpeg command");
        return;
    }
    SoftwareDecodingThreads = 1;
    RebindCodecLibraries();
    TMediaVault vault(mkVideo, clip.VaultRoot, nullptr);
    TPlaybackTimePeriod period;
    period.InitialDate = period.InitialTime = clip.Start;
    period.FinalDate = period.FinalTime = clip.End;
    period.Prepare();
    vault.Reader().Open(period);
    TMediaVaultReader* reader = vault.Reader().NewSubReader(-1, -1);
    double best = 0;
    int run = 0;
    for (auto _ : state) {
        TMotionDetectionEngine engine;
        engine.Sensitivity = 80;
        std::int64_t records = 0;
        std::int64_t motions = 0;
        TMediaVaultRecord record;
        const auto start = std::chrono::steady_clock::now();
        for (std::int64_t i = 0; i < reader->RecordCount(); ++i) {
            if (reader->RetrieveRecord(i, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo,
                                       record, rmRecordAndData) != rrOK) {
                state.SkipWithError("a record could not be read");
                return;
            }
            TVideoFrame frame;
            frame.Data = reinterpret_cast<const std::uint8_t*>(record.DataStream.constData());
            frame.Len = std::int32_t(record.DataStream.size());
            frame.FrameType = record.VideoFrameType();
            frame.Timestamp = record.Timestamp;
            motions += engine.DetectMotion(frame).HasMotion() ? 1 : 0;
            ++records;
        }
        const double fps = double(records) / SecondsSince(start);
        std::printf("search run %d: %.1f records/s (%lld records, %lld with motion)\n", ++run, fps,
                    static_cast<long long>(records), static_cast<long long>(motions));
        if (engine.PreviousPicture() == nullptr || motions == 0) {
            state.SkipWithError("the search decoded no picture or found no motion in a moving picture");
            return;
        }
        best = std::max(best, fps);
    }
    vault.Reader().ReleaseSubReader(reader);
    state.counters["fps"] = best;
    state.counters["ffmpeg_fps"] = clip.FFmpegFramesPerSecond;
    state.counters["ratio"] = best / clip.FFmpegFramesPerSecond;
    std::printf("Motion search, 1080p H.264, one decoding thread, best (most a second) of three: %.1f "
                "records/s; reference 'ffmpeg -benchmark -threads 1 -i clip -f null -', best of three: %.1f "
                "fps; ratio %.3f (goal: at least 0.80, a cost of at most 1.25 times the decode); load %s\n",
                best, clip.FFmpegFramesPerSecond, best / clip.FFmpegFramesPerSecond, MachineLoad().c_str());
    PrintBenchSummary("motion search of a 1080p camera beside ffmpeg decoding it", best,
                      clip.FFmpegFramesPerSecond, "fps", TBenchGoal::Min(0.8));
    CodecLibraries().ReleaseAll();
}

BENCHMARK(BM_MotionSearchH264_1080p)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
