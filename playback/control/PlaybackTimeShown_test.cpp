// The time shown and what each camera shows, over timelines of the test's own: cameras with gaps,
// a camera recording past the others, frames of one time and a clock set back. Each case starts
// paused on a moment, then steps and seeks through the control manager as the player's buttons do;
// after each action every camera's frame and the time shown are checked. The timers run on the
// virtual clock; reading and decoding take no virtual time (ControlTestSupport.h).
#include "playback/control/PlaybackTimeShown.h"

#include "playback/control/ControlTestSupport.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Times of a camera's frames, in ms from noon.
using TTimeline = std::vector<std::int64_t>;

// Count frames every Every ms from From.
TTimeline Every(std::int64_t From, int Count, std::int64_t Every = 40) {
    TTimeline times;
    for (int i = 0; i < Count; ++i)
        times.push_back(From + i * Every);
    return times;
}

TTimeline Then(TTimeline First, const TTimeline& Second) {
    First.insert(First.end(), Second.begin(), Second.end());
    return First;
}

// What a person does, and what every camera then shows.
struct TAction {
    // '>' and '<' a frame step; 'n' and 'p' a seek to Ms finding the next or the prior frame;
    // 'F' and 'B' the seek buttons: Ms milliseconds forward or back from the time shown.
    char Kind;
    std::int64_t Ms = 0;
    // The time shown after it (ms), and each camera's frame (-1: none).
    std::int64_t Shown = 0;
    std::vector<std::int64_t> Frames;
};

struct TCase {
    const char* Name;
    std::vector<TTimeline> Cameras;
    // Where the case starts, paused: a seek to this time, finding the next frame.
    std::int64_t StartMs;
    std::vector<TAction> Actions;
};

class PlaybackTimeShown : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        manager_ = std::make_unique<TPlaybackControlManager>(clock_);
    }
    void TearDown() override {
        manager_.reset();
        FreeSharedTimerEngine();
        ControlTest::TearDown();
    }

    // Cameras over the timelines, their sessions open, paused. Kinds gives each one's media kind
    // (pictures when left out).
    void Open(const std::vector<TTimeline>& Cameras, const std::vector<TMediaKind>& Kinds = {}) {
        for (const TTimeline& timeline : Cameras) {
            auto& layer = NewCamera<TPlaybackSynchronizationLayer>(false);
            TFakePlaybackCommDriver& driver = DriverOf(int(cameras_.size()) - 1);
            if (layers_.size() < Kinds.size()) {
                layer.MediaKind = Kinds[layers_.size()];
                driver.MediaKind = layer.MediaKind;
            }
            ASSERT_LE(timeline.size(), std::size_t(kFrames));
            driver.Frames.resize(timeline.size());
            for (const std::int64_t ms : timeline)
                driver.Times.push_back(IncMilliSecond(T0(), ms));
            layers_.push_back(&layer);
            manager_->AddControlLayer(&layer);
            manager_->SyncManager().AddSyncLayer(&layer);
            layer.Connect();
        }
        Settle();
        manager_->OpenPlaybackSession(TPlaybackTimePeriod(), psHotStorage);
        Settle();
        manager_->Pause();
        // As after the player's first play: frames are shown by the synchronisation.
        manager_->SyncManager().Active = true;
    }

    void Do(const TAction& Action) {
        switch (Action.Kind) {
        case '>':
            manager_->NextFrame();
            break;
        case '<':
            manager_->PriorFrame();
            break;
        case 'n':
        case 'p':
            manager_->Seek(IncMilliSecond(T0(), Action.Ms), Action.Kind == 'n' ? rlmNext : rlmPrior, false);
            break;
        case 'F':
        case 'B':
            manager_->Seek(std::int32_t(Action.Ms / 1000), Action.Kind == 'F' ? pdForward : pdBackward,
                           false);
            break;
        }
        // What it moved is shown once no camera is busy with it.
        for (int i = 0; i < 50 && (manager_->Seeking() || manager_->StepsPending()); ++i)
            Tick(10);
        Tick(10);
    }

    std::int64_t ShownMs() const {
        return DateTimeToMilliseconds(manager_->LastTime()) - DateTimeToMilliseconds(T0());
    }
    std::vector<std::int64_t> Frames() const {
        std::vector<std::int64_t> frames;
        for (const TPlaybackSynchronizationLayer* layer : layers_)
            frames.push_back(layer->Shown().Shows() ? layer->Shown().Frame.FrameNum : -1);
        return frames;
    }

    std::unique_ptr<TPlaybackControlManager> manager_;
    std::vector<TPlaybackSynchronizationLayer*> layers_;
};

} // namespace

