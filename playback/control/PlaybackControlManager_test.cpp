#include "playback/control/PlaybackControlManager.h"

#include "playback/control/ControlTestSupport.h"
#include "playback/control/PlaybackSynchronization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

struct TManagerEvents : TObject {
    std::vector<bool> SeekEnds;
    std::vector<TDateTime> SeekStarts;
    std::vector<std::int64_t> FramesPresented;
    void SeekEnded(TObject*, bool success) { SeekEnds.push_back(success); }
    void SeekStarted(TObject*, TDateTime time) { SeekStarts.push_back(time); }
    void FramePresented(TObject*, const TPlaybackMetadata& metadata) {
        FramesPresented.push_back(metadata.FrameNum);
    }
};

// Cameras of the player: synchronisation layers attached to one control manager and its
// synchronisation manager, all on the virtual clock.
class PlaybackControlManager : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        manager_ = std::make_unique<TPlaybackControlManager>(clock_);
        manager_->OnSeekEnded = TPlaybackSeekEndedEvent::Of<&TManagerEvents::SeekEnded>(&events_);
        manager_->OnSeekStarted = TPlaybackSeekStartedEvent::Of<&TManagerEvents::SeekStarted>(&events_);
        manager_->OnFramePresented =
            TPlaybackFramePresentedEvent::Of<&TManagerEvents::FramePresented>(&events_);
    }
    void TearDown() override {
        manager_.reset();
        // The default timer family's engine, made by the test that needs it.
        FreeSharedTimerEngine();
        ControlTest::TearDown();
    }

    TPlaybackSynchronizationLayer& AddCamera(bool open = false, const QString& name = QString()) {
        auto& layer = NewCamera<TPlaybackSynchronizationLayer>(false, name);
        manager_->AddControlLayer(&layer);
        manager_->SyncManager().AddSyncLayer(&layer);
        layer.Connect();
        Settle();
        if (open)
            OpenSession();
        return layer;
    }
    void OpenSession() {
        manager_->OpenPlaybackSession(TPlaybackTimePeriod(), psHotStorage);
        Settle();
    }
    // Seeks every camera and waits until the seek ended and what it found is shown.
    void Seek(TDateTime time, TPlaybackRecordLocateMethod method = rlmPrior) {
        const std::size_t ends = events_.SeekEnds.size();
        manager_->Seek(time, method, false);
        ASSERT_TRUE(SettleUntil([&] { return events_.SeekEnds.size() > ends; }));
        Tick(2);
    }
    void AwaitStep() {
        AwaitIdle();
        Tick(2);
    }
    // The frames every camera showed are the same; gives them.
    std::vector<std::int64_t> CommonFrames(int cameras) const {
        for (int i = 1; i < cameras; ++i)
            EXPECT_EQ(FramesOf(i), FramesOf(0)) << "camera " << i;
        for (int i = 0; i < cameras; ++i)
            EXPECT_EQ(PicturesOf(i), FramesOf(i)) << "camera " << i;
        return FramesOf(0);
    }

    std::unique_ptr<TPlaybackControlManager> manager_;
    TManagerEvents events_;
};

TEST_F(PlaybackControlManager, PlaysThreeCamerasOnOneClock) {
    for (int i = 0; i < 3; ++i)
        AddCamera();
    OpenSession();
    manager_->Pause();
    Seek(FrameTime(10));
    EXPECT_EQ(events_.SeekEnds, std::vector<bool>{true});
    EXPECT_EQ(CommonFrames(3), std::vector<std::int64_t>{10}) << "shown before the first play";

    // Paused the clock stands at the time shown; play starts it there.
    presented_.clear();
    const std::int64_t start = elapsed_;
    manager_->Play(pdForward);
    AwaitIdle();
    Tick(403);
    EXPECT_EQ(CommonFrames(3), Range(11, 20));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TimesOf(i), TimesOf(0)) << "no skew between cameras";
    // Each frame when the clock reaches its time: 40 ms apart, the first one 40 ms after frame 10
    // once every camera has its next frame (a tick or two after the press).
    const std::vector<std::int64_t> times = TimesOf(0);
    ASSERT_FALSE(times.empty());
    EXPECT_NEAR(double(times[0] - start), 41, 1.0);
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(double(times[i] - times[0]), double(40 * i), 1.0) << "frame " << 11 + i;
    EXPECT_EQ(manager_->LastTime(), FrameTime(20));
    EXPECT_EQ(events_.FramesPresented.back(), 20);
}

