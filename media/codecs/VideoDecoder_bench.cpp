// Decoding speed of a 1080p H.264 clip of 300 frames into 24-bit BGR bitmaps through the dynamic
// decoder, one decoding thread, beside the ffmpeg command decoding the same file to the same
// pixel format in the same run. The clip is made with the ffmpeg command in the benchmark's own
// folder the first time the benchmark runs.
#include "foundation/graphics/FastDIB.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/DecodingSettings.h"
#include "media/codecs/ElementaryStream.h"
#include "media/codecs/VideoDecoder.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int ClipFrames = 300;

struct TClip {
    std::vector<TElementaryFrame> Frames;
    double FFmpegFramesPerSecond = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const TClip& Clip() {
    static const TClip clip = [] {
        TClip c;
        const std::string path =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "h264_1920x1080_300.h264")
                .string();
        if (!std::filesystem::exists(path)) {
            const std::string make =
                "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 "
                "-frames:v " +
                std::to_string(ClipFrames) +
                " -pix_fmt yuv420p -c:v libx264 -preset veryfast -bf 0 -g 50 "
                "-x264-params slices=1:aud=0 -f h264 '" +
                path + "'";
            if (std::system(make.c_str()) != 0)
                return c;
        }
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            return c;
        c.Frames = SplitElementaryStream(vcH264, file.readAll());
        const std::string reference =
            "ffmpeg -hide_banner -loglevel error -threads 1 -i '" + path + "' -pix_fmt bgr24 -f null -";
        // The best of three runs, as the decoder's figure is the mean of three passes on a machine
        // that other work shares.
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            if (std::system(reference.c_str()) != 0)
                return c;
            c.FFmpegFramesPerSecond = std::max(c.FFmpegFramesPerSecond, ClipFrames / SecondsSince(start));
        }
        return c;
    }();
    return clip;
}

void BM_DynamicDecoderH264_1080p_ToBGR24(benchmark::State& state) {
    const TClip& clip = Clip();
    if (clip.Frames.size() != size_t(ClipFrames) || clip.FFmpegFramesPerSecond <= 0) {
        state.SkipWithError("the clip could not be made or decoded by the ffmpeg command");
        return;
    }
    SoftwareDecodingThreads = 1;
    RegisterBuiltInCodecLibraries();
    CodecLibraries().BindAll();
    CodecLibraries().SelectDecoderLibraries();
    TFastDIB picture;
    double seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        TDynamicVideoDecoder decoder;
        const auto start = std::chrono::steady_clock::now();
        for (const TElementaryFrame& frame : clip.Frames) {
            if (decoder.DecodeVideoFrame(frame.VideoFrame(), &picture) != drOK) {
                state.SkipWithError("a frame failed to decode");
                return;
            }
            ++frames;
        }
        seconds += SecondsSince(start);
    }
    const double fps = frames / seconds;
    state.counters["fps"] = fps;
    state.counters["ffmpeg_fps"] = clip.FFmpegFramesPerSecond;
    state.counters["ratio"] = fps / clip.FFmpegFramesPerSecond;
    std::printf("1080p H.264 to BGR24, one thread: %.1f fps; reference 'ffmpeg -threads 1 ... -pix_fmt bgr24 "
                "-f null -': "
                "%.1f fps; ratio %.3f (goal: at least 0.90)\n",
                fps, clip.FFmpegFramesPerSecond, fps / clip.FFmpegFramesPerSecond);
    CodecLibraries().ReleaseAll();
}

BENCHMARK(BM_DynamicDecoderH264_1080p_ToBGR24)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
