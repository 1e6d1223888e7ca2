// The main window over a generated three-camera export: every camera's pictures carry their own
// frame number, the timers run on a fake clock that the test moves one millisecond at a time, and
// decoding and disk reads run on their real threads, waited for at every step. The window plays
// 2 s at 1x, steps back, seeks, stops and plays again, and the test checks the times the control
// manager reports against the frame each pane shows.
#include "player/window/MediaPlayerWindow.h"

#include "foundation/threads/FakeClock.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/util/PackedStrings.h"
#include "media/frames/MediaFrame.h"
#include "platform/base/DateTimeFormat.h"
#include "platform/base/Exception.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/pipeline/MultimediaTimers.h"
#include "playback/pipeline/PlaybackDecodingLayer.h"
#include "player/camera/PlaybackCamera.h"
#include "player/camera/PlaybackPoolsTestSupport.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/KestSeekTimeLabel.h"
#include "player/panels/MediaPlayerToolPanelTime.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/panels/TimePanelTestSupport.h"
#include "player/toolbox/MediaPlayerToolBox.h"
#include "player/window/MediaPlayerPipelineCameraTestSupport.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestTimeEdit.h"
#include "ui/controls/ShadowLabel.h"
#include "ui/timeline/TimelinePanel.h"
#include "ui/timeline/TimelineToolPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kCameras = 3;
constexpr int kFrames = 100;
constexpr int kPerSecond = 10;
const TDateTime T0 = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);

// The frame number a picture of DrawFrameNumber shows (16 bars, most significant bit first).
int PictureNumber(const QImage& Image) {
    if (Image.isNull())
        return -1;
    int number = 0;
    for (int bit = 0; bit < FrameNumberBits; ++bit) {
        const int x = (2 * bit + 1) * Image.width() / (2 * FrameNumberBits);
        number = (number << 1) | (qGray(Image.pixel(x, Image.height() / 2)) > 127 ? 1 : 0);
    }
    return number;
}

// Milliseconds from T0, rounded.
std::int64_t MsOf(TDateTime Time) {
    return std::llround((Time - T0) * 86400000.0);
}

// The "Playback Scheduler" pool the decoding stages need and the timeline scans' pool.
const testing::Environment* const kSchedulerEnvironment = testing::AddGlobalTestEnvironment(
    new TPlaybackPoolsEnvironment({.Codecs = true, .Decoding = true, .Timeline = true}));

class MediaPlayerWindow : public TRecordedCamerasWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(
            RecordNumberedCameras(kCameras, QSize(128, 32), kFrames, Gop(), T0, kPerSecond));
        StartWindowTimers();
    }

    // Frames between key frames, plus one.
    virtual int Gop() const { return 10; }

    TF_MediaPlayer& Open() {
        window_ =
            new TF_MediaPlayer(TMediaPlayerOptions(), objects_, &TMediaPlayerPipelineCamera::Create, clock_);
        window_->show();
        return *window_;
    }

    std::vector<TMediaPlayerPipelineCamera*> Cameras() const {
        std::vector<TMediaPlayerPipelineCamera*> cameras;
        for (int i = 0; i < window_->Matrix().CellCount(); ++i) {
            if (auto* camera = dynamic_cast<TMediaPlayerPipelineCamera*>(window_->Matrix().Objects(i)))
                cameras.push_back(camera);
        }
        return cameras;
    }

    // Work of the disk and decoding threads is outstanding for some camera.
    bool Busy() const {
        if (!window_)
            return false;
        for (TMediaPlayerPipelineCamera* camera : Cameras())
            if (PipelineWorking(camera->VideoPipeline()))
                return true;
        return false;
    }

    // Virtual time stands still while the machine works (RunWhileWorking).
    void Run(int ms) override {
        RunWhileWorking(ms, [this] { return Busy(); });
    }

    // Each pane's shown frame number and its layer's current frame.
    void ExpectEveryCameraShows(int frame, const char* when) {
        const auto cameras = Cameras();
        ASSERT_EQ(int(cameras.size()), kCameras) << when;
        for (TMediaPlayerPipelineCamera* camera : cameras) {
            EXPECT_EQ(camera->ShownFrame(), frame) << when << ": " << camera->ObjectData().Name.toStdString();
            EXPECT_EQ(PictureNumber(camera->Picture()), frame)
                << when << ": " << camera->ObjectData().Name.toStdString();
        }
    }
};