// Cameras whose pipelines decode their next frame ahead start the clock once every one has done
// so: the first frames wait for the slowest camera's second, then all play on time.
TEST_F(PlaybackControlManager, TheClockStartsOnceEveryCameraDecodedItsNextFrameAhead) {
    for (int i = 0; i < 2; ++i) {
        AddCamera();
        DecodeAhead(i);
    }
    OpenSession();
    // Camera 2 reads its first frame, then its second waits in the driver.
    DriverOf(1).HoldAnswers = true;
    manager_->Play(pdForward);
    ASSERT_TRUE(
        SettleUntil([&] { return !DriverOf(1).HeldFor(TFakePlaybackCommDriver::rkFrame, 0).empty(); }));
    DriverOf(1).Answer(DriverOf(1).HeldFor(TFakePlaybackCommDriver::rkFrame, 0).front());
    ASSERT_TRUE(
        SettleUntil([&] { return !DriverOf(1).HeldFor(TFakePlaybackCommDriver::rkFrame, 1).empty(); }));
    Tick(200);
    EXPECT_TRUE(presented_.empty()) << "nothing shown while a second frame is still decoded";

    DriverOf(1).HoldAnswers = false;
    DriverOf(1).AnswerAll();
    ASSERT_TRUE(SettleUntil(
        [&] { return cameras_[0]->Layer->NextAheadReady() && cameras_[1]->Layer->NextAheadReady(); }));
    const std::int64_t start = elapsed_;
    Tick(170);
    EXPECT_EQ(CommonFrames(2), Range(0, 4));
    EXPECT_EQ(TimesOf(1), TimesOf(0)) << "no skew between cameras";
    const std::vector<std::int64_t> times = TimesOf(0);
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(double(times[i] - start), double(1 + 40 * i), 1.0) << "frame " << i;
}

// A camera whose frames are shown ahead of their time (sound) is that far ahead of the others, but
// the current time stays with the clock.
TEST_F(PlaybackControlManager, AFrameShownAheadOfItsTimeDoesNotMoveTheCurrentTimeAhead) {
    AddCamera();
    AddCamera().PresentationLead = 100;
    OpenSession();
    manager_->Pause();
    Seek(FrameTime(10));
    manager_->Play(pdForward);
    AwaitIdle();
    Tick(403);
    EXPECT_EQ(FramesOf(0), Range(10, 20));
    EXPECT_EQ(FramesOf(1), Range(10, 22));
    EXPECT_GE(manager_->LastTime(), FrameTime(19));
    EXPECT_LE(manager_->LastTime(), FrameTime(20));
}

TEST_F(PlaybackControlManager, PausesAndStepsEveryCameraBothWays) {
    for (int i = 0; i < 3; ++i)
        AddCamera();
    OpenSession();
    manager_->Play(pdForward);
    AwaitIdle();
    Tick(150);
    manager_->Pause();
    Tick(100);
    const std::vector<std::int64_t> played = CommonFrames(3);
    ASSERT_GE(played.size(), 3u);
    Tick(200);
    EXPECT_EQ(FramesOf(0).size(), played.size()) << "nothing moves while paused";
    const std::int64_t last = played.back();

    manager_->NextFrame();
    AwaitStep();
    manager_->NextFrame();
    AwaitStep();
    manager_->PriorFrame();
    AwaitStep();
    manager_->PriorFrame();
    AwaitStep();
    manager_->PriorFrame();
    AwaitStep();
    std::vector<std::int64_t> expected = played;
    for (const std::int64_t offset : {1, 2, 1, 0, -1})
        expected.push_back(last + offset);
    EXPECT_EQ(CommonFrames(3), expected);

    // Steps are for a paused manager only.
    manager_->Play(pdForward);
    AwaitIdle();
    manager_->Stop();
    const std::size_t shown = presented_.size();
    manager_->NextFrame();
    manager_->PriorFrame();
    AwaitStep();
    EXPECT_EQ(presented_.size(), shown);
}

