// Native export of a 10-minute 1080p camera (25 frames per second, a key frame of 80 KB each
// second and P frames of 6 KB, about 134 MB) through the whole export path (local driver,
// sequenced channel, exporting layer, native engine, export manager), plain and with an export
// key, beside `cp -r` of the same vault and beside reading every frame of the vault with the
// watermark check on, in the same run. The goal: the export at least half the read rate. Each
// figure is measured three times; the best and the range are printed, and for the best export
// how busy each stage was (the main thread, the driver's I/O thread reading, the export jobs
// writing) and its processor time per frame.
#include "playback/pipeline/PlaybackExportManager.h"

#include "playback/vault/MediaVault.h"
#include "tools/bench/BenchSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr int FramesPerSecond = 25;
constexpr int Minutes = 10;
constexpr int KeyFrameSize = 80 * 1024;
constexpr int PFrameSize = 6 * 1024;
constexpr int Frames = Minutes * 60 * FramesPerSecond;
const TDateTime Start = EncodeDateTime(2020, 9, 14, 13, 55, 0, 0);

std::int64_t WriteSource(const QString& Root) {
    QByteArray Key(KeyFrameSize, Qt::Uninitialized);
    QByteArray P(PFrameSize, Qt::Uninitialized);
    QRandomGenerator Random(7);
    Random.fillRange(reinterpret_cast<quint32*>(Key.data()), Key.size() / 4);
    Random.fillRange(reinterpret_cast<quint32*>(P.data()), P.size() / 4);
    TMediaVault Vault(mkVideo, Root, nullptr);
    std::int64_t Bytes = 0;
    for (std::int64_t i = 0; i < Frames; ++i) {
        const bool IsKey = i % FramesPerSecond == 0;
        const QByteArray& Data = IsKey ? Key : P;
        TMediaFrame Frame;
        Frame.Data = reinterpret_cast<const std::uint8_t*>(Data.constData());
        Frame.Len = std::int32_t(Data.size());
        Frame.Timestamp = IncMilliSecond(Start, i * 1000 / FramesPerSecond);
        Frame.RawFrameType = IsKey ? 300 : 301;
        if (!Vault.Writer().RecordMediaFrame(Frame))
            return -1;
        Bytes += Data.size();
    }
    return Bytes;
}

TPlaybackTimePeriod Everything() {
    TPlaybackTimePeriod Period;
    Period.InitialDate = Period.InitialTime = IncMilliSecond(Start, -60000);
    Period.FinalDate = Period.FinalTime = IncMilliSecond(Start, (Minutes + 1) * 60000);
    Period.Prepare();
    return Period;
}

double ReadAll(const QString& Root) {
    TMediaVault Vault(mkVideo, Root, nullptr);
    QElapsedTimer Timer;
    Timer.start();
    const std::int64_t Count = Vault.Reader().Open(Everything());
    TMediaVaultRecord Record;
    for (std::int64_t i = 0; i < Count; ++i)
        Vault.Reader().RetrieveRecord(i, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwYes,
                                      Record, rmRecordAndData);
    return double(Timer.nsecsElapsed()) / 1e9;
}

QString Load() {
    QFile File(QStringLiteral("/proc/loadavg"));
    return File.open(QIODevice::ReadOnly) ? QString::fromLatin1(File.readAll().split(' ').mid(0, 3).join(' '))
                                          : QStringLiteral("?");
}

double Copy(const QString& Root, const QString& Target) {
    QElapsedTimer Timer;
    Timer.start();
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), Root, Target});
    return double(Timer.nsecsElapsed()) / 1e9;
}

// Processor time of every thread of the process, in seconds, by thread name without its number
// ("ExportSched#3" counts as "ExportSched"); the calling thread counts as "main".
std::map<QString, double> ThreadTimes() {
    std::map<QString, double> Times;
    const QString Self = QString::number(gettid());
    const QDir Tasks(QStringLiteral("/proc/self/task"));
    for (const QString& Tid : Tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile Stat(Tasks.filePath(Tid + QStringLiteral("/schedstat")));
        QFile Comm(Tasks.filePath(Tid + QStringLiteral("/comm")));
        if (!Stat.open(QIODevice::ReadOnly) || !Comm.open(QIODevice::ReadOnly))
            continue;
        const double Seconds = Stat.readAll().split(' ').value(0).toDouble() / 1e9;
        const QString Name = Tid == Self ? QStringLiteral("main")
                                         : QString::fromLatin1(Comm.readAll().trimmed()).section('#', 0, 0);
        Times[Name] += Seconds;
    }
    return Times;
}

// The busy share of each kind of thread over the wall time of the last export.
std::map<QString, double> ThreadShares;

