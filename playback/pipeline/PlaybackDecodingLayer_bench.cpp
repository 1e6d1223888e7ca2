// Playback of one 1080p25 H.264 camera through the pipeline without a window (decoding stage over
// the in-memory fake driver, read-ahead on), with a key frame every 25 and every 50 frames:
// frames per second forward and backward as fast as the pipeline goes and paced at 1x, the cost
// of a backward frame after the first group of pictures beside a forward frame (goal: at most
// 1.2x), the same once the picture cache is full and reuses the memory of the pictures it drops,
// backward again after one forward step has emptied the cache, and the resident memory one
// camera takes while playing backward. Beside each wall-clock figure the processor time of the
// process and its minor page faults (memory touched for the first time) are counted, since on a
// shared machine the wall time measures the other work too. Then forward play of a 1080p
// MPEG-4 clip with two B-frames between reference frames, per frame beside decoding the same
// frames straight through one decoder. The clips are made with the ffmpeg command in a temporary
// folder. Every figure is measured in three passes; the load is printed with each pass, and the
// summary gives for each ratio the best pass (the lowest ratio) and the range.
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/DisplayOrderTestSupport.h"
#include "playback/pipeline/PipelineTestSupport.h"
#include "playback/pipeline/PlaybackDecodingLayer.h"
#include "tools/bench/BenchSummary.h"
#include "tools/bench/ResidentMemory.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// The processor seconds of the process and its minor page faults so far.
struct TUsage {
    double Seconds = 0;
    long Faults = 0;
    static TUsage Now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return {double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
                usage.ru_minflt};
    }
};

struct TRun {
    double Seconds = 0;
    double ProcessorSeconds = 0;
    long Faults = 0;
    int Frames = 0;
    int Wrong = 0;      // reports of success whose picture was not the frame asked for
    int Failed = 0;     // reports of an error, or of another frame than the one asked for
    int Unanswered = 0; // requests without a report within the settling time
    double PeakMiB = 0;
    double FramesPerSecond() const { return Seconds > 0 ? Frames / Seconds : 0; }
};

class TCamera : public TObject {
public:
    // `shown`: the number each frame's picture shows, when it is not the frame's own (B-frames).
    explicit TCamera(const std::vector<TFakePlaybackCommDriver::TFrame>& frames,
                     const std::vector<int>* shown = nullptr)
        : pipeline_(NewFakePipeline<TPlaybackDecodingLayer>(frames)), shown_(shown) {
        pipeline_.Layer->SetOutputBitmap(&bitmap_);
        pipeline_.Layer->OnFrameDecoded = TPlaybackFrameDecodedEvent::Of<&TCamera::FrameDecoded>(this);
    }

    // Plays `indexes` in `direction`, each request after the previous report, not before `interval`
    // seconds after the previous request (0: as fast as possible).
    TRun Play(TPlaybackDirection direction, const std::vector<std::int64_t>& indexes, double interval) {
        TRun run;
        const TUsage usage = TUsage::Now();
        const auto start = TClock::now();
        auto next = start;
        for (const std::int64_t index : indexes) {
            while (TClock::now() < next)
                QCoreApplication::processEvents();
            next += std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(interval));
            const int reports = reports_;
            pipeline_.Layer->RequestFrame(direction, index);
            // A late report or an error leaves some other picture in the bitmap: those are
            // counted apart, so that a wrong picture means the pipeline reported success with it.
            if (!WaitForReport(reports)) {
                ++run.Unanswered;
            } else if (lastError_ != peNone || lastFrame_ != index) {
                ++run.Failed;
            } else {
                TLockableFastDIB::TGuard guard(bitmap_);
                const int expected = shown_ ? (*shown_)[std::size_t(index)] : int(index);
                run.Wrong += PictureNumber(bitmap_) == expected ? 0 : 1;
            }
            run.PeakMiB = std::max(run.PeakMiB, ResidentMiB());
        }
        run.Seconds = SecondsSince(start);
        const TUsage used = TUsage::Now();
        run.ProcessorSeconds = used.Seconds - usage.Seconds;
        run.Faults = used.Faults - usage.Faults;
        run.Frames = int(indexes.size());
        return run;
    }

