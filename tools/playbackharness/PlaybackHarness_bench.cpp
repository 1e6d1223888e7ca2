// Many cameras played together on the real clock through the harness, each figure beside its
// reference measured in the same run:
//  1. 4, 8 and 16 cameras of 1080p25 H.264 at 1x: late frames (goal 0), inter-camera skew
//     p50/p99 (goal p99 < 40 ms), the main thread's busy share (goal < 25%) and the share of real
//     time the cameras kept up with (pictures shown over 25 a second per camera), beside the
//     decode rate of the ffmpeg command with one thread on one of the streams, by its own
//     "-benchmark" time (the work alone, without start-up and probing; N cameras ask for
//     N x 25 pictures per second, 16 for 400);
//  2. seeks to the middle of a group of pictures on 16 cameras: time until every camera shows the
//     frame, beside decoding the same spans (key frame to target) on the same pool (goal <= 1.2x);
//  3. 4 cameras playing backward at 1x from the end of the recording, for each run length asked
//     for: late or skipped frames (goal 0);
//  4. the start of play on 8 cameras of 720p25 H.264 at 8x and at 1x: paused on a picture in the
//     middle of a group of pictures (reached by a seek), the time from a press of Play backward
//     until a camera shows another picture and until every camera has, beside the same from a
//     press of Play forward on that very picture (goal backward <= 1.5x forward).
// Every camera folder links to one recording (THarnessExport::Linked). Usage: PlaybackHarness_bench
// [seconds of figure 1 (60)] [runs (3)] [camera counts of figure 1, comma-separated (4,8,16)] [seconds
// of the backward runs of figure 3, comma-separated (10,60)]; "--figures=" anywhere among them picks
// the figures to run, comma-separated from play (1, with its ffmpeg reference), seek (2), backward (3)
// and start (4), all by default.
#include "tools/bench/LibavReference.h"
#include "tools/playbackharness/PlaybackHarness.h"

#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/ElementaryStream.h"
#include "media/codecs/NumberedPicturesTestSupport.h"
#include "media/codecs/VideoDecoder.h"
#include "platform/base/DateTime.h"
#include "playback/pipeline/PipelineTestSupport.h"
#include "tools/bench/BenchSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int Gop = 25;
// Figure 4: its cameras, their pictures, how long its recording lasts, and the picture both presses
// start from: the middle of a group in the middle of the recording, so that backward play first
// needs the pictures from the group's key frame up to the one before it.
constexpr int StartCameras = 8;
constexpr int StartWidth = 1280;
constexpr int StartHeight = 720;
constexpr int StartFrames = 10 * 25;
constexpr int StartStill = 5 * Gop + Gop / 2;
// How long a press may wait for the cameras to move before it counts as never, and how long a seek's
// pictures stand before the press, so that nothing the seek started still reads or decodes.
constexpr std::int64_t StartLimitMs = 10000;
constexpr std::int64_t StartSettleMs = 300;

struct TStartSpeed {
    TPlaybackSpeed Speed;
    const char* Name;
};
constexpr std::array<TStartSpeed, 2> StartSpeeds{{{psF8x, "8x"}, {ps1x, "1x"}}};

// Pictures per second `ffmpeg -threads 1` decodes from the stream file, by the command's own
// "-benchmark" time (the work alone, without its start-up and probing).
double FfmpegDecodeRate(const QString& Stream, int Frames) {
    const std::string command = "ffmpeg -hide_banner -nostats -benchmark -loglevel info -threads 1 -i '" +
                                Stream.toStdString() + "' -f null -";
    double wall = 0, processor = 0;
    if (!FFmpegBenchmarked(command, wall, processor) || wall <= 0)
        return 0;
    return Frames / wall;
}