// Playing ends where the recordings end: a camera whose recording ends first, or that has none,
// pauses alone; once every camera reached its end the manager is paused too. Playing on from there
// the other way plays every camera again, whichever camera ends at once.
TEST_F(PlaybackControlManager, PausesOnceEveryCameraReachedTheEndOfItsRecording) {
    for (int i = 0; i < 3; ++i)
        AddCamera();
    DriverOf(0).Frames.clear(); // a camera without this media, first
    DriverOf(2).Frames.resize(60);
    OpenSession();
    int changes = 0;
    struct TCounter : TObject {
        int* Count = nullptr;
        void Changed(TObject*) { ++*Count; }
    } counter;
    counter.Count = &changes;
    manager_->OnStateChanged = TNotifyEvent::Of<&TCounter::Changed>(&counter);
    manager_->Pause();
    Seek(FrameTime(40));
    manager_->SetSpeed(psF2x);
    manager_->Play(pdForward);
    ASSERT_TRUE(SettleUntil([&] {
        Tick(1);
        return cameras_[2]->Layer->EndReached();
    }));
    EXPECT_EQ(FramesOf(2).back(), 59);
    EXPECT_EQ(manager_->State(), stPlaying) << "camera 2 still plays";
    EXPECT_EQ(cameras_[1]->Layer->State(), stPlaying);
    ASSERT_TRUE(SettleUntil([&] {
        Tick(1);
        return manager_->State() == stPaused;
    }));
    EXPECT_EQ(FramesOf(1).back(), 99);
    EXPECT_TRUE(cameras_[1]->Layer->EndReached());
    EXPECT_EQ(changes, 3) << "paused for the seek, played, paused at the end";

    // Backward from the end: the camera without frames ends at once, before the others start.
    presented_.clear();
    manager_->Play(pdBackward);
    Tick(100);
    EXPECT_EQ(manager_->State(), stPlaying);
    EXPECT_GE(FramesOf(1).size(), 4u);
    EXPECT_EQ(FramesOf(1), Range(98, 98 - std::int64_t(FramesOf(1).size()) + 1, -1));
}

// A camera without records (as one without sound) whose session opens before the others' ends at
// once, as the player starts playing: the manager plays on, and so do the others once open.
TEST_F(PlaybackControlManager, ACameraWithoutRecordsOpeningFirstLeavesTheOthersPlaying) {
    for (int i = 0; i < 3; ++i)
        AddCamera();
    DriverOf(0).Frames.clear();
    DriverOf(1).HoldAnswers = true;
    DriverOf(2).HoldAnswers = true;
    manager_->OpenPlaybackSession(TPlaybackTimePeriod(), psHotStorage);
    manager_->Play(pdForward);
    Settle();
    ASSERT_TRUE(cameras_[0]->Layer->EndReached());
    EXPECT_EQ(manager_->State(), stPlaying);
    for (int i : {1, 2}) {
        DriverOf(i).HoldAnswers = false;
        DriverOf(i).AnswerAll();
    }
    AwaitIdle();
    Tick(200);
    EXPECT_EQ(manager_->State(), stPlaying);
    EXPECT_GE(FramesOf(1).size(), 3u);
    EXPECT_EQ(FramesOf(2), FramesOf(1));
    EXPECT_EQ(PicturesOf(1), FramesOf(1));
}