private:
    // Runs the owner thread's events until a report beyond `reports` came, at most two minutes: a
    // run from a key frame into new memory takes seconds on a busy virtual machine. A request left
    // unanswered is cancelled, as the control stage does, so that its late answer cannot pass for
    // the next one's.
    bool WaitForReport(int reports) {
        const auto deadline = TClock::now() + std::chrono::minutes(2);
        while (reports_ <= reports) {
            if (TClock::now() > deadline) {
                pipeline_.Layer->ClearPendingRequest();
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    void FrameDecoded(TObject*, TPlaybackErrorCode errorCode, const TPlaybackMetadata& metadata) {
        ++reports_;
        lastError_ = errorCode;
        lastFrame_ = metadata.FrameNum;
    }

    TLockableFastDIB bitmap_;
    TFakePipeline<TPlaybackDecodingLayer> pipeline_;
    const std::vector<int>* shown_;
    int reports_ = 0;
    TPlaybackErrorCode lastError_ = peNone;
    std::int64_t lastFrame_ = -1;
};

// Appends `other`, played after `run`, to it.
void Append(TRun& run, const TRun& other) {
    run.Seconds += other.Seconds;
    run.ProcessorSeconds += other.ProcessorSeconds;
    run.Faults += other.Faults;
    run.Frames += other.Frames;
    run.Wrong += other.Wrong;
    run.Failed += other.Failed;
    run.Unanswered += other.Unanswered;
    run.PeakMiB = std::max(run.PeakMiB, other.PeakMiB);
}

std::vector<std::int64_t> Indexes(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> values;
    for (std::int64_t i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
        values.push_back(i);
    return values;
}

// The load average of the machine over 1, 5 and 15 minutes.
std::string Load() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ').toStdString()
                                          : std::string("?");
}

// The best (lowest) and the range of one ratio over the passes.
struct TRatio {
    double Best() const { return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end()); }
    std::vector<double> Values;
    void Print(const char* name) const {
        if (Values.empty())
            return;
        const auto [low, high] = std::minmax_element(Values.begin(), Values.end());
        std::printf("  %s: best %.2fx (the lowest of %zu passes), range %.2fx to %.2fx\n", name, *low,
                    Values.size(), *low, *high);
    }
};

// The cost of a backward frame after the first group beside a forward frame, in wall time and in
// processor time.
struct TBackwardCost {
    double Wall = 0;
    double Processor = 0;
};

// Plays the clip of `frames` with a key frame every `gop` frames; returns the cost of a backward
// frame after the first group beside a forward frame, or 0 when the clip is missing.
TBackwardCost Measure(const std::vector<TFakePlaybackCommDriver::TFrame>& frames, int gop) {
    const int count = gop * 4;
    if (int(frames.size()) != count) {
        std::printf("GOP %d: the ffmpeg command could not make the clip\n", gop);
        return {};
    }
    const double before = ResidentMiB();
    TRun forward, backward, backwardAfterFirst, backwardFull, backwardAgain, forward1x, backward1x;
    // The groups decoded once the cache holds its 90 pictures: from then on each picture copied
    // into it takes the memory of one it drops, and none is newly allocated.
    const int fullFrom = count - (TPlaybackDecodedBuffer::Capacity + gop - 1) / gop * gop - 1;
    {
        TCamera camera(frames);
        forward = camera.Play(pdForward, Indexes(0, count - 1), 0);
    }
    {
        TCamera camera(frames);
        // The first group of pictures costs a run from its key frame before the cache serves it.
        backward = camera.Play(pdBackward, Indexes(count - 1, count - gop), 0);
        if (fullFrom >= gop) {
            backwardAfterFirst = camera.Play(pdBackward, Indexes(count - gop - 1, fullFrom + 1), 0);
            backwardFull = camera.Play(pdBackward, Indexes(fullFrom, 0), 0);
            Append(backwardAfterFirst, backwardFull);
        } else {
            backwardAfterFirst = camera.Play(pdBackward, Indexes(count - gop - 1, 0), 0);
        }
        Append(backward, backwardAfterFirst);
        // One forward step empties the cache; the next backward run fills it again.
        camera.Play(pdForward, Indexes(1, 1), 0);
        camera.Play(pdBackward, Indexes(count - 1, count - gop), 0);
        backwardAgain = camera.Play(pdBackward, Indexes(count - gop - 1, 0), 0);
    }
    {
        TCamera camera(frames);
        forward1x = camera.Play(pdForward, Indexes(0, count - 1), 0.040);
    }
    {
        TCamera camera(frames);
        backward1x = camera.Play(pdBackward, Indexes(count - 1, 0), 0.040);
    }
    const double forwardCost = forward.Seconds / forward.Frames;
    const double backwardCost = backwardAfterFirst.Seconds / backwardAfterFirst.Frames;
    std::printf("1080p25 H.264, GOP %d, %d frames (load %s):\n", gop, count, Load().c_str());
    std::printf("  as fast as possible: forward %.1f fps, backward %.1f fps\n", forward.FramesPerSecond(),
                backward.FramesPerSecond());
    std::printf("  paced at 1x (25 fps): forward %.1f fps, backward %.1f fps\n", forward1x.FramesPerSecond(),
                backward1x.FramesPerSecond());
    std::printf("  per frame after the first group: backward %.2f ms beside forward %.2f ms = %.2fx (goal <= "
                "1.20x)\n",
                backwardCost * 1000, forwardCost * 1000, backwardCost / forwardCost);
    const double forwardProcessor = forward.ProcessorSeconds / forward.Frames;
    const double backwardProcessor = backwardAfterFirst.ProcessorSeconds / backwardAfterFirst.Frames;
    std::printf(
        "  the same in processor time: backward %.2f ms beside forward %.2f ms = %.2fx; minor page faults "
        "per frame: backward %.0f (first group %.0f) beside forward %.0f\n",
        backwardProcessor * 1000, forwardProcessor * 1000, backwardProcessor / forwardProcessor,
        double(backwardAfterFirst.Faults) / backwardAfterFirst.Frames,
        double(backward.Faults - backwardAfterFirst.Faults) / (backward.Frames - backwardAfterFirst.Frames),
        double(forward.Faults) / forward.Frames);
    if (backwardFull.Frames > 0) {
        const double fullCost = backwardFull.Seconds / backwardFull.Frames;
        std::printf("  of which once the cache is full (%d frames): backward %.2f ms = %.2fx forward\n",
                    backwardFull.Frames, fullCost * 1000, fullCost / forwardCost);
    } else {
        std::printf("  the cache fills only in the last group: no figure once it is full\n");
    }
    const double againCost = backwardAgain.Seconds / backwardAgain.Frames;
    std::printf(
        "  backward again after a forward step, per frame after the first group: %.2f ms = %.2fx forward\n",
        againCost * 1000, againCost / forwardCost);
    std::printf("  resident memory of one camera playing backward: %.0f MiB above the %.0f MiB before it "
                "(picture budget %lld MiB)\n",
                backward.PeakMiB - before, before, static_cast<long long>(DecodedPicturesBudget() >> 20));
    std::printf(
        "  wrong pictures: %d of %d requests (goal 0); failed reports %d, unanswered requests %d\n",
        forward.Wrong + backward.Wrong + backwardAgain.Wrong + forward1x.Wrong + backward1x.Wrong,
        forward.Frames + backward.Frames + backwardAgain.Frames + forward1x.Frames + backward1x.Frames,
        forward.Failed + backward.Failed + backwardAgain.Failed + forward1x.Failed + backward1x.Failed,
        forward.Unanswered + backward.Unanswered + backwardAgain.Unanswered + forward1x.Unanswered +
            backward1x.Unanswered);
    return {backwardCost / forwardCost, backwardProcessor / forwardProcessor};
}

// Seconds one decoder takes for `frames` in order, every picture taken out; the second of two
// passes, so that the decoder's memory is in use already, as the pipeline's is after its first
// frames.
double DecodeStraight(const std::vector<TFakePlaybackCommDriver::TFrame>& frames) {
    TDynamicVideoDecoder decoder;
    TFastDIB picture;
    double seconds = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const auto start = TClock::now();
        for (const TFakePlaybackCommDriver::TFrame& item : frames) {
            TVideoFrame frame;
            frame.Data = reinterpret_cast<const std::uint8_t*>(item.Data.constData());
            frame.Len = std::int32_t(item.Data.size());
            frame.FrameType = std::uint16_t(item.FrameType);
            decoder.DecodeVideoFrame(frame, &picture);
        }
        while (decoder.DrainVideoFrame(&picture) == drOK) {
        }
        seconds = SecondsSince(start);
    }
    return seconds;
}