double Export(const QString& Root, const QString& Target, const QString& Key) {
    auto Layer = NewSharedWndObject<TPlaybackExportingLayer>();
    Layer->Camera = QStringLiteral("Bench");
    Layer->SetDriverType(pdLocal);
    TServerConnectionData Connection;
    Connection.Address = Root;
    Layer->SetConnectionData(Connection);
    Layer->SetExportEncryptionKey(Key);
    Layer->Connect();
    while (!Layer->IsConnected())
        QCoreApplication::processEvents();
    TPlaybackSessionData Data;
    Data.Camera = QStringLiteral("Bench");
    Data.TimePeriod = Everything();
    Layer->OpenPlaybackSession(Data);
    while (!Layer->IsSessionOpened())
        QCoreApplication::processEvents();
    TPlaybackExportManager Manager;
    Manager.AddExportingLayer(Layer.get());
    bool Failed = false;
    Manager.OnExportLayerError = [&](TPlaybackExportManager*, TPlaybackExportingLayer*, std::uint8_t) {
        Failed = true;
    };
    TPlaybackExportConfigData Config;
    Config.InitialTime = Everything().InitialTime;
    Config.FinalTime = Everything().FinalTimestamp();
    QElapsedTimer Timer;
    Timer.start();
    const std::map<QString, double> Before = ThreadTimes();
    Manager.StartExporting(Config, Target);
    // Waits for events as the player's own loop does: a loop that polls would show a busy main
    // thread whatever the export needs of it.
    while (Manager.IsExporting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double Seconds = double(Timer.nsecsElapsed()) / 1e9;
    // Before the layer goes: its driver's thread goes with it.
    ThreadShares.clear();
    for (const auto& [Name, Time] : ThreadTimes()) {
        const auto Start = Before.find(Name);
        ThreadShares[Name] = (Time - (Start == Before.end() ? 0 : Start->second)) / Seconds;
    }
    Manager.ClearExportingLayers();
    if (Failed)
        std::fprintf(stderr, "the export reported an error\n");
    return Seconds;
}

struct TFigure {
    const char* Name;
    std::vector<double> MBps;
    // The busy shares and the wall time of the run with the best figure.
    std::map<QString, double> Shares;
    double Seconds = 0;
};

void Print(const TFigure& F, double Reference) {
    const double Best = *std::max_element(F.MBps.begin(), F.MBps.end());
    const double Worst = *std::min_element(F.MBps.begin(), F.MBps.end());
    std::printf("%-34s best %8.1f MB/s  range %8.1f..%-8.1f  %.2fx the read rate\n", F.Name, Best, Worst,
                Best, Best / Reference);
    if (F.Shares.empty())
        return;
    // The stages of the export: the main thread (the layers and the manager), the driver's I/O
    // thread (reading) and the export jobs (writing).
    const auto Share = [&F](const char* Name) {
        const auto It = F.Shares.find(QString::fromLatin1(Name));
        return It == F.Shares.end() ? 0.0 : 100 * It->second;
    };
    // Processor time per frame tells what a stage costs also on a busy machine.
    const auto PerFrame = [&](const char* Name) { return Share(Name) / 100 * F.Seconds / Frames * 1e6; };
    std::printf("%34s busy: main %.0f%%, driver I/O %.0f%%, export jobs %.0f%%; per frame: main %.1f us, "
                "driver I/O %.1f us, export jobs %.1f us\n",
                "", Share("main"), Share("PlaybackLocal"), Share("ExportSched"), PerFrame("main"),
                PerFrame("PlaybackLocal"), PerFrame("ExportSched"));
}

void Keep(TFigure& F, double MB, double Seconds) {
    const double MBps = MB / Seconds;
    if (F.MBps.empty() || MBps > *std::max_element(F.MBps.begin(), F.MBps.end())) {
        F.Shares = ThreadShares;
        F.Seconds = Seconds;
    }
    F.MBps.push_back(MBps);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    CreateExportScheduler();
    QTemporaryDir Dir;
    const QString Root = Dir.filePath(QStringLiteral("source"));
    const std::int64_t Bytes = WriteSource(Root);
    if (Bytes < 0) {
        std::fprintf(stderr, "cannot write the source vault\n");
        return 1;
    }
    const double MB = double(Bytes) / 1e6;
    TFigure Read{"vault read, watermark check on", {}, {}, 0};
    TFigure CopyFigure{"cp -r of the vault", {}, {}, 0};
    TFigure Plain{"native export, plain", {}, {}, 0};
    TFigure Protected{"native export, export key", {}, {}, 0};
    for (int Run = 0; Run < 3; ++Run) {
        Read.MBps.push_back(MB / ReadAll(Root));
        CopyFigure.MBps.push_back(MB / Copy(Root, Dir.filePath(QStringLiteral("copy%1").arg(Run))));
        Keep(Plain, MB, Export(Root, Dir.filePath(QStringLiteral("plain%1").arg(Run)), {}));
        Keep(Protected, MB,
             Export(Root, Dir.filePath(QStringLiteral("protected%1").arg(Run)), QStringLiteral("bench key")));
    }
    std::printf("%.1f MB of frames, %d frames; load %s\n", MB, Frames, qPrintable(Load()));
    const double Reference = *std::max_element(Read.MBps.begin(), Read.MBps.end());
    for (const TFigure* F : {&Read, &CopyFigure, &Plain, &Protected})
        Print(*F, Reference);
    std::printf("goal: native export at least 0.50x the read rate\n");
    for (const TFigure* F : {&Plain, &Protected})
        PrintBenchSummary(std::string(F->Name) + " beside reading the vault",
                          *std::max_element(F->MBps.begin(), F->MBps.end()), Reference, "MB/s",
                          TBenchGoal::Min(0.5));
    FreeExportScheduler();
    return 0;
}
