// Synchronisation on a virtual clock: layers over the fake driver whose frame answers the test
// gives by hand (times of its own choosing), the timer engine ticked by the test one millisecond
// at a time, and the manager's clock on the same fake clock, so every release time is exact.
#include "playback/control/PlaybackSynchronization.h"

#include "foundation/threads/FakeClock.h"
#include "platform/base/DateTime.h"
// The folder's test environment (application and decoding pool) comes with the control tests' support.
#include "playback/control/ControlTestSupport.h"
#include "playback/pipeline/PipelineTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Noon of a day in 2026: every frame time below counts from here.
const TDateTime T0 = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);

TDateTime At(std::int64_t ms) {
    return IncMilliSecond(T0, ms);
}

// No neighbouring frame.
constexpr std::int64_t None = INT64_MIN;

// A synchronisation layer whose decoded frames the test supplies.
class TScriptedLayer : public TPlaybackSynchronizationLayer {
public:
    // The decoding stage's answer: frame Index recorded at Ms, its neighbours at PriorMs and
    // NextMs.
    void Decoded(std::int64_t Index, std::int64_t Ms, std::int64_t PriorMs, std::int64_t NextMs,
                 TPlaybackErrorCode ErrorCode = peNone) {
        TPlaybackMetadata metadata;
        metadata.FrameNum = Index;
        metadata.Timestamp = At(Ms);
        metadata.FPS = 25;
        metadata.PriorTimestamp = PriorMs == None ? -1.0 : At(PriorMs);
        metadata.NextTimestamp = NextMs == None ? -1.0 : At(NextMs);
        DoFrameDecoded(ErrorCode, metadata);
    }
};

struct TShown {
    int Layer;
    std::int64_t Frame;
    std::int64_t AtMs; // virtual time of the showing, from the start of the test
};

class PlaybackSynchronization : public testing::Test {
protected:
    void SetUp() override {
        FreeMMSharedTimerEngine();
        CreateMMSharedTimerEngine(clock_, edCaller);
        sync_ = std::make_unique<TPlaybackSynchronizationManager>(clock_);
    }
    void TearDown() override {
        sync_.reset();
        layers_.clear();
        Tick(2);
        FreeMMSharedTimerEngine();
    }

    // A fresh manager without layers or shown frames, for each case of a table.
    void StartOver() {
        shown_.clear();
        sync_ = std::make_unique<TPlaybackSynchronizationManager>(clock_);
        layers_.clear();
        indexes_.clear();
        drivers_.clear();
    }

    // A layer with an open session over 100 frames whose driver holds every answer, attached.
    TScriptedLayer& NewLayer(bool open = true) {
        auto pipeline = NewFakePipeline<TScriptedLayer>(NumberedFrames(100, 25), mkVideo, open);
        pipeline.Driver->HoldAnswers = true;
        TScriptedLayer& layer = *pipeline.Layer;
        layer.OnPlaybackFrameDataReceived =
            decltype(layer.OnPlaybackFrameDataReceived)::Of<&PlaybackSynchronization::Shown>(this);
        layers_.push_back(std::move(pipeline.Layer));
        indexes_.push_back(&layer);
        drivers_.push_back(pipeline.Driver);
        sync_->AddSyncLayer(&layer);
        return layer;
    }

    void Shown(TObject* sender, TPlaybackErrorCode) {
        for (std::size_t i = 0; i < indexes_.size(); ++i) {
            if (indexes_[i] == sender)
                shown_.push_back({int(i), indexes_[i]->CurrentFrame().FrameNum, elapsed_});
        }
    }

    // Layer shows frame Index (at Ms, between PriorMs and NextMs) before any play: with no play or
    // step yet, the manager lets it pass.
    void ShowBeforePlay(TScriptedLayer& layer, std::int64_t Index, std::int64_t Ms, std::int64_t PriorMs,
                        std::int64_t NextMs) {
        layer.Play(pdForward);
        Tick(1);
        layer.Decoded(Index, Ms, PriorMs, NextMs);
    }

    // Keeps the times the manager tells the layer.
    void HearTimes(TScriptedLayer& layer) {
        layer.OnSyncTime = TPlaybackSyncTimeEvent::Of<&PlaybackSynchronization::Told>(this);
    }
    void Told(TObject*, TDateTime time) { told_.push_back(time); }

    void Tick(int ms) {
        for (int i = 0; i < ms; ++i) {
            clock_.Advance(1ms);
            ++elapsed_;
            GetMMSharedTimerEngine()->Tick();
            QCoreApplication::processEvents();
        }
    }

    // Ticks until `condition` holds, at most `limit` ms.
    template <typename Condition>
    bool TickUntil(Condition condition, int limit = 100) {
        for (int i = 0; i < limit && !condition(); ++i)
            Tick(1);
        return condition();
    }

    // Starts the manager as the control manager's play does, and every layer.
    void Play(TPlaybackDirection direction, bool realTime = true) {
        sync_->Active = true;
        sync_->RealTime = realTime;
        sync_->SetDirection(direction);
        for (TScriptedLayer* layer : indexes_) {
            if (layer->IsSessionOpened())
                layer->Play(direction);
        }
        Tick(1);
    }

