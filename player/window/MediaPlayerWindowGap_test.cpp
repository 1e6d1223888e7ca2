// The main window with its real camera panes over two cameras recorded with a gap, as a person
// meets them: "Cam1" at 10 pictures a second with its sound beside them, "Cam2" at 5, both from
// 14:00:00 to 14:00:10 and from 14:05:00 to 14:05:05, every picture carrying its own number. The
// test clicks and drags the timeline, presses the playback buttons and types periods into the Time
// panel; after each, the date-time display, the timeline and every pane agree: each pane shows its
// picture for the time shown, or the "Sem vídeo" band where its camera has none. The timers run on
// a fake clock moved one millisecond at a time; the disk, the decoders and the compositions run on
// their own threads, waited for.
#include "player/window/MediaPlayerWindow.h"

#include "foundation/util/WholeSeconds.h"
#include "platform/base/DateTimeFormat.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "player/camera/PlaybackCamera.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanelTime.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/toolbox/MediaPlayerToolBox.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindowInputTestSupport.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestTimeEdit.h"
#include "ui/controls/ShadowLabel.h"
#include "ui/timeline/TimelinePanel.h"
#include "ui/timeline/TimelineToolPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The number of the picture a camera recording PerSecond pictures a second shows at Time: its last
// one at or before it; -1 in the gap, where it has none.
int GapPictureAt(TDateTime Time, int PerSecond) {
    const std::vector<TDateTime> times = GapSpanTimes(PerSecond);
    const std::int64_t ms = GapSpanMs(Time);
    for (int i = int(times.size()) - 1; i >= 0; --i) {
        if (GapSpanMs(times[std::size_t(i)]) > ms)
            continue;
        return ms - GapSpanMs(times[std::size_t(i)]) < 1000 / PerSecond ? i : -1;
    }
    return -1;
}

