// Loading one frame's analytics objects: 50 objects with 20-point trails and three properties each
// read into typed objects, beside parsing the same bytes as bare parameter sets, every nested blob
// included. The typed load should cost at most twice the bare parse.
#include "domain/analytics/AnalyticsTypes.h"
#include "tools/bench/BenchSummary.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray FrameObjects() {
    TAnalyticsObjectsList list;
    list.Width = 1920;
    list.Height = 1080;
    for (int i = 0; i < 50; ++i) {
        auto* object = new TAnalyticsObject();
        object->ID = 1000 + i;
        object->Position = TRect{i * 30, i * 15, i * 30 + 80, i * 15 + 160};
        object->Alarmed = i % 7 == 0;
        for (int p = 0; p < 20; ++p)
            object->Trail.push_back(TPoint{i * 30 + p * 3, i * 15 + 160 - p * 2});
        auto* speed = new TAnalyticsObjectPropertySpeed(QStringLiteral("%1 km/h").arg(i));
        speed->Speed = i;
        object->Properties.Add(speed);
        object->Properties.Add(new TAnalyticsObjectPropertyClassification(1, QStringLiteral("Pessoa")));
        auto* height = new TAnalyticsObjectPropertyHeight(QStringLiteral("1.7 m"));
        height->Height = 1.7f;
        object->Properties.Add(height);
        list.Add(object);
    }
    return list.Serialize();
}

// Every Bytes parameter that holds a blob is parsed in turn, as deep as blobs go.
int ParseBare(const QByteArray& data) {
    TCommParams params;
    if (!params.Deserialize(data))
        return 0;
    int count = params.Count();
    for (int i = 0; i < params.Count(); ++i) {
        const TCommParam& param = params.Param(i);
        if (param.ParamType() == ptBytes)
            count += ParseBare(static_cast<const TCommParamBytes&>(param).Value);
    }
    return count;
}

void BM_ObjectList_TypedLoad(benchmark::State& state) {
    const QByteArray blob = FrameObjects();
    for (auto _ : state) {
        TAnalyticsObjectsList list;
        benchmark::DoNotOptimize(list.Deserialize(blob));
    }
    state.SetBytesProcessed(state.iterations() * blob.size());
}

void BM_ObjectList_BareParse(benchmark::State& state) {
    const QByteArray blob = FrameObjects();
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseBare(blob));
    state.SetBytesProcessed(state.iterations() * blob.size());
}

} // namespace

BENCHMARK(BM_ObjectList_TypedLoad);
BENCHMARK(BM_ObjectList_BareParse);
int main(int argc, char** argv) {
    return RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        rows.PrintTimes("analytics objects: typed load beside the bare parse", "BM_ObjectList_TypedLoad",
                        "BM_ObjectList_BareParse", "ns", TBenchGoal::Max(2));
    });
}