    std::vector<std::int64_t> FramesOf(int layer) const {
        std::vector<std::int64_t> frames;
        for (const TShown& shown : shown_) {
            if (shown.Layer == layer)
                frames.push_back(shown.Frame);
        }
        return frames;
    }
    std::int64_t ShownAt(int layer, std::int64_t frame) const {
        for (const TShown& shown : shown_) {
            if (shown.Layer == layer && shown.Frame == frame)
                return shown.AtMs;
        }
        return -1;
    }

    TFakeClock clock_;
    std::unique_ptr<TPlaybackSynchronizationManager> sync_;
    std::vector<std::unique_ptr<TScriptedLayer>> layers_;
    std::vector<TScriptedLayer*> indexes_;
    // Each layer's fake driver, holding its answers.
    std::vector<TFakePlaybackCommDriver*> drivers_;
    std::vector<TShown> shown_;
    std::vector<TDateTime> told_;
    std::int64_t elapsed_ = 0;
};

} // namespace

// Both cameras show each frame when the clock reaches it. While one camera's next frame is late,
// the other's frames of that time and later wait for it, and so does the clock: once it came both
// are shown together, and the frames after them at the clock's pace from there, not in a rush.
TEST_F(PlaybackSynchronization, ALateCameraHoldsBackTheOthersAndTheClock) {
    TScriptedLayer& a = NewLayer();
    TScriptedLayer& b = NewLayer();
    Play(pdForward);
    const std::int64_t start = elapsed_;
    a.Decoded(0, 0, None, 40);
    b.Decoded(0, 0, None, 40);
    Tick(1);
    EXPECT_EQ(ShownAt(0, 0), start + 1);
    EXPECT_EQ(ShownAt(1, 0), start + 1);

    // Camera A's frame 1 is there in time, camera B's is late.
    ASSERT_TRUE(TickUntil([&] { return a.RequestPending() && b.RequestPending(); }, 5));
    a.Decoded(1, 40, 0, 80);
    Tick(150);
    EXPECT_EQ(ShownAt(0, 1), -1);
    EXPECT_LE(std::abs(MilliSecondsBetween(sync_->GetClockTime(), At(40))), 1);
    b.Decoded(1, 40, 0, 80);
    Tick(1);
    EXPECT_EQ(ShownAt(0, 1), elapsed_);
    EXPECT_EQ(ShownAt(1, 1), elapsed_);
    const std::int64_t late = elapsed_;
    ASSERT_TRUE(TickUntil([&] { return a.RequestPending() && b.RequestPending(); }, 5));
    a.Decoded(2, 80, 40, 120);
    b.Decoded(2, 80, 40, 120);
    ASSERT_TRUE(TickUntil([&] { return ShownAt(1, 2) >= 0; }, 100));
    EXPECT_NEAR(double(ShownAt(0, 2) - late), 40, 2);
    EXPECT_EQ(ShownAt(0, 2), ShownAt(1, 2));
}

// After a seek every camera shows the frame it found at or before the clock, however far behind
// (its last recording before the time sought, under the band of no video when it is ten seconds or
// more away): it is that camera's picture of the time shown. Playing, a frame that falls three
// whole seconds or more behind the clock is dropped unseen.
TEST_F(PlaybackSynchronization, AfterASeekEveryFoundFrameAtOrBeforeTheClockIsShownButPlayingDropsLateOnes) {
    for (const std::int64_t behind : {2998, 2999, 4500, 60000}) {
        SCOPED_TRACE(behind);
        StartOver();
        TScriptedLayer& a = NewLayer();
        TScriptedLayer& b = NewLayer();
        Play(pdForward);
        Tick(1);
        sync_->SeekStarted(At(10000));
        a.Decoded(50, 10000, 9960, 10040);
        b.Decoded(20, 10000 - behind, None, 14000);
        Tick(1);
        EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{50}));
        EXPECT_EQ(FramesOf(1), (std::vector<std::int64_t>{20}));
        EXPECT_FALSE(b.FrameHeld());
    }

    // Camera B's next frame carries a time three seconds before the clock (its own clock was set
    // back): it is dropped, and B goes on with its next frame.
    StartOver();
    TScriptedLayer& a = NewLayer();
    TScriptedLayer& b = NewLayer();
    Play(pdForward);
    a.Decoded(0, 0, None, 1000);
    b.Decoded(0, 0, None, 1000);
    ASSERT_TRUE(TickUntil([&] { return FramesOf(1).size() == 1; }, 5));
    for (std::int64_t i = 1; i <= 4; ++i) {
        ASSERT_TRUE(TickUntil([&] { return a.RequestPending(); }, 5));
        a.Decoded(i, 1000 * i, 1000 * (i - 1), 1000 * (i + 1));
        if (i == 1) {
            ASSERT_TRUE(TickUntil([&] { return b.RequestPending(); }, 5));
            b.Decoded(1, 1000, 0, 6000);
        }
        ASSERT_TRUE(TickUntil([&] { return FramesOf(0).size() == std::size_t(i + 1); }, 1100));
    }
    ASSERT_TRUE(TickUntil([&] { return b.RequestPending(); }, 5));
    b.Decoded(2, 500, None, 6000);
    Tick(1);
    EXPECT_FALSE(b.FrameHeld());
    EXPECT_EQ(FramesOf(1), (std::vector<std::int64_t>{0, 1}));
    EXPECT_TRUE(TickUntil([&] { return b.RequestPending(); }, 5));
}