// A period without recordings: every camera ends at once, and playing ends too as soon as no
// camera's session is still opening (one might bring records); playing it again ends at once.
TEST_F(PlaybackControlManager, PlayingAPeriodWithoutRecordingsEndsOnceEverySessionIsOpen) {
    for (int i = 0; i < 2; ++i) {
        AddCamera();
        DriverOf(i).Frames.clear();
    }
    // The second camera's session opens when its driver logs in again.
    cameras_[1]->Layer->Disconnect();
    Settle();
    OpenSession();
    manager_->Play(pdForward);
    Settle();
    ASSERT_TRUE(cameras_[0]->Layer->EndReached());
    EXPECT_EQ(manager_->State(), stPlaying) << "a session is still opening";
    cameras_[1]->Layer->Connect();
    ASSERT_TRUE(SettleUntil([&] { return cameras_[1]->Layer->IsSessionOpened(); }));
    EXPECT_EQ(manager_->State(), stPaused);
    manager_->Play(pdForward);
    EXPECT_EQ(manager_->State(), stPaused);
    EXPECT_TRUE(presented_.empty());
}

TEST_F(PlaybackControlManager, SeeksAndChangesSpeedForEveryCamera) {
    for (int i = 0; i < 3; ++i)
        AddCamera();
    OpenSession();
    manager_->Pause();
    Seek(FrameTime(50));
    manager_->SetSpeed(psF2x);
    EXPECT_FALSE(manager_->SyncManager().RealTime);
    manager_->Play(pdBackward);
    AwaitIdle();
    Tick(100);
    std::vector<std::int64_t> frames = CommonFrames(3);
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames, Range(50, 50 - std::int64_t(frames.size()) + 1, -1))
        << "backward, every frame, in order";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cameras_[std::size_t(i)]->Layer->Speed(), psF2x);

    // A seek while playing: every camera shows the frame found and plays on from it.
    presented_.clear();
    Seek(FrameTime(80));
    EXPECT_EQ(events_.SeekEnds.back(), true);
    EXPECT_EQ(events_.SeekStarts.back(), FrameTime(80));
    Tick(60);
    frames = CommonFrames(3);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames.front(), 80);
    EXPECT_EQ(frames, Range(80, 80 - std::int64_t(frames.size()) + 1, -1));
    EXPECT_EQ(manager_->State(), stPlaying);

    // Seconds back from the last frame shown: two seconds are 50 frames.
    manager_->Pause();
    Tick(50);
    const TDateTime last = manager_->LastTime();
    const std::int64_t lastFrame = FramesOf(0).back();
    presented_.clear();
    manager_->Seek(2, pdBackward, false);
    EXPECT_EQ(events_.SeekStarts.back(), last - 2000.0 / 86400000.0);
    ASSERT_TRUE(SettleUntil([&] { return !manager_->Seeking(); }));
    Tick(2);
    frames = CommonFrames(3);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NEAR(double(frames[0]), double(lastFrame - 50), 1.0);
}

TEST_F(PlaybackControlManager, ACameraWhoseSessionFailsToOpenIsDetachedAndTheOthersPlay) {
    AddCamera();
    TPlaybackSynchronizationLayer& broken = NewCamera<TPlaybackSynchronizationLayer>(false);
    manager_->AddControlLayer(&broken);
    manager_->SyncManager().AddSyncLayer(&broken);
    AddCamera();
    broken.Connect();
    Settle();
    DriverOf(1).FailOpen = true;
    // The owner detaches a camera whose recordings cannot be opened.
    struct TOwner : TObject {
        TPlaybackControlManager* Manager = nullptr;
        void Message(TObject* sender, TPlaybackMsgType type, const QString&) {
            auto* layer = static_cast<TPlaybackSynchronizationLayer*>(sender);
            if (type != pmError)
                return;
            Manager->RemoveControlLayer(layer);
            Manager->SyncManager().RemoveSyncLayer(layer);
        }
    } owner;
    owner.Manager = manager_.get();
    broken.OnPlaybackMsg = TPlaybackMsgEvent::Of<&TOwner::Message>(&owner);
    OpenSession();
    EXPECT_EQ(broken.Manager(), nullptr);
    EXPECT_FALSE(broken.IsSessionOpened());

    manager_->Play(pdForward);
    AwaitIdle();
    Tick(200);
    EXPECT_GE(FramesOf(0).size(), 4u);
    EXPECT_EQ(FramesOf(2), FramesOf(0));
    EXPECT_EQ(PicturesOf(2), FramesOf(2));
    EXPECT_TRUE(FramesOf(1).empty());
}

