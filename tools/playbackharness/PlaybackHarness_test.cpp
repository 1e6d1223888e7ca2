// Three cameras of a generated export played together through the local driver, the control
// manager and synchronisation, on the virtual clock: which pictures are shown, in which order and
// when, for play, pause, steps, seeks and speed changes. The pictures carry their frame number, so
// every check is on what a user would see. Each case runs twice: on the export's files through the
// local driver, and with every camera on a loopback server through the server driver, where the
// same pictures must be shown at the same times. One run on the real clock reports its jitter.
#include "tools/playbackharness/PlaybackHarness.h"

#include "foundation/params/CommCommand.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "platform/base/DateTime.h"
#include "playback/types/PlaybackTimePeriodTestSupport.h"
#include "playback/vault/MediaVault.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>

namespace {

const TDateTime Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);

class THarnessEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        // The server driver's buffer files go below a temporary folder of this program's own.
        qputenv("TEMP", temp_.path().toUtf8());
        app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        RebindCodecLibraries();
        CreatePlaybackScheduler();
        RunCommandRegistrationProcs();
    }
    void TearDown() override {
        FreeCommandRegistry();
        FreePlaybackScheduler();
        app_.reset();
    }

private:
    int argc_ = 1;
    char name_[8] = "harness";
    char* argv_[2] = {name_, nullptr};
    QTemporaryDir temp_;
    std::unique_ptr<QCoreApplication> app_;
};

const testing::Environment* const kHarnessEnvironment =
    testing::AddGlobalTestEnvironment(new THarnessEnvironment);

// Cameras of Frames small pictures each in Folder, a key frame every 25, from Start.
THarnessExport SmallExport(const QString& Folder, int Cameras, int Frames) {
    THarnessExport e;
    e.Folder = Folder;
    e.Cameras = Cameras;
    e.Width = 256;
    e.Height = 64;
    e.Frames = Frames;
    e.Gop = 25;
    e.Start = Start;
    return e;
}

// 200 frames (8 s) per camera; written once for the whole program.
const THarnessExport& SharedExport() {
    static QTemporaryDir folder;
    static const THarnessExport made = SmallExport(folder.path(), 3, 200);
    static const bool written = WriteHarnessExport(made);
    EXPECT_TRUE(written);
    return made;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> numbers;
    for (int i = from; from <= to ? i <= to : i >= to; from <= to ? ++i : --i)
        numbers.push_back(i);
    return numbers;
}

using TSource = TPlaybackHarness::TSource;

std::string SourceName(const testing::TestParamInfo<TSource>& Info) {
    return Info.param == TPlaybackHarness::hsLocalFiles ? "LocalFiles" : "LoopbackServer";
}

// Cases that make their own harness.
class PlaybackHarnessOwnExport : public testing::TestWithParam<TSource> {};

// Cases on the shared export, opened and stopped.
class PlaybackHarness : public testing::TestWithParam<TSource> {
protected:
    void SetUp() override {
        harness = std::make_unique<TPlaybackHarness>(SharedExport(), TPlaybackHarness::tmVirtual,
                                                     std::vector<int>{}, GetParam());
        // The sessions open stopped: nothing is shown before a play, step or seek.
        ASSERT_TRUE(harness->Open());
        harness->Run(100);
        for (int camera = 0; camera < 3; ++camera)
            EXPECT_TRUE(harness->Report(camera).Frames.empty());
    }
    void TearDown() override { harness.reset(); }

    void ExpectAll(const std::vector<int>& pictures) {
        for (int camera = 0; camera < harness->CameraCount(); ++camera)
            EXPECT_EQ(harness->Report(camera).Pictures(), pictures) << "Cam" << camera + 1;
    }
    // Pauses and lets the frame already asked for arrive; the last picture every camera showed.
    int PauseAndSettle() {
        harness->Manager().Pause();
        harness->Run(300);
        const std::vector<int> shown = harness->Report(0).Pictures();
        for (int camera = 1; camera < harness->CameraCount(); ++camera)
            EXPECT_EQ(harness->Report(camera).Pictures(), shown) << "Cam" << camera + 1;
        return shown.empty() ? -1 : shown.back();
    }

    std::unique_ptr<TPlaybackHarness> harness;
};

} // namespace

