// Frames per second of composing a 1920 x 1080 BGR24 frame into an 800 x 600 render with two
// overlays (a keyed camera bar and an alpha-blended status box), on one thread, beside the ffmpeg
// command line scaling the same frames to 800 x 450 on one thread. Compare items_per_second of the
// composition rows with the "ffmpeg" line printed at the end.
#include "presentation/render/VideoRender.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include <sys/resource.h>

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
BENCHMARK(ComposeStretchNearest)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ComposeStretchSmooth)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ComposeFitSmooth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The reference: the same frames as raw BGR24, scaled by the ffmpeg command line on one thread.
void RunFfmpegReference() {
    const char* path = "/tmp/kestrova_render_bench_frames.raw";
    {
        std::ofstream out(path, std::ios::binary);
        for (TFastDIB& frame : Frames())
            for (int y = 0; y < kHeight; ++y)
                out.write(reinterpret_cast<const char*>(frame.Line(y)), kWidth * 3);
    }
    const std::string command = std::string("ffmpeg -v error -threads 1 -filter_threads 1 -stream_loop ") +
                                std::to_string(kLoops - 1) + " -f rawvideo -pix_fmt bgr24 -s 1920x1080 -i " +
                                path + " -vf scale=800:450 -f rawvideo -pix_fmt bgr24 -y /dev/null";
    // CPU time of the child, as the rows above report CPU time: the machine may be shared.
    auto childSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double before = childSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double seconds = childSeconds() - before;
    std::remove(path);
    if (status != 0) {
        std::printf("ffmpeg reference failed (status %d)\n", status);
        return;
    }
    std::printf(
        "ffmpeg -threads 1 -vf scale=800:450: %d frames in %.3f s of CPU (%.3f s wall) = %.1f frames/s\n",
        kFrames * kLoops, seconds, wall, kFrames * kLoops / seconds);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Frames();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RunFfmpegReference();
    return 0;
}
