// Parameter-set throughput: a 50-parameter set of mixed types serialized and deserialized, and
// lookups by name, beside the same fields through QVariantMap and QDataStream.
#include "foundation/params/CommParams.h"
#include "tools/bench/BenchSummary.h"

#include <QDataStream>
#include <QIODevice>
#include <QVariantMap>
#include <benchmark/benchmark.h>

namespace {

// A multiple of five, so the type cycle in both `Fill` functions runs ten whole times and the set
// holds ten parameters of each of its five types.
constexpr int kParams = 50;

// Joins a stem chosen by `i % 5` with the index, so 7 gives "Timestamp7". The index keeps the
// names apart, which both sides need: a set that holds a name twice fails its lookups, and a map
// would overwrite the earlier entry.
QString NameOf(int i) {
    static const char* const kStems[] = {"CameraName", "FrameRate", "Timestamp", "Enabled", "Data"};
    return QStringLiteral("%1%2").arg(QLatin1String(kStems[i % 5])).arg(i);
}

void Fill(TCommParams& params) {
    for (int i = 0; i < kParams; ++i) {
        const QString name = NameOf(i);
        switch (i % 5) {
        case 0:
            // The â puts the text outside ASCII, so making the parameter includes the conversion
            // to UTF-8.
            params.CreateStringParam(name, QStringLiteral("Câmera entrada %1").arg(i));
            break;
        case 1:
            params.CreateIntegerParam(name, i * 1000);
            break;
        case 2:
            params.CreateDateTimeParam(name, 45000.5 + i);
            break;
        case 3:
            params.CreateBooleanParam(name, i % 2 == 0);
            break;
        default:
            params.CreateBytesParam(name, QByteArray(32, char(i)));
            break;
        }
    }
}

// Must stay in step with the `TCommParams` overload, with the same names, values and type cycle,
// or the paired timings no longer describe the same fields.
void Fill(QVariantMap& map) {
    for (int i = 0; i < kParams; ++i) {
        const QString name = NameOf(i);
        switch (i % 5) {
        case 0:
            map.insert(name, QStringLiteral("Câmera entrada %1").arg(i));
            break;
        case 1:
            map.insert(name, i * 1000);
            break;
        case 2:
            map.insert(name, 45000.5 + i);
            break;
        case 3:
            map.insert(name, i % 2 == 0);
            break;
        default:
            map.insert(name, QByteArray(32, char(i)));
            break;
        }
    }
}

void BM_CommParams_BuildAndSerialize(benchmark::State& state) {
    for (auto _ : state) {
        // Made anew in each round because `Serialize` caches its blob: a set kept across rounds
        // would time only a copy. The time therefore includes making the names, filling the set
        // and freeing it.
        TCommParams params;
        Fill(params);
        benchmark::DoNotOptimize(params.Serialize());
    }
    // One item is a whole set of 50 parameters here, whereas the lookup benchmarks count each
    // single lookup.
    state.SetItemsProcessed(state.iterations());
}

void BM_QVariantMap_BuildAndSerialize(benchmark::State& state) {
    for (auto _ : state) {
        QVariantMap map;
        Fill(map);
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << map;
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CommParams_Deserialize(benchmark::State& state) {
    TCommParams source;
    Fill(source);
    const QByteArray blob = source.Serialize();
    for (auto _ : state) {
        TCommParams params;
        benchmark::DoNotOptimize(params.Deserialize(blob));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["blob_bytes"] = double(blob.size());
}

void BM_QVariantMap_Deserialize(benchmark::State& state) {
    QVariantMap source;
    Fill(source);
    QByteArray bytes;
    {
        // The inner scope ends the stream, which writes through a pointer to `bytes`, before the
        // loop reads them.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << source;
    }
    for (auto _ : state) {
        QVariantMap map;
        QDataStream in(bytes);
        in >> map;
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["blob_bytes"] = double(bytes.size());
}

// Looks up upper-case names, so that a match depends on ignoring case. The set does not change
// inside the loop, so the name index is built at the first lookup and reused by the later ones.
void BM_CommParams_LookupByName(benchmark::State& state) {
    TCommParams params;
    Fill(params);
    QStringList names;
    for (int i = 0; i < kParams; ++i)
        names.append(NameOf(i).toUpper());
    for (auto _ : state) {
        for (const QString& name : names)
            benchmark::DoNotOptimize(params.FindParam(name));
    }
    state.SetItemsProcessed(state.iterations() * kParams);
}

// Uses the names exactly as inserted, since map keys compare with regard to case: "CAMERANAME0"
// would miss "CameraName0" and time failed searches.
void BM_QVariantMap_LookupByName(benchmark::State& state) {
    QVariantMap map;
    Fill(map);
    QStringList names;
    for (int i = 0; i < kParams; ++i)
        names.append(NameOf(i));
    for (auto _ : state) {
        for (const QString& name : names)
            benchmark::DoNotOptimize(map.constFind(name));
    }
    state.SetItemsProcessed(state.iterations() * kParams);
}

} // namespace

BENCHMARK(BM_CommParams_BuildAndSerialize);
BENCHMARK(BM_QVariantMap_BuildAndSerialize);
BENCHMARK(BM_CommParams_Deserialize);
BENCHMARK(BM_QVariantMap_Deserialize);
BENCHMARK(BM_CommParams_LookupByName);
BENCHMARK(BM_QVariantMap_LookupByName);
int main(int argc, char** argv) {
    // The quoted names must match the functions registered above, because `BENCHMARK` registers
    // each one under its function name.
    return RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        rows.PrintTimes("parameter set: build and serialize beside QVariantMap",
                        "BM_CommParams_BuildAndSerialize", "BM_QVariantMap_BuildAndSerialize", "ns",
                        TBenchGoal::NoGoal());
        rows.PrintTimes("parameter set: deserialize beside QVariantMap", "BM_CommParams_Deserialize",
                        "BM_QVariantMap_Deserialize", "ns", TBenchGoal::NoGoal());
        rows.PrintTimes("parameter set: lookup by name beside QVariantMap", "BM_CommParams_LookupByName",
                        "BM_QVariantMap_LookupByName", "ns", TBenchGoal::NoGoal());
    });
}