// Decodes each span (key frame up to its target) on the playback pool, one job per span, all
// at once; milliseconds until the last is done.
double DecodeSpansMs(const std::vector<TFakePlaybackCommDriver::TFrame>& Stream,
                     const std::vector<std::pair<int, int>>& Spans) {
    std::atomic<int> left{int(Spans.size())};
    QElapsedTimer timer;
    timer.start();
    for (const auto& [from, to] : Spans) {
        TWorkerSingleExecuteThread::Create(PlaybackScheduler(), [&, from = from, to = to] {
            TDynamicVideoDecoder decoder;
            TFastDIB picture;
            for (int i = from; i <= to; ++i) {
                TVideoFrame frame;
                frame.Data = reinterpret_cast<const std::uint8_t*>(Stream[std::size_t(i)].Data.constData());
                frame.Len = std::int32_t(Stream[std::size_t(i)].Data.size());
                frame.FrameType = std::uint16_t(Stream[std::size_t(i)].FrameType);
                decoder.DecodeVideoFrame(frame, &picture);
            }
            --left;
        });
    }
    while (left > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return double(timer.nsecsElapsed()) / 1e6;
}

struct TPlayFigures {
    int Cameras = 0;
    int Late = 0;
    int Missing = 0;
    double SkewP50 = 0;
    double SkewP99 = 0;
    double Busy = 0;
    double KeptUp = 0;
};

// From a press of Play on a still picture: until a camera shows another picture (First) and until
// every camera has (Every); -1 when that did not come within StartLimitMs.
struct TStartTimes {
    double FirstMs = -1;
    double EveryMs = -1;
};

struct TStartFigures {
    TStartTimes Forward;
    TStartTimes Backward;
};

struct TFigures {
    std::vector<TPlayFigures> Play;
    double FfmpegRate = 0;
    double SeekMs = 0;
    double SpansMs = 0;
    std::vector<int> BackwardLate;    // per backward run length
    std::vector<TStartFigures> Start; // per speed of StartSpeeds
};

// The figures a run measures.
struct TSelection {
    bool Play = true;
    bool Seek = true;
    bool Backward = true;
    bool Start = true;
};

// Frames a camera skipped: gaps between consecutive pictures in the direction of play.
int Missing(const THarnessCameraReport& Report, int Direction) {
    int missing = 0;
    const std::vector<int> pictures = Report.Pictures();
    for (std::size_t i = 1; i < pictures.size(); ++i)
        missing += std::max(0, (pictures[i] - pictures[i - 1]) * Direction - 1);
    return missing;
}

TPlayFigures PlayForward(const THarnessExport& Export, int Cameras, int Seconds) {
    TPlayFigures figures;
    figures.Cameras = Cameras;
    THarnessExport some = Export;
    some.Cameras = Cameras;
    TPlaybackHarness harness(some, TPlaybackHarness::tmReal);
    if (!harness.Open())
        return figures;
    // The sessions open with a seek whose pictures are shown unsynchronised, before any play: they
    // are not part of the figure, and the play starts once every camera shows one.
    harness.RunFrames(1, 30000);
    harness.ClearReports();
    harness.Manager().Play(pdForward);
    harness.Run(std::int64_t(Seconds) * 1000);
    harness.Manager().Pause();
    figures.Busy = harness.BusyShare();
    figures.Late = harness.LateFrames();
    std::size_t shown = 0;
    for (int camera = 0; camera < harness.CameraCount(); ++camera) {
        figures.Missing += Missing(harness.Report(camera), 1);
        shown += harness.Report(camera).Frames.size();
    }
    figures.KeptUp = double(shown) / (double(Cameras) * Seconds * 25);
    const THarnessSkew skew = harness.Skew();
    figures.SkewP50 = skew.P50Ms;
    figures.SkewP99 = skew.P99Ms;
    return figures;
}

// Late and skipped frames of 4 cameras playing backward at 1x for Seconds from the last frame; -1
// when the cameras could not be opened.
int PlayBackward(const THarnessExport& Export, int Seconds) {
    THarnessExport four = Export;
    four.Cameras = 4;
    TPlaybackHarness harness(four, TPlaybackHarness::tmReal);
    if (!harness.Open())
        return -1;
    harness.Manager().Pause();
    harness.Manager().Seek(Export.FrameTime(Export.Frames - 1), rlmPrior, false);
    harness.RunFrames(1, 10000);
    harness.ClearReports();
    harness.Manager().Play(pdBackward);
    harness.Run(std::int64_t(Seconds) * 1000);
    harness.Manager().Pause();
    int late = harness.LateFrames();
    for (int camera = 0; camera < harness.CameraCount(); ++camera)
        late += Missing(harness.Report(camera), -1);
    return late;
}

// Pauses, seeks every camera to the picture Still at Speed, and once they all show it and stood a
// while, presses Play in Direction.
TStartTimes StartFrom(TPlaybackHarness& Harness, const THarnessExport& Export, TPlaybackDirection Direction,
                      TPlaybackSpeed Speed, int Still) {
    TPlaybackControlManager& manager = Harness.Manager();
    manager.Pause();
    manager.SetSpeed(Speed);
    Harness.ClearReports();
    manager.Seek(Export.FrameTime(Still), rlmPrior, false);
    const bool shown = Harness.RunUntil(
        [&] {
            for (int camera = 0; camera < Harness.CameraCount(); ++camera) {
                const auto& frames = Harness.Report(camera).Frames;
                if (frames.empty() || frames.back().Picture != Still)
                    return false;
            }
            return true;
        },
        StartLimitMs);
    if (!shown)
        return {};
    Harness.Run(StartSettleMs);
    Harness.ClearReports();
    // The first picture of Camera other than the still one; null before it came.
    const auto moved = [&](int Camera) -> const THarnessFrame* {
        for (const THarnessFrame& frame : Harness.Report(Camera).Frames) {
            if (frame.Picture != Still)
                return &frame;
        }
        return nullptr;
    };
    const double pressed = Harness.NowMs();
    manager.Play(Direction);
    const bool every = Harness.RunUntil(
        [&] {
            for (int camera = 0; camera < Harness.CameraCount(); ++camera) {
                if (!moved(camera))
                    return false;
            }
            return true;
        },
        StartLimitMs);
    manager.Pause();
    TStartTimes times;
    for (int camera = 0; camera < Harness.CameraCount(); ++camera) {
        const THarnessFrame* frame = moved(camera);
        if (!frame)
            continue;
        const double ms = frame->ShownMs - pressed;
        times.FirstMs = times.FirstMs < 0 ? ms : std::min(times.FirstMs, ms);
        if (every)
            times.EveryMs = std::max(times.EveryMs, ms);
    }
    return times;
}

// Figure 4 on the cameras of Export: at each speed, on cameras opened for it, forward from the picture
// in the middle of a group, then backward from the same picture. So each backward press is the first
// backward play of its cameras, as after opening an export: their caches of backward play grow, into
// memory the process may not have touched yet.
std::vector<TStartFigures> PlayStarts(const THarnessExport& Export) {
    std::vector<TStartFigures> figures(StartSpeeds.size());
    for (std::size_t i = 0; i < StartSpeeds.size(); ++i) {
        TPlaybackHarness harness(Export, TPlaybackHarness::tmReal);
        if (!harness.Open())
            continue;
        harness.RunFrames(1, 30000);
        figures[i].Forward = StartFrom(harness, Export, pdForward, StartSpeeds[i].Speed, StartStill);
        figures[i].Backward = StartFrom(harness, Export, pdBackward, StartSpeeds[i].Speed, StartStill);
    }
    return figures;
}

// What a run plays: the 1080p export of figures 1 to 3 with its stream (file and frames, for the
// references), and the 720p export of figure 4.
struct TInputs {
    THarnessExport Export;
    QString StreamFile;
    std::vector<TFakePlaybackCommDriver::TFrame> Stream;
    THarnessExport StartExport;
};

TFigures RunOnce(const TInputs& Inputs, const TSelection& Selection, int Seconds,
                 const std::vector<int>& CameraCounts, const std::vector<int>& BackwardSeconds) {
    const THarnessExport& Export = Inputs.Export;
    const std::vector<TFakePlaybackCommDriver::TFrame>& Stream = Inputs.Stream;
    TFigures figures;
    if (Selection.Play) {
        for (const int cameras : CameraCounts)
            figures.Play.push_back(PlayForward(Export, cameras, Seconds));
        figures.FfmpegRate = FfmpegDecodeRate(Inputs.StreamFile, Export.Frames);
    }

    if (Selection.Seek) {
        // Seeks to frame 12 of a group of pictures (12 frames to decode after the key frame).
        TPlaybackHarness harness(Export, TPlaybackHarness::tmReal);
        const bool opened = harness.Open();
        harness.Manager().Pause();
        const std::vector<int> targets{Gop * 7 + 12, Gop * 23 + 12, Gop * 3 + 12, Gop * 41 + 12,
                                       Gop * 15 + 12};
        double total = 0;
        int seeks = 0;
        std::vector<std::pair<int, int>> spans;
        for (const int target : targets) {
            if (!opened || target >= Export.Frames)
                continue;
            harness.Run(50);
            harness.ClearReports();
            const double before = harness.NowMs();
            harness.Manager().Seek(Export.FrameTime(target), rlmPrior, false);
            const bool shown = harness.RunUntil(
                [&] {
                    for (int camera = 0; camera < harness.CameraCount(); ++camera) {
                        const auto pictures = harness.Report(camera).Pictures();
                        if (std::find(pictures.begin(), pictures.end(), target) == pictures.end())
                            return false;
                    }
                    return true;
                },
                10000);
            if (shown) {
                total += harness.NowMs() - before;
                ++seeks;
                for (int camera = 0; camera < Export.Cameras; ++camera)
                    spans.push_back({target - target % Gop, target});
            }
        }
        if (seeks > 0) {
            figures.SeekMs = total / seeks;
            double reference = 0;
            for (int i = 0; i < seeks; ++i)
                reference += DecodeSpansMs(
                    Stream, std::vector<std::pair<int, int>>(spans.begin() + i * Export.Cameras,
                                                             spans.begin() + (i + 1) * Export.Cameras));
            figures.SpansMs = reference / seeks;
        }
    }

    if (Selection.Backward) {
        for (const int seconds : BackwardSeconds)
            figures.BackwardLate.push_back(PlayBackward(Export, seconds));
    }
    if (Selection.Start)
        figures.Start = PlayStarts(Inputs.StartExport);
    return figures;
}

// A start's milliseconds as the summaries count them: one that never came counts as the limit.
double StartMs(double Ms) {
    return Ms < 0 ? double(StartLimitMs) : Ms;
}

// Cameras camera folders in Folder, all linked to one recording of Frames pictures from Start, a key
// frame every Gop.
THarnessExport LinkedExport(const QTemporaryDir& Folder, int Cameras, int PictureWidth, int PictureHeight,
                            int Frames, TDateTime Start) {
    THarnessExport e;
    e.Folder = Folder.path();
    e.Cameras = Cameras;
    e.Linked = true;
    e.Width = PictureWidth;
    e.Height = PictureHeight;
    e.Gop = Gop;
    e.Frames = Frames;
    e.Start = Start;
    return e;
}

// Encodes Export's pictures once into a folder of its own (whatever the folder the benchmark runs in
// keeps: a reference decodes that very file) and writes the export; empty frames when either failed.
std::vector<TFakePlaybackCommDriver::TFrame>
WriteExport(const THarnessExport& Export, const QTemporaryDir& StreamFolder, QString& StreamFile) {
    QString encodeError;
    const auto stream = FakeDriverFrames(
        SplitElementaryStream(vcH264, EncodeNumberedStream(StreamFolder, Export.Width, Export.Height,
                                                           Export.Frames, Export.Gop, true, 0, encodeError)));
    const QStringList files = QDir(StreamFolder.path()).entryList({QStringLiteral("*.stream")});
    if (int(stream.size()) != Export.Frames || files.isEmpty() || !WriteHarnessExport(Export, stream))
        return {};
    StreamFile = QDir(StreamFolder.path()).filePath(files.first());
    return stream;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // "--figures=" may stand anywhere; the other arguments keep their places among themselves.
    TSelection selection;
    std::vector<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!argument.startsWith("--figures=")) {
            arguments.push_back(argument);
            continue;
        }
        const QList<QByteArray> names = argument.mid(int(std::strlen("--figures="))).split(',');
        selection.Play = names.contains("play");
        selection.Seek = names.contains("seek");
        selection.Backward = names.contains("backward");
        selection.Start = names.contains("start");
    }
    if (!selection.Play && !selection.Seek && !selection.Backward && !selection.Start) {
        std::fprintf(stderr, "--figures= names none of play, seek, backward and start\n");
        return 2;
    }
    const auto given = [&](std::size_t Index) { return Index < arguments.size(); };
    const int seconds = given(0) ? std::max(5, arguments[0].toInt()) : 60;
    const int runs = given(1) ? std::max(1, arguments[1].toInt()) : 3;
    // A comma-separated list of whole numbers from argument Index (or Default), each kept in
    // Low..High.
    const auto numbers = [&](std::size_t Index, const char* Default, int Low, int High) {
        std::vector<int> values;
        for (const QByteArray& value : (given(Index) ? arguments[Index] : QByteArray(Default)).split(','))
            values.push_back(std::clamp(value.toInt(), Low, High));
        return values;
    };
    const std::vector<int> cameraCounts = numbers(2, "4,8,16", 1, 16);
    const std::vector<int> backwardSeconds = numbers(3, "10,60", 1, std::numeric_limits<int>::max());
    RebindCodecLibraries();
    CreatePlaybackScheduler();

    const TDateTime start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
    TInputs inputs;
    QTemporaryDir folder;
    const QTemporaryDir streamFolder;
    if (selection.Play || selection.Seek || selection.Backward) {
        // Forward play starts at the first frame, backward play at the last.
        const int frames =
            (std::max(seconds, *std::max_element(backwardSeconds.begin(), backwardSeconds.end())) + 2) * 25;
        inputs.Export = LinkedExport(folder, 16, Width, Height, frames, start);
        inputs.Stream = WriteExport(inputs.Export, streamFolder, inputs.StreamFile);
        if (inputs.Stream.empty()) {
            std::fprintf(stderr, "could not write the export\n");
            return 1;
        }
    }
    QTemporaryDir startFolder;
    const QTemporaryDir startStreamFolder;
    if (selection.Start) {
        inputs.StartExport =
            LinkedExport(startFolder, StartCameras, StartWidth, StartHeight, StartFrames, start);
        QString unused;
        if (WriteExport(inputs.StartExport, startStreamFolder, unused).empty()) {
            std::fprintf(stderr, "could not write the export of the starts\n");
            return 1;
        }
    }

    std::printf("load before: %s\n", LoadAverage().c_str());
    std::vector<TFigures> all;
    for (int run = 0; run < runs; ++run) {
        const TFigures f = RunOnce(inputs, selection, seconds, cameraCounts, backwardSeconds);
        all.push_back(f);
        for (const TPlayFigures& p : f.Play)
            std::printf(
                "run %d (load %s): %dx1080p25 1x %d s: late %d, skipped %d, skew p50 %.1f ms p99 %.1f "
                "ms, kept up %.1f%%, main thread busy %.1f%% (needs %d pictures/s)\n",
                run + 1, LoadAverage().c_str(), p.Cameras, seconds, p.Late, p.Missing, p.SkewP50, p.SkewP99,
                p.KeptUp * 100, p.Busy * 100, p.Cameras * 25);
        if (selection.Play)
            std::printf("run %d (load %s): ffmpeg -threads 1: %.0f pictures/s\n", run + 1,
                        LoadAverage().c_str(), f.FfmpegRate);
        if (selection.Seek)
            std::printf(
                "run %d (load %s): seek mid-GOP 16 cameras: %.1f ms | same spans on the pool: %.1f ms "
                "(%.2fx)\n",
                run + 1, LoadAverage().c_str(), f.SeekMs, f.SpansMs,
                f.SpansMs > 0 ? f.SeekMs / f.SpansMs : 0);
        for (std::size_t i = 0; i < f.BackwardLate.size(); ++i)
            std::printf("run %d (load %s): backward 1x 4 cameras %d s: late or skipped %d\n", run + 1,
                        LoadAverage().c_str(), backwardSeconds[i], f.BackwardLate[i]);
        for (std::size_t i = 0; i < f.Start.size(); ++i) {
            const TStartFigures& s = f.Start[i];
            std::printf(
                "run %d (load %s): %d cams 720p25 %s from picture %d, ms from Play until a camera moves / "
                "every camera moved (-1: not within %lld ms): backward %.0f / %.0f, forward %.0f / %.0f\n",
                run + 1, LoadAverage().c_str(), StartCameras, StartSpeeds[i].Name, StartStill,
                static_cast<long long>(StartLimitMs), s.Backward.FirstMs, s.Backward.EveryMs,
                s.Forward.FirstMs, s.Forward.EveryMs);
        }
        std::fflush(stdout);
    }
    const auto summary = [&](const std::string& name, auto get, bool lowerIsBetter) {
        double best = get(all.front()), low = best, high = best;
        for (const TFigures& f : all) {
            const double v = get(f);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        best = lowerIsBetter ? low : high;
        std::printf("%-60s best %9.2f  range %9.2f .. %9.2f\n", name.c_str(), best, low, high);
        return best;
    };
    // The summary lines come after the table.
    std::vector<std::function<void()>> lines;
    for (std::size_t i = 0; selection.Play && i < cameraCounts.size(); ++i) {
        // By value: the summary lines run after the loop, when i is gone.
        const auto name = [&cameraCounts, i](const char* what) {
            return QStringLiteral("%1 cams 1x: %2")
                .arg(cameraCounts[i])
                .arg(QLatin1String(what))
                .toStdString();
        };
        const double late = summary(
            name("late frames"), [i](const TFigures& f) { return double(f.Play[i].Late); }, true);
        summary(
            name("skipped frames"), [i](const TFigures& f) { return double(f.Play[i].Missing); }, true);
        summary(
            name("skew p50 ms"), [i](const TFigures& f) { return f.Play[i].SkewP50; }, true);
        const double skew = summary(
            name("skew p99 ms (goal < 40)"), [i](const TFigures& f) { return f.Play[i].SkewP99; }, true);
        summary(
            name("kept up %"), [i](const TFigures& f) { return f.Play[i].KeptUp * 100; }, false);
        const double busy = summary(
            name("main thread busy %"), [i](const TFigures& f) { return f.Play[i].Busy * 100; }, true);
        lines.push_back([=] {
            PrintBenchLimit(name("late frames"), late, "frames", TBenchGoal::Max(0));
            PrintBenchLimit(name("skew p99"), skew, "ms", TBenchGoal::Max(40));
            PrintBenchLimit(name("main thread busy"), busy, "%", TBenchGoal::Max(25));
        });
    }
    if (selection.Play)
        summary(
            "ffmpeg -threads 1 pictures/s", [](const TFigures& f) { return f.FfmpegRate; }, false);
    if (selection.Seek) {
        summary(
            "seek mid-GOP ms", [](const TFigures& f) { return f.SeekMs; }, true);
        summary(
            "same spans on the pool ms", [](const TFigures& f) { return f.SpansMs; }, true);
        const double seek = summary(
            "seek / spans (goal <= 1.2)",
            [](const TFigures& f) { return f.SpansMs > 0 ? f.SeekMs / f.SpansMs : 0; }, true);
        lines.push_back([=] {
            PrintBenchRatio("seek mid-GOP on 16 cameras beside decoding the same spans on the pool", seek,
                            TBenchGoal::Max(1.2));
        });
    }
    for (std::size_t i = 0; selection.Backward && i < backwardSeconds.size(); ++i) {
        const std::string name =
            "backward 1x 4 cams " + std::to_string(backwardSeconds[i]) + " s late+skipped";
        const double late = summary(
            name, [i](const TFigures& f) { return double(f.BackwardLate[i]); }, true);
        lines.push_back([=] { PrintBenchLimit(name, late, "frames", TBenchGoal::Max(0)); });
    }
    for (std::size_t i = 0; selection.Start && i < StartSpeeds.size(); ++i) {
        const std::string speed = StartSpeeds[i].Name;
        // The press until a camera moves, then until every camera has.
        for (const bool every : {false, true}) {
            const auto ms = [every](const TStartTimes& Times) {
                return StartMs(every ? Times.EveryMs : Times.FirstMs);
            };
            const std::string until = every ? "every camera moved" : "a camera moves";
            const double backward = summary(
                "start " + speed + " backward ms, " + until,
                [i, ms](const TFigures& f) { return ms(f.Start[i].Backward); }, true);
            const double forward = summary(
                "start " + speed + " forward ms, " + until,
                [i, ms](const TFigures& f) { return ms(f.Start[i].Forward); }, true);
            summary(
                "start " + speed + " backward / forward, " + until + " (goal <= 1.5)",
                [i, ms](const TFigures& f) { return ms(f.Start[i].Backward) / ms(f.Start[i].Forward); },
                true);
            lines.push_back([=] {
                PrintBenchSummary(std::to_string(StartCameras) + " cams 720p " + speed +
                                      ": play backward from a picture in the middle of a group until " +
                                      until + ", beside forward from it",
                                  backward, forward, "ms", TBenchGoal::Max(1.5));
            });
        }
    }
    for (const auto& line : lines)
        line();
    std::printf("load after: %s\n", LoadAverage().c_str());
    FreePlaybackScheduler();
    return 0;
}
