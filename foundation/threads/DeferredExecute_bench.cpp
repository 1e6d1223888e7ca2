// Procedures posted per second from several threads to one owner thread, beside the reference:
// Qt's own queued call (one posted event per procedure) on the same workload.
#include "foundation/threads/DeferredExecute.h"
#include "tools/bench/BenchSummary.h"

#include <QCoreApplication>
#include <QObject>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

constexpr int kPostsPerThread = 20000;

// Measures one way of posting: the producers post from their own threads while the calling thread,
// which owns the receiver, pumps its event loop. With 4 producers an iteration ends after 4 *
// 20000 = 80000 procedures.
template <typename Post>
void Run(benchmark::State& state, Post post) {
    const int producers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<int> ran{0};
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&] {
                for (int i = 0; i < kPostsPerThread; ++i)
                    post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
            });
        }
        // The procedures hold a reference to ran, so the iteration must not end before the last of
        // them has run. Relaxed increments are enough because nothing but the count is read
        // through it.
        while (ran.load() < producers * kPostsPerThread)
            QCoreApplication::processEvents();
        // A producer may still be returning from its last post when the count is complete.
        for (auto& thread : threads)
            thread.join();
    }
    state.SetItemsProcessed(state.iterations() * producers * kPostsPerThread);
}

void DeferredExecutePost(benchmark::State& state) {
    TDeferredExecute executor;
    Run(state, [&](std::function<void()> proc) { executor.Execute(std::move(proc)); });
}

void ReferenceQtQueuedCall(benchmark::State& state) {
    QObject context;
    Run(state, [&](std::function<void()> proc) {
        QMetaObject::invokeMethod(&context, std::move(proc), Qt::QueuedConnection);
    });
}

} // namespace

// Real time is used because the producers' work happens outside the thread whose CPU time the
// library would measure by default.
BENCHMARK(DeferredExecutePost)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReferenceQtQueuedCall)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The pool must exist before the first post: a refused one would otherwise raise in a producer
    // thread, and an exception that leaves a std::thread ends the process.
    CreateSystemThreadScheduler();
    const int status = RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        for (const char* producers : {"1", "4", "8"})
            rows.PrintRates(std::string("posts a second from ") + producers +
                                " threads beside Qt's queued call",
                            std::string("DeferredExecutePost/") + producers + "/",
                            std::string("ReferenceQtQueuedCall/") + producers + "/", "items_per_second", "/s",
                            1, TBenchGoal::NoGoal());
    });
    FreeSystemThreadScheduler();
    return status;
}
