// Frames per second of composing a 1920 x 1080 BGR24 frame into an 800 x 600 render with two
// overlays (a keyed camera bar and an alpha-blended status box), on one thread, beside the media
// library's scaler doing the scaling alone in this process on one thread: the same frames from
// BGR24 1920 x 1080 to BGR24 800 x 450, nearest (beside our nearest stretch) and bilinear (beside our
// smooth stretch and fit). Our rows do more (the overlays and the picture's paint): the ratio is
// an upper bound of what the scaling costs us beside the library. Every row runs three times; the
// "_min" and "_max" rows give, in their time columns, the best (the shortest time a frame) and
// the range (their items_per_second is the same statistic of the rate, so the "_min" row holds the
// lowest rate), and the context gives the load at the start.
#include "presentation/render/VideoRender.h"
#include "tools/bench/BenchSummary.h"
#include "tools/bench/LibavReference.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 20;
constexpr int kLoops = 10;

std::vector<TFastDIB>& Frames() {
    static std::vector<TFastDIB> frames = [] {
        std::vector<TFastDIB> list;
        for (int f = 0; f < kFrames; ++f) {
            TFastDIB dib(kWidth, -kHeight, 24);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth * 3; ++x)
                    dib.Line(y)[x] = std::uint8_t(x * 7 + y * 13 + f * 31);
            list.push_back(std::move(dib));
        }
        return list;
    }();
    return frames;
}

void Compose(benchmark::State& state, TTipoRedimensionamento type, bool smooth) {
    QWidget parent;
    parent.resize(800, 600);
    auto* render = new TVideoRender(&parent);
    render->setGeometry(0, 0, 800, 600);
    parent.show();
    QCoreApplication::processEvents();
    render->SetResizeType(type);
    render->SetSmoothResize(smooth);

    TVideoRenderOverlay* bar = render->CriarOverlay();
    TFastDIB& barBitmap = bar->IniciarAtualizacaoBitmap();
    barBitmap.SetSize(800, -24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 800; ++x) {
            std::uint8_t* p = barBitmap.Line(y) + x * 3;
            const bool key = (x / 8 + y / 8) % 2 == 0;
            p[0] = key ? 0xFF : 0x20, p[1] = key ? 0x00 : 0x20, p[2] = key ? 0xFF : 0x20;
        }
    bar->FinalizarAtualizacaoBitmap();
    bar->SetDados(0, 0, ovControle, kRenderColorKey, false, 255);
    TVideoRenderOverlay* box = render->CriarOverlay();
    TFastDIB& boxBitmap = box->IniciarAtualizacaoBitmap();
    boxBitmap.SetSize(240, -60, 32);
    std::fill_n(boxBitmap.Bits(), boxBitmap.SizeImage(), std::uint8_t(0x80));
    box->FinalizarAtualizacaoBitmap();
    box->SetDados(20, 500, ovControle, kNoColorKey, true, 200);

    std::size_t next = 0;
    for (auto _ : state) {
        render->BloquearBitmap();
        std::swap(render->Bitmap, Frames()[next]);
        render->DesbloquearBitmap();
        render->AtualizarBitmap(false, false);
        render->BloquearBitmap();
        std::swap(render->Bitmap, Frames()[next]);
        render->DesbloquearBitmap();
        next = (next + 1) % Frames().size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}

void ComposeStretchNearest(benchmark::State& state) {
    Compose(state, trdStretch, false);
}
void ComposeStretchSmooth(benchmark::State& state) {
    Compose(state, trdStretch, true);
}
void ComposeFitSmooth(benchmark::State& state) {
    Compose(state, trdResize, true);
}
// The best and the worst time of the three runs of a row.
benchmark::internal::Benchmark* ThreeRuns(benchmark::internal::Benchmark* b) {
    return b->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)
        ->Repetitions(3)
        ->ComputeStatistics(
            "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics(
            "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

BENCHMARK(ComposeStretchNearest)->Apply([](auto* b) { ThreeRuns(b); });
BENCHMARK(ComposeStretchSmooth)->Apply([](auto* b) { ThreeRuns(b); });
BENCHMARK(ComposeFitSmooth)->Apply([](auto* b) { ThreeRuns(b); });

// The reference: the same frames scaled by the media library's scaler on one thread.
void Scale(benchmark::State& state, int flags) {
    SwsContext* scale = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, 800, 450, AV_PIX_FMT_BGR24, flags,
                                       nullptr, nullptr, nullptr);
    std::vector<std::uint8_t> out(800 * 450 * 3);
    std::uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
    int strides[4] = {800 * 3, 0, 0, 0};
    std::size_t next = 0;
    for (auto _ : state) {
        TFastDIB& frame = Frames()[next];
        // The frames are stored bottom-up or top-down as TFastDIB keeps them; the first line's
        // address and its distance to the next give the library the picture top-down.
        const std::uint8_t* source[4] = {frame.Line(0), nullptr, nullptr, nullptr};
        int sourceStrides[4] = {int(frame.Line(1) - frame.Line(0)), 0, 0, 0};
        sws_scale(scale, source, sourceStrides, 0, kHeight, planes, strides);
        benchmark::DoNotOptimize(out.data());
        next = (next + 1) % Frames().size();
    }
    sws_freeContext(scale);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}

void ReferenceScaleNearest(benchmark::State& state) {
    Scale(state, SWS_POINT);
}
void ReferenceScaleBilinear(benchmark::State& state) {
    Scale(state, SWS_BILINEAR);
}
BENCHMARK(ReferenceScaleNearest)->Apply([](auto* b) { ThreeRuns(b); });
BENCHMARK(ReferenceScaleBilinear)->Apply([](auto* b) { ThreeRuns(b); });

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("load", MachineLoad());
    Frames();
    TBenchSummaryReporter rows;
    benchmark::RunSpecifiedBenchmarks(&rows);
    // Best against best: the "_min" rows hold the shortest time a frame of the three runs.
    rows.PrintTimes("composition, nearest stretch, beside the scaler's nearest", "ComposeStretchNearest",
                    "ReferenceScaleNearest", "ms", TBenchGoal::NoGoal(), "_min");
    rows.PrintTimes("composition, smooth stretch, beside the scaler's bilinear", "ComposeStretchSmooth",
                    "ReferenceScaleBilinear", "ms", TBenchGoal::NoGoal(), "_min");
    rows.PrintTimes("composition, smooth fit, beside the scaler's bilinear", "ComposeFitSmooth",
                    "ReferenceScaleBilinear", "ms", TBenchGoal::NoGoal(), "_min");
    benchmark::Shutdown();
    return 0;
}