// At normal speed every frame of every camera is shown in order, each when the common clock
// reaches its time, the three cameras together.
TEST_P(PlaybackHarness, PlaysEveryFrameOnTheClockAndPausesWhereAsked) {
    const double playedAt = harness->NowMs();
    harness->Manager().Play(pdForward);
    ASSERT_TRUE(harness->RunFrames(25, 3000));
    const int paused = PauseAndSettle();
    ASSERT_GE(paused, 24);
    ExpectAll(Range(0, paused));
    for (int camera = 0; camera < 3; ++camera) {
        // The frames shown while playing; the one asked for before the pause comes at once after it.
        const auto& frames = harness->Report(camera).Frames;
        for (std::size_t i = 1; i < 25; ++i)
            EXPECT_NEAR(frames[i].ShownMs - frames[i - 1].ShownMs, 40, 2) << "Cam" << camera + 1 << " #" << i;
        EXPECT_LE(frames.front().ShownMs - playedAt, 45);
        EXPECT_EQ(harness->Report(camera).LateFrames, 0);
    }
    EXPECT_LE(harness->Skew().MaxMs, 1);

    // Playing on continues from the paused frame.
    harness->ClearReports();
    harness->Manager().Play(pdForward);
    ASSERT_TRUE(harness->RunFrames(5, 1000));
    const int pausedAgain = PauseAndSettle();
    ExpectAll(Range(paused + 1, pausedAgain));
}

// Steps go one frame at a time either way, on every camera, only while paused.
TEST_P(PlaybackHarness, StepsOneFrameEitherWayWhilePaused) {
    harness->Manager().Play(pdForward);
    ASSERT_TRUE(harness->RunFrames(10, 2000));
    const int paused = PauseAndSettle();
    harness->ClearReports();
    const auto step = [&](bool forward) {
        forward ? harness->Manager().NextFrame() : harness->Manager().PriorFrame();
        EXPECT_TRUE(harness->RunFrames(1, 2000));
        harness->Run(50);
    };
    step(true);
    step(true);
    step(false);
    step(false);
    step(false);
    ExpectAll({paused + 1, paused + 2, paused + 1, paused, paused - 1});
}

// A seek shows the frame at the time asked for on every camera; forward and backward play from
// there show the frames that follow in each direction.
TEST_P(PlaybackHarness, SeeksAndPlaysBackwardFromThere) {
    harness->Manager().Pause();
    harness->Manager().Seek(SharedExport().FrameTime(137), rlmPrior, false);
    ASSERT_TRUE(harness->RunFrames(1, 2000));
    harness->Run(100);
    ExpectAll({137});

    harness->ClearReports();
    harness->Manager().Play(pdBackward);
    ASSERT_TRUE(harness->RunFrames(30, 3000));
    const int paused = PauseAndSettle();
    ASSERT_LE(paused, 107);
    ExpectAll(Range(136, paused));
}

// Above the frame rate only key frames are shown, in time order; slower speeds show every frame
// at the stretched interval.
TEST_P(PlaybackHarness, ChangesSpeed) {
    harness->Manager().SetSpeed(psF8x);
    harness->Manager().Play(pdForward);
    ASSERT_TRUE(harness->RunFrames(4, 3000));
    PauseAndSettle();
    for (int camera = 0; camera < 3; ++camera) {
        const std::vector<int> shown = harness->Report(camera).Pictures();
        ASSERT_GE(shown.size(), 4u);
        // The first frame after frame 0 is the key frame its step reaches; then key frames only.
        for (std::size_t i = 1; i < shown.size(); ++i) {
            EXPECT_GT(shown[i], shown[i - 1]) << "Cam" << camera + 1;
            EXPECT_EQ(shown[i] % 25, 0) << "Cam" << camera + 1 << " #" << i;
        }
    }

    harness->ClearReports();
    harness->Manager().SetSpeed(psS2x);
    harness->Manager().Play(pdForward);
    ASSERT_TRUE(harness->RunFrames(4, 3000));
    PauseAndSettle();
    for (int camera = 0; camera < 3; ++camera) {
        const auto& frames = harness->Report(camera).Frames;
        ASSERT_GE(frames.size(), 4u);
        for (std::size_t i = 1; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].Picture, frames[i - 1].Picture + 1);
        // The first request goes out with the play; the pace timer sets the rhythm after it.
        for (std::size_t i = 2; i < frames.size(); ++i)
            EXPECT_NEAR(frames[i].ShownMs - frames[i - 1].ShownMs, 80, 3) << "Cam" << camera + 1 << " #" << i;
    }
}