class MediaPlayerWindowGap : public TRecordedCamerasWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(WriteGapSoundCameras(folder_.path(), 128, 32, false));
        objects_ = ExportedCameras(2, QStringLiteral("Camera %1"), folder_.path());
        StartWindowTimers();
        TMediaPlayerOptions options;
        // 0.6 s a pixel: a drag of 5 pixels moves the time by 3 s, one of 100 pixels by a minute.
        options.TimelineZoom = zt1Minute;
        window_ = new TF_MediaPlayer(options, objects_, &TMediaPlayerPlaybackCamera::Create, clock_);
        window_->show();
        Run(1);
        ASSERT_EQ(window_->Matrix().GetObjectCount(), 2);
        ASSERT_TRUE(RunUntil([this] {
            return Pane(0).FrameInfo().FrameNum >= 0 && Pane(1).FrameInfo().FrameNum >= 0;
        })) << "the first pictures";
        // The timeline's scale has come to the zoom asked for (it changes in steps).
        ASSERT_TRUE(RunUntil([this] { return Timeline().Zoom().Span() == 60; }));
    }

    // Every text the date-time display showed from the window's start.
    std::set<QString> shownDateTimes_;

    TPlaybackCamera& Pane(int Index) const {
        return *dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(Index));
    }
    TTimelinePanel& Timeline() const { return *window_->TimelinePanel().ptlTimeline; }
    TF_MediaPlayerToolPanelTime& TimePanel() const { return window_->ToolPanels().Time().GetPanel(); }

    // Work of the disk and decoding threads is outstanding for some pipeline.
    bool Busy() const {
        if (!window_)
            return false;
        for (int i = 0; i < window_->Matrix().GetObjectCount(); ++i)
            for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata})
                if (PipelineWorking(Pane(i).Layer(kind)))
                    return true;
        return false;
    }

    void Run(int Ms) override {
        RunWhileWorking(Ms, [this] { return Busy(); });
        if (window_)
            shownDateTimes_.insert(window_->lblDateTime->Text());
    }

    // Runs until Condition holds (the panes compose on their own pool), at most a generous time.
    bool RunUntil(const std::function<bool()>& Condition) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!Condition() && std::chrono::steady_clock::now() < deadline) {
            Run(1);
            std::this_thread::sleep_for(1ms);
        }
        return Condition();
    }

    // What disagrees with the time the window shows; empty when the date-time display, the
    // timeline and both panes agree.
    std::string Disagreement() const {
        const TDateTime now = window_->GetCurrentTime();
        std::string found;
        if (!window_->lblDateTime->Text().contains(TimeToStr(now)))
            found += " the display says " + window_->lblDateTime->Text().toStdString() + ";";
        if (WholeSecond(Timeline().CurrentTime()) != WholeSecond(now))
            found += " the timeline is at " + TimeToStr(Timeline().CurrentTime()).toStdString() + ";";
        for (int i = 0; i < 2; ++i) {
            TPlaybackCamera& pane = Pane(i);
            const int expected = GapPictureAt(now, i == 0 ? 10 : 5);
            const std::string name = " Cam" + std::to_string(i + 1);
            if (expected < 0) {
                if (!pane.NoVideo())
                    found += name + " shows no band;";
                continue;
            }
            const int composed = ComposedNumber(pane);
            if (composed != expected || pane.FrameInfo().FrameNum != expected || pane.NoVideo())
                found += name + " shows picture " + std::to_string(composed) + " (frame " +
                         std::to_string(pane.FrameInfo().FrameNum) + (pane.NoVideo() ? ", band" : "") +
                         "), not " + std::to_string(expected) + ";";
        }
        return found.empty() ? found : "at " + DateTimeToStr(now).toStdString() + ":" + found;
    }

    bool AwaitAgreement() {
        return RunUntil([this] { return Disagreement().empty(); });
    }

    struct TDrag {
        const char* Name;
        int Dx;
        // Where the clock lands, in milliseconds from 14:00:00.
        std::int64_t LandsMs;
    };
    // Each drag in turn, paused: the window agrees with itself on the time it lands on.
    void ExpectDragsLand(std::initializer_list<TDrag> Drags) {
        for (const TDrag& drag : Drags) {
            SCOPED_TRACE(drag.Name);
            DragTimeline(Timeline(), drag.Dx);
            EXPECT_TRUE(AwaitAgreement()) << Disagreement();
            EXPECT_EQ(GapSpanMs(window_->GetCurrentTime()), drag.LandsMs);
            EXPECT_EQ(window_->ControlManager().State(), stPaused);
        }
    }

    void Press(TFadeButton* Button) {
        ASSERT_TRUE(Button->isEnabled());
        QTest::mouseClick(Button, Qt::LeftButton);
    }

    // Stops, and opens the Time panel with its custom period.
    void OpenTimePanel() {
        // The Time panel shows the span of the recordings as the scans find them: they end first.
        ASSERT_TRUE(RunUntil(
            [this] { return !Pane(0).HasState(psTimelineData) && !Pane(1).HasState(psTimelineData); }));
        Press(window_->btnStop);
        Run(50);
        ASSERT_EQ(window_->ControlManager().State(), stStopped);
        window_->ToolBox().SelectButton(mtTime);
        Run(450);
        TF_MediaPlayerToolPanelTime& panel = TimePanel();
        ASSERT_TRUE(panel.isVisible());
        ASSERT_TRUE(panel.isEnabled());
        // The recordings' span, shown as a custom period of that day with its times.
        ASSERT_EQ(panel.cbTimePeriod->currentIndex(), TimePeriodPresetCustom);
        ASSERT_TRUE(panel.chkUseTime->isChecked());
    }

    // Types a period of the recordings' day into the Time panel as a person does: a click into
    // the day of the initial date, the date's digits, and a click at the start of each time.
    void TypePeriod(const QString& From, const QString& To) {
        TF_MediaPlayerToolPanelTime& panel = TimePanel();
        // Another day first, so that the typed date has something to change.
        panel.deInitialDate->setDate(QDate(2026, 1, 15));
        ASSERT_NO_FATAL_FAILURE(ClickAndType(*panel.deInitialDate, 0, QStringLiteral("02032026")));
        ASSERT_EQ(panel.deInitialDate->date(), QDate(2026, 3, 2));
        ASSERT_EQ(panel.deFinalDate->date(), QDate(2026, 3, 2));
        ASSERT_NO_FATAL_FAILURE(ClickAndType(*panel.tpInitialTime, 0, QString(From).remove(u':')));
        ASSERT_NO_FATAL_FAILURE(ClickAndType(*panel.tpFinalTime, 0, QString(To).remove(u':')));
        ASSERT_EQ(panel.tpInitialTime->text(), From);
        ASSERT_EQ(panel.tpFinalTime->text(), To);
    }
};

} // namespace

