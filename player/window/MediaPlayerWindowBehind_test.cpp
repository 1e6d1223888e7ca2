// The main window with its real camera panes while one camera stops answering: "Cam1" plays its
// recordings from disk, "Cam2" the same pictures through a driver whose answers the test holds.
// Half a second after Cam2 stopped answering the others and the clock go on without it: the
// date-time display and Cam1 move on, Cam2 keeps its last picture and its painted status bar says
// that it is late; once its answers come again it takes the time shown again and the line goes.
// A seek the held camera keeps under way shows that a Stop pressed meanwhile keeps the player
// stopped when the seek ends. The timers run on a fake clock moved one millisecond at a time; the disk, the
// decoders and the compositions run on their own threads, waited for (Cam2's held answers excepted).
#include "player/window/MediaPlayerWindow.h"

#include "foundation/l10n/DTraducao.h"
#include "platform/base/DateTime.h"
#include "platform/base/DateTimeFormat.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"
#include "playback/pipeline/FakePlaybackCommDriver.h"
#include "player/camera/PlaybackCamera.h"
#include "player/camera/PlaybackCameraBarsTestSupport.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/ShadowLabel.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kFrames = 300;
constexpr int kGop = 10;
constexpr int kPerSecond = 10;

class MediaPlayerWindowBehind : public TRecordedCamerasWindowTest {
protected:
    void SetUp() override {
        start_ = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
        ASSERT_NO_FATAL_FAILURE(RecordNumberedCameras(2, QSize(128, 96), kFrames, kGop, start_, kPerSecond));
        StartWindowTimers();
        window_ = new TF_MediaPlayer(
            TMediaPlayerOptions(), objects_,
            [this](const TMediaPlayerPlaybackCameraData& Data, const TMediaPlayerObjectData& Object,
                   const TMediaPlayerOptions& Options) { return MakePane(Data, Object, Options); },
            clock_);
        window_->show();
        Run(1);
        ASSERT_EQ(window_->Matrix().GetObjectCount(), 2);
        ASSERT_NE(late_, nullptr);
        ASSERT_TRUE(RunUntil([this] {
            return Pane(0).FrameInfo().FrameNum >= 0 && Pane(1).FrameInfo().FrameNum >= 0;
        })) << "the first pictures";
    }

    // Cam2's pane plays the recorded pictures through an in-memory driver of each media kind.
    IMediaPlayerCamera* MakePane(const TMediaPlayerPlaybackCameraData& Data,
                                 const TMediaPlayerObjectData& Object, const TMediaPlayerOptions& Options) {
        if (Data.Name != QStringLiteral("Cam2"))
            return TMediaPlayerPlaybackCamera::Create(Data, Object, Options);
        TMediaPlayerPlaybackCameraData fake = Data;
        // The server type stands for the in-memory driver: no server driver is linked here.
        fake.DriverType = pdKestrovaServer;
        RegisterPlaybackCommDriverCreator(pdKestrovaServer,
                                          [] { return std::make_unique<TFakePlaybackCommDriver>(); });
        IMediaPlayerCamera* pane = TMediaPlayerPlaybackCamera::Create(fake, Object, Options);
        RegisterPlaybackCommDriverCreator(pdKestrovaServer, {});
        auto& camera = dynamic_cast<TPlaybackCamera&>(*pane->Widget());
        for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata}) {
            auto* driver = dynamic_cast<TFakePlaybackCommDriver*>(camera.Layer(kind).Driver());
            driver->MediaKind = kind;
            driver->FirstTime = start_;
            driver->FramesPerSecond = kPerSecond;
        }
        late_ = dynamic_cast<TFakePlaybackCommDriver*>(camera.Layer(mkVideo).Driver());
        for (int i = 0; i < int(frames_.size()); ++i)
            late_->Frames.push_back(
                {frames_[std::size_t(i)].Bytes, frames_[std::size_t(i)].FrameType, i % kGop == 0});
        return pane;
    }

    TPlaybackCamera& Pane(int Index) const {
        return *dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(Index));
    }

    // Work of the disk or a decoder is outstanding for a pane whose answers are not held.
    bool Busy() const {
        if (!window_)
            return false;
        for (int i = 0; i < window_->Matrix().GetObjectCount(); ++i)
            for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata}) {
                const TPlaybackCameraLayer& layer = Pane(i).Layer(kind);
                if (layer.Driver() == late_ && late_->HoldAnswers)
                    continue;
                if (PipelineWorking(layer) || layer.DecodingNextAheadNow())
                    return true;
            }
        return false;
    }

    void Run(int Ms) override {
        RunWhileWorking(Ms, [this] { return Busy(); });
    }

    // Runs until Condition holds (the panes compose on their own pool), at most a generous time.
    bool RunUntil(const std::function<bool()>& Condition) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!Condition() && std::chrono::steady_clock::now() < deadline) {
            Run(1);
            std::this_thread::sleep_for(100us);
        }
        return Condition();
    }

    TDateTime start_ = 0;
    TFakePlaybackCommDriver* late_ = nullptr;
};