// A seek after play reached the end waits for the frames it finds, though each layer's end was
// reached before it asked: paused, those frames are shown together when they come.
TEST_F(PlaybackSynchronization, ASeekAfterPlayReachedTheEndShowsTheFramesItFinds) {
    TScriptedLayer& a = NewLayer();
    TScriptedLayer& b = NewLayer();
    for (TFakePlaybackCommDriver* driver : drivers_) {
        driver->FirstTime = At(0);
        driver->FramesPerSecond = 25;
    }
    Play(pdBackward);
    ASSERT_TRUE(a.EndReached() && b.EndReached());
    sync_->Stepping = true;
    for (TScriptedLayer* layer : {&a, &b})
        layer->Seek(rlmNext, false, At(2000));
    sync_->SeekStarted(At(2000));
    Tick(5);
    // The frame found is asked for; its answer is the decoded frame.
    for (TFakePlaybackCommDriver* driver : drivers_)
        driver->AnswerAll();
    Tick(5);
    for (TScriptedLayer* layer : {&a, &b})
        layer->Decoded(50, 2000, 1960, 2040);
    Tick(2);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{50}));
    EXPECT_EQ(FramesOf(1), (std::vector<std::int64_t>{50}));
}

// The frames a seek found are shown together once every camera has delivered its own, however the
// frames each camera expects next lie: a 10 fps camera, a 5 fps camera and the first camera's sound
// (released 100 ms ahead while playing). The time goes to the first picture found at or after the
// time sought; a picture found after it (past its camera's gap) is not that camera's picture of the
// time: the camera asks for the frame before it, and the frames are shown together once it came.
TEST_F(PlaybackSynchronization, AwayFromTheClockTheFramesASeekFoundAreShownTogether) {
    struct TFound {
        std::int64_t Ms;
        std::int64_t NextMs;
    };
    struct TCase {
        const char* Name;
        std::int64_t SoughtMs;
        TFound Fast, Slow, Sound;
        std::int64_t ClockMs;
        std::vector<int> Shown; // 0 the 10 fps camera, 1 the 5 fps one, 2 the sound
    };
    const TCase cases[] = {
        {"a whole second", 1000, {1000, 1100}, {1000, 1200}, {1000, 1020}, 1000, {0, 1, 2}},
        {"between frames", 1150, {1200, 1300}, {1200, 1400}, {1160, 1180}, 1200, {0, 1, 2}},
        {"the last frames before a gap",
         250000,
         {9900, 300000},
         {9800, 300000},
         {9980, 300000},
         9900,
         {0, 1, 2}},
        {"one camera recorded in the gap",
         5000,
         {300000, 300100},
         {5000, 5200},
         {300000, 300020},
         5000,
         {0, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        StartOver();
        TScriptedLayer& fast = NewLayer();
        TScriptedLayer& slow = NewLayer();
        TScriptedLayer& sound = NewLayer();
        sound.MediaKind = mkAudio;
        sound.PresentationLead = 100;
        told_.clear();
        HearTimes(fast);
        Play(pdForward, false);
        sync_->SeekStarted(At(c.SoughtMs));
        std::int64_t index = 0;
        for (auto [layer, found] :
             {std::pair{&fast, c.Fast}, std::pair{&slow, c.Slow}, std::pair{&sound, c.Sound}})
            layer->Decoded(++index, found.Ms, None, found.NextMs);
        Tick(1);
        if (c.Fast.Ms > c.ClockMs) {
            // The fast camera's picture lies after the landing: it asks for the one before, and
            // nothing is shown until it came.
            EXPECT_TRUE(shown_.empty());
            ASSERT_TRUE(fast.RequestPending());
            EXPECT_EQ(fast.Position(), 1);
            fast.Decoded(0, c.ClockMs - 300, None, c.Fast.Ms);
            Tick(1);
        }
        std::vector<int> shown;
        for (const TShown& frame : shown_)
            shown.push_back(frame.Layer);
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, c.Shown);
        // Sound due ahead of its time comes first: the picture shown last gives the current time.
        ASSERT_FALSE(shown_.empty());
        EXPECT_NE(shown_.back().Layer, 2);
        ASSERT_EQ(told_.size(), 1u);
        EXPECT_EQ(MilliSecondsBetween(told_.front(), At(c.ClockMs)), 0);
        EXPECT_EQ(MilliSecondsBetween(sync_->TimeShown(), At(c.ClockMs)), 0);
        Tick(20);
        EXPECT_FALSE(fast.FrameHeld());
        EXPECT_FALSE(slow.FrameHeld());
    }
}

// A gap of 10 s in the recordings costs 1 s of waiting, in either direction: from the frame before
// it to the one after the frame past it (forward the clock jumps to a second before the frame past
// the gap; backward that frame is the camera's picture as soon as the clock leaves the one above
// the gap, and the clock then jumps to a second above the next).
TEST_F(PlaybackSynchronization, AGapInTheRecordingsCostsOneSecond) {
    for (const TPlaybackDirection direction : {pdForward, pdBackward}) {
        SCOPED_TRACE(int(direction));
        StartOver();
        TScriptedLayer& a = NewLayer();
        const std::int64_t sign = direction == pdForward ? 1 : -1;
        // Frame 50 passes before the play; the play asks for its neighbour in the direction.
        a.Play(pdForward);
        Tick(1);
        a.Decoded(50, -sign * 40, None, None);
        ASSERT_TRUE(TickUntil([&] { return ShownAt(0, 50) >= 0; }, 5));
        Play(direction);
        // Frames at 0 (next to 50), past the gap at 10 s, and 40 ms further, in the direction.
        const std::int64_t times[] = {0, sign * 10000, sign * 10040};
        std::int64_t frame = 50;
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(TickUntil([&] { return a.RequestPending(); }, 1100)) << i;
            frame += sign;
            const std::int64_t ms = times[i];
            const std::int64_t before = i == 0 ? -sign * 40 : times[i - 1];
            const std::int64_t after = i == 2 ? sign * 10080 : times[i + 1];
            a.Decoded(frame, ms, direction == pdForward ? before : after,
                      direction == pdForward ? after : before);
            ASSERT_TRUE(TickUntil([&] { return ShownAt(0, frame) >= 0; }, 1100)) << i;
        }
        const std::int64_t span = ShownAt(0, 50 + 3 * sign) - ShownAt(0, 50 + sign);
        EXPECT_GE(span, 990);
        EXPECT_LE(span, 1050);
    }
}

