#include "playback/control/PlaybackControlLayer.h"

#include "playback/control/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TLayerEvents : TObject {
    std::vector<bool> SeekEnds;
    int EndsReached = 0;
    void SeekEnded(TObject*, bool success) { SeekEnds.push_back(success); }
    void EndReached(TObject*) { ++EndsReached; }
    void Watch(TPlaybackControlLayer& layer) {
        layer.OnSeekEnded = TPlaybackSeekEndedEvent::Of<&TLayerEvents::SeekEnded>(this);
        layer.OnPlaybackEndReached = TNotifyEvent::Of<&TLayerEvents::EndReached>(this);
    }
};

class PlaybackControlLayer : public ControlTest {
protected:
    TPlaybackControlLayer& Layer() { return NewCamera<TPlaybackControlLayer>(); }

    // Starts playing and waits for the first frame's answer.
    void Play(TPlaybackControlLayer& layer, TPlaybackDirection direction = pdForward) {
        layer.Play(direction);
        AwaitIdle();
    }
    // Seeks a paused layer and waits for the answer.
    void SeekTo(TPlaybackControlLayer& layer, TDateTime time, TPlaybackRecordLocateMethod method = rlmPrior,
                bool keyFrameOnly = false) {
        if (layer.State() == stStopped)
            layer.Pause();
        layer.Seek(method, keyFrameOnly, time);
        ASSERT_TRUE(SettleUntil([&] { return !layer.Seeking(); }));
        AwaitIdle();
    }
    std::vector<std::int64_t> Gaps(int camera) const {
        const std::vector<std::int64_t> times = TimesOf(camera);
        std::vector<std::int64_t> gaps;
        for (std::size_t i = 1; i < times.size(); ++i)
            gaps.push_back(times[i] - times[i - 1]);
        return gaps;
    }

    TLayerEvents events_;
};

TEST(PlaybackPace, ScalesTheRecordedIntervalAndSkipsFramesBelowTenMilliseconds) {
    struct {
        TPlaybackSpeed Speed;
        std::int32_t FPS;
        std::int32_t Step;
        std::int32_t Interval;
    } const cases[] = {
        {ps1x, 25, 1, 1},    {psF2x, 25, 1, 20},     {psF4x, 25, 1, 10},   {psF8x, 25, 2, 10},
        {psF16x, 25, 4, 10}, {psF512x, 25, 128, 10}, {psS2x, 25, 1, 80},   {psS512x, 25, 1, 20480},
        {psF8x, 30, 3, 10},  {psF2x, 0, 1, 500},     {psS2x, -5, 1, 2000}, {psF4x, 12, 1, 20},
    };
    for (const auto& c : cases) {
        const TPlaybackPace pace = PlaybackPaceOf(c.Speed, c.FPS);
        EXPECT_EQ(pace.Step, c.Step) << "speed " << int(c.Speed) << " at " << c.FPS << " fps";
        EXPECT_EQ(pace.Interval, c.Interval) << "speed " << int(c.Speed) << " at " << c.FPS << " fps";
    }
}

TEST_F(PlaybackControlLayer, PacesEveryFrameByTheRecordedRateAndTheSpeed) {
    const struct {
        TPlaybackSpeed Speed;
        std::int64_t Gap;
    } cases[] = {{psF2x, 20}, {psF4x, 10}, {psS2x, 80}, {psS4x, 160}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TPlaybackControlLayer& layer = Layer();
        layer.SetSpeed(cases[i].Speed);
        Play(layer);
        Tick(int(4 * cases[i].Gap));
        layer.Pause();
        EXPECT_EQ(FramesOf(int(i)), Range(0, 4)) << "speed " << int(cases[i].Speed);
        EXPECT_EQ(PicturesOf(int(i)), Range(0, 4));
        EXPECT_EQ(Gaps(int(i)), std::vector<std::int64_t>(4, cases[i].Gap));
        EXPECT_EQ(layer.Step(), 1);
    }
}

