// Plays N cameras of a generated export together at normal speed, without a window, and prints
// per camera the frames shown, their times, the late ones and the skew between cameras.
//
// Usage: kestrova_playbackharness [--cameras N] [--seconds S] [--size WxH] [--virtual] [--server] [--frames]
//   --virtual  run on the virtual clock (exact pacing, decoding takes no time) instead of the real one
//   --server   play every camera from a loopback server on 127.0.0.1 through the server driver
//   --frames   list every frame shown: camera, picture number, record number, shown at, behind clock
#include "tools/playbackharness/PlaybackHarness.h"

#include "foundation/params/CommCommand.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "platform/base/DateTime.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const char* usage =
        "Usage: kestrova_playbackharness [--cameras N] [--seconds S] [--size WxH] [--virtual] "
        "[--server] [--frames]\n";
    const QStringList withValue{QStringLiteral("--cameras"), QStringLiteral("--seconds"),
                                QStringLiteral("--size")};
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
    const int seconds = std::max(1, value(QStringLiteral("--seconds"), QStringLiteral("10")).toInt());
    const QStringList size = value(QStringLiteral("--size"), QStringLiteral("640x360")).split(u'x');
    e.Width = size.value(0).toInt() > 0 ? size.value(0).toInt() : 640;
    e.Height = size.value(1).toInt() > 0 ? size.value(1).toInt() : 360;
    e.Frames = (seconds + 2) * e.FramesPerSecond;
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
