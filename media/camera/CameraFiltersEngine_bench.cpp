// Filter cost of 60 raw 1080p BGR24 frames through the camera filters engine with every filter on
// and a blurred privacy mask over a tenth of the frame, beside the ffmpeg command running the
// nearest filter graph on the same raw file on one thread, in the same run. Each iteration times
// ours and then the command: wall time and processor time (ours: this process; the command: its
// children), so that a busy machine shows in the two figures differing. The raw file is made with
// the ffmpeg command in the benchmark's own folder the first time the benchmark runs.
//
// Two graphs stand beside ours. "eq graph": the mask (split, crop of the masked tenth, boxblur
// with the same box, overlay back), eq (contrast, brightness, saturation), hflip, vflip and
// unsharp. "every step": the same with the steps that graph leaves out added where our chain takes
// them: the crop stretched back (crop, bilinear scale), a line-blend deinterlace (pp=lb), grey
// (hue=s=0) and negate, and the pictures turned back into BGR24 at the end (format=bgr24), as ours
// hands them on: the same work as ours. The goal is measured against "every step"; the eq graph is
// printed beside it as the least a graph could do. The command's figures are its own "-benchmark"
// figures (the work alone, without its start-up and probing); both sides read the raw file.
#include "media/camera/CameraFiltersEngine.h"

#include "foundation/graphics/CropArea.h"
#include "foundation/graphics/FastDIB.h"

#include "tools/bench/BenchSummary.h"
#include "tools/bench/BenchTimes.h"
#include "tools/bench/LibavReference.h"
#include "tools/bench/RawFrames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int Frames = 60;

// The masked tenth of the frame: columns 1 to 5 and rows 1 to 2 of a 10 x 10 grid, that is
// x 192..1151 and y 108..323. The blur factor 4 gives a box of 128 pixels on a 1080p frame
// (ffmpeg's box of radius 64 spans 129). The crop keeps the middle 90%.
const char* const MaskText = "10x10,1,6,1,3-";
constexpr int BlurFactor = 4;
const char* const MaskGraph =
    "split[a][b];[b]crop=960:216:192:108,boxblur=lr=64:lp=1:cr=32:cp=1[m];[a][m]overlay=192:108";
const char* const EqGraph = ",eq=contrast=1.2:brightness=0.04:saturation=0.8,hflip,vflip,unsharp=5:5:1.0";
const char* const EveryStepGraph =
    ",crop=1728:972:96:54,scale=1920:1080:flags=bilinear,pp=lb,eq=contrast=1.2:brightness=0.04:"
    "saturation=0.8,hue=s=0,negate,hflip,vflip,unsharp=5:5:1.0,format=bgr24";

const std::string& RawFile() {
    static const std::string path = RawBGR24Frames(Width, Height, Frames);
    return path;
}

std::shared_ptr<const TCameraFilterSettings> EveryFilter() {
    TCameraDataImage image;
    auto& a = image.Attributes;
    a.Red = 10;
    a.Green = -5;
    a.Blue = 5;
    a.Contrast = 20;
    a.Brightness = 10;
    a.Saturation = 200;
    auto& f = image.Filters;
    f.Crop.Activate = true;
    f.Crop.BilinearStretch = true;
    f.Crop.Data = SerializeCropArea(TCropAreaData{Width, Height, TRect{96, 54, 1824, 1026}});
    f.Deinterlacing = true;
    f.Grayscale = true;
    f.Invert = true;
    f.Flip = true;
    f.Flop = true;
    f.Sharpen = true;
    f.SharpenFactor = 1;
    TCameraDataPrivacyMask mask;
    mask.Mask = QString::fromLatin1(MaskText);
    mask.MaskType = pmBlurred;
    mask.BlurFactor = BlurFactor;
    return std::make_shared<const TCameraFilterSettings>(image, mask);
}

struct TSeries {
    const char* Name;
    std::vector<TTimes> Runs;
};

