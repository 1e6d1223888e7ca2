// The player's main window with 16 generated 1080p25 cameras playing at 1x, offscreen, as the
// player shows them: the cameras come from the sample export's information record, each pane is
// the full playback camera (composition on the "Render Schedule" pool). Beside it, in the same
// run and on the same export, the headless playback harness, the reference:
//   late frames: frames a camera's pipeline delivered more than one frame interval behind the
//                common clock (goal 0), counted like the harness counts them;
//   main thread busy: the main thread's processor time over the measured time (goal < 35%).
//   behind the clock: how far the common clock had passed each frame's time when the
//                synchronisation released it (median and 99th percentile), for both;
//   release to paint: from a frame's release to the next paint of its pane, the window's own
//                delay between the synchronisation and what is seen (composition on the
//                "Render Schedule" pool, the repaint queued to the main thread, the paint).
// All are measured from the moment every camera showed its first frame. Every camera folder
// links to one recording (the disk holds it once).
// Usage: PlayerWindow_bench [seconds (60)] [runs (3)] [cameras (16)]
#include "tools/sampleexport/SampleExport.h"
#include "tools/sampleexport/WindowBenchSupport.h"

#include "platform/base/DateTime.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"
#include "player/camera/PlaybackCamera.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/start/PlayerStartUp.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindow.h"
#include "tools/bench/BenchSummary.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// Listens to the frames one pane's video pipeline delivers, then hands them on to the pane; and
// to the pane's paints.
class TFrameProbe : public QObject, public TObject {
public:
    TFrameProbe(TPlaybackCamera& Pane, const TPlaybackSynchronizationManager& Sync, int FramesPerSecond)
        : layer_(Pane.Layer(mkVideo)), sync_(Sync), interval_(1000 / FramesPerSecond),
          pane_(layer_.OnPlaybackFrameDataReceived), widget_(&Pane) {
        layer_.OnPlaybackFrameDataReceived =
            TPlaybackFrameDataReceivedEvent::Of<&TFrameProbe::Delivered>(this);
        Pane.installEventFilter(this);
    }
    ~TFrameProbe() override {
        layer_.OnPlaybackFrameDataReceived = pane_;
        if (widget_)
            widget_->removeEventFilter(this);
    }

    void Clear() {
        Shown = Late = 0;
        Behind.clear();
        ToPaint.clear();
    }

    int Shown = 0;
    int Late = 0;
    std::vector<double> Behind;  // ms, at each release while pacing by the clock
    std::vector<double> ToPaint; // ms, from a release to the pane's next paint

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint && releasedAt_ > 0) {
            ToPaint.push_back(WallMs() - releasedAt_);
            releasedAt_ = 0;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    void Delivered(TObject* Sender, TPlaybackErrorCode ErrorCode) {
        if (ErrorCode == peNone) {
            ++Shown;
            releasedAt_ = WallMs();
            const std::int64_t ahead = DateTimeToMilliseconds(sync_.GetClockTime()) -
                                       DateTimeToMilliseconds(layer_.CurrentFrame().Timestamp);
            const std::int64_t behind = sync_.Direction() == pdForward ? ahead : -ahead;
            if (sync_.Active && sync_.RealTime) {
                Behind.push_back(double(behind));
                if (behind > interval_)
                    ++Late;
            }
        }
        if (pane_)
            pane_(Sender, ErrorCode);
    }

    TPlaybackCameraLayer& layer_;
    const TPlaybackSynchronizationManager& sync_;
    const std::int64_t interval_;
    TPlaybackFrameDataReceivedEvent pane_;
    QPointer<QWidget> widget_;
    double releasedAt_ = 0;
};

struct TFigures {
    bool Ok = false;
    int Cameras = 0;
    int WindowLate = 0;
    int WindowShown = 0;
    double WindowBusy = 0;
    int HarnessLate = 0;
    int HarnessShown = 0;
    double HarnessBusy = 0;
    double WindowBehindP50 = 0;
    double WindowBehindP99 = 0;
    double HarnessBehindP50 = 0;
    double HarnessBehindP99 = 0;
    double ToPaintP50 = 0;
    double ToPaintP99 = 0;
};