TEST_F(PlaybackControlLayer, ShowsOnlyKeyFramesAboveTheFrameRateAndSpreadsEachJumpOverItsTime) {
    TPlaybackControlLayer& layer = Layer();
    events_.Watch(layer);
    layer.SetSpeed(psF8x); // 25 fps: 5 ms a frame, so 10 ms and two frames a tick
    Play(layer);
    EXPECT_EQ(layer.PaceInterval(), 125) << "a jump of 25 frames where 2 were due every 10 ms";
    EXPECT_EQ(layer.Step(), 25);
    EXPECT_EQ(layer.CurrentFrame().NextTimestamp, FrameTime(25))
        << "shown with the time of the next key frame";
    Tick(375);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0, 25, 50, 75}));
    EXPECT_EQ(PicturesOf(0), (std::vector<std::int64_t>{0, 25, 50, 75}));
    EXPECT_EQ(TimesOf(0), (std::vector<std::int64_t>{0, 125, 250, 375}));
    EXPECT_EQ(DriverOf(0).RequestedFrames(), (std::vector<std::int64_t>{0, 25, 50, 75}))
        << "no frame between key frames is read";
    EXPECT_EQ(layer.CurrentFrame().NextTimestamp, FrameTime(77))
        << "no key frame follows the last one: the frame the step reaches does";

    // Past the last key frame the layer skips two frames a tick up to the end and pauses there.
    Tick(200);
    EXPECT_EQ(FramesOf(0),
              (std::vector<std::int64_t>{0, 25, 50, 75, 77, 79, 81, 83, 85, 87, 89, 91, 93, 95, 97, 99}));
    EXPECT_EQ(PicturesOf(0), FramesOf(0));
    EXPECT_TRUE(layer.EndReached());
    EXPECT_EQ(layer.State(), stPaused);
    EXPECT_EQ(events_.EndsReached, 1);
}

// However far a skip goes, playing ends on the last frame forward and on the first backward,
// each reached by a jump spread over the time its frames were due. Backward even the first step
// goes to the key frame a skip reaches, not to the frame just before (decoded with its group).
TEST_F(PlaybackControlLayer, ASkipPastEitherEndLandsOnTheLastOrFirstFrame) {
    const struct {
        TPlaybackSpeed Speed;
        TPlaybackDirection Direction;
        std::vector<std::int64_t> Shown;
    } cases[] = {
        {psF512x, pdForward, {0, 99}},
        {psF512x, pdBackward, {99, 0}},
        // Past the last key frame a step lands on the frame it reaches, then on the last.
        {psF64x, pdForward, {0, 25, 50, 75, 91, 99}},
        {psF64x, pdBackward, {99, 75, 50, 25, 0}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        TPlaybackControlLayer& layer = Layer();
        events_.Watch(layer);
        const int ends = events_.EndsReached;
        layer.SetSpeed(cases[i].Speed);
        if (cases[i].Direction == pdBackward)
            SeekTo(layer, FrameTime(99));
        Play(layer, cases[i].Direction);
        Tick(300);
        EXPECT_EQ(FramesOf(int(i)), cases[i].Shown);
        EXPECT_EQ(PicturesOf(int(i)), cases[i].Shown);
        EXPECT_TRUE(layer.EndReached());
        EXPECT_EQ(layer.State(), stPaused);
        EXPECT_EQ(events_.EndsReached, ends + 1);
    }
}

// Paused, a seek or a step shows one frame and the next step goes to the frame after it, whatever
// the speed: the frame is shown with that frame's time, never with the time of a key frame a skip
// would reach, which would leave the stepped frame far behind the time shown (and dropped).
TEST_F(PlaybackControlLayer, PausedAtAHighSpeedAFrameIsShownAsTheOneBeforeTheNextStep) {
    TPlaybackControlLayer& layer = Layer();
    layer.SetSpeed(psF512x);
    SeekTo(layer, FrameTime(10));
    layer.NextFrame();
    AwaitIdle();
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{10, 11}));
    EXPECT_EQ(PicturesOf(0), FramesOf(0));
    EXPECT_EQ(layer.Step(), 1);
    for (const TFakePlaybackCommDriver::TRequest& request : DriverOf(0).Log) {
        EXPECT_NE(request.Kind, TFakePlaybackCommDriver::rkFrameMetadata) << "no skip target's time is asked";
        if (request.Kind == TFakePlaybackCommDriver::rkKeyFrameIndex) {
            EXPECT_EQ(request.Method, rlmPrior) << "only the key frames the frames are decoded from";
        }
    }
}

TEST_F(PlaybackControlLayer, AFailedLookUpOfTheNextKeyFrameStillShowsTheDecodedFrame) {
    TPlaybackControlLayer& layer = Layer();
    DriverOf(0).FrameErrors[50] = peErrorReadingFrame; // its time cannot be read
    layer.SetSpeed(psF8x);
    Play(layer);
    Tick(125);
    ASSERT_EQ(FramesOf(0), (std::vector<std::int64_t>{0, 25}));
    EXPECT_EQ(presented_[1].ErrorCode, peNone);
    EXPECT_EQ(PicturesOf(0)[1], 25);
    EXPECT_EQ(layer.CurrentFrame().NextTimestamp, -1.0) << "no following time is known";
}