TEST_F(MediaPlayerWindowBehind, ALatePaneKeepsItsPictureAndSaysSoWhileTheOthersAndTheClockGoOn) {
    const QString line = GetLocalizedText(QStringLiteral("IDS_25033"));
    TPlaybackCamera& punctual = Pane(0);
    TPlaybackCamera& late = Pane(1);
    QTest::mouseClick(window_->btnPlayForward, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return late.FrameInfo().FrameNum >= 5; })) << "Cam2 plays";

    // Cam2 stops answering.
    late_->HoldAnswers = true;
    ASSERT_TRUE(RunUntil([&] { return late.Layer(mkVideo).Behind(); })) << "Cam2 is never behind";
    const std::int64_t kept = late.FrameInfo().FrameNum;
    const TDateTime from = window_->GetCurrentTime();
    const std::int64_t punctualFrom = punctual.FrameInfo().FrameNum;
    Run(1500);
    EXPECT_TRUE(late.Layer(mkVideo).Behind());
    // The clock, the date-time display and Cam1 went on; Cam2 keeps its picture and says why.
    EXPECT_GE(window_->GetCurrentTime() - from, 1.2 / 86400.0);
    EXPECT_TRUE(RunUntil([&] { return ScreenShowsPlayback(*window_); })) << ScreenLag(*window_);
    EXPECT_TRUE(window_->lblDateTime->Text().contains(TimeToStr(window_->GetCurrentTime())))
        << window_->lblDateTime->Text().toStdString();
    EXPECT_GE(punctual.FrameInfo().FrameNum, punctualFrom + 12);
    EXPECT_EQ(late.FrameInfo().FrameNum, kept);
    EXPECT_FALSE(late.WaitingFirstFrame());
    EXPECT_EQ(late.StatusText(), line);
    EXPECT_TRUE(RunUntil([&] { return PaintsStatusBar(late, line, slWarning); })) << "Cam2's bar";
    EXPECT_EQ(punctual.StatusText(), QString());

    // Its answers come again: it takes the time shown again and the line goes.
    late_->HoldAnswers = false;
    late_->AnswerAll();
    EXPECT_TRUE(RunUntil([&] { return !late.Layer(mkVideo).Behind() && late.FrameInfo().FrameNum > kept; }))
        << "Cam2 never came back";
    EXPECT_TRUE(RunUntil([&] {
        return late.StatusText().isEmpty() && !PaintsStatusBar(late, line, slWarning);
    })) << late.StatusText().toStdString();
    EXPECT_EQ(window_->ControlManager().State(), stPlaying);
}

// A seek pauses the playing cameras and plays again once it ends, unless the person stopped them
// meanwhile: Stop pressed while Cam2's answers keep the seek under way leaves the player stopped.
TEST_F(MediaPlayerWindowBehind, AStopPressedWhileASeekIsUnderWayKeepsThePlayerStoppedWhenTheSeekEnds) {
    QTest::mouseClick(window_->btnPlayForward, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return Pane(1).FrameInfo().FrameNum >= 5; })) << "Cam2 plays";
    late_->HoldAnswers = true;
    QTest::mouseClick(window_->btnSeekForward, Qt::LeftButton);
    Run(1);
    ASSERT_TRUE(window_->ControlManager().Seeking()) << "the seek waits for Cam2";
    ASSERT_TRUE(window_->btnStop->isEnabled());
    QTest::mouseClick(window_->btnStop, Qt::LeftButton);
    late_->HoldAnswers = false;
    late_->AnswerAll();
    ASSERT_TRUE(RunUntil([&] { return !window_->ControlManager().Seeking() && !Busy(); })) << "the seek ends";
    // The seek's frames land; from then on nothing moves.
    Run(200);
    const TDateTime stoppedAt = window_->GetCurrentTime();
    Run(1000);
    EXPECT_EQ(window_->ControlManager().State(), stStopped);
    EXPECT_EQ(window_->GetCurrentTime(), stoppedAt)
        << (window_->GetCurrentTime() - stoppedAt) * 86400000.0 << " ms later";
}

} // namespace
