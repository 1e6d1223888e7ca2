// Playback of one 1080p25 H.264 camera through the pipeline without a window (decoding stage over
// the in-memory fake driver, read-ahead on), with a key frame every 25 and every 50 frames:
// frames per second forward and backward as fast as the pipeline goes and paced at 1x, the cost
// of a backward frame after the first group of pictures beside a forward frame (goal: at most
// 1.2x), the same once the picture cache is full and reuses the memory of the pictures it drops,
// and the resident memory one camera takes while playing backward. The clips are made with
// the ffmpeg command in a temporary folder.
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "playback/pipeline/PipelineTestSupport.h"
#include "playback/pipeline/PlaybackDecodingLayer.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Resident memory of the process in MiB.
double ResidentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

struct TRun {
    double Seconds = 0;
    int Frames = 0;
    int Wrong = 0;      // reports of success whose picture was not the frame asked for
    int Failed = 0;     // reports of an error, or of another frame than the one asked for
    int Unanswered = 0; // requests without a report within the settling time
    double PeakMiB = 0;
    double FramesPerSecond() const { return Seconds > 0 ? Frames / Seconds : 0; }
};

class TCamera : public TObject {
public:
    explicit TCamera(const std::vector<TFakePlaybackCommDriver::TFrame>& frames)
        : pipeline_(NewFakePipeline<TPlaybackDecodingLayer>(frames)) {
        pipeline_.Layer->SetOutputBitmap(&bitmap_);
        pipeline_.Layer->OnFrameDecoded = TPlaybackFrameDecodedEvent::Of<&TCamera::FrameDecoded>(this);
    }

    // Plays `indexes` in `direction`, each request after the previous report, not before `interval`
    // seconds after the previous request (0: as fast as possible).
    TRun Play(TPlaybackDirection direction, const std::vector<std::int64_t>& indexes, double interval) {
        TRun run;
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
            if (!SettleUntil([&] { return reports_ > reports; })) {
                ++run.Unanswered;
            } else if (lastError_ != peNone || lastFrame_ != index) {
                ++run.Failed;
            } else {
                TLockableFastDIB::TGuard guard(bitmap_);
                run.Wrong += PictureNumber(bitmap_) == int(index) ? 0 : 1;
            }
            run.PeakMiB = std::max(run.PeakMiB, ResidentMiB());
        }
        run.Seconds = SecondsSince(start);
        run.Frames = int(indexes.size());
        return run;
    }

private:
    void FrameDecoded(TObject*, TPlaybackErrorCode errorCode, const TPlaybackMetadata& metadata) {
        ++reports_;
        lastError_ = errorCode;
        lastFrame_ = metadata.FrameNum;
    }

    TLockableFastDIB bitmap_;
    TFakePipeline<TPlaybackDecodingLayer> pipeline_;
    int reports_ = 0;
    TPlaybackErrorCode lastError_ = peNone;
    std::int64_t lastFrame_ = -1;
};

// Appends `other`, played after `run`, to it.
void Append(TRun& run, const TRun& other) {
    run.Seconds += other.Seconds;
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

void Measure(const QTemporaryDir& folder, int gop) {
    const int count = gop * 4;
    const std::vector<TFakePlaybackCommDriver::TFrame> frames =
        NumberedStream(folder, 1920, 1080, count, gop, true);
    if (int(frames.size()) != count) {
        std::printf("GOP %d: the ffmpeg command could not make the clip\n", gop);
        return;
    }
    const double before = ResidentMiB();
    TRun forward, backward, backwardAfterFirst, backwardFull, forward1x, backward1x;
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
    std::printf("1080p25 H.264, GOP %d, %d frames:\n", gop, count);
    std::printf("  as fast as possible: forward %.1f fps, backward %.1f fps\n", forward.FramesPerSecond(),
                backward.FramesPerSecond());
    std::printf("  paced at 1x (25 fps): forward %.1f fps, backward %.1f fps\n", forward1x.FramesPerSecond(),
                backward1x.FramesPerSecond());
    std::printf("  per frame after the first group: backward %.2f ms beside forward %.2f ms = %.2fx (goal <= "
                "1.20x)\n",
                backwardCost * 1000, forwardCost * 1000, backwardCost / forwardCost);
    if (backwardFull.Frames > 0) {
        const double fullCost = backwardFull.Seconds / backwardFull.Frames;
        std::printf("  of which once the cache is full (%d frames): backward %.2f ms = %.2fx forward\n",
                    backwardFull.Frames, fullCost * 1000, fullCost / forwardCost);
    } else {
        std::printf("  the cache fills only in the last group: no figure once it is full\n");
    }
    std::printf("  resident memory of one camera playing backward: %.0f MiB above the %.0f MiB before it "
                "(picture budget %lld MiB)\n",
                backward.PeakMiB - before, before, static_cast<long long>(DecodedPicturesBudget() >> 20));
    std::printf("  wrong pictures: %d of %d requests (goal 0); failed reports %d, unanswered requests %d\n",
                forward.Wrong + backward.Wrong + forward1x.Wrong + backward1x.Wrong,
                forward.Frames + backward.Frames + forward1x.Frames + backward1x.Frames,
                forward.Failed + backward.Failed + forward1x.Failed + backward1x.Failed,
                forward.Unanswered + backward.Unanswered + forward1x.Unanswered + backward1x.Unanswered);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RebindCodecLibraries();
    CreatePlaybackScheduler();
    QTemporaryDir folder;
    for (const int gop : {25, 50})
        Measure(folder, gop);
    FreePlaybackScheduler();
    return 0;
}
