// Reading every frame of a 10-minute 1080p H.264 camera in order (25 frames per second, a key frame
// of 80 KB each second and P frames of 6 KB, about 134 MB), with the watermark check on and off, in
// a plain and a protected vault, beside reading the same data files with `cat` to /dev/null in the
// same run. The goal: with the check off, at least 80% of the raw rate. Ratios are printed at the
// end.
//
// The first four rows use the readers' default cache sizes (window_kib -1), as the playback drivers
// do; two more rows read the data without a window (window_kib 0: each frame is one read of the
// data file), to show what the window gains.
#include "playback/vault/MediaVault.h"
#include "tools/bench/BenchSummary.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr int FramesPerSecond = 25;
constexpr int Minutes = 10;
constexpr int KeyFrameSize = 80 * 1024;
constexpr int PFrameSize = 6 * 1024;
const QString Password = QStringLiteral("bench-password");

struct TBenchVaults {
    QTemporaryDir Dir;
    QString Plain;
    QString Protected;
    std::int64_t Frames = 0;
    std::int64_t PlainBytes = 0;

    TBenchVaults() {
        Plain = Dir.path() + QStringLiteral("/plain");
        Protected = Dir.path() + QStringLiteral("/protected");
        QByteArray Key(KeyFrameSize, Qt::Uninitialized);
        QByteArray P(PFrameSize, Qt::Uninitialized);
        QRandomGenerator Random(7);
        Random.fillRange(reinterpret_cast<quint32*>(Key.data()), Key.size() / 4);
        Random.fillRange(reinterpret_cast<quint32*>(P.data()), P.size() / 4);
        for (const QString& Root : {Plain, Protected}) {
            TMediaVault Vault(mkVideo, Root, nullptr);
            if (Root == Protected)
                Vault.Encryption().Initialize(Password, ciAES, hiSHA256);
            const TDateTime Start = EncodeDateTime(2020, 9, 14, 13, 55, 0, 0);
            Frames = std::int64_t(Minutes) * 60 * FramesPerSecond;
            PlainBytes = 0;
            for (std::int64_t i = 0; i < Frames; ++i) {
                const bool IsKey = i % FramesPerSecond == 0;
                const QByteArray& Bytes = IsKey ? Key : P;
                TMediaFrame Frame;
                Frame.Data = reinterpret_cast<const std::uint8_t*>(Bytes.constData());
                Frame.Len = std::int32_t(Bytes.size());
                Frame.Timestamp = IncMilliSecond(Start, i * 1000 / FramesPerSecond);
                Frame.RawFrameType = IsKey ? 300 : 301;
                Vault.Writer().RecordMediaFrame(Frame);
                PlainBytes += Bytes.size();
            }
        }
    }
};

TBenchVaults& Vaults() {
    static TBenchVaults Instance;
    return Instance;
}

std::map<std::string, double> Rates;

void BM_RawCat(benchmark::State& State) {
    const QString Data = Vaults().Plain + QStringLiteral("/Dados/");
    const std::string Command = "cat '" + Data.toStdString() + "'*.dar > /dev/null";
    for (auto _ : State)
        if (std::system(Command.c_str()) != 0)
            State.SkipWithError("cat failed");
    State.SetBytesProcessed(State.iterations() * Vaults().PlainBytes);
    State.SetItemsProcessed(State.iterations() * Vaults().Frames);
}

void BM_ReadAllFrames(benchmark::State& State) {
    const bool Protected = State.range(0) != 0;
    const TCheckWatermark Check = State.range(1) != 0 ? TCheckWatermark::cwYes : TCheckWatermark::cwNo;
    // A negative window takes the reader's default.
    const auto DataCacheSize = std::int32_t(State.range(2) < 0 ? -1 : State.range(2) * 1024);
    TMediaVault Vault(mkVideo, Protected ? Vaults().Protected : Vaults().Plain, nullptr,
                      DefaultIndexCacheSize, DataCacheSize);
    if (Protected)
        Vault.Encryption().Initialize(Password, ciAES, hiSHA256);
    TPlaybackTimePeriod Period;
    const std::int64_t Count = Vault.Reader().Open(Period);
    std::int64_t Bytes = 0;
    for (auto _ : State) {
        TMediaVaultRecord Record;
        for (std::int64_t i = 0; i < Count; ++i) {
            if (Vault.Reader().RetrieveRecord(i, TCountFPS::cfYes, TReadNeighbors::rnYes, Check, Record,
                                              rmRecordAndData) != rrOK) {
                State.SkipWithError("read failed");
                return;
            }
            Bytes += Record.FrameSize;
        }
    }
    State.SetBytesProcessed(Bytes);
    State.SetItemsProcessed(State.iterations() * Count);
}

BENCHMARK(BM_RawCat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAllFrames)
    ->ArgNames({"protected", "check", "window_kib"})
    ->Args({0, 0, -1})
    ->Args({0, 1, -1})
    ->Args({1, 0, -1})
    ->Args({1, 1, -1})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Keeps each run's byte rate so the ratios to the raw rate can be printed after the table.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Reports) override {
        ConsoleReporter::ReportRuns(Reports);
        for (const Run& R : Reports) {
            const auto It = R.counters.find("bytes_per_second");
            if (It != R.counters.end())
                Rates[R.benchmark_name()] = It->second.value;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    const auto Raw = Rates.find("BM_RawCat/real_time");
    if (Raw == Rates.end() || Raw->second <= 0)
        return 0;
    std::printf("\nReference: cat of the same .dar files, %.1f MB/s. Goal: check off >= 80%% of it.\n",
                Raw->second / 1e6);
    for (const auto& [Name, Rate] : Rates)
        if (Name != Raw->first)
            std::printf("%-50s %8.1f MB/s  %5.1f%% of raw\n", Name.c_str(), Rate / 1e6,
                        100.0 * Rate / Raw->second);
    for (const auto& [Name, Rate] : Rates)
        if (Name != Raw->first)
            PrintBenchSummary(
                "read every frame, " + Name + ", beside cat", Rate / 1e6, Raw->second / 1e6, "MB/s",
                Name.find("check:0") != std::string::npos ? TBenchGoal::Min(0.8) : TBenchGoal::NoGoal());
    benchmark::Shutdown();
    return 0;
}