// Key frames at most 2.5 s apart, so that a seek to a whole second can land on a key frame before
// it.
class MediaPlayerWindowSparseKeyFrames : public MediaPlayerWindow {
protected:
    int Gop() const override { return 25; }

    // The key frame at or before (Step -1) or after (Step 1) a frame; the encoder may add key
    // frames of its own between those the interval asks for.
    int KeyFrame(int Frame, int Step) const {
        while (Frame >= 0 && Frame < kFrames &&
               !IsVideoKeyFrame(std::uint16_t(frames_[std::size_t(Frame)].FrameType)))
            Frame += Step;
        return Frame;
    }
};

} // namespace

TEST_F(MediaPlayerWindow, PlaysTheExportedCamerasTogetherStepsBackSeeksAndRestarts) {
    TF_MediaPlayer& window = Open();
    // Before the deferred start: the session of the whole recordings is open, nothing plays.
    EXPECT_TRUE(window.ControlManager().SessionOpened());
    EXPECT_EQ(window.ControlManager().State(), stStopped);
    EXPECT_FALSE(window.btnPlayBackward->isEnabled());
    EXPECT_TRUE(window.btnPlayForward->isEnabled());

    Run(1);
    ASSERT_EQ(window.Matrix().GetObjectCount(), kCameras);
    EXPECT_EQ(window.ToolBox().SelectedButton(), mtTimeline);
    EXPECT_EQ(window.ActiveToolPanel(), mtTimeline);
    EXPECT_TRUE(window.TimelinePanel().isVisible());
    EXPECT_EQ(window.ControlManager().State(), stPlaying);
    EXPECT_EQ(window.ControlManager().Direction(), pdForward);
    EXPECT_FALSE(window.btnPlayForward->isEnabled());
    EXPECT_TRUE(window.btnPause->isEnabled());
    EXPECT_TRUE(window.btnStop->isEnabled());

    // The same camera again selects the one shown instead of adding a second.
    const TMediaPlayerPlaybackLocalCameraData& first = objects_.Cameras.first();
    EXPECT_FALSE(window.Matrix().AddObject(
        soCamera, EncodeObjectReference(first.DUID, first.Name, first.ServerID), {}, {}, -1));
    EXPECT_EQ(window.Matrix().GetObjectCount(), kCameras);
    EXPECT_EQ(window.Matrix().SelectedIndex(), 0);

    // The first frame shows when every camera has delivered it; from then on 2 s at 1x.
    Run(50);
    ASSERT_EQ(MsOf(window.GetCurrentTime()), 0);
    Run(2000);
    const std::int64_t played = MsOf(window.GetCurrentTime());
    EXPECT_GE(played, 1900);
    EXPECT_LE(played, 2100);
    ExpectEveryCameraShows(int(played / 100), "after 2 s");
    EXPECT_TRUE(
        window.lblDateTime->Text().endsWith(TimeToStr(window.GetCurrentTime()) + QStringLiteral(" 1x")))
        << window.lblDateTime->Text().toStdString();

    // Once the timeline scans (on their own pool) ended, the time selection spans the recordings.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (window.LatestRecording() < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(window.FollowRecordings());
    EXPECT_EQ(MsOf(window.EarliestRecording()), 0);
    EXPECT_EQ(MsOf(window.LatestRecording()), (kFrames - 1) * 100);

    // Pause, then one frame back.
    window.HandleOnPlaybackControlClick(window.btnPause);
    Run(300);
    EXPECT_EQ(window.ControlManager().State(), stPaused);
    const std::int64_t paused = MsOf(window.GetCurrentTime());
    QKeyEvent less(QEvent::KeyPress, Qt::Key_Less, Qt::NoModifier, QStringLiteral("<"));
    QApplication::sendEvent(&window, &less);
    Run(300);
    EXPECT_EQ(MsOf(window.GetCurrentTime()), paused - 100);
    ExpectEveryCameraShows(int((paused - 100) / 100), "after a step back");

    // A seek while paused lands every camera on the frame and stays paused.
    window.Seek(IncMilliSecond(T0, 5000), rlmNext, false);
    Run(300);
    EXPECT_FALSE(window.SeekRunning());
    EXPECT_EQ(window.ControlManager().State(), stPaused);
    EXPECT_EQ(MsOf(window.GetCurrentTime()), 5000);
    ExpectEveryCameraShows(50, "after the seek");

    // Play forward while paused resumes without a new session; after a stop it opens one with the
    // Time panel's period (here the recordings' days), which the panel is enabled for only while
    // stopped.
    TF_MediaPlayerToolPanelTime& timePanel = window.ToolPanels().Time().GetPanel();
    EXPECT_FALSE(timePanel.isEnabled());
    timePanel.cbTimePeriod->setCurrentIndex(TimePeriodPresetCustom);
    timePanel.deInitialDate->setDate(QDate(2026, 3, 2));
    timePanel.deFinalDate->setDate(QDate(2026, 3, 3));
    window.HandleOnPlaybackControlClick(window.btnPlayForward);
    EXPECT_EQ(window.ControlManager().GetSessionPeriod().InitialDate, -1);
    EXPECT_EQ(window.ControlManager().State(), stPlaying);
    Run(500);
    EXPECT_GT(MsOf(window.GetCurrentTime()), 5000);
    window.HandleOnPlaybackControlClick(window.btnStop);
    EXPECT_EQ(window.ControlManager().State(), stStopped);
    EXPECT_FALSE(window.btnSeekForward->isEnabled());
    EXPECT_TRUE(timePanel.isEnabled());
    window.HandleOnPlaybackControlClick(window.btnPlayForward);
    const TPlaybackTimePeriod opened = window.ControlManager().GetSessionPeriod();
    EXPECT_EQ(opened.SecondsAgo, -1);
    EXPECT_EQ(opened.InitialDate, EncodeDate(2026, 3, 2));
    EXPECT_EQ(opened.FinalDate, EncodeDate(2026, 3, 3));
    EXPECT_EQ(window.ToolBox().SelectedButton(), mtTimeline);
    EXPECT_EQ(window.ControlManager().State(), stPlaying);
    EXPECT_FALSE(timePanel.isEnabled());
    Run(300);
    EXPECT_EQ(window.ControlManager().State(), stPlaying);

    // Esc closes the window, which frees itself with its cameras.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &escape);
    Run(5);
    EXPECT_TRUE(window_.isNull());
}

