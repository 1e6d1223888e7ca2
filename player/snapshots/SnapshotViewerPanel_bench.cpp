// A 5 x 5 page of the snapshot grid over a generated 10-minute 1080p camera (H.264, 25 frames a
// second, a key frame every 2 s, about 4 Mbit/s), one still every 24 s from one second past the
// start (each still 25 frames after its key frame), read through the local playback driver:
//   grid:      from setting the camera's layer on a shown 1920 x 1080 grid until all 25 cells show
//              their pictures (decoded and placed in their cells);
//   reference: the same 25 requests at the same times and sizes straight to the snapshot layer,
//              from the first request until the 25th answer.
// Goal: the grid at most 1.1x the reference. Also the main thread's longest silence while the page
// fills, measured by a 1 ms timer on it (goal: under 40 ms). Best and range of three runs (after
// one unmeasured run of each that brings the recording into the page cache), with the load.
// The camera is written once beside the program and kept for later runs.
// Usage: SnapshotViewerPanel_bench [runs (3)]
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/ElementaryStream.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/pipeline/PlaybackBookmarkLayer.h"
#include "playback/pipeline/PlaybackDecodingLayer.h"
#include "player/snapshots/SnapshotViewer.h"
#include "player/snapshots/SnapshotViewerPanel.h"
#include "tools/bench/BenchSummary.h"
#include "tools/bench/CameraClip.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

constexpr int kFramesPerSecond = 25;
constexpr int kFrames = 10 * 60 * kFramesPerSecond;
constexpr int kInterval = 24;
const TDateTime kStart = EncodeDateTime(2026, 3, 2, 10, 0, 0, 0);
const TDateTime kFirstStill = IncMilliSecond(kStart, 1000);

std::string Load() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().split(' ').mid(0, 3).join(' ').toStdString();
}

// The camera folder beside the program, written when missing.
QString Camera() {
    const QString folder = QString::fromStdString(
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snapshot-bench-camera").string());
    const QString done = folder + QStringLiteral("/complete");
    if (QFile::exists(done))
        return folder;
    QDir(folder).removeRecursively();
    const std::string clip = H264CameraClip(kFrames);
    QFile file(QString::fromStdString(clip));
    if (clip.empty() || !file.open(QIODevice::ReadOnly))
        return {};
    std::vector<TTestFrame> frames;
    for (const TElementaryFrame& frame : SplitElementaryStream(vcH264, file.readAll()))
        frames.push_back({frame.Data, frame.FrameType});
    if (int(frames.size()) != kFrames || !QDir().mkpath(folder) ||
        !WriteFrames(folder, mkVideo, frames, kStart, kFramesPerSecond))
        return {};
    QFile mark(done);
    return mark.open(QIODevice::WriteOnly) ? folder : QString();
}

// Runs the event loop until Done holds (checked every millisecond), at most a minute; the longest
// gap between two checks goes to Stall (ms). False on the limit.
bool RunUntil(const std::function<bool()>& Done, double& Stall) {
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    QElapsedTimer total;
    sinceTick.start();
    total.start();
    Stall = 0;
    bool ok = false;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        Stall = std::max(Stall, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
        if (Done()) {
            ok = true;
            loop.quit();
        } else if (total.elapsed() > 60000) {
            loop.quit();
        }
    });
    ticker.start(1);
    if (!Done())
        loop.exec();
    else
        ok = true;
    return ok;
}

struct TSizes {
    std::vector<QSize> Cells;
};

// The grid: seconds until every cell shows its picture; negative on a failure.
double Grid(TPlaybackSnapshotLayer& Layer, TSizes& Sizes, double& Stall) {
    TSnapshotViewerPanel panel;
    panel.resize(1920, 1080);
    panel.show();
    panel.SetImageSize(0);
    panel.SetInterval(kInterval);
    panel.SetStartTime(kFirstStill);
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    panel.SetLayer(&Layer);
    const auto shown = [&panel] {
        for (int i = 0; i < panel.ViewerCount(); ++i)
            if (panel.Viewer(i)->Busy() || panel.Viewer(i)->Image().isNull())
                return false;
        return panel.ViewerCount() == 25;
    };
    if (!RunUntil(shown, Stall))
        return -1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    Sizes.Cells.clear();
    for (int i = 0; i < panel.ViewerCount(); ++i) {
        const PScreenStylePosition position = panel.Positioning().GetPosition(i);
        Sizes.Cells.push_back(QSize(position->Area.Width(), position->Area.Height()));
    }
    panel.SetLayer(nullptr);
    return seconds;
}

