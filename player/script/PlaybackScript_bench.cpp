// The replay state of a 10,000-action script, asked of its replay index once per change of the
// playback time (as replay does), beside its reference in the same run: one 1920 x 1080 picture composed into
// a 1920 x 1080 pane by the video render. The goal: one state costs at most a tenth of one composition;
// compare the two rows' CPU times.
#include "player/script/PlaybackScript.h"

#include "presentation/render/VideoRender.h"
#include "tools/bench/BenchSummary.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double kSecond = 1.0 / 86400.0;
constexpr int kActions = 10000;

// Ten cameras moving in and out of an automatic grid and a fixed 4 x 4 style, one action every
// 100 ms over about 17 minutes, with a style change every 1,000 actions.
const TPlaybackActionsList& Script() {
    static const auto list = [] {
        auto actions = std::make_unique<TPlaybackActionsList>();
        const QString fourByFour = QStringLiteral("4,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
        for (int id = 0; id < kActions; ++id) {
            const double time = id * 0.1 * kSecond;
            if (id % 1000 == 0) {
                const bool grid = (id / 1000) % 2 == 0;
                actions->Add(std::make_unique<TPlaybackScriptActionChangeScreenStyle>(
                    id, time, grid ? 0 : 7, grid ? QString() : fourByFour));
            } else if (id % 3 == 0) {
                actions->Add(std::make_unique<TPlaybackScriptActionRemoveObject>(id, time, id % 16,
                                                                                 QStringLiteral("cam")));
            } else {
                TDUID duid;
                duid.D1 = uint32_t(id % 10 + 1);
                actions->Add(std::make_unique<TPlaybackScriptActionAddCamera>(
                    id, time, duid, QStringLiteral("Camera %1").arg(id % 10), QStringLiteral("SRV"),
                    id % 16));
            }
        }
        return actions;
    }();
    return *list;
}

void ReplayState(benchmark::State& state) {
    const TPlaybackReplayIndex index(Script(), true);
    const double end = kActions * 0.1 * kSecond;
    double time = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.StateAt(time));
        time += 37 * kSecond;
        if (time > end)
            time -= end;
    }
    state.SetLabel("states");
}
BENCHMARK(ReplayState)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void PaneComposition(benchmark::State& state) {
    QWidget parent;
    parent.resize(1920, 1080);
    auto* render = new TVideoRender(&parent);
    render->setGeometry(0, 0, 1920, 1080);
    parent.show();
    QCoreApplication::processEvents();
    render->SetResizeType(trdStretch);
    render->SetSmoothResize(true);
    TFastDIB frame(1920, -1080, 24);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920 * 3; ++x)
            frame.Line(y)[x] = std::uint8_t(x * 7 + y * 13);
    for (auto _ : state) {
        render->BloquearBitmap();
        std::swap(render->Bitmap, frame);
        render->DesbloquearBitmap();
        render->AtualizarBitmap(false, false);
        render->BloquearBitmap();
        std::swap(render->Bitmap, frame);
        render->DesbloquearBitmap();
    }
    state.SetLabel("frames");
}
BENCHMARK(PaneComposition)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Script();
    return RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        rows.PrintTimes("replay state of a 10,000-action script beside one pane composition", "ReplayState",
                        "PaneComposition", "us", TBenchGoal::Max(0.1));
    });
}