// A wait has a bound: a camera whose next frame does not come holds the others and the clock for
// LateBoundMs, then it is behind (and told so); the others and the clock go on without it and its
// frame no longer counts in the time shown. A frame of it that comes on time again ends that.
TEST_F(PlaybackSynchronization, ALateCameraHoldsTheOthersOnlyForTheBound) {
    TScriptedLayer& a = NewLayer();
    TScriptedLayer& b = NewLayer();
    std::vector<bool> behind;
    struct TWatch : TObject {
        TScriptedLayer* Layer = nullptr;
        std::vector<bool>* Behind = nullptr;
        void Told(TObject*, TDateTime) { Behind->push_back(Layer->Behind()); }
    } watch;
    watch.Layer = &b;
    watch.Behind = &behind;
    b.OnSyncTime = TPlaybackSyncTimeEvent::Of<&TWatch::Told>(&watch);
    Play(pdForward);
    a.Decoded(0, 0, None, 40);
    b.Decoded(0, 0, None, 40);
    ASSERT_TRUE(
        TickUntil([&] { return FramesOf(1).size() == 1 && a.RequestPending() && b.RequestPending(); }, 5));

    // Camera A answers every frame, camera B none; B is due with frame 1 at 40 ms.
    const std::int64_t due = elapsed_ + 39;
    const auto answerA = [&] {
        if (a.RequestPending()) {
            const std::int64_t frame = FramesOf(0).back() + 1;
            a.Decoded(frame, frame * 40, (frame - 1) * 40, (frame + 1) * 40);
        }
    };
    ASSERT_TRUE(TickUntil(
        [&] {
            answerA();
            return b.Behind();
        },
        2000));
    EXPECT_NEAR(double(elapsed_ - due), double(TPlaybackSynchronizationManager::LateBoundMs), 3.0);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0})) << "held back until then";
    ASSERT_FALSE(behind.empty());
    EXPECT_TRUE(behind.back()) << "told";

    // From there the clock runs and A plays on at its pace; B keeps its frame 0.
    const std::int64_t from = elapsed_;
    for (int i = 0; i < 200; ++i) {
        answerA();
        Tick(1);
    }
    EXPECT_GE(FramesOf(0).size(), 5u);
    EXPECT_EQ(FramesOf(1), (std::vector<std::int64_t>{0}));
    EXPECT_TRUE(b.Behind());
    EXPECT_GT(DateTimeToMilliseconds(sync_->TimeShown()) - DateTimeToMilliseconds(T0), 40)
        << "B's frame 0 tells no time";
    (void)from;

    // B's frame of a time still ahead of the clock comes: B shows it with the others, on time again.
    const std::int64_t ahead = (FramesOf(0).back() + 3) * 40;
    b.Decoded(ahead / 40, ahead, ahead - 40, ahead + 40);
    ASSERT_TRUE(TickUntil(
        [&] {
            answerA();
            return ShownAt(1, ahead / 40) >= 0;
        },
        300));
    EXPECT_FALSE(b.Behind());
    EXPECT_EQ(ShownAt(1, ahead / 40), ShownAt(0, ahead / 40)) << "shown together";
}

