// Two figures of the local playback driver's workers, each beside its reference, three runs each:
//  1. The timeline scan of a 24-hour camera (10 records a second, 864,000 records, one gap a
//     minute), in records per second, beside `cat` of the same ".dix" index files to /dev/null
//     in the same run (records per second of raw index bytes). Goal: the scan at least 0.5x cat.
//  2. Snapshot latency of a 640x360 H.264 camera (a key frame every 50 frames) against the
//     distance of the requested frame from the key frame before it; the reference is the
//     latency of a snapshot of the key frame itself (distance 0).
// Prints best and range (min..max) of the three runs.
#include "foundation/threads/TestEventLoop.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/drivers/PlaybackSessionSnapshot.h"
#include "playback/drivers/PlaybackTimelineDataThread.h"
#include "tools/bench/BenchSummary.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using TSeconds = std::chrono::duration<double>;
constexpr int Runs = 3;
const TDateTime Midnight = EncodeDateTime(2021, 3, 1, 0, 0, 0, 0);

struct TFigure {
    std::vector<double> Values;
    double Best(bool Higher) const {
        return Higher ? *std::max_element(Values.begin(), Values.end())
                      : *std::min_element(Values.begin(), Values.end());
    }
    double Min() const { return *std::min_element(Values.begin(), Values.end()); }
    double Max() const { return *std::max_element(Values.begin(), Values.end()); }
};

// 24 hours at 10 records a second, leaving out the last second of every minute (a gap a minute).
std::int64_t WriteDay(const QString& Folder) {
    TMediaVault Vault(mkVideo, Folder, nullptr);
    const QByteArray Bytes(16, 'v');
    std::int64_t Count = 0;
    for (std::int64_t Tenth = 0; Tenth < 24LL * 3600 * 10; ++Tenth) {
        if ((Tenth / 10) % 60 == 59)
            continue;
        TMediaFrame Frame;
        Frame.Data = reinterpret_cast<const std::uint8_t*>(Bytes.constData());
        Frame.Len = std::int32_t(Bytes.size());
        Frame.Timestamp = IncMilliSecond(Midnight, Tenth * 100);
        Frame.RawFrameType = Tenth % 10 == 0 ? 300 : 301;
        if (!Vault.Writer().RecordMediaFrame(Frame))
            return -1;
        ++Count;
    }
    Vault.Close();
    return Count;
}

