// The player's main window over a sample export folder (the README's, made by
// kestrova_sampleexport), on the real clock, as a busy machine meets it: backward play at 1x from
// 12:04:59 to 12:00:30, and beside it forward play at 1x over the same span, each run Runs times.
// Every 20 ms it reads the screen: the moment the date-time display shows and what each pane has on
// the screen. Figures per run:
//   still: the longest time the date-time display stood still while playing (goal <= 1 s);
//   pace: seconds of the display per second of real time; backward beside forward (goal >= 2/3);
//   wrong panes: samples where a pane's picture is later than the moment shown, or not its camera's
//                newest at or before it, while the camera is not behind (goal 0); counted apart for
//                cameras behind the others, which keep their picture, and how long one stayed so;
//   last pictures: forward, the newest frame each camera showed before the gap of every camera
//                (the sample's last picture, frame 2999 of 25 pictures a second for 120 s).
// Then Stop and Play: no pane shows a picture later than the moment shown after the Stop.
// Usage: SampleWindowPace_bench <sample folder> [runs (3)]
#include "platform/base/DateTime.h"
#include "platform/base/DateTimeFormat.h"
#include "platform/base/Rounding.h"
#include "playback/control/PlaybackControlManager.h"
#include "player/camera/PlaybackCamera.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/start/ExportInformation.h"
#include "player/start/PlayerStartUp.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindow.h"
#include "tools/sampleexport/WindowBenchSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct TRunFigures {
    double StillMs = 0;
    // The moment the display stood still at longest.
    TDateTime StillAt = 0;
    // Samples where some pane's camera was behind the others (its picture kept, not the moment's),
    // and the longest time one sample to the next found some camera behind.
    int BehindSamples = 0;
    double BehindMs = 0;
    double Pace = 0;
    int Samples = 0;
    // Pane samples showing a picture later than the moment, or older than the camera's picture of
    // it, while the camera is not behind; and those of a camera behind.
    int WrongPanes = 0;
    int StaleBehind = 0;
    std::string FirstWrong;
    std::map<QString, std::int64_t> LastBeforeGap;
};

class TPaceRun {
public:
    TPaceRun(TF_MediaPlayer& Window, TDateTime Day) : window_(Window), day_(Day) {}

    TDateTime At(int H, int M, int S) const { return day_ + EncodeTime(H, M, S, 0); }

    std::vector<TPlaybackCamera*> Panes() const {
        std::vector<TPlaybackCamera*> panes;
        for (int i = 0; i < window_.Matrix().GetObjectCount(); ++i)
            if (auto* pane = dynamic_cast<TPlaybackCamera*>(window_.Matrix().Objects(i)))
                panes.push_back(pane);
        return panes;
    }

    // Paused at Time once the screen shows it.
    bool Land(TDateTime Time) {
        window_.Pause();
        window_.Seek(Time, rlmPrior, false);
        const double by = WallMs() + 60000;
        while (WallMs() < by) {
            Spin(20);
            if (!window_.ControlManager().Seeking() && window_.ScreenTime() == window_.GetCurrentTime() &&
                std::abs(DateTimeToMilliseconds(window_.ScreenTime()) - DateTimeToMilliseconds(Time)) <
                    1000 &&
                !AnyBehind())
                return true;
        }
        return false;
    }

    bool AnyBehind() const {
        for (TPlaybackCamera* pane : Panes())
            if (pane->Layer(mkVideo).Behind())
                return true;
        return false;
    }