// Speeds: the bar and ChangeSpeed agree, and a seek of the seek buttons while playing pauses and
// resumes the playback once every camera has found its frame.
TEST_F(MediaPlayerWindow, SpeedBarAndSeekButtonsDriveTheManager) {
    TF_MediaPlayer& window = Open();
    Run(50);
    ASSERT_EQ(window.ControlManager().State(), stPlaying);
    window.tbrSpeed->setValue(13);
    EXPECT_EQ(window.ControlManager().Speed(), psF16x);
    window.ChangeSpeed(ps1x);
    EXPECT_EQ(window.tbrSpeed->value(), int(ps1x));
    EXPECT_EQ(window.ControlManager().Speed(), ps1x);

    Run(500);
    const std::int64_t before = MsOf(window.GetCurrentTime());
    window.HandleOnPlaybackControlClick(window.btnSeekForward);
    // The seek step is a minute, past the recordings' end; the cameras land on the last frame
    // they have, and the playing that resumes there ends at once, paused where they stand.
    EXPECT_TRUE(window.SeekRunning());
    EXPECT_EQ(window.ControlManager().State(), stPaused);
    Run(300);
    EXPECT_FALSE(window.SeekRunning());
    EXPECT_EQ(window.ControlManager().State(), stPaused);
    EXPECT_TRUE(window.btnPlayForward->isEnabled());
    EXPECT_EQ(MsOf(window.GetCurrentTime()), (kFrames - 1) * 1000 / kPerSecond);
    EXPECT_GE(MsOf(window.GetCurrentTime()), before);
    ExpectEveryCameraShows(kFrames - 1, "after the seek past the end");
}

