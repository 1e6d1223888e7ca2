// Paint time of a 1600 x 400 timeline of 16 cameras, each with one row of recording bars, holding
// 1,000 and 100,000 recordings a camera, at the 1-hour and the 1-day zoom, rendered offscreen. The
// recordings are laid out alike (20 minutes every 30 minutes) and the view sits in the middle of
// the stored period, so both timelines show the same bars: what differs is only how many are
// stored outside the view. Each iteration paints both timelines in turn, moving the current time by
// three pixels before each paint as playback does, and prints the two figures side by side with
// their ratio; the best and range of all iterations close the row. Both the wall time and the
// processor time of the painting thread are printed: on a busy machine the wall time mostly shows
// the wait for a core. Goal: 100,000 recordings a camera paint within 1.2 times the time of 1,000.
#include "foundation/threads/FakeClock.h"
#include "foundation/threads/SharedTimer.h"
#include "tools/bench/BenchSummary.h"
#include "ui/timeline/TimelinePanel.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int Cameras = 16;
constexpr int Paints = 50;
constexpr std::int64_t Every = 1800;    // seconds from one recording's start to the next
constexpr std::int64_t Duration = 1200; // seconds recorded each time

TFakeClock& BenchClock() {
    static TFakeClock clock;
    return clock;
}

// Lets a zoom animation run to its end on the fake clock.
void SettleZoom(TTimelinePanel& panel, TTimelineZoomType zoom) {
    panel.Zoom().SetZoomType(zoom);
    for (int ms = 0; ms < 400 || panel.Zoom().Animating(); ms += 10) {
        BenchClock().Advance(std::chrono::milliseconds(10));
        SharedTimerEngine()->Tick();
        QCoreApplication::processEvents();
    }
}

const TDateTime Origin = EncodeDateTime(2020, 1, 1, 0, 0, 0, 0);

TDateTime AtSecond(std::int64_t second) {
    return SecondToDateTime(WholeSecond(Origin) + second);
}

std::unique_ptr<TTimelinePanel> MakeTimeline(int recordings) {
    auto panel = std::make_unique<TTimelinePanel>();
    panel->resize(1600, 400);
    for (int c = 0; c < Cameras; ++c) {
        const QString name = QStringLiteral("camera%1").arg(c);
        panel->AddSection(name, QStringLiteral("Camera %1").arg(c + 1));
        TTimelineSubSection* row =
            panel->LocateSection(name)->AddSubSection(QStringLiteral("video"), QString());
        for (int i = 0; i < recordings; ++i)
            row->AddItem(AtSecond(i * Every), AtSecond(i * Every + Duration), itBar, 0x00C000);
    }
    return panel;
}

double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct TPaintMs {
    double Wall = 0;
    double Processor = 0;
};

// The milliseconds of one paint, over `Paints` paints from the middle of the stored period.
TPaintMs PaintMs(TTimelinePanel& panel, int recordings) {
    const std::int64_t middle = std::int64_t(recordings) / 2 * Every;
    const std::int64_t step = 3 * std::int64_t(panel.Zoom().Span()) / TTimelinePanel::PixelsPerSpan;
    const double processor = ThreadMs();
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < Paints; ++p) {
        panel.SetCurrentTime(AtSecond(middle + p * step));
        panel.RenderBuffer();
    }
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                Paints,
            (ThreadMs() - processor) / Paints};
}

std::pair<double, double> Range(const std::vector<TPaintMs>& runs, double TPaintMs::*field) {
    const auto [low, high] = std::minmax_element(
        runs.begin(), runs.end(), [&](const TPaintMs& a, const TPaintMs& b) { return a.*field < b.*field; });
    return {(*low).*field, (*high).*field};
}

void PrintSummary(const char* name, const std::vector<TPaintMs>& runs) {
    const auto [wallLow, wallHigh] = Range(runs, &TPaintMs::Wall);
    const auto [low, high] = Range(runs, &TPaintMs::Processor);
    std::printf(
        "  %-18s best %.3f ms a paint (range %.3f to %.3f); processor best %.3f ms (range %.3f to %.3f)\n",
        name, wallLow, wallLow, wallHigh, low, low, high);
}

// Made in main, after the application and the timer engine, and freed before them.
std::unique_ptr<TTimelinePanel> few;
std::unique_ptr<TTimelinePanel> many;

void Paint(benchmark::State& state, TTimelineZoomType zoom) {
    SettleZoom(*few, zoom);
    SettleZoom(*many, zoom);
    std::vector<TPaintMs> fewMs, manyMs;
    for (auto _ : state) {
        fewMs.push_back(PaintMs(*few, 1000));
        manyMs.push_back(PaintMs(*many, 100000));
        std::printf(
            "1,000 a camera %.3f ms a paint (processor %.3f), 100,000 a camera %.3f ms (processor %.3f), "
            "ratio %.3f (processor %.3f)\n",
            fewMs.back().Wall, fewMs.back().Processor, manyMs.back().Wall, manyMs.back().Processor,
            manyMs.back().Wall / fewMs.back().Wall, manyMs.back().Processor / fewMs.back().Processor);
    }
    PrintSummary("1,000 a camera", fewMs);
    PrintSummary("100,000 a camera", manyMs);
    const double ratio = Range(manyMs, &TPaintMs::Wall).first / Range(fewMs, &TPaintMs::Wall).first;
    const double processorRatio =
        Range(manyMs, &TPaintMs::Processor).first / Range(fewMs, &TPaintMs::Processor).first;
    std::printf("  best against best %.3f, by processor time %.3f (goal: at most 1.2)\n", ratio,
                processorRatio);
    PrintBenchSummary(std::string("timeline paint, 100,000 recordings a camera beside 1,000, ") +
                          (zoom == zt1Hour ? "1-hour zoom" : "1-day zoom"),
                      Range(manyMs, &TPaintMs::Wall).first, Range(fewMs, &TPaintMs::Wall).first, "ms",
                      TBenchGoal::Max(1.2));
    state.counters["ms_1k"] = Range(fewMs, &TPaintMs::Wall).first;
    state.counters["ms_100k"] = Range(manyMs, &TPaintMs::Wall).first;
    state.counters["ratio"] = ratio;
    state.counters["processor_ratio"] = processorRatio;
}

void BM_TimelinePaint_1Hour(benchmark::State& state) {
    Paint(state, zt1Hour);
}

void BM_TimelinePaint_1Day(benchmark::State& state) {
    Paint(state, zt1Day);
}

BENCHMARK(BM_TimelinePaint_1Hour)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TimelinePaint_1Day)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CreateSharedTimerEngine(BenchClock(), edCaller);
    benchmark::Initialize(&argc, argv);
    few = MakeTimeline(1000);
    many = MakeTimeline(100000);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    few.reset();
    many.reset();
    FreeSharedTimerEngine();
    return 0;
}
