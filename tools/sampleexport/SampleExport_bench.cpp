// The sample export's peak memory against its length: a complete sample of the tool's default
// settings (four cameras of 1280x720 at 25 frames per second) written for a short and for a long
// recording, each in the same run, with the process's peak resident memory ("VmHWM") taken after
// each. The pictures go into the recordings as the encoder gives them, so the long sample's peak
// stays that of the short one (goal: at most 1.1x).
//   SampleExport_bench [short seconds] [long seconds]     (defaults 10 and 300)
#include "platform/base/DateTime.h"
#include "tools/bench/BenchSummary.h"
#include "tools/bench/ResidentMemory.h"
#include "tools/playbackharness/PlaybackHarness.h"
#include "tools/sampleexport/SampleExport.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Lets the next VmHWM read start from what the process holds now; false where the kernel does not.
bool ResetPeakResidentMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Writes a sample of Seconds into a folder of its own and gives the peak resident memory in MiB
// meanwhile; 0 when it could not be written.
double SamplePeakMiB(int Seconds, const QString& Player) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return 0;
    THarnessExport sample;
    sample.Folder = folder.filePath(QStringLiteral("sample"));
    sample.Cameras = 4;
    sample.Width = 1280;
    sample.Height = 720;
    sample.Frames = Seconds * sample.FramesPerSecond;
    sample.Linked = true;
    sample.Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
    ResetPeakResidentMemory();
    const auto start = std::chrono::steady_clock::now();
    QString error;
    if (!WriteCompleteSampleExport(sample, Player, error)) {
        std::printf("%d s sample: %s\n", Seconds, qPrintable(error));
        return 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peak = ResidentMiB("VmHWM");
    std::printf("%4d s sample: peak %.1f MiB, written in %.1f s (load %s)\n", Seconds, peak, seconds,
                LoadAverage().c_str());
    std::fflush(stdout);
    return peak;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int shortSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int longSeconds = argc > 2 ? std::max(shortSeconds, std::atoi(argv[2])) : 300;
    // A stand-in for the built player: a small program of this machine under its name.
    QTemporaryDir built;
    const QString player = built.filePath(QStringLiteral("Player.exe"));
    if (!built.isValid() || !QFile::copy(QStandardPaths::findExecutable(QStringLiteral("true")), player)) {
        std::printf("no stand-in player\n");
        return 1;
    }
    if (!ResetPeakResidentMemory())
        std::printf("the peak cannot be reset here: each figure is the peak so far\n");
    const double shortPeak = SamplePeakMiB(shortSeconds, player);
    const double longPeak = SamplePeakMiB(longSeconds, player);
    if (shortPeak <= 0 || longPeak <= 0)
        return 1;
    PrintBenchSummary("peak memory, " + std::to_string(longSeconds) + " s sample vs " +
                          std::to_string(shortSeconds) + " s",
                      longPeak, shortPeak, "MiB", TBenchGoal::Max(1.1));
    return 0;
}
