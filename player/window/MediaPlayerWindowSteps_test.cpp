// Frame steps in the main window with its real camera panes, as a person meets them: an export of
// a camera recorded at 10 pictures a second with sound and a camera at 5 pictures a second, both
// without recordings from 14:00:10 to 14:05:00; and a camera recorded in H.265 open groups shown
// twice, once behind a privacy mask. The keys, the buttons and the timers are driven on a fake
// clock; each check reads the picture a pane composed, its frame description, its band and status,
// and the window's date and time.
#include "player/window/MediaPlayerWindow.h"

#include "platform/audio/AudioSink.h"
#include "platform/base/DateTime.h"
#include "platform/base/DateTimeFormat.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/pipeline/PipelineTestSupport.h"
#include "player/audio/AudioOutput.h"
#include "player/camera/PlaybackCamera.h"
#include "player/camera/PlaybackPoolsTestSupport.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/KestSeekTimeLabel.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "presentation/render/VideoRenderEngine.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/ShadowLabel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The number a pane's picture shows, read from a composition the pane makes after the call on its
// render pool once the screen shows the window's moment, along a row below its bars, its band and
// a mask of the middle of its left column.
int FreshlyComposedNumber(TF_MediaPlayer& Window, TPlaybackCamera& Pane) {
    EXPECT_TRUE(SettleUntil([&] { return ScreenShowsPlayback(Window); }))
        << "the screen lags:" << ScreenLag(Window);
    const std::thread::id main = std::this_thread::get_id();
    auto compositions = std::make_shared<std::atomic<int>>(0);
    // Compositions hold the bitmap lock while they run this hook: it changes between them.
    Pane.BloquearBitmap();
    Pane.OnBeforeUpdateBitmap = [compositions, main](TVideoRender*) {
        if (std::this_thread::get_id() != main)
            ++*compositions;
    };
    Pane.DesbloquearBitmap();
    Pane.RequestComposition();
    const bool composed = SettleUntil([&] { return *compositions > 0; });
    Pane.BloquearBitmap();
    Pane.OnBeforeUpdateBitmap = nullptr;
    Pane.DesbloquearBitmap();
    EXPECT_TRUE(composed) << "no composition";
    TFastDIB picture;
    static_cast<TVideoRenderEngineGDI*>(Pane.Engine())->CopyPresented(picture);
    if (picture.Width() <= 0)
        return -1;
    return ReadFrameNumber(picture, picture.AbsHeight() * 7 / 8);
}

// The main window over the cameras of objects_, with real panes.
class TStepsWindowTest : public TRecordedCamerasWindowTest {
protected:
    void Open() {
        StartWindowTimers();
        window_ =
            new TF_MediaPlayer(TMediaPlayerOptions(), objects_, &TMediaPlayerPlaybackCamera::Create, clock_);
        window_->show();
        Run(1);
        ASSERT_EQ(window_->Matrix().GetObjectCount(), objects_.Cameras.size());
    }

    TPlaybackCamera& Pane(int Index) const {
        return *dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(Index));
    }

    // Work of the disk or a decoder is outstanding for some pane.
    bool Busy() const {
        if (!window_)
            return false;
        for (int i = 0; i < window_->Matrix().GetObjectCount(); ++i) {
            for (const TMediaKind kind : {mkVideo, mkAudio, mkMetadata}) {
                const TPlaybackCameraLayer& layer = Pane(i).Layer(kind);
                if (PipelineWorking(layer) || layer.DecodingNextAheadNow())
                    return true;
            }
        }
        return false;
    }

    // Ms of virtual time, one millisecond at a time (RunWhileWorking); at each the sound output
    // takes what it was given.
    void Run(int Ms) override {
        for (int i = 0; i < Ms; ++i) {
            RunWhileWorking(1, [this] { return Busy(); });
            if (TAudioOutputEngine* engine = window_ ? window_->AudioOutput().Engine() : nullptr)
                engine->Pass();
        }
    }

    void Press(const QString& Key) {
        QKeyEvent event(QEvent::KeyPress, Key == QStringLiteral(">") ? Qt::Key_Greater : Qt::Key_Less,
                        Qt::NoModifier, Key);
        QApplication::sendEvent(window_.data(), &event);
    }

    // The window's time (ms of GapSpanAt) is Ms, as its date and time say, and each pane shows the
    // picture of its record Frames[i], as its picture, its description, no band and no error say.
    void ExpectShown(std::int64_t Ms, const std::vector<int>& Frames, const std::vector<int>& Pictures = {}) {
        EXPECT_TRUE(SettleUntil([this] { return ScreenShowsPlayback(*window_); }))
            << "the screen lags:" << ScreenLag(*window_);
        EXPECT_EQ(GapSpanMs(window_->GetCurrentTime()), Ms);
        EXPECT_TRUE(window_->lblDateTime->Text().contains(TimeToStr(GapSpanAt(Ms))))
            << window_->lblDateTime->Text().toStdString();
        for (int i = 0; i < int(Frames.size()); ++i) {
            SCOPED_TRACE(Pane(i).GetCameraName().toStdString());
            EXPECT_EQ(Pane(i).FrameInfo().FrameNum, Frames[std::size_t(i)]);
            EXPECT_EQ(FreshlyComposedNumber(*window_, Pane(i)),
                      Pictures.empty() ? Frames[std::size_t(i)] : Pictures[std::size_t(i)]);
            EXPECT_FALSE(Pane(i).NoVideo());
            EXPECT_EQ(Pane(i).StatusText().toStdString(), "");
        }
    }
};