TEST_F(PlaybackControlLayer, SpeedChangesTakeEffectAtTheNextFrame) {
    TPlaybackControlLayer& layer = Layer();
    layer.SetSpeed(psF2x);
    Play(layer);
    Tick(40);
    layer.SetSpeed(psS2x);
    Tick(161);
    EXPECT_EQ(FramesOf(0), Range(0, 5));
    EXPECT_EQ(PicturesOf(0), Range(0, 5));
    // Two frames 20 ms apart; the new speed asks at once (1 ms) and then paces at 80 ms.
    EXPECT_EQ(Gaps(0), (std::vector<std::int64_t>{20, 20, 1, 80, 80}));
}

TEST_F(PlaybackControlLayer, PausesStepsBothWaysAndStopsAtEitherEnd) {
    TPlaybackControlLayer& layer = Layer();
    events_.Watch(layer);
    layer.SetSpeed(psF2x);
    Play(layer);
    Tick(60);
    layer.Pause();
    Tick(200);
    EXPECT_EQ(FramesOf(0), Range(0, 3)) << "nothing while paused";

    layer.NextFrame();
    AwaitIdle();
    for (int i = 0; i < 4; ++i) {
        layer.PriorFrame();
        AwaitIdle();
    }
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 3, 2, 1, 0}));
    EXPECT_EQ(PicturesOf(0), FramesOf(0));
    EXPECT_EQ(events_.EndsReached, 0);
    const std::size_t asked = DriverOf(0).Log.size();
    layer.PriorFrame();
    EXPECT_TRUE(layer.EndReached());
    EXPECT_EQ(layer.State(), stPaused);
    EXPECT_EQ(events_.EndsReached, 1);
    EXPECT_EQ(DriverOf(0).Log.size(), asked) << "nothing is asked before the first record";

    // Backward play from a stopped layer has no frame to go to.
    layer.Stop();
    layer.Play(pdBackward);
    EXPECT_TRUE(layer.EndReached());
    EXPECT_EQ(layer.State(), stPaused);
}

TEST_F(PlaybackControlLayer, PlaysBackwardFromASeek) {
    TPlaybackControlLayer& layer = Layer();
    SeekTo(layer, FrameTime(30));
    layer.SetSpeed(psF2x);
    Play(layer, pdBackward);
    Tick(80);
    EXPECT_EQ(FramesOf(0), Range(30, 25, -1));
    EXPECT_EQ(PicturesOf(0), FramesOf(0));
}

TEST_F(PlaybackControlLayer, SeeksByTimeToTheFrameTheLocateMethodFinds) {
    const struct {
        TPlaybackRecordLocateMethod Method;
        bool KeyFrameOnly;
        std::int64_t Frame;
    } cases[] = {{rlmPrior, false, 37}, {rlmNext, false, 38}, {rlmPrior, true, 25}, {rlmNext, true, 50}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TPlaybackControlLayer& layer = Layer();
        events_.Watch(layer);
        SeekTo(layer, IncMilliSecond(FrameTime(37), 10), cases[i].Method, cases[i].KeyFrameOnly);
        EXPECT_EQ(FramesOf(int(i)), std::vector<std::int64_t>{cases[i].Frame});
        EXPECT_EQ(PicturesOf(int(i)), std::vector<std::int64_t>{cases[i].Frame});
        EXPECT_EQ(layer.Position(), cases[i].Frame);
        EXPECT_EQ(events_.SeekEnds.back(), true);
        EXPECT_TRUE(layer.BufferingEnabled) << "read-ahead comes back after the seek";
    }
}