void PrintSummary(const TSeries& series) {
    std::vector<double> wall, processor;
    for (const TTimes& t : series.Runs) {
        wall.push_back(Frames / t.Wall);
        processor.push_back(Frames / t.Processor);
    }
    const auto [wl, wh] = std::minmax_element(wall.begin(), wall.end());
    const auto [pl, ph] = std::minmax_element(processor.begin(), processor.end());
    std::printf("  %-20s best %.1f fps (range %.1f to %.1f); by processor time best %.1f fps (range %.1f to "
                "%.1f)\n",
                series.Name, *wh, *wl, *wh, *ph, *pl, *ph);
}

double BestFps(const TSeries& series, double TTimes::*field = &TTimes::Wall) {
    double best = 0;
    for (const TTimes& t : series.Runs)
        best = std::max(best, Frames / (t.*field));
    return best;
}

void BM_CameraFilters_1080p(benchmark::State& state) {
    if (RawFile().empty()) {
        state.SkipWithError("the raw frames could not be made by the ffmpeg command");
        return;
    }
    TSeries ours{"ours", {}};
    TSeries eq{"ffmpeg eq graph", {}};
    TSeries everyStep{"ffmpeg every step", {}};
    TFastDIB picture(Width, -Height, 24); // rows of 5760 bytes: no padding, as in the raw file
    for (auto _ : state) {
        bool read = true;
        ours.Runs.push_back(Timed(RUSAGE_SELF, [&] {
            std::ifstream raw(RawFile(), std::ios::binary);
            TCameraFiltersEngine engine;
            engine.SetSettings(EveryFilter());
            for (int i = 0; i < Frames && read; ++i) {
                raw.read(reinterpret_cast<char*>(picture.Bits()), std::streamsize(picture.SizeImage()));
                read = bool(raw);
                engine.ApplyFilters(&picture);
            }
        }));
        if (!read) {
            state.SkipWithError("the raw frames could not be read");
            return;
        }
        for (TSeries* series : {&eq, &everyStep}) {
            const std::string command = "ffmpeg -hide_banner -nostats -benchmark -loglevel info -threads 1 "
                                        "-filter_threads 1 -f rawvideo -pix_fmt bgr24 "
                                        "-s 1920x1080 -r 25 -i '" +
                                        RawFile() + "' -vf '" + MaskGraph +
                                        (series == &eq ? EqGraph : EveryStepGraph) + "' -f null -";
            TTimes times;
            const bool ran = FFmpegBenchmarked(command, times.Wall, times.Processor);
            series->Runs.push_back(times);
            if (!ran) {
                state.SkipWithError("the ffmpeg command failed");
                return;
            }
        }
        std::printf(
            "ours %.1f fps, ffmpeg eq graph %.1f fps (ratio %.3f), every step %.1f fps (ratio %.3f)\n",
            Frames / ours.Runs.back().Wall, Frames / eq.Runs.back().Wall,
            eq.Runs.back().Wall / ours.Runs.back().Wall, Frames / everyStep.Runs.back().Wall,
            everyStep.Runs.back().Wall / ours.Runs.back().Wall);
    }
    std::printf("  load %s; best = the most frames a second\n", MachineLoad().c_str());
    for (const TSeries* series : {&ours, &eq, &everyStep})
        PrintSummary(*series);
    const double ratio = BestFps(ours) / BestFps(everyStep);
    std::printf(
        "  best against best: %.3f against every step (goal: at least 1.0), %.3f against the eq graph; by "
        "processor time %.3f and %.3f\n",
        ratio, BestFps(ours) / BestFps(eq),
        BestFps(ours, &TTimes::Processor) / BestFps(everyStep, &TTimes::Processor),
        BestFps(ours, &TTimes::Processor) / BestFps(eq, &TTimes::Processor));
    PrintBenchSummary("camera filters, every filter and a blurred mask, beside ffmpeg's every-step graph",
                      BestFps(ours), BestFps(everyStep), "fps", TBenchGoal::Min(1.0));
    state.counters["fps"] = BestFps(ours);
    state.counters["ffmpeg_fps"] = BestFps(everyStep);
    state.counters["ratio"] = ratio;
}

BENCHMARK(BM_CameraFilters_1080p)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