// Camera "Cam1" with sound at 10 pictures a second, "Cam2" at 5 (WriteGapSoundCameras).
class MediaPlayerWindowStepsSoundGap : public TStepsWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(WriteGapSoundCameras(folder_.path(), 128, 32, false));
        objects_ = ExportedCameras(2, QStringLiteral("Camera %1"), folder_.path());
        ASSERT_NO_FATAL_FAILURE(Open());
        window_->HandleOnPlaybackControlClick(window_->btnPause);
        Run(50);
    }

    // Cam1's record and Cam2's record of a time (ms of GapSpanAt) where Cam1 has a picture.
    static std::vector<int> RecordsAt(std::int64_t Ms) {
        const int first = Ms >= 300000 ? 100 : 0;
        const std::int64_t into = Ms >= 300000 ? Ms - 300000 : Ms;
        return {first + int(into / 100), first / 2 + int(into / 200)};
    }
};

} // namespace

// Paused, every press of ">", "<" or a frame-mode seek button moves both panes to the next moment
// either camera recorded, over the gap both ways, whatever becomes of the sound: a device that
// plays it, one that plays nothing and none at all. After each step the date and time and both
// panes agree: one step back onto 14:00:09.9 shows the other camera's 14:00:09.8 picture, without
// the band. Presses made before the panes show the last step are each taken.
TEST_F(MediaPlayerWindowStepsSoundGap, EveryStepMovesThePanesAndTheTimeOnEverySoundDevice) {
    auto records = std::make_shared<TFakeAudioSink::TRecords>();
    const auto clockUs = [this] {
        return std::int64_t(std::chrono::duration_cast<std::chrono::microseconds>(clock_.Now()).count());
    };
    const TAudioSinkFactory recorded = [&] { return std::make_unique<TFakeAudioSink>(records, clockUs); };
    struct TDevice {
        const char* Name;
        TAudioSinkFactory Factory;
        bool FailOpen;
        bool Recorded; // the sound it is given is in records
    };
    const TDevice devices[] = {
        {"a device that plays", recorded, false, true},
        {"a silent device", [] { return CreateAlsaAudioSink(QStringLiteral("null")); }, false, false},
        {"no device", recorded, true, true},
    };
    window_->lblSeekTime->MenuItem(smFrame)->trigger();
    for (const TDevice& device : devices) {
        SCOPED_TRACE(device.Name);
        {
            std::lock_guard guard(records->Lock);
            records->FailOpen = device.FailOpen;
            records->Writes.clear();
        }
        window_->AudioOutput().SetSinkFactory(device.Factory, edCaller);
        // Some sound of Cam1, selected, reaches the device before the steps.
        window_->Matrix().SetSelectedIndex(0);
        window_->Seek(GapSpanAt(9000), rlmNext, false);
        Run(100);
        QTest::mouseClick(window_->btnPlayForward, Qt::LeftButton);
        Run(300);
        QTest::mouseClick(window_->btnPause, Qt::LeftButton);
        window_->Seek(GapSpanAt(9600), rlmNext, false);
        Run(100);
        ASSERT_NO_FATAL_FAILURE(ExpectShown(9600, RecordsAt(9600)));
        if (device.Recorded) {
            std::lock_guard guard(records->Lock);
            EXPECT_EQ(records->Writes.empty(), device.FailOpen) << "the sound reached the device";
        }

        struct TStep {
            std::function<void()> Press;
            std::int64_t Ms;
        };
        const std::function<void()> next = [&] { Press(QStringLiteral(">")); };
        const std::function<void()> prior = [&] { Press(QStringLiteral("<")); };
        const std::function<void()> nextButton = [&] {
            QTest::mouseClick(window_->btnSeekForward, Qt::LeftButton);
        };
        const std::function<void()> priorButton = [&] {
            QTest::mouseClick(window_->btnSeekBackward, Qt::LeftButton);
        };
        const TStep steps[] = {
            {next, 9700},  {nextButton, 9800},  {next, 9900},  {next, 300000},
            {prior, 9900}, {priorButton, 9800}, {prior, 9700},
        };
        for (const TStep& step : steps) {
            SCOPED_TRACE(step.Ms);
            step.Press();
            Run(60);
            ExpectShown(step.Ms, RecordsAt(step.Ms));
        }
        // Five steps at once, the first still on its way when the others are pressed.
        for (int i = 0; i < 5; ++i)
            next();
        Run(300);
        ExpectShown(300200, RecordsAt(300200));
    }
}

