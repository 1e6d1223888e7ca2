// Wake-ups of one owner thread per second with 48 shared timers of 1 ms, beside the reference of
// one wake-up per timer tick (what posting each timer's tick on its own would cost).
#include "foundation/threads/SharedTimer.h"
#include "tools/bench/BenchSummary.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int kTimers = 48;

class TWakeUps final : public QObject {
public:
    long long count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() >= QEvent::User)
            ++count;
        return false;
    }
};

struct TFires : TObject {
    long long count = 0;
    void OnTimer(TObject*) { ++count; }
};

void SharedTimers48At1ms(benchmark::State& state) {
    CreateSharedTimerEngine(MonotonicClock(), edOwnThread, std::chrono::milliseconds(state.range(0)));
    TFires fires;
    std::vector<TSharedTimer*> timers;
    for (int i = 0; i < kTimers; ++i) {
        timers.push_back(NewSharedTimer());
        timers.back()->SetInterval(1);
        timers.back()->SetOnTimer(TNotifyEvent::Of<&TFires::OnTimer>(&fires));
        timers.back()->Start();
    }
    TWakeUps wakeUps;
    QCoreApplication::instance()->installEventFilter(&wakeUps);
    double seconds = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        const auto start = std::chrono::steady_clock::now();
        loop.exec();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    QCoreApplication::instance()->removeEventFilter(&wakeUps);
    for (TSharedTimer* timer : timers)
        ReleaseSharedTimer(timer);
    FreeSharedTimerEngine();
    // The loop's own quit timer adds one wake-up; it is not the engine's.
    state.counters["owner_wakeups_per_s"] = static_cast<double>(wakeUps.count - 1) / seconds;
    state.counters["timer_ticks_per_s"] = static_cast<double>(fires.count) / seconds;
    state.counters["reference_wakeups_per_s"] = static_cast<double>(fires.count) / seconds;
}

} // namespace

// The argument is the engine's tick period in ms: 10 as the library starts it, 1 for pacing.
BENCHMARK(SharedTimers48At1ms)->Arg(10)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        for (const char* tick : {"10", "1"})
            rows.PrintCounters(std::string("owner wake-ups a second, 48 timers of 1 ms, engine tick ") +
                                   tick + " ms, beside one a tick",
                               std::string("SharedTimers48At1ms/") + tick, "owner_wakeups_per_s",
                               "reference_wakeups_per_s", "/s", TBenchGoal::NoGoal());
    });
}