// The sound of the first camera comes ahead of its pictures: while the window opens the display
// shows no time until a picture is shown, never a time before the recordings (the sound's, or the
// zero of a clock that has no time yet).
TEST_F(MediaPlayerWindowGap, TheDisplayShowsNoTimeBeforeTheFirstPicture) {
    for (const QString& shown : shownDateTimes_) {
        if (!shown.isEmpty()) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("02/03/2026 14:0"))) << shown.toStdString();
        }
    }
    EXPECT_TRUE(shownDateTimes_.count(QStringLiteral("02/03/2026 14:00:00 1x")) == 1);
}

// Paused: three clicks on the timeline keep the time (they seek to the second shown), and drags
// later within the recording, into the gap, back into the gap and below the recordings' start each
// land the clock, the timeline and both panes on the same moment: the frame found, the last one
// before the gap, the first one after it. Play then goes on from the time shown.
TEST_F(MediaPlayerWindowGap, ClicksAndDragsWhilePausedLandClockTimelineAndPanesOnOneMoment) {
    Run(2000);
    Press(window_->btnPause);
    ASSERT_TRUE(AwaitAgreement()) << Disagreement();
    const std::int64_t paused = WholeSecond(window_->GetCurrentTime());
    for (int click = 1; click <= 3; ++click) {
        SCOPED_TRACE(click);
        DragTimeline(Timeline(), 0);
        EXPECT_TRUE(AwaitAgreement()) << Disagreement();
        EXPECT_EQ(WholeSecond(window_->GetCurrentTime()), paused);
    }
    ASSERT_EQ(GapSpanMs(window_->GetCurrentTime()) % 1000, 0);

    ExpectDragsLand({
        {"3 s later", -5, 1000 * (paused - WholeSecond(GapSpanAt(0))) + 3000},
        {"into the gap", -100, 300000},
        {"back into the gap", 100, 9900},
        {"below the start", 50, 0},
    });

    Press(window_->btnPlayForward);
    Run(1000);
    Press(window_->btnPause);
    EXPECT_TRUE(AwaitAgreement()) << Disagreement();
    EXPECT_GE(GapSpanMs(window_->GetCurrentTime()), 500);
    EXPECT_LE(GapSpanMs(window_->GetCurrentTime()), 1500);
}

// Once play has reached the end of the recordings (the buttons say paused), a drag back into the
// gap and one into the first recording each move the clock, the timeline and both panes there,
// without the band; play then starts from that time.
TEST_F(MediaPlayerWindowGap, AfterPlayReachedTheEndDragsMoveClockAndPanesTogether) {
    Press(window_->btnPause);
    ASSERT_TRUE(AwaitAgreement()) << Disagreement();
    // 303 s later: into the second recording, two seconds before its end.
    const std::int64_t paused = WholeSecond(window_->GetCurrentTime()) - WholeSecond(GapSpanAt(0));
    DragTimeline(Timeline(), -505);
    ASSERT_TRUE(AwaitAgreement()) << Disagreement();
    ASSERT_EQ(GapSpanMs(window_->GetCurrentTime()), 1000 * paused + 303000);
    Press(window_->btnPlayForward);
    ASSERT_TRUE(RunUntil([this] { return window_->ControlManager().State() == stPaused; }));
    EXPECT_TRUE(AwaitAgreement()) << Disagreement();
    EXPECT_EQ(GapSpanMs(window_->GetCurrentTime()), 304900);
    EXPECT_TRUE(window_->btnPlayForward->isEnabled());
    EXPECT_FALSE(window_->btnPause->isEnabled());

    ExpectDragsLand({
        {"into the gap", 100, 9900},
        {"into the recording", 10, 3000},
    });
    Press(window_->btnPlayForward);
    Run(500);
    EXPECT_GT(GapSpanMs(window_->GetCurrentTime()), 3000);
    EXPECT_LT(GapSpanMs(window_->GetCurrentTime()), 4000);
}