// Decoding that lags is not a gap: the clock waits at the frame a camera is late with, never moves
// back and never runs past it, so no moment is shown by one camera and later by another; once the
// frame came, every camera shows that moment together and the clock runs on from there.
TEST_F(PlaybackSynchronization, DecodingLagMakesTheClockWaitAndNeverSplitsAMomentBetweenCameras) {
    TScriptedLayer& a = NewLayer();
    TScriptedLayer& b = NewLayer();
    Play(pdForward);
    a.Decoded(0, 0, None, 40);
    b.Decoded(0, 0, None, 40);
    ASSERT_TRUE(TickUntil([&] { return FramesOf(1).size() == 1; }, 5));
    ASSERT_TRUE(TickUntil([&] { return a.RequestPending() && b.RequestPending(); }, 5));

    // Both cameras' next frames come 400 ms late (within the bound of a wait); camera B's a little
    // later still.
    std::vector<std::int64_t> clock;
    const auto tick = [&](int ms) {
        for (int i = 0; i < ms; ++i) {
            Tick(1);
            clock.push_back(DateTimeToMilliseconds(sync_->GetClockTime()) - DateTimeToMilliseconds(T0));
        }
    };
    tick(400);
    EXPECT_NEAR(double(clock.back()), 40, 2);
    a.Decoded(1, 40, 0, 80);
    tick(30);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0}));
    b.Decoded(1, 40, 0, 80);
    tick(1);
    EXPECT_EQ(ShownAt(0, 1), elapsed_);
    EXPECT_EQ(ShownAt(1, 1), elapsed_);
    const std::int64_t late = elapsed_;

    // The frames after it are shown at the clock's pace again, both cameras' together.
    for (std::int64_t frame = 2; frame <= 4; ++frame) {
        ASSERT_TRUE(TickUntil([&] { return a.RequestPending() && b.RequestPending(); }, 5)) << frame;
        a.Decoded(frame, frame * 40, (frame - 1) * 40, (frame + 1) * 40);
        b.Decoded(frame, frame * 40, (frame - 1) * 40, (frame + 1) * 40);
        ASSERT_TRUE(TickUntil([&] { return ShownAt(1, frame) >= 0; }, 100)) << frame;
        EXPECT_NEAR(double(ShownAt(0, frame) - late), double((frame - 1) * 40), 2) << frame;
        EXPECT_EQ(ShownAt(0, frame), ShownAt(1, frame)) << frame;
    }
    for (std::size_t i = 1; i < clock.size(); ++i)
        ASSERT_GE(clock[i], clock[i - 1]) << "the clock moved back at step " << i;
}

// Play that starts from a time shown standing still (paused, then turned backward, where each
// camera first decodes a whole group of pictures) starts the clock once every camera has its next
// frame: those frames are shown together when the last comes, and the ones after them at the
// clock's pace, not in a rush to catch up with a clock that ran meanwhile.
TEST_F(PlaybackSynchronization, PlayFromAStillTimeStartsTheClockOnceEveryCameraHasItsNextFrame) {
    TScriptedLayer& a = NewLayer();
    TScriptedLayer& b = NewLayer();
    Play(pdForward);
    for (std::int64_t frame = 0; frame <= 3; ++frame) {
        ASSERT_TRUE(TickUntil([&] { return a.RequestPending() && b.RequestPending(); }, 5)) << frame;
        for (TScriptedLayer* layer : {&a, &b})
            layer->Decoded(frame, frame * 40, frame == 0 ? None : (frame - 1) * 40, (frame + 1) * 40);
        ASSERT_TRUE(TickUntil([&] { return FramesOf(1).size() == std::size_t(frame + 1); }, 100)) << frame;
    }
    sync_->Stepping = true;
    for (TScriptedLayer* layer : {&a, &b})
        layer->Pause();
    Tick(200);

    shown_.clear();
    sync_->Stepping = false;
    Play(pdBackward);
    Tick(300);
    a.Decoded(2, 80, 40, 120);
    Tick(30);
    b.Decoded(2, 80, 40, 120);
    ASSERT_TRUE(TickUntil([&] { return ShownAt(0, 2) >= 0 && ShownAt(1, 2) >= 0; }, 5));
    EXPECT_EQ(ShownAt(0, 2), ShownAt(1, 2));
    ASSERT_TRUE(TickUntil([&] { return a.RequestPending() && b.RequestPending(); }, 5));
    for (TScriptedLayer* layer : {&a, &b})
        layer->Decoded(1, 40, 0, 80);
    ASSERT_TRUE(TickUntil([&] { return ShownAt(0, 1) >= 0 && ShownAt(1, 1) >= 0; }, 100));
    EXPECT_NEAR(double(ShownAt(0, 1) - ShownAt(0, 2)), 40, 3);
    EXPECT_EQ(ShownAt(0, 1), ShownAt(1, 1));
}

// Away from normal speed the clock follows the frames: frames are shown in time order as soon as
// no camera still expects an earlier one, long before the clock would reach them.
TEST_F(PlaybackSynchronization, ReleasesInTimeOrderAtFastSpeedsWithoutWaitingForTheClock) {
    TScriptedLayer& a = NewLayer();
    TScriptedLayer& b = NewLayer();
    Play(pdForward, false);
    const std::int64_t start = elapsed_;
    a.Decoded(0, 0, None, 4000);
    b.Decoded(0, 6000, None, 8000);
    Tick(1);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0}));
    // B's frame (6 s) waits for A's next frame (4 s), which is not there yet.
    Tick(20);
    EXPECT_TRUE(FramesOf(1).empty());
    a.Decoded(25, 4000, 0, 12000);
    Tick(3);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0, 25}));
    EXPECT_EQ(FramesOf(1), (std::vector<std::int64_t>{0}));
    ASSERT_EQ(shown_.size(), 3u);
    EXPECT_EQ(shown_[1].Layer, 0);
    EXPECT_EQ(shown_[2].Layer, 1);
    EXPECT_LE(elapsed_ - start, 30);
}