TEST_F(PlaybackTimeShown, StepsAndSeeksMoveTheTimeShownAndEveryCameraShowsItsFrameOfIt) {
    // Frames 10 and 11 of one time; frame 11 recorded with a clock set back by 200 ms.
    const TTimeline oneTime = Then(Every(0, 11), Every(400, 10));
    const TTimeline setBack = Then(Every(0, 11), Every(200, 10));
    const TTimeline regular = Every(0, 20);
    const TCase cases[] = {
        {"frames of one time, alone",
         {oneTime},
         360,
         {{'>', 0, 400, {10}},
          {'>', 0, 400, {11}},
          {'>', 0, 440, {12}},
          {'>', 0, 480, {13}},
          {'<', 0, 440, {12}},
          {'<', 0, 400, {11}},
          {'<', 0, 400, {10}},
          {'<', 0, 360, {9}}}},
        {"frames of one time, beside another camera",
         {oneTime, regular},
         360,
         {{'>', 0, 400, {10, 10}},
          {'>', 0, 400, {11, 10}},
          {'>', 0, 440, {12, 11}},
          {'<', 0, 400, {11, 10}},
          {'<', 0, 400, {10, 9}},
          {'<', 0, 360, {9, 9}}}},
        {"a clock set back, alone",
         {setBack},
         360,
         {{'>', 0, 400, {10}},
          {'>', 0, 200, {11}},
          {'>', 0, 240, {12}},
          {'>', 0, 280, {13}},
          {'<', 0, 240, {12}},
          {'<', 0, 200, {11}},
          {'<', 0, 400, {10}},
          {'<', 0, 360, {9}}}},
        {"a clock set back, beside another camera",
         {setBack, regular},
         360,
         {{'>', 0, 400, {10, 10}}, {'>', 0, 400, {11, 10}}, {'>', 0, 400, {12, 10}}, {'<', 0, 360, {12, 9}}}},
        // A camera recording past the others' end, after a gap of every camera.
        {"seeks and steps over a gap of every camera",
         {Every(0, 50), Then(Every(0, 25), Every(10000, 25))},
         1200,
         {{'F', 5000, 10000, {49, 25}},
          {'F', 5000, 10960, {49, 49}},
          {'B', 5000, 1960, {49, 24}},
          {'>', 0, 10000, {49, 25}},
          {'<', 0, 1960, {49, 24}},
          {'n', 5000, 10000, {49, 25}},
          {'p', 5000, 1960, {49, 24}},
          {'B', 5000, 0, {0, 0}},
          {'<', 0, 0, {0, 0}}}},
        // A camera whose recordings start later than the others'.
        {"a camera starting later",
         {Every(0, 50), Every(1000, 25)},
         1000,
         {{'<', 0, 960, {24, -1}},
          {'>', 0, 1000, {25, 0}},
          {'p', 500, 480, {12, -1}},
          {'n', 990, 1000, {25, 0}}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        cameras_.clear();
        layers_.clear();
        presented_.clear();
        manager_ = std::make_unique<TPlaybackControlManager>(clock_);
        ASSERT_NO_FATAL_FAILURE(Open(c.Cameras));
        Do({'n', c.StartMs, 0, {}});
        ASSERT_EQ(ShownMs(), c.StartMs);
        for (std::size_t i = 0; i < c.Actions.size(); ++i) {
            const TAction& action = c.Actions[i];
            SCOPED_TRACE("action " + std::to_string(i + 1) + " '" + action.Kind + "'");
            Do(action);
            EXPECT_EQ(Frames(), action.Frames);
            EXPECT_EQ(ShownMs(), action.Shown);
        }
    }
}

// Playing backward over a gap of every camera, past a camera that recorded later than the other,
// while the other camera's frames come late (its driver holds every answer for 60 ms): whenever the
// time is told, every camera shows its frame at or before it, and a camera that recorded at or
// before it shows a picture, at normal speed and at one that skips to key frames alike.
TEST_F(PlaybackTimeShown, PlayingBackwardOverAGapWithACameraLateNoCameraGoesWithoutItsPicture) {
    for (const TPlaybackSpeed speed : {ps1x, psF8x}) {
        SCOPED_TRACE(int(speed));
        cameras_.clear();
        layers_.clear();
        manager_ = std::make_unique<TPlaybackControlManager>(clock_);
        ASSERT_NO_FATAL_FAILURE(Open({Every(0, 50), Then(Every(0, 25), Every(10000, 25))}));
        manager_->SetSpeed(speed);
        Do({'p', 10960, 0, {}});
        ASSERT_EQ(Frames(), (std::vector<std::int64_t>{49, 49}));
        std::vector<std::int64_t> told;
        std::string wrong;
        const auto check = [&] {
            const std::int64_t now = ShownMs();
            if (!told.empty() && told.back() == now)
                return;
            told.push_back(now);
            for (std::size_t i = 0; i < layers_.size(); ++i) {
                const TPlaybackShownFrame& shown = layers_[i]->Shown();
                const std::int64_t at = shown.Shows() ? DateTimeToMilliseconds(shown.Frame.Timestamp) -
                                                            DateTimeToMilliseconds(T0())
                                                      : -1;
                // Every camera recorded at or before every time the walk passes.
                if (!shown.Shows() || at > now)
                    wrong += " at " + std::to_string(now) + " camera " + std::to_string(i) + " shows " +
                             std::to_string(at) + ";";
            }
        };
        DriverOf(0).HoldAnswers = true;
        manager_->Play(pdBackward);
        for (int ms = 0; ms < 6000 && ShownMs() > 100; ++ms) {
            if (ms % 60 == 0)
                DriverOf(0).AnswerAll();
            Tick(1);
            check();
        }
        EXPECT_TRUE(wrong.empty()) << wrong;
        // The walk went down through the later camera's recording and on below the gap.
        EXPECT_LT(told.back(), 1900);
        for (std::size_t i = 1; i < told.size(); ++i)
            ASSERT_LE(told[i], told[i - 1]) << "the time went up at " << i;
        DriverOf(0).HoldAnswers = false;
        DriverOf(0).AnswerAll();
    }
}

// A frame step pressed where no camera has a frame further that way takes nothing away: the frame a
// metadata layer holds for the time shown to reach it stays held.
TEST_F(PlaybackTimeShown, AStepAtTheEndTakesNothingAway) {
    ASSERT_NO_FATAL_FAILURE(Open({Every(0, 20), Every(0, 20, 50)}, {mkVideo, mkMetadata}));
    // The seek found the metadata frame of 800 ms, held until the time shown reaches it.
    Do({'n', 760, 0, {}});
    ASSERT_EQ(Frames(), (std::vector<std::int64_t>{19, -1}));
    TPlaybackSynchronizationLayer& metadata = *layers_[1];
    ASSERT_TRUE(metadata.FrameHeld());
    ASSERT_EQ(metadata.HeldFrame().FrameNum, 16);
    manager_->NextFrame();
    Tick(10);
    EXPECT_FALSE(manager_->StepsPending());
    EXPECT_TRUE(metadata.FrameHeld());
    EXPECT_EQ(metadata.HeldFrame().FrameNum, 16);
    EXPECT_EQ(Frames(), (std::vector<std::int64_t>{19, -1}));
}