// The same requests straight to the layer: seconds until the 25th answer; negative on a failure.
double Direct(TPlaybackSnapshotLayer& Layer, const TSizes& Sizes) {
    std::vector<std::unique_ptr<TPlaybackSnapshotRequester>> requesters;
    int answers = 0;
    int failures = 0;
    for (std::size_t i = 0; i < Sizes.Cells.size(); ++i) {
        requesters.push_back(Layer.NewSnapshotRequester());
        requesters.back()->OnSnapshot = [&](TPlaybackSnapshotRequester*,
                                            TPlaybackSessionSnapshotErrorCode Code, TDateTime,
                                            const QByteArray& Data) {
            ++answers;
            failures += Code == srNone && !Data.isEmpty() ? 0 : 1;
        };
    }
    QElapsedTimer clock;
    clock.start();
    for (std::size_t i = 0; i < requesters.size(); ++i)
        if (!requesters[i]->GetSnapshot(IncMilliSecond(kFirstStill, std::int64_t(i) * kInterval * 1000),
                                        Sizes.Cells[i].width(), Sizes.Cells[i].height()))
            return -1;
    double stall = 0;
    if (!RunUntil([&] { return answers == int(requesters.size()); }, stall) || failures > 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RebindCodecLibraries();
    CreatePlaybackScheduler();

    const QString folder = Camera();
    if (folder.isEmpty()) {
        std::fprintf(stderr, "could not write the 10-minute camera (ffmpeg with libx264 needed)\n");
        return 1;
    }
    int result = 0;
    {
        auto layer = NewSharedWndObject<TPlaybackSnapshotLayer>();
        layer->Camera = QStringLiteral("Cam1");
        layer->SetDriverType(pdLocal);
        TServerConnectionData connection;
        connection.Address = folder;
        layer->SetConnectionData(connection);
        layer->Connect();
        double stall = 0;
        RunUntil([&] { return layer->IsConnected(); }, stall);
        TPlaybackSessionData data;
        data.Camera = layer->Camera;
        data.MediaKind = mkVideo;
        data.TimePeriod = PeriodOf(IncMilliSecond(kStart, -60000), IncMilliSecond(kStart, 11 * 60000));
        layer->OpenPlaybackSession(data);
        if (!RunUntil([&] { return layer->IsSessionOpened(); }, stall)) {
            std::fprintf(stderr, "the camera's session did not open\n");
            return 1;
        }
        std::printf(
            "A 5 x 5 snapshot page of a 10-minute 1080p H.264 camera (%d frames), a still every %d s\n",
            kFrames, kInterval);
        std::printf("load before: %s\n", Load().c_str());
        TSizes sizes;
        // One run of each, unmeasured: the recording comes into the page cache.
        if (Grid(*layer, sizes, stall) < 0 || Direct(*layer, sizes) < 0) {
            std::fprintf(stderr, "the first page did not fill\n");
            return 1;
        }
        std::printf("cell size %dx%d\n", sizes.Cells.front().width(), sizes.Cells.front().height());
        TBenchFigure grid, direct, stalls;
        for (int run = 0; run < runs && result == 0; ++run) {
            const double d = Direct(*layer, sizes);
            const double g = Grid(*layer, sizes, stall);
            if (d < 0 || g < 0) {
                std::fprintf(stderr, "run %d failed\n", run + 1);
                result = 1;
                break;
            }
            direct.Add(d);
            grid.Add(g);
            stalls.Add(stall);
            std::printf("  run %d: grid %.3f s, requests straight to the layer %.3f s, longest main-thread "
                        "stall %.1f ms\n",
                        run + 1, g, d, stall);
        }
        if (result == 0) {
            std::printf("grid        best %.3f s  range %.3f .. %.3f\n", grid.Best, grid.Best, grid.Worst);
            std::printf("requests    best %.3f s  range %.3f .. %.3f\n", direct.Best, direct.Best,
                        direct.Worst);
            std::printf("grid / requests (best): %.2fx  (goal <= 1.1x)\n", grid.Best / direct.Best);
            std::printf("longest main-thread stall while the page fills: best %.1f ms  range %.1f .. %.1f  "
                        "(goal < 40 ms)\n",
                        stalls.Best, stalls.Best, stalls.Worst);
            std::printf("load after: %s\n", Load().c_str());
            PrintBenchSummary("5 x 5 snapshot grid of a 1080p camera beside the same requests to the layer",
                              grid.Best, direct.Best, "s", TBenchGoal::Max(1.1));
            PrintBenchLimit("longest main-thread stall while the grid fills", stalls.Best, "ms",
                            TBenchGoal::Max(40));
        }
        layer->ClosePlaybackSession();
    }
    FreePlaybackScheduler();
    return result;
}