// A period typed into the Time panel that lies wholly inside the gap plays nothing: the panes say
// there is no video for it, playing ends at once, and the clock and the timeline stand at the
// period's start.
TEST_F(MediaPlayerWindowGap, APeriodInsideTheGapSaysSoAndEnds) {
    ASSERT_NO_FATAL_FAILURE(OpenTimePanel());
    ASSERT_NO_FATAL_FAILURE(TypePeriod(QStringLiteral("14:01:00"), QStringLiteral("14:02:00")));
    Press(window_->btnPlayForward);
    const TPlaybackTimePeriod opened = window_->ControlManager().GetSessionPeriod();
    EXPECT_EQ(opened.InitialDate, EncodeDate(2026, 3, 2));
    EXPECT_EQ(GapSpanMs(opened.InitialDate + opened.InitialTime), 60000);
    EXPECT_EQ(GapSpanMs(opened.FinalDate + opened.FinalTime), 120000);
    ASSERT_TRUE(RunUntil([this] { return window_->ControlManager().State() == stPaused; }));
    EXPECT_EQ(GapSpanMs(window_->GetCurrentTime()), 60000);
    EXPECT_TRUE(AwaitAgreement()) << Disagreement();
    EXPECT_TRUE(window_->btnPlayForward->isEnabled());
    EXPECT_FALSE(window_->btnPause->isEnabled());
    // Playing again ends at once too.
    Press(window_->btnPlayForward);
    Run(100);
    EXPECT_EQ(window_->ControlManager().State(), stPaused);
    EXPECT_TRUE(Disagreement().empty()) << Disagreement();
}

// A period whose end comes before its start is refused, from the play button and from the Time
// panel's "Próximo" alike, with the error the other period choices give; nothing is opened and the
// window stays stopped.
TEST_F(MediaPlayerWindowGap, APeriodEndingBeforeItStartsIsRefused) {
    ASSERT_NO_FATAL_FAILURE(OpenTimePanel());
    const TPlaybackTimePeriod before = window_->ControlManager().GetSessionPeriod();
    ASSERT_NO_FATAL_FAILURE(TypePeriod(QStringLiteral("14:05:00"), QStringLiteral("14:00:00")));
    for (const auto& [name, button] : {std::pair<const char*, QWidget*>{"play", window_->btnPlayForward},
                                       std::pair<const char*, QWidget*>{"Próximo", TimePanel().btnNext}}) {
        SCOPED_TRACE(name);
        QStringList texts;
        std::vector<QMessageBox::Icon> icons;
        TModalAnswerer answerer([&](QWidget* Modal) {
            auto* box = qobject_cast<QMessageBox*>(Modal);
            ASSERT_NE(box, nullptr);
            texts << box->text();
            icons.push_back(box->icon());
            box->accept();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(texts, QStringList{QStringLiteral(
                             "O horário final não pode ser igual ou menor que o horário inicial")});
        EXPECT_EQ(icons, std::vector<QMessageBox::Icon>{QMessageBox::Critical});
        EXPECT_EQ(window_->ControlManager().State(), stStopped);
        EXPECT_EQ(window_->ControlManager().GetSessionPeriod().InitialTime, before.InitialTime);
        EXPECT_EQ(window_->ActiveToolPanel(), mtTime);
    }
}
