// Plays N cameras of a generated export together at normal speed, without a window, and prints
// per camera the frames shown, their times, the late ones and the skew between cameras.
//
// Usage: kestrova_playbackharness [--cameras N] [--seconds S] [--size WxH] [--virtual] [--server] [--frames]
//                                 [--soak MINUTES [--phase S] [--budget MIB]]
//   --virtual  run on the virtual clock (exact pacing, decoding takes no time) instead of the real one
//   --server   play every camera from a loopback server on 127.0.0.1 through the server driver
//   --frames   list every frame shown: camera, picture number, record number, shown at, behind clock
//   --soak     plays for MINUTES of harness time in cycles instead: from the middle of a recording of
//              S seconds (300 by default here), at 1x, 8x, 64x and 512x, each forward and then
//              backward for --phase seconds (10), then 25 frame steps backward and 25 forward; it
//              prints the resident memory at the end of every cycle and its peak within the cycle,
//              so that memory which grows over long use shows as a rise from cycle to cycle, beside the
//              pictures the pipelines keep on purpose (at most their budget: --budget MiB, 1024 by
//              default; a small one fills in the first cycle, so that any later rise is not theirs)
#include "tools/playbackharness/PlaybackHarness.h"

#include "foundation/params/CommCommand.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "platform/base/DateTime.h"
#include "platform/base/ProcessMemory.h"
#include "playback/pipeline/PlaybackDecodedBuffer.h"
#include "tools/bench/ResidentMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// See --soak above. Returns 0, or 1 when no camera showed a frame in a cycle.
int Soak(TPlaybackHarness& Harness, const THarnessExport& Export, double Minutes, int PhaseSeconds) {
    const TPlaybackSpeed speeds[] = {ps1x, psF8x, psF64x, psF512x};
    constexpr int Steps = 25;
    TPlaybackControlManager& manager = Harness.Manager();
    double peak = 0;
    double nextSample = 0;
    // Runs for Ms of harness time, sampling the resident memory every 100 ms.
    const auto run = [&](std::int64_t Ms) {
        Harness.RunUntil(
            [&] {
                if (Harness.NowMs() >= nextSample) {
                    peak = std::max(peak, ResidentMiB());
                    nextSample = Harness.NowMs() + 100;
                }
                return false;
            },
            Ms);
    };
    std::printf("soak: %d cameras %dx%d, %d s recorded, %.1f minutes; load %s; resident %.1f MiB\n",
                Export.Cameras, Export.Width, Export.Height, Export.Frames / Export.FramesPerSecond, Minutes,
                LoadAverage().c_str(), ResidentMiB());
    std::vector<double> ends, peaks, others;
    const double finish = Harness.NowMs() + Minutes * 60000;
    for (int cycle = 1; cycle == 1 || Harness.NowMs() < finish; ++cycle) {
        Harness.ClearReports();
        peak = 0;
        manager.Pause();
        manager.SetSpeed(ps1x);
        manager.Seek(Export.FrameTime(Export.Frames / 2), rlmPrior, false);
        run(1000);
        for (const TPlaybackSpeed speed : speeds) {
            for (const TPlaybackDirection direction : {pdForward, pdBackward}) {
                manager.SetSpeed(speed);
                manager.Play(direction);
                run(std::int64_t(PhaseSeconds) * 1000);
                manager.Pause();
            }
        }
        manager.SetSpeed(ps1x);
        for (int i = 0; i < 2 * Steps; ++i) {
            if (i < Steps)
                manager.PriorFrame();
            else
                manager.NextFrame();
            run(100);
        }
        std::size_t shown = 0;
        for (int camera = 0; camera < Harness.CameraCount(); ++camera)
            shown += Harness.Report(camera).Frames.size();
        ends.push_back(ResidentMiB());
        peaks.push_back(peak);
        // The pictures the pipelines keep on purpose (the decoded-picture buffers and their pool,
        // within their budget), apart from the rest of the process.
        const double pictures = double(DecodedPicturesBytes() + PooledPicturesBytes()) / (1024 * 1024);
        others.push_back(ends.back() - pictures);
        std::printf("cycle %d (load %s): %zu frames shown, resident %.1f MiB at the end (pictures %.1f MiB, "
                    "the rest %.1f MiB), peak %.1f MiB\n",
                    cycle, LoadAverage().c_str(), shown, ends.back(), pictures, others.back(), peaks.back());
        std::fflush(stdout);
        if (shown == 0)
            return 1;
    }
    const std::size_t cycles = ends.size();
    std::printf(
        "soak: %zu cycles; resident at the end of cycle 1 %.1f MiB, of the last %.1f MiB (%+.1f MiB, "
        "%+.1f MiB a cycle after the first); peak of cycle 1 %.1f MiB, of the last %.1f MiB, "
        "highest %.1f MiB; process peak %.1f MiB; the rest %.1f MiB after cycle 1, %.1f MiB after the last\n",
        cycles, ends.front(), ends.back(), ends.back() - ends.front(),
        cycles > 1 ? (ends.back() - ends.front()) / double(cycles - 1) : 0.0, peaks.front(), peaks.back(),
        *std::max_element(peaks.begin(), peaks.end()), ResidentMiB("VmHWM"), others.front(), others.back());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // As the player does, before any thread starts.
    TuneAllocator();
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const char* usage =
        "Usage: kestrova_playbackharness [--cameras N] [--seconds S] [--size WxH] [--virtual] "
        "[--server] [--frames] [--soak MINUTES [--phase S] [--budget MIB]]\n";
    const QStringList withValue{QStringLiteral("--cameras"), QStringLiteral("--seconds"),
                                QStringLiteral("--size"),    QStringLiteral("--soak"),
                                QStringLiteral("--phase"),   QStringLiteral("--budget")};
    const QStringList flags{QStringLiteral("--virtual"), QStringLiteral("--server"),
                            QStringLiteral("--frames")};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--help") || arguments[i] == QStringLiteral("-h")) {
            std::printf("%s", usage);
            return 0;
        }
        if (withValue.contains(arguments[i]) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        if (!flags.contains(arguments[i])) {
            std::fprintf(stderr, "%s: unknown option or missing value\n%s", qPrintable(arguments[i]), usage);
            return 2;
        }
    }
    const auto value = [&](const QString& name, const QString& fallback) {
        const qsizetype at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
    };
    THarnessExport e;
    e.Cameras = std::max(1, value(QStringLiteral("--cameras"), QStringLiteral("4")).toInt());
    const bool soak = arguments.contains(QStringLiteral("--soak"));
    const int seconds = std::max(
        1, value(QStringLiteral("--seconds"), soak ? QStringLiteral("300") : QStringLiteral("10")).toInt());
    const QStringList size = value(QStringLiteral("--size"), QStringLiteral("640x360")).split(u'x');
    e.Width = size.value(0).toInt() > 0 ? size.value(0).toInt() : 640;
    e.Height = size.value(1).toInt() > 0 ? size.value(1).toInt() : 360;
    e.Frames = (seconds + 2) * e.FramesPerSecond;
    // A long recording is written once and read by every camera.
    e.Linked = soak;
    e.Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
    const QTemporaryDir folder;
    e.Folder = folder.path();

    const int budget = value(QStringLiteral("--budget"), {}).toInt();
    if (budget > 0)
        SetDecodedPicturesBudget(std::int64_t(budget) * 1024 * 1024);
    RebindCodecLibraries();
    CreatePlaybackScheduler();
    RunCommandRegistrationProcs();
    int status = 0;
    QString error;
    if (!WriteHarnessExport(e, &error)) {
        std::fprintf(stderr, "could not write the export: %s\n", qPrintable(error));
        status = 1;
    } else {
        TPlaybackHarness harness(e,
                                 arguments.contains(QStringLiteral("--virtual")) ? TPlaybackHarness::tmVirtual
                                                                                 : TPlaybackHarness::tmReal,
                                 {},
                                 arguments.contains(QStringLiteral("--server"))
                                     ? TPlaybackHarness::hsLoopbackServer
                                     : TPlaybackHarness::hsLocalFiles);
        if (!harness.Open()) {
            std::fprintf(stderr, "the sessions did not open\n");
            status = 1;
        } else if (soak) {
            status = Soak(harness, e, std::max(0.0, value(QStringLiteral("--soak"), {}).toDouble()),
                          std::max(1, value(QStringLiteral("--phase"), QStringLiteral("10")).toInt()));
        } else {
            harness.Manager().Play(pdForward);
            harness.Run(std::int64_t(seconds) * 1000);
            harness.Manager().Pause();
            const bool list = arguments.contains(QStringLiteral("--frames"));
            for (int camera = 0; camera < harness.CameraCount(); ++camera) {
                const THarnessCameraReport& report = harness.Report(camera);
                std::printf("%s: %zu frames shown, %d late%s\n", qPrintable(report.Camera),
                            report.Frames.size(), report.LateFrames, report.Failed ? ", failed to open" : "");
                for (const THarnessFrame& frame : list ? report.Frames : std::vector<THarnessFrame>{})
                    std::printf("  %s picture %d record %lld shown at %.1f ms, %lld ms behind the clock\n",
                                qPrintable(report.Camera), frame.Picture,
                                static_cast<long long>(frame.FrameNum), frame.ShownMs,
                                static_cast<long long>(frame.BehindClockMs));
            }
            const THarnessSkew skew = harness.Skew();
            std::printf(
                "skew over %d timestamps: p50 %.1f ms, p99 %.1f ms, max %.1f ms; main thread busy %.1f%%\n",
                skew.Timestamps, skew.P50Ms, skew.P99Ms, skew.MaxMs, harness.BusyShare() * 100);
        }
    }
    if (soak && status == 0) {
        // As when the player's window closes: the cameras are gone, their memory goes back.
        const double closed = ResidentMiB();
        QElapsedTimer returning;
        returning.start();
        ReturnFreedMemory();
        std::printf("cameras closed: resident %.1f MiB, %.1f MiB once freed memory went back to the system "
                    "(in %.2f ms)\n",
                    closed, ResidentMiB(), double(returning.nsecsElapsed()) / 1e6);
    }
    FreeCommandRegistry();
    FreePlaybackScheduler();
    return status;
}