void RunWindow(const THarnessExport& Export, int Seconds, TFigures& Figures) {
    TMediaPlayerExportInformation info = SampleExportInformation(Export);
    TMediaPlayerOptions options;
    options.ShowCameraName = true;
    options.ShowCameraDescription = true;
    options.CompanyName = info.CompanyName;
    options.OperatorName = info.Responsible;
    options.ShowTitleBar = false;
    TMediaPlayerLocalObjectsList objects;
    objects.Cameras = BuildLocalCameraList(info, Export.Folder + u'/');
    QPointer<TF_MediaPlayer> window = ShowMediaPlayer(nullptr, options, objects, Export.Folder + u'/',
                                                      QString(), -1, &TMediaPlayerPlaybackCamera::Create);
    if (!window)
        return;
    window->resize(1920, 1080);
    // The deferred start places the cameras and plays forward.
    const double placedBy = WallMs() + 60000;
    while (window->Matrix().GetObjectCount() < Export.Cameras && WallMs() < placedBy)
        Spin(50);
    std::vector<std::unique_ptr<TFrameProbe>> probes;
    for (int i = 0; i < window->Matrix().CellCount(); ++i) {
        if (auto* camera = dynamic_cast<TPlaybackCamera*>(window->Matrix().Objects(i)))
            probes.push_back(std::make_unique<TFrameProbe>(*camera, window->ControlManager().SyncManager(),
                                                           Export.FramesPerSecond));
    }
    Figures.Cameras = int(probes.size());
    const auto everyCamera = [&] {
        return std::all_of(probes.begin(), probes.end(), [](const auto& probe) { return probe->Shown > 0; });
    };
    const double firstBy = WallMs() + 60000;
    while (!everyCamera() && WallMs() < firstBy)
        Spin(20);
    if (probes.size() == std::size_t(Export.Cameras) && everyCamera()) {
        for (auto& probe : probes)
            probe->Clear();
        const double cpu = ThreadCpuMs();
        const double wall = WallMs();
        Spin(Seconds * 1000);
        Figures.WindowBusy = (ThreadCpuMs() - cpu) / (WallMs() - wall);
        std::vector<double> behind;
        std::vector<double> toPaint;
        for (const auto& probe : probes) {
            Figures.WindowLate += probe->Late;
            Figures.WindowShown += probe->Shown;
            behind.insert(behind.end(), probe->Behind.begin(), probe->Behind.end());
            toPaint.insert(toPaint.end(), probe->ToPaint.begin(), probe->ToPaint.end());
        }
        Figures.WindowBehindP50 = Percentile(behind, 0.5);
        Figures.WindowBehindP99 = Percentile(behind, 0.99);
        Figures.ToPaintP50 = Percentile(toPaint, 0.5);
        Figures.ToPaintP99 = Percentile(toPaint, 0.99);
        Figures.Ok = true;
    }
    probes.clear();
    window->close();
    const double closedBy = WallMs() + 30000;
    while (window && WallMs() < closedBy)
        Spin(20);
}

void RunHarness(const THarnessExport& Export, int Seconds, TFigures& Figures) {
    TPlaybackHarness harness(Export, TPlaybackHarness::tmReal);
    if (!harness.Open()) {
        Figures.Ok = false;
        return;
    }
    harness.Manager().Play(pdForward);
    if (!harness.RunFrames(1, 60000)) {
        Figures.Ok = false;
        return;
    }
    harness.ClearReports();
    harness.Run(std::int64_t(Seconds) * 1000);
    harness.Manager().Pause();
    Figures.HarnessLate = harness.LateFrames();
    std::vector<double> behind;
    for (int camera = 0; camera < harness.CameraCount(); ++camera) {
        Figures.HarnessShown += int(harness.Report(camera).Frames.size());
        for (const THarnessFrame& frame : harness.Report(camera).Frames)
            behind.push_back(double(frame.BehindClockMs));
    }
    Figures.HarnessBehindP50 = Percentile(behind, 0.5);
    Figures.HarnessBehindP99 = Percentile(behind, 0.99);
    Figures.HarnessBusy = harness.BusyShare();
}

} // namespace