constexpr int BFramesCount = 100;
constexpr int BFramesGop = 25;

// Plays the MPEG-4 clip with B-frames forward; returns the pipeline's cost of a frame beside one
// decoder's, or 0 when the clip is missing.
double MeasureBFrames(const std::vector<TFakePlaybackCommDriver::TFrame>& frames) {
    const int count = BFramesCount;
    const int gop = BFramesGop;
    if (int(frames.size()) != count) {
        std::printf("B-frames: the ffmpeg command could not make the clip\n");
        return 0;
    }
    std::vector<QByteArray> bytes;
    for (const TFakePlaybackCommDriver::TFrame& frame : frames)
        bytes.push_back(frame.Data);
    const std::vector<int> shown = MPEG4DisplayPositions(bytes);
    const double straight = DecodeStraight(frames);
    TRun forward;
    {
        // The second of two passes, like the straight decoding: the first puts the pipeline's
        // bitmaps into memory.
        TCamera camera(frames, &shown);
        camera.Play(pdForward, Indexes(0, count - 1), 0);
        forward = camera.Play(pdForward, Indexes(0, count - 1), 0);
    }
    const double forwardCost = forward.Seconds / forward.Frames;
    const double straightCost = straight / count;
    std::printf("1080p25 MPEG-4 with 2 B-frames, GOP %d, %d frames (load %s):\n", gop, count, Load().c_str());
    std::printf("  forward per frame: pipeline %.2f ms beside one decoder straight through %.2f ms = %.2fx\n",
                forwardCost * 1000, straightCost * 1000, forwardCost / straightCost);
    std::printf("  wrong pictures: %d of %d requests (goal 0); failed reports %d, unanswered requests %d\n",
                forward.Wrong, forward.Frames, forward.Failed, forward.Unanswered);
    return forwardCost / straightCost;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RebindCodecLibraries();
    CreatePlaybackScheduler();
    QTemporaryDir folder;
    const std::vector<TFakePlaybackCommDriver::TFrame> gop25 =
        NumberedStream(folder, 1920, 1080, 100, 25, true);
    const std::vector<TFakePlaybackCommDriver::TFrame> gop50 =
        NumberedStream(folder, 1920, 1080, 200, 50, true);
    const std::vector<TFakePlaybackCommDriver::TFrame> bFrames =
        NumberedStream(folder, 1920, 1080, BFramesCount, BFramesGop, true, 2);
    TRatio backward25, backward50, processor25, processor50, pipeline;
    for (int pass = 1; pass <= 3; ++pass) {
        std::printf("pass %d of 3\n", pass);
        for (auto [gop, frames, ratio, processor] : {std::tuple{25, &gop25, &backward25, &processor25},
                                                     std::tuple{50, &gop50, &backward50, &processor50}}) {
            if (const TBackwardCost value = Measure(*frames, gop); value.Wall > 0) {
                ratio->Values.push_back(value.Wall);
                processor->Values.push_back(value.Processor);
            }
        }
        if (const double value = MeasureBFrames(bFrames); value > 0)
            pipeline.Values.push_back(value);
    }
    std::printf("summary (load %s):\n", Load().c_str());
    backward25.Print("GOP 25, backward beside forward per frame after the first group (goal <= 1.20x)");
    backward50.Print("GOP 50, backward beside forward per frame after the first group (goal <= 1.20x)");
    processor25.Print("GOP 25, the same in processor time");
    processor50.Print("GOP 50, the same in processor time");
    pipeline.Print("MPEG-4 with B-frames, pipeline beside one decoder per frame");
    PrintBenchRatio("backward beside forward per frame after the first group, GOP 25", backward25.Best(),
                    TBenchGoal::Max(1.2));
    PrintBenchRatio("backward beside forward per frame after the first group, GOP 50", backward50.Best(),
                    TBenchGoal::Max(1.2));
    PrintBenchRatio("MPEG-4 with B-frames, pipeline beside one decoder per frame", pipeline.Best(),
                    TBenchGoal::NoGoal());
    FreePlaybackScheduler();
    return 0;
}