// Every speed, both ways, plays to the end of the recording: its last frame forward and its first
// backward, however far a step skips. There every camera pauses and the manager with them; then a
// seek and a step are each answered.
TEST_P(PlaybackHarness, EverySpeedPlaysToBothEndsThenSeeksAndSteps) {
    const THarnessExport& e = SharedExport();
    const int last = e.Frames - 1;
    TPlaybackControlManager& manager = harness->Manager();
    for (int s = psS512x; s <= psF512x; ++s) {
        const auto speed = TPlaybackSpeed(s);
        const int distance = s - ps1x;
        const double frameMs = distance < 0 ? 40.0 * double(1 << -distance) : 40.0 / double(1 << distance);
        // Slow speeds start close enough to the end to reach it in a few seconds.
        const int span = std::clamp(int(2000 / frameMs), 1, last);
        for (const TPlaybackDirection direction : {pdForward, pdBackward}) {
            const bool forward = direction == pdForward;
            SCOPED_TRACE(testing::Message() << "speed " << s << (forward ? " forward" : " backward"));
            const int from = forward ? last - span : span;
            const int end = forward ? last : 0;
            manager.Pause();
            manager.SetSpeed(speed);
            harness->ClearReports();
            manager.Seek(e.FrameTime(from), rlmPrior, false);
            ASSERT_TRUE(harness->RunFrames(1, 2000));
            harness->ClearReports();

            manager.Play(direction);
            ASSERT_TRUE(harness->RunUntil([&] { return manager.State() == stPaused; },
                                          std::int64_t(frameMs * (span + 2)) + 2000));
            harness->Run(50);
            const std::vector<int> shown = harness->Report(0).Pictures();
            ExpectAll(shown);
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), end);
            for (std::size_t i = 0; i < shown.size(); ++i)
                EXPECT_TRUE(forward ? shown[i] > (i ? shown[i - 1] : from)
                                    : shown[i] < (i ? shown[i - 1] : from))
                    << "#" << i << ": " << shown[i];
            for (const TPlaybackControlLayer* layer : manager.ControlLayers()) {
                EXPECT_EQ(layer->State(), stPaused);
                EXPECT_TRUE(layer->EndReached());
            }

            harness->ClearReports();
            manager.Seek(e.FrameTime(100), rlmPrior, false);
            ASSERT_TRUE(harness->RunFrames(1, 2000));
            forward ? manager.NextFrame() : manager.PriorFrame();
            ASSERT_TRUE(harness->RunFrames(1, 2000));
            harness->Run(50);
            ExpectAll({100, forward ? 101 : 99});
        }
    }
}

// At eight times each camera skips from key frame to key frame on a pace timer of its own; the
// cameras still show each moment together, also when their recordings begin at different times.
TEST(PlaybackHarnessFastSpeed, CamerasShowEachMomentTogetherAtEightTimes) {
    QTemporaryDir folder;
    THarnessExport staggered = SmallExport(folder.path(), 3, 300);
    // Each camera's recording starts one key frame (a second) after the one before.
    staggered.StaggerMs = 1000;
    ASSERT_TRUE(WriteHarnessExport(staggered));
    TPlaybackHarness harness(staggered, TPlaybackHarness::tmVirtual);
    ASSERT_TRUE(harness.Open());
    harness.Manager().SetSpeed(psF8x);
    harness.Manager().Play(pdForward);
    // Eight skips of 25 frames (a second), 125 ms each: every camera stays inside its recording.
    harness.Run(1000);
    for (int camera = 0; camera < 3; ++camera) {
        const std::vector<int> shown = harness.Report(camera).Pictures();
        ASSERT_GE(shown.size(), 6u) << "Cam" << camera + 1;
        for (std::size_t i = 1; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], shown[i - 1] + 25) << "Cam" << camera + 1 << " #" << i;
    }
    const THarnessSkew skew = harness.Skew();
    EXPECT_GE(skew.Timestamps, 5);
    // One recorded frame interval at eight times: 40 ms / 8.
    EXPECT_LE(skew.MaxMs, 5);
}

// A 10 s gap in every camera's recording costs one second of waiting, not ten.
TEST_P(PlaybackHarnessOwnExport, JumpsTheGapToOneSecondBeforeTheNextRecording) {
    QTemporaryDir folder;
    THarnessExport gap = SmallExport(folder.path(), 2, 50);
    gap.GapAfter = 24;
    gap.GapSeconds = 10;
    ASSERT_TRUE(WriteHarnessExport(gap));
    TPlaybackHarness harness(gap, TPlaybackHarness::tmVirtual, {}, GetParam());
    ASSERT_TRUE(harness.Open());
    harness.Manager().Play(pdForward);
    ASSERT_TRUE(harness.RunFrames(30, 5000));
    for (int camera = 0; camera < 2; ++camera) {
        const auto& frames = harness.Report(camera).Frames;
        ASSERT_GE(frames.size(), 30u);
        EXPECT_EQ(frames[24].Picture, 24);
        EXPECT_EQ(frames[25].Picture, 25);
        EXPECT_NEAR(frames[24].ShownMs - frames[23].ShownMs, 40, 2);
        EXPECT_NEAR(frames[25].ShownMs - frames[24].ShownMs, 1000, 5);
        EXPECT_NEAR(frames[26].ShownMs - frames[25].ShownMs, 40, 2);
    }
}

