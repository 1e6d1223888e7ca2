// Cost of our fisheye views on 60 raw 1080p BGR24 frames, one thread, beside the ffmpeg command
// running the v360 filter on the same raw file with one thread, in the same run.
//
// "steady": one 960 x 540 view (wall mount, pan 20, tilt 10, 90° wide) of the 1080 x 1080 lens in
// the middle of the frame, the table built once. The command crops the lens square and runs
// v360 from fisheye to flat with the same angles and bilinear interpolation; since v360 takes
// planar pictures only, its figure includes the conversion of each frame to planar RGB that
// the filter graph inserts (and not the conversion back, which the null output does not ask).
// "moving": the same view with its pan moved by a tenth of a degree every frame, so that the
// table is rebuilt for every frame (goal: under 40 ms a frame).
// Each iteration times ours and then the command: wall time and processor time (ours: this
// process; the command: its children), so that a busy machine shows in the two figures differing.
#include "presentation/dewarp/fisheye/FisheyeView.h"

#include "tools/bench/BenchSummary.h"
#include "tools/bench/BenchTimes.h"
#include "tools/bench/LibavReference.h"
#include "tools/bench/RawFrames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int Frames = 60;
constexpr int ViewWidth = 960;
constexpr int ViewHeight = 540;

const std::string& RawFile() {
    static const std::string path = RawBGR24Frames(Width, Height, Frames);
    return path;
}

struct TSeries {
    const char* Name;
    std::vector<TTimes> Runs;
};

double Fps(const TTimes& t, double TTimes::*field = &TTimes::Wall) {
    return Frames / (t.*field);
}

void PrintSummary(const TSeries& series) {
    std::vector<double> wall, processor;
    for (const TTimes& t : series.Runs) {
        wall.push_back(Fps(t));
        processor.push_back(Fps(t, &TTimes::Processor));
    }
    const auto [wl, wh] = std::minmax_element(wall.begin(), wall.end());
    const auto [pl, ph] = std::minmax_element(processor.begin(), processor.end());
    std::printf(
        "  %-14s best %.1f fps = %.2f ms a frame (range %.1f to %.1f fps); by processor time best %.1f fps "
        "(range %.1f to %.1f)\n",
        series.Name, *wh, 1000 / *wh, *wl, *wh, *ph, *pl, *ph);
}

double Best(const TSeries& series, double TTimes::*field = &TTimes::Wall) {
    double best = 0;
    for (const TTimes& t : series.Runs)
        best = std::max(best, Fps(t, field));
    return best;
}

// Reads the raw frames and draws the view of each; the pan grows by `PanStep` every frame.
bool RunOurs(double PanStep) {
    std::ifstream raw(RawFile(), std::ios::binary);
    TFastDIB picture(Width, -Height, 24);
    TFastDIB out(ViewWidth, -ViewHeight, 24);
    TFisheyeView view;
    view.SetLens({Width / 2.0, Height / 2.0, Height / 2.0, 180}, TFisheyeMount::Wall);
    for (int i = 0; i < Frames; ++i) {
        raw.read(reinterpret_cast<char*>(picture.Bits()), std::streamsize(picture.SizeImage()));
        if (!raw)
            return false;
        view.SetPerspective({20 + i * PanStep, 10, 90});
        if (!view.Render(picture, out, QRect(0, 0, ViewWidth, ViewHeight)))
            return false;
        benchmark::DoNotOptimize(out.Bits());
    }
    return true;
}

void BM_FisheyeView_1080p(benchmark::State& state) {
    if (RawFile().empty()) {
        state.SkipWithError("the raw frames could not be made by the ffmpeg command");
        return;
    }
    TSeries steady{"ours steady", {}};
    TSeries moving{"ours moving", {}};
    TSeries v360{"ffmpeg v360", {}};
    const double vfov =
        2 * std::atan(std::tan(std::numbers::pi / 4) * ViewHeight / ViewWidth) * 180 / std::numbers::pi;
    char filter[256];
    std::snprintf(
        filter, sizeof filter,
        "crop=1080:1080:420:0,v360=fisheye:flat:ih_fov=180:iv_fov=180:h_fov=90:v_fov=%.6f:yaw=20:pitch=10:"
        "w=%d:h=%d:interp=line",
        vfov, ViewWidth, ViewHeight);
    const std::string command =
        "ffmpeg -hide_banner -nostats -benchmark -loglevel info -threads 1 -filter_threads 1 -f "
        "rawvideo -pix_fmt bgr24 -s 1920x1080 "
        "-r 25 -i '" +
        RawFile() + "' -vf '" + filter + "' -f null -";
    for (auto _ : state) {
        bool ok = true;
        steady.Runs.push_back(Timed(RUSAGE_SELF, [&] { ok = RunOurs(0); }));
        moving.Runs.push_back(Timed(RUSAGE_SELF, [&] { ok = ok && RunOurs(0.1); }));
        if (!ok) {
            state.SkipWithError("the raw frames could not be read or drawn");
            return;
        }
        TTimes times;
        const bool ran = FFmpegBenchmarked(command, times.Wall, times.Processor);
        v360.Runs.push_back(times);
        if (!ran) {
            state.SkipWithError("the ffmpeg command failed");
            return;
        }
        std::printf("steady %.1f fps, moving %.1f fps (%.2f ms a frame), ffmpeg v360 %.1f fps (ratio %.3f)\n",
                    Fps(steady.Runs.back()), Fps(moving.Runs.back()), 1000 / Fps(moving.Runs.back()),
                    Fps(v360.Runs.back()), v360.Runs.back().Wall / steady.Runs.back().Wall);
    }
    std::printf("  load %s; best = the most frames a second; the command's figures are its own "
                "\"-benchmark\" figures (the work alone)\n",
                MachineLoad().c_str());
    for (const TSeries* series : {&steady, &moving, &v360})
        PrintSummary(*series);
    const double ratio = Best(steady) / Best(v360);
    std::printf(
        "  steady against v360, best against best: %.3f (goal: at least 1.0); by processor time %.3f\n",
        ratio, Best(steady, &TTimes::Processor) / Best(v360, &TTimes::Processor));
    std::printf("  moving: %.2f ms a frame at best (goal: under 40)\n", 1000 / Best(moving));
    PrintBenchSummary("steady fisheye view beside ffmpeg's v360", Best(steady), Best(v360), "fps",
                      TBenchGoal::Min(1.0));
    PrintBenchLimit("moving fisheye view, table rebuilt every frame", 1000 / Best(moving), "ms",
                    TBenchGoal::Max(40));
    state.counters["steady_fps"] = Best(steady);
    state.counters["moving_fps"] = Best(moving);
    state.counters["v360_fps"] = Best(v360);
    state.counters["ratio"] = ratio;
}

BENCHMARK(BM_FisheyeView_1080p)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
