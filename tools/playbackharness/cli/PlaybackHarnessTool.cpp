// Plays N cameras of a generated export together at normal speed, without a window, and prints
// per camera the frames shown, their times, the late ones and the skew between cameras.
//
// Usage: kestrova_playbackharness [--cameras N] [--seconds S] [--size WxH] [--virtual] [--server] [--frames]
//                                 [--soak M [--phase P]]
//   --virtual  run on the virtual clock (exact pacing, decoding takes no time) instead of the real one
//   --server   play every camera from a loopback server on 127.0.0.1 through the server driver
//   --frames   list every frame shown: camera, picture number, record number, shown at, behind clock
//   --soak     for M minutes of real time, play cycles from the recording's start at 1x, 8x, 64x and
//              512x, each forward then backward for P seconds (default 4), and after each cycle,
//              paused at the same point, print the resident memory and the heap's figures. The
//              recording is then S seconds long (default 600) and every camera plays the same one.
#include "tools/playbackharness/PlaybackHarness.h"

#include "foundation/params/CommCommand.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "platform/base/DateTime.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <malloc.h>

#include <chrono>
#include <cstdio>

namespace {

// Plays the soak's cycles (see the usage) for Minutes of real time.
void Soak(TPlaybackHarness& Harness, const THarnessExport& Export, int Minutes, int PhaseSeconds) {
    const TPlaybackSpeed speeds[] = {ps1x, psF8x, psF64x, psF512x};
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(Minutes);
    const auto print = [](const char* when) {
        const struct mallinfo2 heap = mallinfo2();
        std::printf("%s: resident %.1f MiB, heap in use %.1f MiB, heap free but held %.1f MiB, load %s\n",
                    when, ResidentMiB(), double(heap.uordblks) / (1 << 20), double(heap.fordblks) / (1 << 20),
                    LoadAverage().c_str());
        std::fflush(stdout);
    };
    print("opened");
    for (int cycle = 1; std::chrono::steady_clock::now() < end; ++cycle) {
        Harness.Manager().Seek(Export.Start, rlmNext, true);
        Harness.RunUntil([&] { return !Harness.Manager().Seeking(); }, 10000);
        for (TPlaybackSpeed speed : speeds) {
            Harness.Manager().SetSpeed(speed);
            for (TPlaybackDirection direction : {pdForward, pdBackward}) {
                Harness.Manager().Play(direction);
                Harness.Run(std::int64_t(PhaseSeconds) * 1000);
            }
        }
        Harness.Manager().Pause();
        Harness.Manager().SetSpeed(ps1x);
        Harness.Run(500);
        // The harness's own record of the frames shown is not the player's memory.
        Harness.ClearReports();
        print(QStringLiteral("cycle %1").arg(cycle).toUtf8().constData());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const char* usage =
        "Usage: kestrova_playbackharness [--cameras N] [--seconds S] [--size WxH] [--virtual] "
        "[--server] [--frames] [--soak M [--phase P]]\n";
    const QStringList withValue{QStringLiteral("--cameras"), QStringLiteral("--seconds"),
                                QStringLiteral("--size"), QStringLiteral("--soak"),
                                QStringLiteral("--phase")};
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
    const int soakMinutes = value(QStringLiteral("--soak"), QStringLiteral("0")).toInt();
    const int seconds = std::max(
        1, value(QStringLiteral("--seconds"), soakMinutes > 0 ? QStringLiteral("600") : QStringLiteral("10"))
               .toInt());
    const QStringList size = value(QStringLiteral("--size"), QStringLiteral("640x360")).split(u'x');
    e.Width = size.value(0).toInt() > 0 ? size.value(0).toInt() : 640;
    e.Height = size.value(1).toInt() > 0 ? size.value(1).toInt() : 360;
    e.Frames = (seconds + 2) * e.FramesPerSecond;
    // A soak's long recording is encoded and written once for all cameras.
    e.Linked = soakMinutes > 0;
    e.Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
    const QTemporaryDir folder;
    e.Folder = folder.path();

    RebindCodecLibraries();
    CreatePlaybackScheduler();
    RunCommandRegistrationProcs();
    int status = 0;
    if (!WriteHarnessExport(e)) {
        std::fprintf(stderr, "could not write the export (is the ffmpeg command installed?)\n");
        status = 1;
    } else {
        const bool virtualTime = soakMinutes <= 0 && arguments.contains(QStringLiteral("--virtual"));
        TPlaybackHarness harness(e, virtualTime ? TPlaybackHarness::tmVirtual : TPlaybackHarness::tmReal, {},
                                 arguments.contains(QStringLiteral("--server"))
                                     ? TPlaybackHarness::hsLoopbackServer
                                     : TPlaybackHarness::hsLocalFiles);
        if (!harness.Open()) {
            std::fprintf(stderr, "the sessions did not open\n");
            status = 1;
        } else if (soakMinutes > 0) {
            Soak(harness, e, soakMinutes,
                 std::max(1, value(QStringLiteral("--phase"), QStringLiteral("4")).toInt()));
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
    FreeCommandRegistry();
    FreePlaybackScheduler();
    return status;
}