TEST_F(PlaybackControlManager, ACameraThatLogsInAgainRejoinsTheSessionAtTheLastTime) {
    AddCamera();
    TPlaybackSynchronizationLayer& returning = AddCamera(false, QStringLiteral("Camera 2"));
    OpenSession();
    manager_->SetSpeed(psF2x);
    manager_->Pause();
    Seek(FrameTime(30));
    const QString id =
        manager_->SessionIDs().GetItem(manager_->SessionIDs().IndexOf(QStringLiteral("camera 2"))).ID;

    returning.Disconnect();
    Settle();
    EXPECT_FALSE(returning.IsSessionOpened());
    presented_.clear();
    returning.Connect();
    ASSERT_TRUE(SettleUntil([&] { return !returning.Seeking() && returning.IsSessionOpened(); }));
    AwaitStep();
    EXPECT_EQ(DriverOf(1).SessionInfo().Data.ID, id) << "the camera keeps its session";
    EXPECT_EQ(returning.Speed(), psF2x);
    EXPECT_EQ(returning.State(), stPaused);
    EXPECT_EQ(FramesOf(1), std::vector<std::int64_t>{30});
    EXPECT_EQ(PicturesOf(1), std::vector<std::int64_t>{30});
}

TEST_F(PlaybackControlManager, GivesEachCameraOneSessionIDForAllItsMediaKinds) {
    TPlaybackSynchronizationLayer& video = AddCamera(false, QStringLiteral("Entrance"));
    TPlaybackSynchronizationLayer& audio =
        NewCamera<TPlaybackSynchronizationLayer>(false, QStringLiteral("ENTRANCE"));
    audio.MediaKind = mkAudio;
    manager_->AddControlLayer(&audio);
    audio.Connect();
    Settle();
    AddCamera(false, QStringLiteral("Yard"));
    OpenSession();
    EXPECT_EQ(manager_->SessionIDs().Count(), 2);
    EXPECT_EQ(DriverOf(0).SessionInfo().Data.ID, DriverOf(1).SessionInfo().Data.ID);
    EXPECT_NE(DriverOf(0).SessionInfo().Data.ID, DriverOf(2).SessionInfo().Data.ID);
    EXPECT_EQ(video.Manager(), manager_.get());

    manager_->ClosePlaybackSession();
    Settle();
    EXPECT_EQ(manager_->SessionIDs().Count(), 0);
    EXPECT_FALSE(video.IsSessionOpened());
    try {
        manager_->Play(pdForward);
        FAIL() << "Play without a session";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Playback session not opened"));
    }
}

TEST_F(PlaybackControlManager, ASeekNoCameraCanTakeEndsAtOnceAndSecondsNeedATime) {
    AddCamera();
    OpenSession();
    manager_->Seek(5, pdForward, false);
    EXPECT_TRUE(events_.SeekStarts.empty()) << "no frame shown and no seek made yet";
    // Every camera is stopped: nothing will answer this seek.
    manager_->Seek(FrameTime(10), rlmPrior, false);
    EXPECT_EQ(events_.SeekEnds, std::vector<bool>{false});
    EXPECT_FALSE(manager_->Seeking());
}

} // namespace

