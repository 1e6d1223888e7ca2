// Encoding speed of 60 raw 1080p BGR24 frames through our H.264 and MPEG-4 encoders and
// EncodeDIBToJPEG, each beside the ffmpeg command encoding the same raw file with the same
// settings and thread count in the same run. Both sides read the raw file and encode every frame;
// the command's figure is its own "-benchmark" time (the work alone, without its start-up). Every
// iteration times ours and then the command; the figures of all iterations are printed with
// their best (the most frames a second) and range and the load. The raw file is made with
// the ffmpeg command in the benchmark's own folder the first time the benchmark runs.
#include "foundation/graphics/FastDIB.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/VideoEncoder.h"
#include "media/imaging/JPEGPictures.h"

#include "tools/bench/BenchSummary.h"
#include "tools/bench/LibavReference.h"
#include "tools/bench/RawFrames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int Frames = 60;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const std::string& RawFile() {
    static const std::string path = RawBGR24Frames(Width, Height, Frames);
    return path;
}

// Encodes one picture; the bytes it made, or -1 on failure.
using TEncodeOne = std::function<int64_t(const TFastDIB& picture)>;

struct TRow {
    const char* Name;
    // Makes the encoding step of one pass over the frames.
    std::function<TEncodeOne()> Start;
    // The same settings for the ffmpeg command.
    std::string Reference;
};

struct TFigures {
    std::vector<double> Ours;
    std::vector<double> Reference;
};

void PrintSummary(const char* name, const std::vector<double>& fps) {
    const auto [low, high] = std::minmax_element(fps.begin(), fps.end());
    std::printf("  %-10s best %.1f fps, range %.1f to %.1f\n", name, *high, *low, *high);
}

void RunRow(benchmark::State& state, const TRow& row) {
    if (RawFile().empty()) {
        state.SkipWithError("the raw frames could not be made by the ffmpeg command");
        return;
    }
    RegisterBuiltInCodecLibraries();
    CodecLibraries().BindAll();
    CodecLibraries().SelectDecoderLibraries();
    TFigures figures;
    TFastDIB picture(Width, -Height, 24); // rows of 5760 bytes: no padding, as in the raw file
    int64_t bytes = 0;
    for (auto _ : state) {
        std::ifstream raw(RawFile(), std::ios::binary);
        bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        const TEncodeOne encode = row.Start();
        for (int i = 0; i < Frames; ++i) {
            raw.read(reinterpret_cast<char*>(picture.Bits()), std::streamsize(picture.SizeImage()));
            const int64_t made = raw ? encode(picture) : -1;
            if (made < 0) {
                state.SkipWithError("a frame failed to encode");
                return;
            }
            bytes += made;
        }
        figures.Ours.push_back(Frames / SecondsSince(start));
        const std::string command =
            "ffmpeg -hide_banner -nostats -benchmark -loglevel info -f rawvideo -pix_fmt bgr24 -s 1920x1080 "
            "-r 25 -i '" +
            RawFile() + "' " + row.Reference + " -f null -";
        double wall = 0, processor = 0;
        if (!FFmpegBenchmarked(command, wall, processor)) {
            state.SkipWithError("the ffmpeg command failed");
            return;
        }
        figures.Reference.push_back(Frames / wall);
        std::printf("%s: ours %.1f fps (%.0f KiB a frame), ffmpeg %.1f fps, ratio %.3f\n", row.Name,
                    figures.Ours.back(), double(bytes) / Frames / 1024, figures.Reference.back(),
                    figures.Ours.back() / figures.Reference.back());
    }
    std::printf("  load %s\n", MachineLoad().c_str());
    PrintSummary("ours", figures.Ours);
    PrintSummary("ffmpeg", figures.Reference);
    const double best = *std::max_element(figures.Ours.begin(), figures.Ours.end()) /
                        *std::max_element(figures.Reference.begin(), figures.Reference.end());
    std::printf("  best against best %.3f (goal: at least 0.90); reference: %s\n", best,
                row.Reference.c_str());
    PrintBenchSummary(std::string(row.Name) + " encoding of 60 1080p frames beside ffmpeg",
                      *std::max_element(figures.Ours.begin(), figures.Ours.end()),
                      *std::max_element(figures.Reference.begin(), figures.Reference.end()), "fps",
                      TBenchGoal::Min(0.9));
    state.counters["fps"] = *std::max_element(figures.Ours.begin(), figures.Ours.end());
    state.counters["ffmpeg_fps"] = *std::max_element(figures.Reference.begin(), figures.Reference.end());
    state.counters["ratio"] = best;
    CodecLibraries().ReleaseAll();
}

// One encoder of the compression for the whole pass, as an export uses it.
std::function<TEncodeOne()> StreamOf(TVideoCompressionType compression, int quality) {
    return [compression, quality]() -> TEncodeOne {
        TVideoEncodingParameters parameters;
        parameters.Width = -1;
        parameters.Height = -1;
        parameters.Quality = quality;
        parameters.FrameRate = 25;
        parameters.IDistance = 60;
        std::shared_ptr<TVideoEncoder> encoder = CreateVideoEncoderForCompression(compression, parameters);
        return [encoder](const TFastDIB& picture) -> int64_t {
            TVideoFrame frame;
            return encoder && encoder->Encode(picture, frame) == erOK ? frame.Len : -1;
        };
    };
}

// The picture conversion of the command uses the same scaler flags as ours. H.264 quality 26 is
// the constant rate factor 25; MPEG-4 quality 70 the quantiser 10. Each
// JPEG picture is a call of EncodeDIBToJPEG at quality 70 (4:2:0 chroma, one thread), as the
// snapshot workers make them, beside ffmpeg's Motion JPEG on one thread at the quantiser that
// gives about the same picture size.
void BM_H264_1080p(benchmark::State& state) {
    RunRow(state, {"H.264", StreamOf(vcH264, 26),
                   "-sws_flags bilinear -c:v libx264 -preset veryfast -tune zerolatency -bf 0 -g 60 -crf 25 "
                   "-threads 0"});
}

void BM_MPEG4_1080p(benchmark::State& state) {
    RunRow(state, {"MPEG-4", StreamOf(vcMPEG4, 70),
                   "-sws_flags bilinear -c:v mpeg4 -bf 0 -g 60 -q:v 10 -threads 0"});
}

void BM_EncodeDIBToJPEG_1080p(benchmark::State& state) {
    const auto start = []() -> TEncodeOne {
        return [](const TFastDIB& picture) -> int64_t {
            QByteArray jpeg;
            return EncodeDIBToJPEG(picture, jpeg, -1, -1, false, 70) ? jpeg.size() : -1;
        };
    };
    RunRow(state, {"JPEG", start, "-sws_flags bilinear -c:v mjpeg -pix_fmt yuvj420p -q:v 4 -threads 1"});
}

BENCHMARK(BM_H264_1080p)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MPEG4_1080p)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeDIBToJPEG_1080p)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