// The handlers create their panels on first use, hidden at the bottom of the window's background;
// the tool box's selection slides them in and out.
TEST_F(MediaPlayerWindow, ToolPanelHandlersCreateTheirPanelsOnceAndTheToolBoxSlidesThem) {
    EXPECT_THROW(TMediaPlayerToolPanelHandlerTime(nullptr), Exception);
    try {
        TMediaPlayerToolPanels panels(nullptr);
        ADD_FAILURE() << "created without a window";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Media Player not provided"));
    }

    TF_MediaPlayer& window = Open();
    QPointer<TF_MediaPlayerToolPanelTime> created;
    {
        TMediaPlayerToolPanelHandlerTime handler(&window);
        EXPECT_EQ(handler.Panel(), nullptr);
        TF_MediaPlayerToolPanelTime& panel = handler.GetPanel();
        created = &panel;
        EXPECT_EQ(panel.parentWidget(), window.pnlBackground);
        EXPECT_TRUE(panel.isHidden());
        EXPECT_EQ(panel.geometry(),
                  QRect(-window.pnlBackground->width(), window.pnlBackground->height() - panel.height(),
                        window.pnlBackground->width(), panel.height()));
        EXPECT_EQ(&handler.GetPanel(), &panel);
        EXPECT_EQ(handler.GetToolPanel(), &panel);
    }
    EXPECT_TRUE(created.isNull());

    TMediaPlayerToolPanels& panels = window.ToolPanels();
    EXPECT_EQ(panels.GetToolPanel(mtTimeline), &window.TimelinePanel());
    ASSERT_NE(panels.Time().Panel(), nullptr);
    for (int index : {0, 2, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_EQ(panels.GetToolPanel(index), nullptr) << index;

    // At creation the Time tool is selected and its panel slides in from the left in 400 ms.
    TF_MediaPlayerToolPanelTime& time = *panels.Time().Panel();
    EXPECT_EQ(window.ActiveToolPanel(), mtTime);
    EXPECT_TRUE(time.isVisible());
    EXPECT_TRUE(time.isEnabled());
    // The deferred start selects the timeline, which slides in while the Time panel slides out.
    Run(450);
    EXPECT_EQ(window.ActiveToolPanel(), mtTimeline);
    EXPECT_EQ(time.x(), -window.pnlBackground->width());
    EXPECT_EQ(window.TimelinePanel().geometry(),
              QRect(0, window.pnlBackground->height() - window.TimelinePanel().height(),
                    window.pnlBackground->width(), window.TimelinePanel().height()));
    EXPECT_FALSE(time.isEnabled());

    // "Next" plays forward when the Screen tool is hidden (the stand-alone player) and opens the
    // Screen tool where it is offered.
    window.HandleOnPlaybackControlClick(window.btnStop);
    window.ToolBox().SelectButton(mtTime);
    Run(450);
    ASSERT_TRUE(time.btnNext->isEnabled());
    time.btnNext->click();
    EXPECT_EQ(window.ControlManager().State(), stPlaying);
    EXPECT_EQ(window.ActiveToolPanel(), mtTimeline);
    window.ToolBox().SetButtonVisible(mtScreen, true);
    time.OnNext(&time);
    EXPECT_EQ(window.ToolBox().SelectedButton(), mtScreen);
}

// A drag of the timeline from 8 s back to 7 s: while moving, every camera is scrubbing and seeks
// land on the key frame before the pointed time (not the one after it); the release seeks to the
// exact frame (70). With "MoveInstant" the cameras are not held to one clock during the drag.
TEST_F(MediaPlayerWindowSparseKeyFrames, TimelineDragSeeksKeyFramesWhileMovingAndTheFrameAtTheEnd) {
    TF_MediaPlayer& window = Open();
    Run(50);
    window.HandleOnPlaybackControlClick(window.btnPause);
    window.Seek(IncMilliSecond(T0, 8000), rlmNext, false);
    Run(300);
    ASSERT_EQ(window.ControlManager().State(), stPaused);
    ExpectEveryCameraShows(80, "before the drag");
    const int keyBefore = KeyFrame(70, -1);
    ASSERT_LT(keyBefore, 70);
    ASSERT_GT(KeyFrame(70, 1), 70);

    TF_MediaPlayerToolPanelTimeline& timeline = window.TimelinePanel();
    const TMediaPlayerToolPanelHandlerTimeline& handler = window.ToolPanels().Timeline();
    const TPlaybackSynchronizationManager& sync = window.ControlManager().SyncManager();
    auto expectScrubbing = [&](bool Expected, const char* When) {
        for (TMediaPlayerPipelineCamera* camera : Cameras())
            EXPECT_EQ(camera->States().count(psTimelineScrubbing), Expected ? 1u : 0u) << When;
    };
    for (bool moveInstant : {true, false}) {
        SCOPED_TRACE(moveInstant ? "instant" : "synchronised");
        timeline.GetOptions().SetMoveInstant(moveInstant);
        timeline.SetCurrentTime(IncMilliSecond(T0, 8000));
        timeline.ptlTimeline->OnTimelineStartMoving();
        EXPECT_TRUE(timeline.Moving());
        expectScrubbing(true, "drag started");
        EXPECT_EQ(handler.Drag().Method(), rlmNext);

        timeline.SetCurrentTime(IncMilliSecond(T0, 7000));
        timeline.ptlTimeline->OnTimelineMove();
        EXPECT_EQ(handler.Drag().Method(), rlmPrior);
        EXPECT_EQ(sync.Active, !moveInstant);
        Run(300);
        ExpectEveryCameraShows(keyBefore, "while moving");
        expectScrubbing(true, "while moving");

        timeline.ptlTimeline->OnTimelineEndMoving();
        EXPECT_FALSE(timeline.Moving());
        EXPECT_TRUE(sync.Active);
        expectScrubbing(false, "released");
        Run(300);
        ExpectEveryCameraShows(70, "released");
        EXPECT_EQ(window.ControlManager().State(), stPaused);

        window.Seek(IncMilliSecond(T0, 8000), rlmNext, false);
        Run(300);
    }
}

// At the highest speed, both ways, playing reaches the last and the first frame; there the buttons
// say paused (play either way enabled, pause not), and a seek and a step are each answered.
TEST_F(MediaPlayerWindow, TheHighestSpeedPlaysToBothEndsWhereTheButtonsShowPaused) {
    TF_MediaPlayer& window = Open();
    Run(50);
    window.tbrSpeed->setValue(int(psF512x));
    ASSERT_EQ(window.ControlManager().Speed(), psF512x);
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        if (!forward)
            window.HandleOnPlaybackControlClick(window.btnPlayBackward);
        for (int ms = 0; ms < 3000 && window.ControlManager().State() != stPaused; ms += 10)
            Run(10);
        ASSERT_EQ(window.ControlManager().State(), stPaused);
        ExpectEveryCameraShows(forward ? kFrames - 1 : 0, "at the end");
        EXPECT_FALSE(window.btnPause->isEnabled());
        EXPECT_TRUE(window.btnPlayForward->isEnabled());
        EXPECT_TRUE(window.btnPlayBackward->isEnabled());
    }
    window.Seek(IncMilliSecond(T0, 5000), rlmNext, false);
    Run(300);
    ExpectEveryCameraShows(50, "after the seek");
    QKeyEvent greater(QEvent::KeyPress, Qt::Key_Greater, Qt::NoModifier, QStringLiteral(">"));
    QApplication::sendEvent(&window, &greater);
    Run(300);
    ExpectEveryCameraShows(51, "after a step");
}

// Frame steps pressed faster than the panes show them: five "<" typed before the first step back
// was decoded take every pane five frames back, and three clicks of the seek-forward button in
// frame mode three forward again.
TEST_F(MediaPlayerWindow, EveryFrameStepPressedBeforeThePanesShowTheLastMovesEveryPaneOneFrame) {
    TF_MediaPlayer& window = Open();
    Run(50);
    QTest::mouseClick(window.btnPause, Qt::LeftButton);
    window.Seek(IncMilliSecond(T0, 5000), rlmNext, false);
    Run(300);
    ExpectEveryCameraShows(50, "after the seek");

    QKeyEvent less(QEvent::KeyPress, Qt::Key_Less, Qt::NoModifier, QStringLiteral("<"));
    for (int i = 0; i < 5; ++i)
        QApplication::sendEvent(&window, &less);
    ASSERT_TRUE(Busy()) << "the first step back is still being decoded";
    Run(300);
    ExpectEveryCameraShows(45, "after five steps back");
    EXPECT_EQ(MsOf(window.GetCurrentTime()), 4500);

    window.lblSeekTime->MenuItem(smFrame)->trigger();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(window.btnSeekForward, Qt::LeftButton);
    Run(300);
    ExpectEveryCameraShows(48, "after three steps forward");
    EXPECT_EQ(MsOf(window.GetCurrentTime()), 4800);
}

namespace {

// What the window last put on the screen inside one of its widgets (the platform's copy of the
// window, not a fresh rendering), as 32-bit RGB.
QImage OnScreen(QWidget& Window, QWidget& Part) {
    const QImage screen = Window.screen()->grabWindow(Window.winId()).toImage();
    return screen.copy(QRect(Part.mapTo(&Window, QPoint(0, 0)), Part.size()))
        .convertToFormat(QImage::Format_RGB32);
}

// A mouse event of the left button sent to the widget as the pointer would.
void Mouse(QWidget& Widget, QEvent::Type Type, QPoint Pos) {
    const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(Type, QPointF(Pos), QPointF(Widget.mapToGlobal(Pos)),
                      Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&Widget, &event);
}

// What the widget would draw now.
QImage Rendered(QWidget& Part) {
    return Part.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The timeline shows by itself what plays and every change the user makes: after playing, a wheel
// step, the "+" key, the menu's zoom, a click on a camera's label and a drag of the time axis, the
// screen holds what the timeline draws at that moment, and that differs from what it held before.
TEST_F(MediaPlayerWindow, TheTimelineShowsWhatPlaysAndEveryZoomClickAndDragAtOnce) {
    TF_MediaPlayer& window = Open();
    Run(1);
    TTimelinePanel& timeline = *window.TimelinePanel().ptlTimeline;
    QImage before = OnScreen(window, timeline);
    Run(500);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (window.LatestRecording() < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        QCoreApplication::processEvents();
    }
    window.HandleOnPlaybackControlClick(window.btnPause);
    Run(100);
    ASSERT_EQ(WholeSecond(timeline.CurrentTime()), WholeSecond(window.GetCurrentTime()));

    const auto expectShown = [&](const char* When) {
        const QImage shown = OnScreen(window, timeline);
        EXPECT_EQ(shown, Rendered(timeline)) << When << ": the screen is behind the timeline";
        EXPECT_NE(shown, before) << When << ": nothing changed";
        before = shown;
    };
    expectShown("played");

    QWheelEvent wheel(QPointF(400, 80), timeline.mapToGlobal(QPointF(400, 80)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&timeline, &wheel);
    Run(400);
    expectShown("wheel");

    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    QApplication::sendEvent(&window, &plus);
    Run(400);
    expectShown("the + key");

    timeline.PopupMenu()->actions().at(4)->trigger();
    Run(400);
    expectShown("the menu's zoom out");

    const TRect label = timeline.SectionLabelRect(0);
    const QPoint onLabel((label.Left + label.Right) / 2, (label.Top + label.Bottom) / 2);
    Mouse(timeline, QEvent::MouseButtonPress, onLabel);
    Mouse(timeline, QEvent::MouseButtonRelease, onLabel);
    Run(20);
    ASSERT_TRUE(timeline.GetSection(0)->Selected());
    expectShown("a click on a camera label");

    const QPoint from(timeline.CentreX(), timeline.DataRect().Top + 10);
    Mouse(timeline, QEvent::MouseButtonPress, from);
    Mouse(timeline, QEvent::MouseMove, from - QPoint(60, 0));
    Run(20);
    expectShown("a drag");
    Mouse(timeline, QEvent::MouseButtonRelease, from - QPoint(60, 0));
    Run(20);
}

// The Time panel opens with the exported period (the export information's start and end), and a
// custom period of dates and times is the session that play opens after a stop.
TEST_F(MediaPlayerWindow, TheTimePanelOffersTheExportedPeriodAndPlayOpensACustomPeriod) {
    objects_.StartTime = T0;
    objects_.EndTime = IncMilliSecond(T0, 10000);
    TF_MediaPlayer& window = Open();
    TF_MediaPlayerToolPanelTime& panel = window.ToolPanels().Time().GetPanel();
    EXPECT_EQ(panel.cbTimePeriod->currentIndex(), TimePeriodPresetCustom);
    EXPECT_EQ(panel.cbTimePeriod->currentText(), QStringLiteral("Personalizado"));
    EXPECT_EQ(panel.deInitialDate->text(), QStringLiteral("02/03/2026"));
    EXPECT_EQ(panel.deFinalDate->text(), QStringLiteral("02/03/2026"));
    EXPECT_TRUE(panel.chkUseTime->isChecked());
    EXPECT_EQ(panel.tpInitialTime->text(), QStringLiteral("12:00:00"));
    EXPECT_EQ(panel.tpFinalTime->text(), QStringLiteral("12:00:10"));

    Run(500);
    window.HandleOnPlaybackControlClick(window.btnStop);
    Run(50);
    ASSERT_EQ(window.ControlManager().State(), stStopped);
    ASSERT_TRUE(panel.isEnabled());
    panel.tpInitialTime->setText(QStringLiteral("12:00:05"));
    panel.tpFinalTime->setText(QStringLiteral("12:00:08"));
    window.HandleOnPlaybackControlClick(window.btnPlayForward);
    const TPlaybackTimePeriod opened = window.ControlManager().GetSessionPeriod();
    EXPECT_EQ(opened.InitialDate, EncodeDate(2026, 3, 2));
    EXPECT_EQ(MsOf(opened.InitialDate + opened.InitialTime), 5000);
    EXPECT_EQ(MsOf(opened.FinalDate + opened.FinalTime), 8000);
    // The recordings open at the first key frame of the period: wait for the new session's first
    // time (decoding runs on real threads).
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do
        Run(10);
    while (MsOf(window.GetCurrentTime()) < 5000 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(window.ControlManager().State(), stPlaying);
    EXPECT_GE(MsOf(window.GetCurrentTime()), 5000);
    EXPECT_LT(MsOf(window.GetCurrentTime()), 8000);
}

// An export whose camera folders are all missing: nothing plays, every playback button is off
// and drawn so, and the date-time display stays empty.
TEST_F(MediaPlayerWindow, WithoutCamerasTheButtonsShowStoppedAndDisabled) {
    objects_.Cameras.clear();
    TF_MediaPlayer& window = Open();
    Run(500);
    EXPECT_EQ(window.Matrix().GetObjectCount(), 0);
    EXPECT_NE(window.ControlManager().State(), stPlaying);
    for (TFadeButton* button : {window.btnPlayForward, window.btnPlayBackward, window.btnPause,
                                window.btnStop, window.btnSeekBackward, window.btnSeekForward}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->TargetState(), fbsDisabled);
    }
    window.HandleOnPlaybackControlClick(window.btnPlayForward);
    Run(100);
    EXPECT_NE(window.ControlManager().State(), stPlaying);
    EXPECT_TRUE(window.lblDateTime->Text().isEmpty());
    // The play button is drawn greyed: darker than when a camera offers something to play.
    const QImage disabled = OnScreen(window, *window.btnPlayForward);
    window.btnPlayForward->setEnabled(true);
    Run(400);
    EXPECT_NE(OnScreen(window, *window.btnPlayForward), disabled);
}

// After playing to 8 s and a stop, a custom period typed into the Time panel that lies before the
// time shown (12:00:02 to 12:00:06) is what play opens and plays: from its first frame on, the
// date-time display and the cameras' pictures advance together.
TEST_F(MediaPlayerWindow, PlayAfterAStopPlaysATypedPeriodBeforeTheTimeShown) {
    TF_MediaPlayer& window = Open();
    Run(50);
    window.Seek(IncMilliSecond(T0, 8000), rlmNext, false);
    Run(300);
    ASSERT_GE(MsOf(window.GetCurrentTime()), 8000);
    QTest::mouseClick(window.btnStop, Qt::LeftButton);
    Run(50);
    ASSERT_EQ(window.ControlManager().State(), stStopped);

    window.ToolBox().SelectButton(mtTime);
    Run(450);
    TF_MediaPlayerToolPanelTime& panel = window.ToolPanels().Time().GetPanel();
    ASSERT_TRUE(panel.isVisible());
    ASSERT_TRUE(panel.isEnabled());
    TypeCustomPeriod(panel, QStringLiteral("02/03/2026"), QStringLiteral("12:00:02"),
                     QStringLiteral("12:00:06"));
    ASSERT_EQ(panel.cbTimePeriod->currentText(), QStringLiteral("Personalizado"));
    ASSERT_TRUE(panel.chkUseTime->isChecked());
    EXPECT_EQ(panel.deInitialDate->text(), QStringLiteral("02/03/2026"));
    EXPECT_EQ(panel.tpInitialTime->text(), QStringLiteral("12:00:02"));
    EXPECT_EQ(panel.tpFinalTime->text(), QStringLiteral("12:00:06"));

    QTest::mouseClick(window.btnPlayForward, Qt::LeftButton);
    const TPlaybackTimePeriod opened = window.ControlManager().GetSessionPeriod();
    EXPECT_EQ(MsOf(opened.InitialDate + opened.InitialTime), 2000);
    EXPECT_EQ(MsOf(opened.FinalDate + opened.FinalTime), 6000);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do
        Run(10);
    while ((MsOf(window.GetCurrentTime()) >= 8000 || MsOf(window.GetCurrentTime()) < 2000) &&
           std::chrono::steady_clock::now() < deadline);
    // A session begins at a key frame: the first at or after 12:00:02 is its first picture.
    int key = 2 * kPerSecond;
    while (key < kFrames && !IsVideoKeyFrame(std::uint16_t(frames_[std::size_t(key)].FrameType)))
        ++key;
    const std::int64_t first = MsOf(window.GetCurrentTime());
    EXPECT_EQ(first, key * 1000 / kPerSecond) << "the new session did not start at its period's start";
    Run(1000);
    ASSERT_EQ(window.ControlManager().State(), stPlaying);
    const std::int64_t played = MsOf(window.GetCurrentTime());
    EXPECT_GE(played, first + 800);
    EXPECT_LE(played, 6000);
    // The pictures shown are those of that time (frame numbers count the session's own records).
    ASSERT_EQ(int(Cameras().size()), kCameras);
    for (TMediaPlayerPipelineCamera* camera : Cameras())
        EXPECT_EQ(PictureNumber(camera->Picture()), int(played / 100))
            << camera->ObjectData().Name.toStdString();
    EXPECT_TRUE(window.lblDateTime->Text().contains(TimeToStr(window.GetCurrentTime())))
        << window.lblDateTime->Text().toStdString();
}