TEST_F(PlaybackControlLayer, AFailedSeekKeepsTheFrameAndAStoppedLayerIgnoresSeeks) {
    TPlaybackControlLayer& layer = Layer();
    events_.Watch(layer);
    SeekTo(layer, FrameTime(10));
    SeekTo(layer, IncMilliSecond(FrameTime(99), 1), rlmNext);
    EXPECT_EQ(events_.SeekEnds, (std::vector<bool>{true, false}));
    EXPECT_EQ(FramesOf(0), std::vector<std::int64_t>{10});
    EXPECT_EQ(layer.CurrentFrame().FrameNum, 10);
    EXPECT_EQ(layer.Position(), 10);

    // The time is found but its frame cannot be read: the seek goes on to the nearest one that
    // can be shown, the way it looks (the other way at the end): forward the next key frame, since
    // the frames up to it are decoded through the damaged ones. With none readable it did not
    // reach it.
    DriverOf(0).FrameErrors[37] = peErrorReadingFrame;
    DriverOf(0).FrameErrors[38] = peErrorReadingFrame;
    SeekTo(layer, FrameTime(37), rlmNext);
    EXPECT_EQ(layer.Position(), 50);
    SeekTo(layer, FrameTime(38), rlmPrior);
    EXPECT_EQ(layer.Position(), 36);
    DriverOf(0).FrameErrors[99] = peErrorReadingFrame;
    DriverOf(0).FrameErrors[98] = peErrorReadingFrame;
    SeekTo(layer, FrameTime(99), rlmNext);
    EXPECT_EQ(layer.Position(), 97);
    EXPECT_EQ(events_.SeekEnds, (std::vector<bool>{true, false, true, true, true}));
    for (std::int64_t frame = 0; frame < kFrames; ++frame)
        DriverOf(0).FrameErrors[frame] = peErrorReadingFrame;
    SeekTo(layer, FrameTime(50), rlmNext);
    EXPECT_EQ(events_.SeekEnds.back(), false);

    layer.Stop();
    const std::size_t asked = DriverOf(0).Log.size();
    layer.Seek(rlmPrior, false, FrameTime(20));
    EXPECT_FALSE(layer.Seeking());
    EXPECT_EQ(DriverOf(0).Log.size(), asked);
}

TEST_F(PlaybackControlLayer, StoppingDuringASeekEndsItSoThatTheLayerPlaysAgain) {
    TPlaybackControlLayer& layer = Layer();
    events_.Watch(layer);
    DriverOf(0).HoldAnswers = true;
    layer.Pause();
    layer.Seek(rlmPrior, false, FrameTime(40));
    ASSERT_TRUE(layer.Seeking());
    layer.Stop();
    EXPECT_FALSE(layer.Seeking());
    EXPECT_EQ(events_.SeekEnds, std::vector<bool>{false});
    DriverOf(0).AnswerAll(); // the cancelled locate's answer is dropped
    DriverOf(0).HoldAnswers = false;
    Settle();

    layer.SetSpeed(psF2x);
    Play(layer);
    Tick(40);
    EXPECT_EQ(FramesOf(0), Range(0, 2));
}

TEST_F(PlaybackControlLayer, MakesNoNewRequestWhileOneIsOutstandingAndPlaysPastUnreadableFrames) {
    TPlaybackControlLayer& layer = Layer();
    DriverOf(0).HoldAnswers = true;
    DriverOf(0).FrameErrors[2] = peErrorReadingFrame;
    Play(layer);
    Tick(50);
    EXPECT_EQ(DriverOf(0).Log.size(), 1u) << "one request (the key frame before 0), however many ticks";
    DriverOf(0).HoldAnswers = false;
    DriverOf(0).AnswerAll();
    AwaitIdle();
    // Frames after the unreadable one cannot be decoded before the next key frame (25): each is
    // handed up as an error and passed over.
    Tick(30);
    ASSERT_GE(presented_.size(), 27u);
    EXPECT_EQ(FramesOf(0)[0], 0);
    EXPECT_EQ(FramesOf(0)[1], 1);
    for (std::size_t i = 2; i < 25; ++i) {
        EXPECT_EQ(presented_[i].ErrorCode, peErrorReadingFrame) << "frame " << i;
        EXPECT_EQ(presented_[i].Frame, -1);
    }
    EXPECT_EQ(presented_[25].Frame, 25);
    EXPECT_EQ(presented_[25].Picture, 25);
    EXPECT_EQ(presented_[26].Picture, 26);
}

TEST_F(PlaybackControlLayer, APaceTickWaitingWhenTheLayerIsFreedDoesNothing) {
    TPlaybackControlLayer& layer = Layer();
    Play(layer);
    Tick(3);
    const std::size_t shown = presented_.size();
    // The engine hands the tick over; the owner thread has not handled it yet.
    clock_.Advance(std::chrono::milliseconds(1));
    GetMMSharedTimerEngine()->Tick();
    cameras_.clear();
    Settle();
    EXPECT_EQ(presented_.size(), shown);
}

