// Small-record reads through the one-window cache against the same reads made directly on the
// file handle (the reference): the recording store reads its index and frames this way.
#include "foundation/fs/DFSFileHandle.h"
#include "tools/bench/BenchSummary.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The 16 MiB file holds 64 windows of 256 KiB, and a window holds 4096 records, so a full pass
// makes the reader move its window many times.
constexpr int kFileSize = 16 << 20;
constexpr int kRecord = 64;
constexpr int kWindow = 256 << 10;

// The static locals build the file on the first call and share it between the benchmarks. The
// directory is declared before the path so that it exists when the file is created; its destructor
// removes the file at exit.
const QString& PatternFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.path() + "/records.dat";
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        QByteArray bytes(kFileSize, 0);
        for (int k = 0; k < kFileSize; ++k)
            bytes[k] = static_cast<char>(k % 251);
        f.write(bytes);
        return p;
    }();
    return path;
}

// range(0): 1 reads forward, -1 steps backward from the end.
std::int64_t OffsetOf(std::int64_t i, std::int64_t direction) {
    // There are 262144 records. Going backward, i = 0 gives record 262143 at offset 16777152, and
    // i = 262144 wraps round to that record again.
    const std::int64_t records = kFileSize / kRecord;
    const std::int64_t n = i % records;
    return (direction > 0 ? n : records - 1 - n) * kRecord;
}

void BM_CachedRecordReads(benchmark::State& state) {
    TDFSFileHandle handle(PatternFile(), fmShareDenyNone);
    TDFSFileCachedReader reader(kWindow, 50);
    reader.SetFileHandle(&handle);
    char buf[kRecord];
    std::int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            reader.CachedRead(buf, OffsetOf(i++, state.range(0)), kRecord, TShortTransfer::stRaise));
    }
    state.SetBytesProcessed(state.iterations() * kRecord);
}

void BM_DirectRecordReads_Reference(benchmark::State& state) {
    TDFSFileHandle handle(PatternFile(), fmShareDenyNone);
    char buf[kRecord];
    std::int64_t i = 0;
    for (auto _ : state) {
        // The seek is timed too, because a direct read needs it to reach its record, while the
        // cached read takes the offset as an argument.
        handle.Seek(OffsetOf(i++, state.range(0)), foBegin);
        benchmark::DoNotOptimize(handle.Read(buf, kRecord, TShortTransfer::stRaise));
    }
    state.SetBytesProcessed(state.iterations() * kRecord);
}

// The argument becomes part of the benchmark's name, and main looks the rows up as "/1" and "/-1",
// so both places must change together.
BENCHMARK(BM_CachedRecordReads)->Arg(1)->Arg(-1);
BENCHMARK(BM_DirectRecordReads_Reference)->Arg(1)->Arg(-1);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        rows.PrintTimes("cached record reads forward beside direct reads", "BM_CachedRecordReads/1",
                        "BM_DirectRecordReads_Reference/1", "ns", TBenchGoal::NoGoal());
        rows.PrintTimes("cached record reads backward beside direct reads", "BM_CachedRecordReads/-1",
                        "BM_DirectRecordReads_Reference/-1", "ns", TBenchGoal::NoGoal());
    });
}