// Away from the clock a moment is shown by every camera at once: a camera's frame also waits for
// another camera that expects a frame of the same time, however late that one asks for it (on the
// clock too, see ALateCameraHoldsBackTheOthersAndTheClock).
TEST_F(PlaybackSynchronization, AwayFromTheClockAMomentWaitsForEveryCameraThatExpectsIt) {
    TScriptedLayer& a = NewLayer();
    TScriptedLayer& b = NewLayer();
    Play(pdForward, false);
    a.Decoded(0, 0, None, 1000);
    b.Decoded(0, 0, None, 1000);
    Tick(1);
    ASSERT_EQ(FramesOf(1), (std::vector<std::int64_t>{0}));
    ASSERT_TRUE(TickUntil([&] { return a.RequestPending() && b.RequestPending(); }, 5));
    a.Decoded(25, 1000, 0, 2000);
    Tick(60);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0}));
    b.Decoded(25, 1000, 0, 2000);
    Tick(1);
    EXPECT_EQ(ShownAt(0, 25), elapsed_);
    EXPECT_EQ(ShownAt(1, 25), elapsed_);
}

// A layer never waits for its own next frame: one whose recorded times do not follow each other
// (two frames of one time, a clock set back) is shown all the same, on the clock or away from it.
TEST_F(PlaybackSynchronization, AFrameWhoseNextTimeDoesNotFollowItIsShown) {
    for (const bool realTime : {true, false}) {
        SCOPED_TRACE(realTime);
        StartOver();
        TScriptedLayer& a = NewLayer();
        Play(pdForward, realTime);
        a.Decoded(0, 0, None, 40);
        ASSERT_TRUE(TickUntil([&] { return FramesOf(0).size() == 1 && a.RequestPending(); }, 5));
        a.Decoded(1, 40, 0, 40);
        ASSERT_TRUE(TickUntil([&] { return FramesOf(0).size() == 2 && a.RequestPending(); }, 100));
        a.Decoded(2, 40, 40, 20);
        ASSERT_TRUE(TickUntil([&] { return FramesOf(0).size() == 3; }, 100));
    }
}

// Until the first play or step, and again after the player cleared Active, held frames are shown
// at once whatever their time.
TEST_F(PlaybackSynchronization, PassesFramesAtOnceWhileNotActive) {
    TScriptedLayer& a = NewLayer();
    a.Play(pdForward);
    Tick(1);
    a.Decoded(0, 600000, None, 600040);
    Tick(1);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0}));

    Play(pdForward);
    ASSERT_TRUE(TickUntil([&] { return a.RequestPending(); }, 5));
    a.Decoded(1, 900000, 600000, 900040);
    Tick(5);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0}));
    sync_->Active = false;
    Tick(1);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0, 1}));
}

// The first play after frames were shown unsynchronised starts the clock at the next frame
// expected, so that frame is shown as soon as it arrives, not a second later.
TEST_F(PlaybackSynchronization, FirstPlayStartsTheClockAtTheNextExpectedFrame) {
    TScriptedLayer& a = NewLayer();
    TScriptedLayer& b = NewLayer();
    for (TScriptedLayer* layer : {&a, &b})
        layer->Play(pdForward);
    Tick(1);
    a.Decoded(0, 0, None, 40);
    b.Decoded(0, 0, None, 40);
    Tick(1);
    Play(pdForward);
    ASSERT_TRUE(TickUntil([&] { return a.RequestPending() && b.RequestPending(); }, 5));
    a.Decoded(1, 40, 0, 80);
    b.Decoded(1, 40, 0, 80);
    const std::int64_t arrived = elapsed_;
    ASSERT_TRUE(TickUntil([&] { return FramesOf(1).size() == 2; }, 2000));
    EXPECT_LE(ShownAt(0, 1) - arrived, 2);
    EXPECT_EQ(ShownAt(0, 1), ShownAt(1, 1));
    // From there on the clock runs: frame 2 is due 40 ms after frame 1.
    ASSERT_TRUE(TickUntil([&] { return a.RequestPending() && b.RequestPending(); }, 5));
    a.Decoded(2, 80, 40, 120);
    b.Decoded(2, 80, 40, 120);
    ASSERT_TRUE(TickUntil([&] { return FramesOf(1).size() == 3; }, 2000));
    // The clock started when the play did, a tick or two before frame 1 arrived.
    EXPECT_NEAR(double(ShownAt(0, 2) - ShownAt(0, 1)), 40, 3);
}

// An attached layer whose session is not open holds back every release; detached, it no longer
// does. A layer without a manager shows its frames at once.
TEST_F(PlaybackSynchronization, ALayerWithoutSessionBlocksUntilDetached) {
    TScriptedLayer& a = NewLayer();
    TScriptedLayer& closed = NewLayer(false);
    Play(pdForward);
    a.Decoded(0, 0, None, 40);
    Tick(20);
    EXPECT_TRUE(FramesOf(0).empty());
    sync_->RemoveSyncLayer(&closed);
    EXPECT_EQ(closed.SyncManager(), nullptr);
    Tick(1);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0}));

    sync_->RemoveSyncLayer(&a);
    Tick(1);
    a.Decoded(1, 99000, 0, 99040);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0, 1}));
}