TEST_F(PlaybackControlLayer, PlayRaisesWithoutAnOpenSession) {
    TPlaybackControlLayer& layer = NewCamera<TPlaybackControlLayer>(false);
    try {
        layer.Play(pdForward);
        FAIL() << "Play without a session";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Playback session not opened"));
    }
    EXPECT_EQ(layer.State(), stStopped);
}

// Motion-search results: the layer plays and steps through the listed frames only.
class PlaybackControlLayerMotionFrames : public PlaybackControlLayer {
protected:
    TInt64List List(const std::vector<std::int64_t>& values) {
        TInt64List list;
        for (const std::int64_t value : values)
            list.Add(value);
        return list;
    }
};

TEST_F(PlaybackControlLayerMotionFrames, StepsAndSeeksThroughTheListedFrames) {
    TPlaybackControlLayer& layer = Layer();
    events_.Watch(layer);
    TInt64List listed = List({60, 3, 11, 40});
    layer.SetMotionFrames(&listed);
    layer.SetSpeed(psF2x);
    Play(layer);
    Tick(100);
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{3, 11, 40, 60}));
    EXPECT_EQ(PicturesOf(0), FramesOf(0));
    EXPECT_EQ(events_.EndsReached, 1);

    layer.PriorFrame();
    AwaitIdle();
    EXPECT_EQ(FramesOf(0).back(), 40);
    EXPECT_EQ(layer.Position(), 2);

    // At or before the found frame; before the first listed one, the first.
    SeekTo(layer, FrameTime(39));
    SeekTo(layer, FrameTime(1));
    EXPECT_EQ(FramesOf(0), (std::vector<std::int64_t>{3, 11, 40, 60, 40, 11, 3}));
    EXPECT_EQ(PicturesOf(0), FramesOf(0));

    TInt64List empty;
    layer.SetMotionFrames(&empty);
    SeekTo(layer, FrameTime(39));
    EXPECT_EQ(events_.SeekEnds.back(), false);
}

TEST_F(PlaybackControlLayerMotionFrames, JumpsToListedFramesAfterEachKeyFrameAboveTheFrameRate) {
    const struct {
        std::vector<std::int64_t> Listed;
        std::vector<std::int64_t> Shown;
    } cases[] = {
        // After 55 the next key frame (75) lies beyond every listed frame: the last one is next.
        {{0, 5, 30, 31, 55, 60}, {0, 30, 55, 60}},
        // At the last listed frame nothing lies beyond: it is shown as the last and the layer ends.
        {{0, 5, 30, 31, 55}, {0, 30, 55}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TPlaybackControlLayer& layer = Layer();
        events_.Watch(layer);
        TInt64List listed = List(cases[i].Listed);
        layer.SetMotionFrames(&listed);
        layer.SetSpeed(psF8x);
        Play(layer);
        Tick(600);
        EXPECT_EQ(FramesOf(int(i)), cases[i].Shown);
        EXPECT_EQ(PicturesOf(int(i)), cases[i].Shown);
        EXPECT_TRUE(layer.EndReached());
        layer.SetMotionFrames(nullptr);
    }
}

TEST_F(PlaybackControlLayerMotionFrames, AnUnlistedDecodedFrameTakesTheNearestListedPosition) {
    const struct {
        std::int64_t Decoded;
        std::int64_t Next;
    } cases[] = {{14, 20}, {16, 30}, {2, 20}, {15, 20}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TPlaybackControlLayer& layer = Layer();
        TFakePlaybackCommDriver& driver = DriverOf(int(i));
        driver.HoldAnswers = true;
        layer.Pause();
        layer.Seek(rlmPrior, false, FrameTime(cases[i].Decoded));
        driver.AnswerAll(); // the locate: the layer asks for the frame
        Settle();
        // The owner lists the motion frames while that frame is on its way.
        TInt64List listed = List({10, 20, 30});
        layer.SetMotionFrames(&listed);
        driver.HoldAnswers = false;
        driver.AnswerAll();
        AwaitIdle();
        EXPECT_EQ(FramesOf(int(i)), std::vector<std::int64_t>{cases[i].Decoded});
        layer.NextFrame();
        AwaitIdle();
        EXPECT_EQ(FramesOf(int(i)).back(), cases[i].Next) << "after frame " << cases[i].Decoded;
        layer.SetMotionFrames(nullptr);
    }
}

} // namespace