double ScanRecordsPerSecond(const QString& Folder, std::int64_t& Ranges) {
    TMediaVault Vault(mkVideo, Folder, nullptr);
    const std::int64_t Count = Vault.Reader().Open(PeriodOf(Midnight, IncMilliSecond(Midnight, 86400000)));
    TWorkerThreadsScheduler Pool(1, tpNormal, QStringLiteral("Timeline Bench"));
    std::mutex Lock;
    bool Ended = false;
    Ranges = 0;
    const auto Start = std::chrono::steady_clock::now();
    TPlaybackTimelineDataThread Job(&Vault.Reader(), false, &Pool);
    Job.OnData = [&](const TPlaybackTimelineRecordingData&) {
        ++Ranges;
        Job.ResumeSearch();
    };
    Job.OnEnded = [&] {
        std::lock_guard Guard(Lock);
        Ended = true;
    };
    Job.ResumeSearch();
    for (;;) {
        {
            std::lock_guard Guard(Lock);
            if (Ended)
                break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return double(Count) / TSeconds(std::chrono::steady_clock::now() - Start).count();
}

double CatRecordsPerSecond(const QString& Folder, std::int64_t Records) {
    const std::string Command =
        "cat '" + (Folder + QStringLiteral("/Indices/")).toStdString() + "'*.dix > /dev/null";
    const auto Start = std::chrono::steady_clock::now();
    if (std::system(Command.c_str()) != 0)
        return 0;
    return double(Records) / TSeconds(std::chrono::steady_clock::now() - Start).count();
}

double SnapshotMs(TMediaVault& Vault, TPlaybackSessionSnapshot& Service, TDateTime Time) {
    std::mutex Lock;
    bool Done = false;
    TPlaybackSessionSnapshotErrorCode Code = srError;
    Service.OnSnapshot = [&](TPlaybackSessionSnapshotErrorCode Result, std::int32_t, TDateTime,
                             const QByteArray&) {
        std::lock_guard Guard(Lock);
        Code = Result;
        Done = true;
    };
    const auto Start = std::chrono::steady_clock::now();
    Service.GetSnapshot(&Vault, 1, Time, 640, 360);
    Eventually([&] {
        std::lock_guard Guard(Lock);
        return Done;
    });
    const double Ms = TSeconds(std::chrono::steady_clock::now() - Start).count() * 1000;
    return Code == srNone ? Ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication App(argc, argv);
    RebindCodecLibraries();
    QTemporaryDir Dir;

    const QString Day = Dir.path() + QStringLiteral("/Day");
    const std::int64_t Records = WriteDay(Day);
    if (Records <= 0) {
        std::fprintf(stderr, "could not write the 24-hour camera\n");
        return 1;
    }
    TFigure Scan, Cat;
    std::int64_t Ranges = 0;
    for (int Run = 0; Run < Runs; ++Run) {
        Cat.Values.push_back(CatRecordsPerSecond(Day, Records));
        Scan.Values.push_back(ScanRecordsPerSecond(Day, Ranges));
    }
    std::printf("Timeline scan of a 24-hour camera: %lld records, %lld ranges\n", (long long)Records,
                (long long)Ranges);
    std::printf("  scan          best %12.0f records/s  range %12.0f .. %12.0f\n", Scan.Best(true),
                Scan.Min(), Scan.Max());
    std::printf("  cat of .dix   best %12.0f records/s  range %12.0f .. %12.0f\n", Cat.Best(true), Cat.Min(),
                Cat.Max());
    std::printf("  scan / cat (best): %.3fx  (goal >= 0.5x)\n\n", Scan.Best(true) / Cat.Best(true));
    PrintBenchSummary("timeline scan of a 24-hour camera beside cat of its index", Scan.Best(true),
                      Cat.Best(true), "records/s", TBenchGoal::Min(0.5));

    const QString Cam = Dir.path() + QStringLiteral("/Snap");
    const int Gop = 50;
    const std::vector<TTestFrame> Frames = NumberedFrames(640, 360, Gop, Gop);
    if (!WriteFrames(Cam, mkVideo, Frames, Midnight, 10)) {
        std::fprintf(stderr, "could not write the H.264 camera (no encoder?)\n");
        return 1;
    }
    TMediaVault Vault(mkVideo, Cam, nullptr);
    Vault.Reader().Open(PeriodOf(IncMilliSecond(Midnight, -60000), IncMilliSecond(Midnight, 60000)));
    TPlaybackSessionSnapshot Service;
    std::printf("Snapshot latency of a 640x360 H.264 camera against the distance from the key frame\n");
    double Reference = 0;
    // The encoder may add key frames at scene cuts: the distance is counted from the frame types.
    for (int Frame : {0, 10, 25, 49}) {
        int Distance = 0;
        while (Frame - Distance > 0 &&
               !IsVideoKeyFrame(std::uint16_t(Frames[std::size_t(Frame - Distance)].FrameType)))
            ++Distance;
        TFigure Latency;
        for (int Run = 0; Run < Runs; ++Run)
            Latency.Values.push_back(SnapshotMs(Vault, Service, IncMilliSecond(Midnight, Frame * 100)));
        if (Frame == 0)
            Reference = Latency.Best(false);
        std::printf("  distance %2d   best %8.2f ms  range %8.2f .. %8.2f  (%.1fx the key frame's)\n",
                    Distance, Latency.Best(false), Latency.Min(), Latency.Max(),
                    Latency.Best(false) / Reference);
        if (Distance > 0)
            PrintBenchSummary("snapshot " + std::to_string(Distance) +
                                  " frames after a key frame beside the key frame's",
                              Latency.Best(false), Reference, "ms", TBenchGoal::NoGoal());
    }
    return 0;
}