    // Plays Direction at 1x until the moment shown passes Until (or a limit), sampling every 20 ms.
    TRunFigures Play(TPlaybackDirection Direction, TDateTime Until, TDateTime Gap) {
        TRunFigures f;
        window_.Play(Direction);
        for (int i = 0; i < 500 && window_.ControlManager().State() != stPlaying; ++i)
            Spin(20);
        const TDateTime from = window_.ScreenTime();
        double behindSince = 0;
        double startWall = WallMs();
        double changedAt = startWall;
        TDateTime last = from;
        bool moved = false;
        const double limit = WallMs() + 600000;
        while (WallMs() < limit) {
            Spin(20);
            const double now = WallMs();
            const TDateTime shown = window_.ScreenTime();
            if (shown != last) {
                // From the first move on: the start of play is the wait for the first frames.
                if (!moved) {
                    moved = true;
                    startWall = now;
                } else if (now - changedAt > f.StillMs) {
                    f.StillMs = now - changedAt;
                    f.StillAt = last;
                }
                changedAt = now;
                last = shown;
            }
            Check(shown, Gap, f);
            if (AnyBehind()) {
                ++f.BehindSamples;
                if (behindSince == 0)
                    behindSince = now;
                f.BehindMs = std::max(f.BehindMs, now - behindSince);
            } else {
                behindSince = 0;
            }
            const bool past = Direction == pdForward ? shown >= Until : shown <= Until;
            if (past || window_.ControlManager().State() != stPlaying)
                break;
        }
        const double seconds = (WallMs() - startWall) / 1000.0;
        f.Pace = std::abs(DateTimeToMilliseconds(last) - DateTimeToMilliseconds(from)) / 1000.0 /
                 std::max(seconds, 0.001);
        window_.Pause();
        return f;
    }

    // What each pane has on the screen beside the moment shown.
    void Check(TDateTime Shown, TDateTime Gap, TRunFigures& F) {
        ++F.Samples;
        const std::int64_t t = DateTimeToMilliseconds(Shown);
        for (TPlaybackCamera* pane : Panes()) {
            const TPlaybackCamera::TPresented presented = pane->Presented();
            if (!presented.Picture || presented.Frame.FrameNum < 0)
                continue;
            if (presented.Frame.Timestamp < Gap) {
                std::int64_t& newest = F.LastBeforeGap[pane->GetCameraName()];
                newest = std::max(newest, presented.Frame.FrameNum);
            }
            const std::int64_t ts = DateTimeToMilliseconds(presented.Frame.Timestamp);
            // Its camera's newest picture at or before the moment: none later, and its next recorded
            // picture (when it has one) after the moment.
            const bool later = ts > t;
            const TDateTime next = presented.Frame.NextTimestamp;
            const bool stale = next > 0 && DateTimeToMilliseconds(next) <= t;
            if (!later && !stale)
                continue;
            // A camera behind the others keeps its picture, whatever its time.
            if (pane->Layer(mkVideo).Behind()) {
                ++F.StaleBehind;
                continue;
            }
            if (++F.WrongPanes == 1)
                F.FirstWrong = pane->GetCameraName().toStdString() + " frame " +
                               std::to_string(presented.Frame.FrameNum) + " of " +
                               TimeToStr(presented.Frame.Timestamp).toStdString() + "." +
                               std::to_string(ts % 1000) + (presented.NoVideo ? " (band)" : "") + " at " +
                               TimeToStr(Shown).toStdString() + "." + std::to_string(t % 1000);
        }
    }