// Frames that carry a no-frame error never wait for the clock. After a seek, a camera whose last
// answer was such an error still has to deliver a frame before the others are shown.
TEST_F(PlaybackSynchronization, DiscardsErrorFramesAtTheNextTickButWaitsForThatCameraAfterASeek) {
    TScriptedLayer& a = NewLayer();
    TScriptedLayer& b = NewLayer();
    Play(pdForward);
    a.Decoded(0, 0, None, 40);
    b.Decoded(0, 0, None, 40);
    Tick(2);
    b.Decoded(1, 40, 0, 80, peErrorReadingFrame);
    EXPECT_TRUE(b.FrameHeld());
    Tick(1);
    EXPECT_FALSE(b.FrameHeld());
    EXPECT_EQ(FramesOf(1), (std::vector<std::int64_t>{0}));

    sync_->SeekStarted(At(5000));
    a.Decoded(50, 5000, 4960, 5040);
    Tick(20);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0}));
    b.Decoded(50, 5000, 4960, 5040);
    Tick(1);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0, 50}));
    EXPECT_EQ(FramesOf(1), (std::vector<std::int64_t>{0, 50}));
}

// A layer with a presentation lead (sound) has each frame shown that long before the frame of the
// same time of the others, in either direction; the time told to the layers stays that of the
// clock, never the lead frame's own time.
TEST_F(PlaybackSynchronization, ShowsTheFramesOfALeadingLayerAheadOfTheirTimeInThePlayDirection) {
    for (const TPlaybackDirection direction : {pdForward, pdBackward}) {
        SCOPED_TRACE(int(direction));
        StartOver();
        TScriptedLayer& video = NewLayer();
        TScriptedLayer& sound = NewLayer();
        sound.PresentationLead = 100;
        told_.clear();
        HearTimes(video);
        const std::int64_t sign = direction == pdForward ? 1 : -1;
        // Both stand at frame 50, shown before the play, 40 ms before 10 s in the play direction.
        for (TScriptedLayer* layer : {&video, &sound}) {
            layer->Play(pdForward);
            Tick(1);
            layer->Decoded(50, 10000 - sign * 40, 10000 - sign * 80, 10000);
        }
        Tick(1);
        Play(direction);
        sync_->SeekStarted(At(10000));
        const std::int64_t start = elapsed_;
        // Then frames 51, 52, ... (49, 48, ... backward) every 40 ms from 10 s on in the play
        // direction, each layer answering each request.
        std::int64_t nextVideo = 0;
        std::int64_t nextSound = 0;
        auto frame = [&](std::int64_t n) { return 50 + sign * (n + 1); };
        auto answer = [&](TScriptedLayer& layer, std::int64_t& next) {
            const std::int64_t ms = 10000 + sign * 40 * next;
            layer.Decoded(frame(next), ms, ms - 40, ms + 40);
            ++next;
        };
        for (int ms = 0; ms < 300; ++ms) {
            Tick(1);
            if (video.RequestPending() && !video.FrameHeld())
                answer(video, nextVideo);
            if (sound.RequestPending() && !sound.FrameHeld())
                answer(sound, nextSound);
        }
        // Sound of the first 100 ms goes out at once (a tick per frame); from then on each sound
        // frame 100 ms before the picture of its time. (Backward, each frame is due from the end
        // of the 40 ms it covers, so that the fourth goes out at once too.)
        for (std::int64_t n = 0; n <= 2; ++n) {
            ASSERT_GE(ShownAt(1, frame(n)), 0) << n;
            EXPECT_LE(ShownAt(1, frame(n)) - start, 5) << n;
        }
        for (std::int64_t n = 4; n <= 6; ++n) {
            ASSERT_GE(ShownAt(0, frame(n)), 0) << n;
            // Date-times are compared to the millisecond: a tick either way.
            EXPECT_NEAR(double(ShownAt(0, frame(n)) - ShownAt(1, frame(n))), 100, 1) << n;
        }
        ASSERT_FALSE(told_.empty());
        for (const TDateTime time : told_)
            EXPECT_LE(sign * MilliSecondsBetween(time, At(10000)), elapsed_ - start)
                << (time - T0) * 86400000;
    }
}

// Playing backward at normal speed, a camera whose next frame comes late keeps showing the frame it
// shows, and the time shown waits for it: whenever the time is told, every camera shows its newest
// frame at or before it, never a later one, and none is left without a picture.
TEST_F(PlaybackSynchronization, BackwardALateCameraKeepsItsPictureAndTheTimeWaitsForIt) {
    TScriptedLayer& a = NewLayer();
    TScriptedLayer& b = NewLayer();
    told_.clear();
    HearTimes(a);
    // Both stand at frame 50 (2 s), shown before the play.
    for (TScriptedLayer* layer : {&a, &b})
        ShowBeforePlay(*layer, 50, 2000, 1960, 2040);
    Tick(1);
    Play(pdBackward);
    std::vector<std::int64_t> late(2, 0);
    const auto answer = [&](TScriptedLayer& layer, int index, std::int64_t lateBy) {
        if (!layer.RequestPending() || layer.FrameHeld())
            return;
        if (++late[std::size_t(index)] < lateBy)
            return;
        late[std::size_t(index)] = 0;
        const std::int64_t frame = layer.Position() - 1;
        layer.Decoded(frame, frame * 40, (frame - 1) * 40, (frame + 1) * 40);
    };
    for (int ms = 0; ms < 1500; ++ms) {
        Tick(1);
        answer(a, 0, 1);
        // Camera B's frames come 200 ms late.
        answer(b, 1, 200);
        for (TScriptedLayer* layer : {&a, &b}) {
            ASSERT_TRUE(layer->Shown().Shows()) << ms;
            if (!told_.empty()) {
                ASSERT_LE(CompareDateTime(layer->Shown().Frame.Timestamp, told_.back()), 0) << ms;
            }
        }
    }
    ASSERT_GE(told_.size(), 3u);
    for (std::size_t i = 1; i < told_.size(); ++i)
        EXPECT_LE(CompareDateTime(told_[i], told_[i - 1]), 0) << "the time went up at " << i;
    // B's frames set the pace: both cameras showed the same frames.
    EXPECT_EQ(FramesOf(0), FramesOf(1));
}