namespace {

struct TUpdates : TObject {
    int Count = 0;
    void Updated(TObject*) { ++Count; }
};

TEST_F(PlaybackControlManager, ExtendsTheSessionsEveryFiveSecondsWhileAskedTo) {
    // The default timer family's engine on the virtual clock, ticked by the test.
    CreateSharedTimerEngine(clock_, edCaller);
    manager_.reset();
    manager_ = std::make_unique<TPlaybackControlManager>(clock_);
    TUpdates updates;
    for (int i = 0; i < 2; ++i)
        AddCamera().OnPlaybackSessionUpdated = TNotifyEvent::Of<&TUpdates::Updated>(&updates);
    OpenSession();
    const auto run = [&](int ms) {
        for (int i = 0; i < ms; i += 10) {
            Tick(10);
            SharedTimerEngine()->Tick();
            Settle();
        }
    };
    run(6000);
    EXPECT_EQ(updates.Count, 0) << "switched off at first";
    manager_->SetAutoExtendSession(true);
    run(10000);
    EXPECT_EQ(updates.Count, 4) << "two cameras, twice";
    manager_->SetAutoExtendSession(false);
    run(10000);
    EXPECT_EQ(updates.Count, 4);
}

} // namespace

namespace {

TEST_F(PlaybackControlManager, DetachingTheLastCameraASeekWaitsForEndsTheSeek) {
    AddCamera();
    TPlaybackSynchronizationLayer& stuck = AddCamera();
    OpenSession();
    manager_->Pause();
    DriverOf(1).HoldAnswers = true; // its locate never comes back
    manager_->Seek(FrameTime(10), rlmPrior, false);
    ASSERT_TRUE(SettleUntil([&] { return !cameras_[0]->Layer->Seeking(); }));
    EXPECT_TRUE(events_.SeekEnds.empty()) << "one camera still seeks";
    manager_->RemoveControlLayer(&stuck);
    manager_->SyncManager().RemoveSyncLayer(&stuck);
    EXPECT_EQ(events_.SeekEnds, std::vector<bool>{true});
    EXPECT_FALSE(manager_->Seeking());
}

} // namespace

namespace {

// Frame steps pressed faster than the cameras show them: every camera's answers are held while
// the presses are made, so that each press after the first finds the first step still on its way.
class PlaybackControlManagerSteps : public PlaybackControlManager {
protected:
    static constexpr int kCameras = 3;

    void SetUp() override {
        PlaybackControlManager::SetUp();
        for (int i = 0; i < kCameras; ++i)
            AddCamera();
        OpenSession();
        manager_->Pause();
    }