// Steps at the end of the recordings stop on its last picture, and the time stays that picture's.
TEST_F(MediaPlayerWindowStepsSoundGap, StepsAtTheEndKeepTheTimeOfTheLastPicture) {
    window_->Seek(GapSpanAt(304600), rlmNext, false);
    Run(100);
    for (int i = 0; i < 6; ++i) {
        Press(QStringLiteral(">"));
        Run(60);
    }
    ExpectShown(304900, {149, 74});
    EXPECT_EQ(window_->ControlManager().State(), stPaused);
}

// Playing backward at 1x from 14:05:00.4 over the gap, at every millisecond each pane shows its
// newest picture at or before the window's time, and never the band: the time goes from the first
// pictures after the gap straight to the last ones before it.
TEST_F(MediaPlayerWindowStepsSoundGap, PlayingBackwardOverTheGapNeverShowsTheBandOverAPicture) {
    window_->Seek(GapSpanAt(300400), rlmNext, false);
    Run(100);
    QTest::mouseClick(window_->btnPlayBackward, Qt::LeftButton);
    for (int ms = 0; ms < 2000; ++ms) {
        Run(1);
        const std::int64_t now = GapSpanMs(window_->GetCurrentTime());
        ASSERT_TRUE(now >= 300000 || now < 10000) << now << " ms: a time inside the gap";
        for (const auto& [index, interval] : {std::pair{0, 100}, std::pair{1, 200}}) {
            SCOPED_TRACE(std::to_string(ms) + " ms, pane " + std::to_string(index));
            const std::int64_t shown = GapSpanMs(Pane(index).FrameInfo().Timestamp);
            ASSERT_FALSE(Pane(index).NoVideo());
            ASSERT_LE(shown, now);
            ASSERT_GT(shown + interval, now);
        }
    }
    EXPECT_LE(GapSpanMs(window_->GetCurrentTime()), 9500) << "the gap was crossed";
}

namespace {

// Camera "Hevc" recorded in H.265 open groups of 10 at 10 pictures a second
// (NumberedOpenGroupFrames), and "Masked", the same recordings behind a privacy mask.
class MediaPlayerWindowStepsOpenGroups : public TStepsWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const std::vector<TTestFrame> frames = NumberedOpenGroupFrames(folder_.path(), 128, 32, 30, 10);
        ASSERT_EQ(frames.size(), 30u) << "the ffmpeg command could not encode the recording";
        for (const char* name : {"Hevc", "Masked"}) {
            TMediaPlayerPlaybackLocalCameraData camera;
            camera.Name = QLatin1String(name);
            camera.ServerID = QStringLiteral("S1");
            camera.Path = folder_.filePath(QStringLiteral("Hevc"));
            objects_.Cameras.append(camera);
        }
        objects_.Cameras[1].PrivacyMask.MaskType = pmOpaque;
        objects_.Cameras[1].PrivacyMask.Mask = QStringLiteral("4x3,0,1,1,2-");
        ASSERT_TRUE(WriteFrames(objects_.Cameras[0].Path, mkVideo, frames, GapSpanAt(0), 10));
        ASSERT_NO_FATAL_FAILURE(Open());
        window_->HandleOnPlaybackControlClick(window_->btnPause);
        Run(50);
    }
};

} // namespace

// Stepping back over every group shows each record's own picture in both panes, the picture it
// shows when the recording is stepped through forward from its start, with no decoding error.
TEST_F(MediaPlayerWindowStepsOpenGroups, EveryStepBackShowsThePictureAskedFor) {
    window_->Seek(GapSpanAt(0), rlmNext, false);
    Run(100);
    std::vector<int> pictures{FreshlyComposedNumber(*window_, Pane(0))};
    for (int frame = 1; frame < 30; ++frame) {
        Press(QStringLiteral(">"));
        Run(60);
        pictures.push_back(FreshlyComposedNumber(*window_, Pane(0)));
        ExpectShown(frame * 100, {frame, frame}, {pictures.back(), pictures.back()});
    }
    std::vector<int> sorted = pictures;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(sorted[std::size_t(i)], i) << "each picture of the recording once";
    for (int frame = 28; frame >= 0; --frame) {
        SCOPED_TRACE(frame);
        Press(QStringLiteral("<"));
        Run(60);
        ExpectShown(frame * 100, {frame, frame},
                    {pictures[std::size_t(frame)], pictures[std::size_t(frame)]});
    }
}