// At high speeds a camera skips backward from key frame to key frame: its next frame, however far
// below the one it shows, is its picture as soon as the clock leaves that one, so that it never
// shows a frame above the time shown nor goes without a picture meanwhile.
TEST_F(PlaybackSynchronization, BackwardASkippedFrameFarBelowIsShownAsSoonAsTheClockLeavesTheFrameAbove) {
    TScriptedLayer& regular = NewLayer();
    TScriptedLayer& skipping = NewLayer();
    told_.clear();
    HearTimes(regular);
    for (TScriptedLayer* layer : {&regular, &skipping})
        ShowBeforePlay(*layer, 50, 2000, 1960, 2040);
    Tick(1);
    Play(pdBackward, false);
    // The regular camera goes down frame by frame; the other's next frame is 25 frames below.
    ASSERT_TRUE(TickUntil([&] { return regular.RequestPending() && skipping.RequestPending(); }, 5));
    skipping.Decoded(25, 1000, 960, 1040);
    for (std::int64_t frame = 49; frame >= 40; --frame) {
        ASSERT_TRUE(TickUntil([&] { return regular.RequestPending(); }, 50)) << frame;
        regular.Decoded(frame, frame * 40, (frame - 1) * 40, (frame + 1) * 40);
        ASSERT_TRUE(TickUntil([&] { return ShownAt(0, frame) >= 0; }, 50)) << frame;
        EXPECT_LE(CompareDateTime(skipping.Shown().Frame.Timestamp, told_.back()), 0) << frame;
    }
    // Shown with the regular camera's first frame below 2 s.
    EXPECT_EQ(ShownAt(1, 25), ShownAt(0, 49));
}

// A handler of a frame shown may free another layer whose frame is let go in the same tick, while
// playing, while a seek lands and while a step lands: nothing of the freed layer is read after
// (the address sanitizer sees to it), and the frames of the layers left go on being shown.
TEST_F(PlaybackSynchronization, AFrameHandlerThatFreesAnotherLayerLeavesNothingOfItRead) {
    for (const char* when : {"play", "seek", "step"}) {
        SCOPED_TRACE(when);
        StartOver();
        TScriptedLayer& a = NewLayer();
        NewLayer();
        TScriptedLayer& c = NewLayer();
        // The second layer is freed by the first one's frame handler.
        bool freed = false;
        std::function<void()> free = [&] {
            if (freed)
                return;
            freed = true;
            indexes_[1] = nullptr;
            layers_[1].reset();
        };
        struct THandler : TObject {
            std::function<void()>* Free = nullptr;
            void Shown(TObject*, TPlaybackErrorCode) { (*Free)(); }
        } handler;
        handler.Free = &free;
        a.OnPlaybackFrameDataReceived = TPlaybackFrameDataReceivedEvent::Of<&THandler::Shown>(&handler);
        TScriptedLayer* b = indexes_[1];
        if (std::string(when) == "play") {
            Play(pdForward);
            for (TScriptedLayer* layer : {&a, b, &c})
                layer->Decoded(0, 0, None, 40);
        } else if (std::string(when) == "seek") {
            Play(pdForward, false);
            sync_->Stepping = true;
            sync_->SeekStarted(At(1000));
            for (TScriptedLayer* layer : {&a, b, &c})
                layer->Decoded(25, 1000, 960, 1040);
        } else {
            Play(pdForward, false);
            sync_->Stepping = true;
            for (TScriptedLayer* layer : {&a, b, &c})
                layer->Decoded(25, 1000, 960, 1040);
            Tick(2);
            TPlaybackStepPlan plan;
            plan.Movers = {&a, b, &c};
            plan.Target = At(1040);
            for (TScriptedLayer* layer : {&a, b, &c})
                layer->NextFrame();
            sync_->StepTo(plan);
            for (TScriptedLayer* layer : {&a, b, &c})
                layer->Decoded(26, 1040, 1000, 1080);
        }
        Tick(3);
        EXPECT_TRUE(freed);
        EXPECT_FALSE(FramesOf(2).empty());
        EXPECT_EQ(c.Shown().Frame.FrameNum, std::string(when) == "step"   ? 26
                                            : std::string(when) == "seek" ? 25
                                                                          : 0);
    }
}