// A camera whose session cannot be opened is left out; the others play on the clock.
TEST_P(PlaybackHarnessOwnExport, OneCameraFailsToOpenAndTheOthersPlay) {
    TPlaybackHarness harness(SharedExport(), TPlaybackHarness::tmVirtual, {1}, GetParam());
    ASSERT_TRUE(harness.Open());
    EXPECT_TRUE(harness.Report(1).Failed);
    EXPECT_EQ(harness.Sync().SyncLayers().Count(), 2);
    harness.Manager().Play(pdForward);
    ASSERT_TRUE(harness.RunFrames(10, 2000));
    EXPECT_TRUE(harness.Report(1).Frames.empty());
    for (int camera : {0, 2}) {
        const std::vector<int> shown = harness.Report(camera).Pictures();
        EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 10), Range(0, 9));
    }
}

// An export with sound records it beside each camera's own pictures, in 20 ms blocks of G.711
// from the camera's first picture, broken by the same gap; a linked camera has the first one's.
TEST(PlaybackHarnessSound, RecordsBlocksOverEachStretchOfEveryCamerasPictures) {
    struct TCase {
        const char* What;
        bool Linked;
        int StaggerMs;
    };
    for (const TCase& c : {TCase{"own recordings, staggered", false, 100}, TCase{"linked", true, 0}}) {
        SCOPED_TRACE(c.What);
        QTemporaryDir folder;
        THarnessExport e = SmallExport(folder.path(), 2, 50);
        e.GapAfter = 24;
        e.GapSeconds = 10;
        e.Linked = c.Linked;
        e.StaggerMs = c.StaggerMs;
        e.Sound = true;
        ASSERT_TRUE(WriteHarnessExport(e));
        for (int camera = 0; camera < 2; ++camera) {
            TMediaVault vault(mkAudio, TMediaVaultPathUtils::GetPath(mkAudio, e.CameraFolder(camera)),
                              nullptr);
            // Two stretches of 25 pictures (one second): 50 blocks each.
            ASSERT_EQ(
                vault.Reader().Open(PeriodOf(IncMilliSecond(Start, -60000), IncMilliSecond(Start, 60000))),
                100)
                << "Cam" << camera + 1;
            const int recorded = c.Linked ? 0 : camera;
            for (const auto& [block, picture] : {std::pair{0, 0}, std::pair{49, -1}, std::pair{50, 25}}) {
                TMediaVaultRecord record;
                ASSERT_EQ(vault.Reader().RetrieveRecord(block, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                        TCheckWatermark::cwNo, record, rmRecordAndData),
                          rrOK);
                const TDateTime expected = picture >= 0 ? e.FrameTime(picture, recorded)
                                                        : IncMilliSecond(e.FrameTime(0, recorded), 980);
                EXPECT_EQ(DateTimeToMilliseconds(record.Timestamp), DateTimeToMilliseconds(expected))
                    << "Cam" << camera + 1 << " block " << block;
                EXPECT_EQ(record.FrameType, kHarnessSoundFrameType);
                EXPECT_EQ(record.DataStream.size(), kHarnessSoundBlockBytes);
            }
        }
    }
}

const auto Sources = testing::Values(TPlaybackHarness::hsLocalFiles, TPlaybackHarness::hsLoopbackServer);
INSTANTIATE_TEST_SUITE_P(Sources, PlaybackHarness, Sources, SourceName);
INSTANTIATE_TEST_SUITE_P(Sources, PlaybackHarnessOwnExport, Sources, SourceName);

// On the real clock: reports how far the showings stray from the 40 ms rhythm; asserts only that
// every frame came, in order.
TEST(PlaybackHarnessRealClock, ReportsJitter) {
    TPlaybackHarness harness(SharedExport(), TPlaybackHarness::tmReal);
    ASSERT_TRUE(harness.Open());
    harness.Manager().Play(pdForward);
    // Fifty frames take two seconds; the limit only ends a run whose frames stop coming.
    ASSERT_TRUE(harness.RunFrames(50, 60000));
    harness.Manager().Pause();
    double worst = 0;
    std::vector<double> deviations;
    for (int camera = 0; camera < 3; ++camera) {
        const auto& frames = harness.Report(camera).Frames;
        const std::vector<int> shown = harness.Report(camera).Pictures();
        EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 50), Range(0, 49));
        for (std::size_t i = 1; i < frames.size(); ++i) {
            deviations.push_back(std::abs(frames[i].ShownMs - frames[i - 1].ShownMs - 40));
            worst = std::max(worst, deviations.back());
        }
    }
    const double mean =
        std::accumulate(deviations.begin(), deviations.end(), 0.0) / double(deviations.size());
    const THarnessSkew skew = harness.Skew();
    std::printf("real clock, 3 cameras: interval jitter mean %.2f ms, worst %.2f ms; skew p50 %.2f ms, p99 "
                "%.2f ms; late %d\n",
                mean, worst, skew.P50Ms, skew.P99Ms, harness.LateFrames());
}