    // Pauses on `frame` with nothing of it left to show.
    void StartAt(std::int64_t frame) {
        Seek(FrameTime(frame));
        presented_.clear();
    }
    void HoldAnswers(bool hold) {
        for (int i = 0; i < kCameras; ++i)
            DriverOf(i).HoldAnswers = hold;
    }
    // Each character is one press: '<' one frame back, '>' one forward.
    void Press(const std::string& presses) {
        for (const char press : presses) {
            if (press == '<')
                manager_->PriorFrame();
            else
                manager_->NextFrame();
            Settle();
        }
    }
    // Answers everything held and runs until every counted step was shown.
    void LetThemThrough() {
        HoldAnswers(false);
        for (int i = 0; i < kCameras; ++i)
            DriverOf(i).AnswerAll();
        AwaitIdle();
        Tick(100);
    }
};

TEST_F(PlaybackControlManagerSteps, EveryPressMadeWhileAStepIsOnItsWayMovesEveryCameraOneFrame) {
    struct TCase {
        std::int64_t Start;
        std::string Presses;
        std::vector<std::int64_t> Shown;
    };
    const TCase cases[] = {
        {50, "<<<<<", {49, 48, 47, 46, 45}},
        {50, ">>>>>", {51, 52, 53, 54, 55}},
        // A press the other way takes back one counted step; with none counted it is one more
        // step, taken once the one on its way was shown.
        {50, "<<><", {49, 48}},
        {50, "<>", {49, 50}},
        {50, "><<<", {51, 50, 49, 48}},
        // Presses beyond the first and last frames stop there.
        {2, "<<<<<", {1, 0}},
        {97, ">>>>>", {98, 99}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Presses + " from " + std::to_string(test.Start));
        StartAt(test.Start);
        HoldAnswers(true);
        Press(test.Presses);
        LetThemThrough();
        EXPECT_EQ(CommonFrames(kCameras), test.Shown);
        // Nothing is left counted: the next press moves from the frame shown.
        const std::int64_t last = test.Shown.back();
        const bool back = last == 99;
        presented_.clear();
        Press(back ? "<" : ">");
        AwaitStep();
        EXPECT_EQ(CommonFrames(kCameras), std::vector<std::int64_t>{back ? last - 1 : last + 1});
    }
}

// Playing, stopping, seeking and changing the speed forget the steps still counted; the step on
// its way is still shown, unless stopping or seeking cancelled it.
TEST_F(PlaybackControlManagerSteps, PlayStopSeekAndSpeedForgetTheCountedSteps) {
    struct TCase {
        const char* Name;
        std::function<void()> Action;
        std::vector<std::int64_t> Shown;
    };
    const TCase cases[] = {
        {"seek", [&] { manager_->Seek(FrameTime(20), rlmPrior, false); }, {20}},
        {"stop", [&] { manager_->Stop(); }, {}},
        {"speed", [&] { manager_->SetSpeed(psF2x); }, {49}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        manager_->Pause();
        manager_->SetSpeed(ps1x);
        StartAt(50);
        HoldAnswers(true);
        Press("<<<<");
        test.Action();
        LetThemThrough();
        EXPECT_EQ(CommonFrames(kCameras), test.Shown);
    }

    // Playing on from a step on its way plays forward from the frame it shows.
    manager_->Pause();
    StartAt(50);
    HoldAnswers(true);
    Press("<<<<");
    manager_->Play(pdForward);
    LetThemThrough();
    const std::vector<std::int64_t> played = CommonFrames(kCameras);
    ASSERT_GE(played.size(), 2u);
    EXPECT_EQ(played, Range(49, 49 + std::int64_t(played.size()) - 1));
}

// While a camera logs in again no frame is shown: the steps pressed meanwhile wait for it. Back at
// the last frame shown, it takes the first of them alone, up to the frame the others hold, and the
// rest with them.
TEST_F(PlaybackControlManagerSteps, StepsPressedWhileACameraLogsInAgainWaitForIt) {
    StartAt(50);
    TPlaybackControlLayer& returning = *cameras_[2]->Layer;
    returning.Disconnect();
    Settle();
    Press("<<<<");
    Tick(50);
    EXPECT_TRUE(presented_.empty()) << "nothing shown while a camera is away";
    returning.Connect();
    ASSERT_TRUE(SettleUntil([&] { return returning.IsSessionOpened() && !returning.Seeking(); }));
    AwaitIdle();
    Tick(100);
    EXPECT_EQ(FramesOf(0), Range(49, 47, -1));
    EXPECT_EQ(FramesOf(1), Range(49, 47, -1));
    EXPECT_EQ(FramesOf(2), Range(50, 47, -1));
}

// A press made while a seek looks for its frame steps from the frame the seek finds, and the seek
// still reports what it found.
TEST_F(PlaybackControlManagerSteps, APressDuringASeekStepsFromTheFrameTheSeekFinds) {
    StartAt(50);
    HoldAnswers(true);
    const std::size_t ends = events_.SeekEnds.size();
    manager_->Seek(FrameTime(30), rlmPrior, false);
    Press("<");
    LetThemThrough();
    EXPECT_EQ(CommonFrames(kCameras), (std::vector<std::int64_t>{30, 29}));
    ASSERT_EQ(events_.SeekEnds.size(), ends + 1);
    EXPECT_TRUE(events_.SeekEnds.back());
}

} // namespace