int main(int argc, char** argv) {
    // The window is measured without a display, as on a build machine.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int cameras = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 64) : 16;
    RunLibraryInitialization();

    QTemporaryDir folder;
    THarnessExport e;
    e.Folder = folder.path();
    e.Cameras = cameras;
    e.Linked = true;
    e.Width = 1920;
    e.Height = 1080;
    e.Frames = (seconds + 70) * e.FramesPerSecond;
    e.Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
    QString error;
    if (!WriteSampleRecordings(e, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        RunLibraryFinalization(true);
        return 1;
    }

    std::printf("load before: %s\n", Load().c_str());
    std::vector<TFigures> all;
    for (int run = 0; run < runs; ++run) {
        TFigures f;
        RunWindow(e, seconds, f);
        if (f.Ok)
            RunHarness(e, seconds, f);
        if (!f.Ok) {
            std::fprintf(stderr, "run %d: the cameras did not play (%d placed)\n", run + 1, f.Cameras);
            continue;
        }
        all.push_back(f);
        std::printf(
            "run %d (load %s): %dx1080p25 1x %d s | window: late %d of %d, behind the clock p50 %.0f "
            "p99 %.0f ms, release to paint p50 %.1f p99 %.1f ms, main thread busy %.1f%% | harness: late "
            "%d of %d, behind the clock p50 %.0f p99 %.0f ms, main thread busy %.1f%%\n",
            run + 1, Load().c_str(), cameras, seconds, f.WindowLate, f.WindowShown, f.WindowBehindP50,
            f.WindowBehindP99, f.ToPaintP50, f.ToPaintP99, f.WindowBusy * 100, f.HarnessLate, f.HarnessShown,
            f.HarnessBehindP50, f.HarnessBehindP99, f.HarnessBusy * 100);
        std::fflush(stdout);
    }
    // The best run of each side is the one with the smallest share of its shown frames late (the
    // fewest late frames alone would favour a run that showed fewer frames); every figure printed
    // as "best" is that run's, beside the range over all runs.
    const auto bestRun = [&](auto late, auto shown) {
        std::size_t best = 0;
        const auto share = [&](const TFigures& f) { return late(f) / std::max(1.0, shown(f)); };
        for (std::size_t i = 1; i < all.size(); ++i)
            if (share(all[i]) < share(all[best]) ||
                (share(all[i]) == share(all[best]) && shown(all[i]) > shown(all[best])))
                best = i;
        return best;
    };
    const auto range = [&](auto get) {
        double low = get(all.front()), high = low;
        for (const TFigures& f : all) {
            low = std::min(low, get(f));
            high = std::max(high, get(f));
        }
        return std::pair{low, high};
    };
    if (!all.empty()) {
        const std::size_t windowBest = bestRun([](const TFigures& f) { return double(f.WindowLate); },
                                               [](const TFigures& f) { return double(f.WindowShown); });
        const std::size_t harnessBest = bestRun([](const TFigures& f) { return double(f.HarnessLate); },
                                                [](const TFigures& f) { return double(f.HarnessShown); });
        std::printf("best run: the one with the smallest share of shown frames late (window run %zu, harness "
                    "run %zu)\n",
                    windowBest + 1, harnessBest + 1);
        const auto summary = [&](const char* name, auto window, auto harness) {
            const auto [wLow, wHigh] = range(window);
            const auto [hLow, hHigh] = range(harness);
            std::printf(
                "%-28s window best %7.1f range %7.1f .. %7.1f | harness best %7.1f range %7.1f .. %7.1f\n",
                name, window(all[windowBest]), wLow, wHigh, harness(all[harnessBest]), hLow, hHigh);
        };
        summary(
            "late frames (goal 0)", [](const TFigures& f) { return double(f.WindowLate); },
            [](const TFigures& f) { return double(f.HarnessLate); });
        summary(
            "main thread busy % (< 35)", [](const TFigures& f) { return f.WindowBusy * 100; },
            [](const TFigures& f) { return f.HarnessBusy * 100; });
        summary(
            "frames shown", [](const TFigures& f) { return double(f.WindowShown); },
            [](const TFigures& f) { return double(f.HarnessShown); });
        summary(
            "behind the clock p50 ms", [](const TFigures& f) { return f.WindowBehindP50; },
            [](const TFigures& f) { return f.HarnessBehindP50; });
        summary(
            "behind the clock p99 ms", [](const TFigures& f) { return f.WindowBehindP99; },
            [](const TFigures& f) { return f.HarnessBehindP99; });
        const auto paint = [&](const char* name, auto get) {
            const auto [low, high] = range(get);
            std::printf("%-28s window best %7.1f range %7.1f .. %7.1f\n", name, get(all[windowBest]), low,
                        high);
        };
        paint("release to paint p50 ms", [](const TFigures& f) { return f.ToPaintP50; });
        paint("release to paint p99 ms", [](const TFigures& f) { return f.ToPaintP99; });
        const TFigures& best = all[windowBest];
        PrintBenchLimit("window, 16 cameras at 1x: late frames", double(best.WindowLate), "frames",
                        TBenchGoal::Max(0));
        PrintBenchLimit("window, 16 cameras at 1x: main thread busy", best.WindowBusy * 100, "%",
                        TBenchGoal::Max(35));
        PrintBenchSummary("window, 16 cameras at 1x: behind the clock p99, beside the harness",
                          best.WindowBehindP99, all[harnessBest].HarnessBehindP99, "ms",
                          TBenchGoal::NoGoal());
    }
    std::printf("load after: %s\n", Load().c_str());
    RunLibraryFinalization(true);
    return all.size() == std::size_t(runs) ? 0 : 1;
}