    TF_MediaPlayer& window_;
    TDateTime day_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: SampleWindowPace_bench <sample folder> [runs]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    RunLibraryInitialization();
    TMediaPlayerExportInformation info;
    if (!info.Load(ReadExportInformationResource(folder + QStringLiteral("/Player.exe")))) {
        std::fprintf(stderr, "no export information in %s/Player.exe\n", qPrintable(folder));
        return 1;
    }
    TMediaPlayerOptions options;
    options.ShowCameraName = true;
    options.ShowCameraDescription = true;
    TMediaPlayerLocalObjectsList objects;
    objects.Cameras = BuildLocalCameraList(info, folder + u'/');
    objects.StartTime = info.StartTime;
    objects.EndTime = info.EndTime;
    QPointer<TF_MediaPlayer> window = ShowMediaPlayer(nullptr, options, objects, folder + u'/', QString(), -1,
                                                      &TMediaPlayerPlaybackCamera::Create);
    if (!window)
        return 1;
    const double placedBy = WallMs() + 120000;
    while (window->Matrix().GetObjectCount() < int(objects.Cameras.size()) && WallMs() < placedBy)
        Spin(50);
    TPaceRun run(*window, Trunc(info.StartTime > 0 ? info.StartTime : EncodeDate(2026, 3, 2)));
    const double firstBy = WallMs() + 120000;
    while (WallMs() < firstBy && !std::all_of(run.Panes().begin(), run.Panes().end(), [](TPlaybackCamera* p) {
               return p->FrameInfo().FrameNum >= 0;
           }))
        Spin(50);
    std::printf("window %dx%d, %zu panes, load before: %s\n", window->width(), window->height(),
                run.Panes().size(), Load().c_str());
    std::fflush(stdout);
    const TDateTime gap = run.At(12, 2, 0);
    const auto print = [](const char* name, int i, const TRunFigures& f) {
        std::printf(
            "%s run %d (load %s): still %.0f ms (at %s), pace %.3f, %d samples, some camera behind in %d "
            "(at most %.0f ms on end), pictures kept by cameras behind %d, wrong panes %d%s%s\n",
            name, i, Load().c_str(), f.StillMs, TimeToStr(f.StillAt).toStdString().c_str(), f.Pace, f.Samples,
            f.BehindSamples, f.BehindMs, f.StaleBehind, f.WrongPanes, f.WrongPanes ? ", first: " : "",
            f.FirstWrong.c_str());
        std::fflush(stdout);
    };
    std::vector<TRunFigures> backward, forward;
    for (int i = 1; i <= runs; ++i) {
        if (!run.Land(run.At(12, 4, 59))) {
            std::printf("backward run %d: the seek to 12:04:59 did not land with every camera\n", i);
            std::fflush(stdout);
            continue;
        }
        backward.push_back(run.Play(pdBackward, run.At(12, 0, 30), gap));
        print("backward", i, backward.back());
        if (!run.Land(run.At(12, 0, 30))) {
            std::printf("forward run %d: the seek to 12:00:30 did not land with every camera\n", i);
            std::fflush(stdout);
            continue;
        }
        forward.push_back(run.Play(pdForward, run.At(12, 4, 59), gap));
        print("forward", i, forward.back());
        for (const auto& [name, frame] : forward.back().LastBeforeGap)
            std::printf("  %s: newest picture before 12:02:00 frame %lld\n", qPrintable(name),
                        (long long)frame);
    }
    const auto summary = [](const char* name, const std::vector<TRunFigures>& all, auto get, bool low) {
        if (all.empty())
            return;
        double best = get(all.front()), lo = best, hi = best;
        for (const TRunFigures& f : all) {
            best = low ? std::min(best, get(f)) : std::max(best, get(f));
            lo = std::min(lo, get(f));
            hi = std::max(hi, get(f));
        }
        std::printf("%-34s best %8.3f range %8.3f .. %8.3f\n", name, best, lo, hi);
    };
    summary(
        "backward: longest still ms", backward, [](const TRunFigures& f) { return f.StillMs; }, true);
    summary(
        "forward: longest still ms", forward, [](const TRunFigures& f) { return f.StillMs; }, true);
    summary(
        "backward: pace", backward, [](const TRunFigures& f) { return f.Pace; }, false);
    summary(
        "forward: pace", forward, [](const TRunFigures& f) { return f.Pace; }, false);
    summary(
        "backward: samples with a camera behind", backward,
        [](const TRunFigures& f) { return double(f.BehindSamples); }, true);
    summary(
        "forward: samples with a camera behind", forward,
        [](const TRunFigures& f) { return double(f.BehindSamples); }, true);
    summary(
        "backward: wrong panes", backward, [](const TRunFigures& f) { return double(f.WrongPanes); }, true);
    summary(
        "forward: wrong panes", forward, [](const TRunFigures& f) { return double(f.WrongPanes); }, true);

    // Stop, then Play: from the Stop on no pane shows a picture later than the moment shown.
    if (run.Land(run.At(12, 1, 30))) {
        window->Play(pdForward);
        Spin(2000);
        window->Stop();
        TRunFigures after;
        Spin(20);
        window->Play(pdForward);
        for (int i = 0; i < 250; ++i) {
            Spin(20);
            run.Check(window->ScreenTime(), gap, after);
        }
        std::printf("stop then play: %d samples, wrong panes %d%s%s, moment %s\n", after.Samples,
                    after.WrongPanes, after.WrongPanes ? ", first: " : "", after.FirstWrong.c_str(),
                    TimeToStr(window->ScreenTime()).toStdString().c_str());
    }
    std::printf("load after: %s\n", Load().c_str());
    window->close();
    const double closedBy = WallMs() + 30000;
    while (window && WallMs() < closedBy)
        Spin(20);
    RunLibraryFinalization(true);
    return 0;
}
