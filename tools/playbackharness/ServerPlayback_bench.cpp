// Frames delivered per second by 4 cameras of 1080p25 H.264 played forward through the whole
// pipeline on the harness's virtual clock (so the figure is how fast frames can be fetched and
// decoded, not the 25 a second of the clock), each figure beside its reference in the same run:
//  1. from a loopback server through the server driver, beside the same play on the local files
//     (goal >= 0.7x);
//  2. the same frames played again after a seek back to the start, answered from the server
//     driver's buffer files, beside the local files played again (goal >= 0.9x); the server must
//     see no frame request on this pass.
// Every camera folder links to one recording. Usage: ServerPlayback_bench [frames per pass (250)]
// [runs (3)]
#include "foundation/params/CommCommand.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "platform/base/DateTime.h"
#include "playback/drivers/testing/LoopbackPlaybackServer.h"
#include "playback/pipeline/PipelineTestSupport.h"
#include "tools/bench/BenchSummary.h"
#include "tools/playbackharness/PlaybackHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Cameras = 4;

struct TPasses {
    double FirstRate = 0;   // frames per second of real time, all cameras together
    double SecondRate = 0;  // the same after a seek back to the start
    int SecondRequests = 0; // frame requests the server saw on the second pass
};

// Frames shown per real second while every camera shows Frames more.
double Pass(TPlaybackHarness& Harness, int Frames) {
    Harness.ClearReports();
    QElapsedTimer timer;
    timer.start();
    Harness.Manager().Play(pdForward);
    if (!Harness.RunFrames(Frames, std::int64_t(Frames) * 80))
        return 0;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    Harness.Manager().Pause();
    return double(Frames) * Harness.CameraCount() / seconds;
}

TPasses Play(const THarnessExport& Export, TPlaybackHarness::TSource Source, int Frames) {
    TPasses passes;
    TPlaybackHarness harness(Export, TPlaybackHarness::tmVirtual, {}, Source);
    if (!harness.Open())
        return passes;
    const auto toStart = [&] {
        harness.Manager().Pause();
        harness.Manager().Seek(Export.FrameTime(0), rlmNext, false);
        harness.RunFrames(1, 10000);
        harness.Run(200);
    };
    toStart();
    passes.FirstRate = Pass(harness, Frames);
    toStart();
    const int requests = harness.Server() ? harness.Server()->FrameRequests() : 0;
    passes.SecondRate = Pass(harness, Frames);
    passes.SecondRequests = harness.Server() ? harness.Server()->FrameRequests() - requests : 0;
    return passes;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::clamp(std::atoi(argv[1]), 25, 5000) : 250;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // The server driver's buffer files go below a folder of this run's own.
    const QTemporaryDir temp;
    qputenv("TEMP", temp.path().toUtf8());
    RebindCodecLibraries();
    CreatePlaybackScheduler();
    RunCommandRegistrationProcs();

    const QTemporaryDir folder;
    THarnessExport e;
    e.Folder = folder.path();
    e.Cameras = Cameras;
    e.Linked = true;
    e.Width = 1920;
    e.Height = 1080;
    e.Gop = 25;
    e.Frames = frames + 25;
    e.Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
    const QTemporaryDir streamFolder;
    if (!WriteHarnessExport(e, NumberedStream(streamFolder, e.Width, e.Height, e.Frames, e.Gop, true))) {
        std::fprintf(stderr, "could not write the export\n");
        return 1;
    }

    std::printf("load before: %s\n", LoadAverage().c_str());
    struct TRun {
        TPasses Local;
        TPasses Server;
    };
    std::vector<TRun> all;
    for (int run = 0; run < runs; ++run) {
        TRun r{Play(e, TPlaybackHarness::hsLocalFiles, frames),
               Play(e, TPlaybackHarness::hsLoopbackServer, frames)};
        std::printf("run %d (load %s): %d cameras x %d frames | local %.0f/s, again %.0f/s | server %.0f/s "
                    "(%.2fx), from the buffer %.0f/s (%.2fx), %d frame requests on the second pass\n",
                    run + 1, LoadAverage().c_str(), Cameras, frames, r.Local.FirstRate, r.Local.SecondRate,
                    r.Server.FirstRate, r.Local.FirstRate > 0 ? r.Server.FirstRate / r.Local.FirstRate : 0,
                    r.Server.SecondRate,
                    r.Local.SecondRate > 0 ? r.Server.SecondRate / r.Local.SecondRate : 0,
                    r.Server.SecondRequests);
        std::fflush(stdout);
        all.push_back(r);
    }
    const auto summary = [&](const char* name, auto get) {
        double low = get(all.front()), high = low;
        for (const TRun& r : all) {
            low = std::min(low, get(r));
            high = std::max(high, get(r));
        }
        std::printf("%-44s best %9.2f  range %9.2f .. %9.2f\n", name, high, low, high);
        return high;
    };
    const double local = summary("local frames/s", [](const TRun& r) { return r.Local.FirstRate; });
    const double server = summary("server frames/s", [](const TRun& r) { return r.Server.FirstRate; });
    summary("server / local (goal >= 0.7)",
            [](const TRun& r) { return r.Local.FirstRate > 0 ? r.Server.FirstRate / r.Local.FirstRate : 0; });
    const double localAgain =
        summary("local again frames/s", [](const TRun& r) { return r.Local.SecondRate; });
    const double buffer = summary("buffer frames/s", [](const TRun& r) { return r.Server.SecondRate; });
    summary("buffer / local again (goal >= 0.9)", [](const TRun& r) {
        return r.Local.SecondRate > 0 ? r.Server.SecondRate / r.Local.SecondRate : 0;
    });
    std::printf("load after: %s\n", LoadAverage().c_str());
    PrintBenchSummary("4 cameras from a loopback server beside the local files", server, local, "frames/s",
                      TBenchGoal::Min(0.7));
    PrintBenchSummary("4 cameras again from the buffer files beside the local files again", buffer,
                      localAgain, "frames/s", TBenchGoal::Min(0.9));
    FreeCommandRegistry();
    FreePlaybackScheduler();
    return 0;
}
