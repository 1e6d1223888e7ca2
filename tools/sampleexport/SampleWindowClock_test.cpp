// The player window over the README's sample layout, as a person meets it: eight cameras, seven of
// them recorded from 12:00:00 for 30 s and "Sound" recorded from 12:00:00 for 15 s and again from
// 12:03:15 for 15 s, so that one camera's recordings go on after the others' end and start after
// them, past a gap of every camera. Each case walks one sequence of what a person does (play at
// several speeds both ways, pause, frame steps by key and by the seek buttons, seeks, timeline
// drags, Stop and each control after it, periods typed into the Time panel) in a window of its
// own, and after every step, and while playing at every few milliseconds, checks the one rule of
// the clock: each pane shows its camera's newest picture at or before the time the window shows
// (its number drawn in the composed picture, its frame number in the pane's header), or at a speed
// that skips to key frames a picture of its own at or before that time; the "Sem vídeo" band where
// that picture is ten seconds or more away or there is none, never a picture later than the time;
// the date-time display and the timeline show that time. Every wait checks that what it waited
// for came. The timers run on a fake clock moved one millisecond at a time; the disk, the decoders
// and the compositions run on their own threads, waited for.
#include "foundation/l10n/DTraducao.h"
#include "foundation/util/WholeSeconds.h"
#include "media/codecs/NumberedPicturesTestSupport.h"
#include "platform/base/DateTimeFormat.h"
#include "platform/base/Rounding.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"
#include "player/camera/PlaybackCamera.h"
#include "player/camera/PlaybackCameraBars.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/KestSeekTimeLabel.h"
#include "player/panels/MediaPlayerToolPanelTime.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/toolbox/MediaPlayerToolBox.h"
#include "player/window/MediaPlayerWindowInputTestSupport.h"
#include "tools/sampleexport/SampleAnalyticsCamera.h"
#include "tools/sampleexport/SampleExportWindowTestSupport.h"
#include "tools/sampleexport/SampleFisheyeCamera.h"
#include "tools/sampleexport/SampleMaskedCamera.h"
#include "tools/sampleexport/SampleSoundCamera.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestTimeEdit.h"
#include "ui/controls/ShadowLabel.h"
#include "ui/timeline/TimelineToolPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kSeconds = 30;

// One step of a sequence: what the person does, then the rule is checked.
struct TStep {
    const char* What;
    std::function<void()> Do;
};

class SampleWindowAtTheClock : public TSampleExportWindowTest,
                               public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        e_.Folder = folder_.path();
        e_.Cameras = 4;
        e_.Linked = true;
        e_.Width = 128;
        e_.Height = 72;
        e_.Frames = kSeconds * e_.FramesPerSecond;
        e_.Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
        QString error;
        for (const auto write :
             {&WriteSampleRecordings, &WriteSampleAnalyticsCamera, &WriteSampleFisheyeCamera,
              &WriteSampleSoundCamera, &WriteSampleMaskedCamera})
            ASSERT_TRUE(write(e_, error)) << error.toStdString();
        TMediaPlayerOptions options;
        // 0.6 s a pixel: a drag of 100 pixels moves the time by a minute.
        options.TimelineZoom = zt1Minute;
        // Each picture at its own size in the middle of its pane, so that the number drawn along
        // its top shows below the bars.
        options.ResizeType = trdCenter;
        ASSERT_NO_FATAL_FAILURE(OpenExport(SampleExportInformation(e_), e_.Folder, 1000, 700, {}, options));
        // Every camera's recordings by name: the sound camera's after its gap, the others'.
        const THarnessExport sound = SampleSoundExport(e_);
        for (int i = 0; i < window_->Matrix().GetObjectCount(); ++i) {
            auto* pane = dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(i));
            ASSERT_NE(pane, nullptr);
            std::vector<std::int64_t>& times = recorded_[pane->GetCameraName()];
            for (int frame = 0; frame < e_.Frames; ++frame)
                times.push_back(Ms(pane->GetCameraName() == QStringLiteral("Sound") ? sound.FrameTime(frame)
                                                                                    : e_.FrameTime(frame)));
        }
        ASSERT_EQ(recorded_.size(), 8u);
        ASSERT_TRUE(RunUntil([this] { return Paused() || PlaybackAgrees(); }))
            << Disagreement(PlaybackState());
        ASSERT_TRUE(RunUntil([this] { return Timeline().Zoom().Span() == 60; }));
    }

    // Milliseconds from 12:00:00.
    std::int64_t Ms(TDateTime Time) const { return std::llround((Time - e_.Start) * 86400000.0); }
    TDateTime At(std::int64_t Ms) const { return IncMilliSecond(e_.Start, Ms); }

    std::vector<TPlaybackCamera*> Panes() const {
        std::vector<TPlaybackCamera*> panes;
        for (int i = 0; i < window_->Matrix().GetObjectCount(); ++i)
            panes.push_back(dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(i)));
        return panes;
    }
    TPlaybackCamera& Pane(const char* Name) const {
        for (TPlaybackCamera* pane : Panes())
            if (pane->GetCameraName() == QLatin1String(Name))
                return *pane;
        ADD_FAILURE() << "no pane " << Name;
        return *Panes().front();
    }
    TTimelinePanel& Timeline() const { return *window_->TimelinePanel().ptlTimeline; }
    TF_MediaPlayerToolPanelTime& TimePanel() const { return window_->ToolPanels().Time().GetPanel(); }
    bool Paused() const { return window_->ControlManager().State() == stPaused; }

    // Work of the disk and decoding threads is outstanding for some pipeline.
    bool Busy() const {
        if (!window_)
            return false;
        for (TPlaybackCamera* pane : Panes())
            for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata})
                if (PipelineWorking(pane->Layer(kind)))
                    return true;
        return false;
    }
    void Run(int Ms) override {
        RunWhileWorking(Ms, [this] { return Busy(); });
    }
    // Runs until Condition holds (the panes compose on their own pool), at most a generous time.
    bool RunUntil(const std::function<bool()>& Condition, std::chrono::seconds Limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + Limit;
        while (!Condition() && std::chrono::steady_clock::now() < deadline) {
            Run(1);
            std::this_thread::sleep_for(1ms);
        }
        return Condition();
    }
    // What a pane shows: a frame (FrameNum -1 for none) and whether the band is over it; on the
    // screen also what is painted where its picture lies: the number a numbered picture shows
    // (-1 where none is read) and whether nothing of a picture is there.
    struct TPaneState {
        TPlaybackMetadata Frame;
        // The records of the session the frame is of.
        std::int64_t RecordCount = 0;
        bool NoVideo = false;
        // What is painted was read (a numbered camera's pane on the screen).
        bool Painted = false;
        int Number = -1;
        bool Blank = false;
    };
    // A time and what every pane shows with it: the playback's answer (the time shown and the
    // frames the panes take), or one screen state (the date-time display's time and what each pane
    // has on the screen, painted as its widget paints it now: a repaint of the window shows them
    // together).
    struct TState {
        bool Screen = false;
        TDateTime Time = -1.0;
        std::map<TPlaybackCamera*, TPaneState> Panes;
    };
    TState PlaybackState() const {
        TState state;
        state.Time = window_->GetCurrentTime();
        for (TPlaybackCamera* pane : Panes())
            state.Panes[pane] = {pane->FrameInfo(), pane->Layer(mkVideo).GetPlaybackSessionInfo().RecordCount,
                                 pane->NoVideo()};
        return state;
    }
    TState ScreenState() const {
        TState state;
        state.Screen = true;
        state.Time = window_->ScreenTime();
        for (TPlaybackCamera* pane : Panes()) {
            const TPlaybackCamera::TPresented presented = pane->Presented();
            TPaneState& shown = state.Panes[pane];
            shown.Frame = presented.Frame;
            if (!presented.Picture)
                shown.Frame.FrameNum = -1;
            shown.RecordCount = presented.RecordCount;
            shown.NoVideo = presented.NoVideo;
            // The numbered pictures (never black) are shown at their own size in the middle of the
            // pane, below its bars.
            if (!Numbered(*pane))
                continue;
            const QImage painted = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect picture = pane->GetRectBitmap();
            shown.Painted = true;
            shown.Number = PaintedNumber(painted, picture);
            shown.Blank = PaintedBlank(painted, picture);
        }
        return state;
    }

    // The number the squares along the top of a numbered picture painted at Picture show.
    static int PaintedNumber(const QImage& Painted, const QRect& Picture) {
        const int side = NumberSquare(Picture.width());
        int number = 0;
        for (int bit = 0; bit < NumberBits(Picture.width()); ++bit)
            if (qGreen(Painted.pixel(Picture.left() + bit * side + side / 2, Picture.top() + side / 2)) > 128)
                number |= 1 << bit;
        return number;
    }
    // Nothing of a picture is painted at Picture below its number: black throughout, but for the
    // band's text across the middle of the pane.
    static bool PaintedBlank(const QImage& Painted, const QRect& Picture) {
        const QRect below = Picture.adjusted(0, NumberSquare(Picture.width()) + 2, 0, 0) & Painted.rect();
        const int bandTop = Painted.height() / 2 - kNoVideoBandHeight / 2;
        for (int y = below.top(); y <= below.bottom(); y += 2) {
            if (y >= bandTop && y < bandTop + kNoVideoBandHeight)
                continue;
            for (int x = below.left(); x <= below.right(); x += 2)
                if (qGray(Painted.pixel(x, y)) > 24)
                    return false;
        }
        return true;
    }

    // What disagrees with the rule of the clock in State; empty when every pane agrees and, on the
    // screen, the display and the timeline show the state's time and each picture painted is the
    // one its name bar and information bar describe.
    // Skipping: at a speed that skips to key frames a pane shows a picture of its own at or before
    // the time, within a group of pictures of its newest, rather than that one.
    std::string Disagreement(const TState& State, bool Skipping = false) const {
        const TDateTime now = State.Time;
        const std::int64_t nowMs = Ms(now);
        std::string found;
        if (now <= 0)
            return State.Screen ? "no time on the screen" : "no time shown";
        if (State.Screen && !window_->lblDateTime->Text().contains(TimeToStr(now)))
            found += " the display says " + window_->lblDateTime->Text().toStdString() + ";";
        if (State.Screen && !window_->TimelinePanel().Moving() &&
            WholeSecond(Timeline().CurrentTime()) != WholeSecond(now))
            found += " the timeline is at " + TimeToStr(Timeline().CurrentTime()).toStdString() + ";";
        for (const auto& [pane, state] : State.Panes) {
            const std::string name = " " + pane->GetCameraName().toStdString();
            const std::vector<std::int64_t>& times = recorded_.at(pane->GetCameraName());
            const TPlaybackMetadata& shown = state.Frame;
            // The records of the session the pane shows a moment of (on the screen that may still
            // be the one before a period was chosen): from its first on, as many as it holds.
            const TPlaybackSessionInfo session = pane->Layer(mkVideo).GetPlaybackSessionInfo();
            int first = 0;
            if (shown.FrameNum >= 0) {
                first =
                    int(std::lower_bound(times.begin(), times.end(), Ms(shown.Timestamp)) - times.begin()) -
                    int(shown.FrameNum);
            } else {
                while (first < int(times.size()) && times[std::size_t(first)] < Ms(session.FirstTimestamp))
                    ++first;
            }
            const std::int64_t records = state.RecordCount;
            const int last = first + int(records) - 1;
            int expected = -1;
            for (int i = first; i <= last && i < int(times.size()) && times[std::size_t(i)] <= nowMs; ++i)
                expected = i;
            const std::string what =
                "frame " + std::to_string(shown.FrameNum) +
                (shown.FrameNum >= 0 ? " of " + std::to_string(Ms(shown.Timestamp)) : "") +
                (state.NoVideo ? ", band" : "");
            if (shown.FrameNum >= records)
                found += name + " reads frame " + std::to_string(shown.FrameNum) + " of " +
                         std::to_string(records) + ";";
            if (pane->StatusText() == GetLocalizedText(QStringLiteral("IDS_3000")))
                found += name + " still says its session is opening;";
            if (shown.FrameNum >= 0 && Ms(shown.Timestamp) > nowMs)
                found += name + " shows " + what + ", later than the clock;";
            // The picture painted is the one the bars describe: its number, or none at all.
            if (state.Painted && shown.FrameNum < 0 && !state.Blank)
                found += name + " paints a picture where it shows none;";
            if (state.Painted && shown.FrameNum >= 0 && state.Blank)
                found += name + " paints nothing for " + what + ";";
            if (state.Painted && shown.FrameNum >= 0 && state.Number != first + int(shown.FrameNum))
                found += name + " paints picture " + std::to_string(state.Number) + " under the bars of " +
                         what + ";";
            // A picture of its own at or before the time, and which one.
            const bool ownPicture =
                shown.FrameNum >= 0 && shown.FrameNum < records && Ms(shown.Timestamp) <= nowMs;
            // The band comes where the picture a pane shows is ten seconds (rounded) or more away:
            // skipping, the picture it shows, else its newest.
            const std::int64_t picturedMs = Skipping && ownPicture ? Ms(shown.Timestamp)
                                            : expected >= 0        ? times[std::size_t(expected)]
                                                                   : 0;
            const bool band = expected < 0 || std::llabs(nowMs - picturedMs) >= 9500;
            const bool newest = shown.FrameNum == expected - first;
            const bool near =
                ownPicture && expected >= 0 && times[std::size_t(expected)] - Ms(shown.Timestamp) <= 1000;
            if (band) {
                if (!state.NoVideo || (shown.FrameNum >= 0 && Ms(shown.Timestamp) > nowMs))
                    found += name + " shows " + what + " where it has no video;";
                // A camera that recorded before the time keeps its picture under the band, and its
                // resolution and frame rate in its header.
                else if (expected >= 0 && !(Skipping ? ownPicture : newest))
                    found += name + " shows " + what + " under the band, not its frame " +
                             std::to_string(expected - first) + ";";
                continue;
            }
            if (state.NoVideo || !(Skipping ? near : newest))
                found += name + " shows " + what + ", not frame " + std::to_string(expected - first) +
                         " of " + std::to_string(times[std::size_t(expected)]) + ";";
        }
        return found.empty()
                   ? found
                   : (State.Screen ? "on the screen at " : "at ") + std::to_string(nowMs) + " ms:" + found;
    }
    bool Agrees(const TState& State, bool Skipping = false) const {
        return Disagreement(State, Skipping).empty();
    }
    // The playback's answer agrees with the rule.
    bool PlaybackAgrees(bool Skipping = false) const { return Agrees(PlaybackState(), Skipping); }
    // The screen shows the playback's answer, and it agrees with the rule.
    bool ScreenAgrees(bool Skipping = false) const {
        return ScreenShowsPlayback(*window_) && Agrees(ScreenState(), Skipping);
    }

    // Counts the screen states met that disagree, keeping the first.
    struct TWatch {
        int Disagreements = 0;
        std::string First;
        void Note(const std::string& Found) {
            if (!Found.empty() && Disagreements++ == 0)
                First = Found;
        }
    };
    // Checks the screen as it stands (once it shows a moment) and, unless a seek has not landed
    // yet (the start of a period shows the time it asks for), the playback's answer.
    void Look(TWatch& Watch, bool Skipping) const {
        if (window_->ScreenTime() > 0)
            Watch.Note(Disagreement(ScreenState(), Skipping));
        const TPlaybackTimeShown& shown = window_->ControlManager().SyncManager().Shown();
        if (shown.Time() == shown.FramesTime())
            Watch.Note(Disagreement(PlaybackState(), Skipping));
    }

    // Plays until Condition holds, at most Limit of the fake clock, checking the rule every Every ms
    // on the screen and in the playback's answer; false when it never held. Every disagreement met
    // fails the test.
    bool PlayWatched(const std::function<bool()>& Condition, bool Skipping, int Limit = 120000,
                     int Every = 20) {
        skipped_ = Skipping;
        TWatch watch;
        for (int ms = 0; ms < Limit && !Condition(); ms += Every) {
            Run(Every);
            Look(watch, Skipping);
        }
        EXPECT_EQ(watch.Disagreements, 0) << "first: " << watch.First;
        return Condition();
    }

    // The cameras whose pictures show their number (the others show a chart or a walking person).
    static bool Numbered(const TPlaybackCamera& Pane) {
        const QString name = Pane.GetCameraName();
        return name.startsWith(QStringLiteral("Cam")) || name == QStringLiteral("Sound");
    }

    // After a step of a sequence: paused, the screen shows the playback's answer, its pictures
    // painted; playing, what the panes show at this moment, on the screen too. After play at a
    // speed that skips to key frames, until a seek or a step places every camera again, each pane
    // shows a picture of its own near its newest.
    void ExpectAgreement() {
        const bool skipping = skipped_;
        if (Paused() || window_->ControlManager().State() == stStopped) {
            // The steps pressed and the seek made are shown first.
            EXPECT_TRUE(RunUntil([this] {
                return !window_->ControlManager().StepsPending() && !window_->ControlManager().Seeking() &&
                       !window_->SeekRunning() && !Busy();
            }));
            EXPECT_TRUE(RunUntil([&] { return PlaybackAgrees(skipping); }))
                << Disagreement(PlaybackState(), skipping);
            EXPECT_TRUE(RunUntil([&] { return ScreenAgrees(skipping); }))
                << ScreenLag(*window_) << Disagreement(ScreenState(), skipping);
            return;
        }
        TWatch watch;
        Look(watch, skipping);
        EXPECT_EQ(watch.Disagreements, 0) << watch.First;
    }

    // Whether the band's text of every pane that shows the band is whole on the screen: its inked
    // pixels in the band's rows keep off the pane's sides. Empty when every one is.
    std::string BandTextCut() const {
        const QImage screen =
            window_->screen()->grabWindow(window_->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        std::string cut;
        for (TPlaybackCamera* pane : Panes()) {
            if (!pane->NoVideo())
                continue;
            const QImage shown = screen.copy(QRect(pane->mapTo(window_.data(), QPoint(0, 0)), pane->size()));
            int left = shown.width();
            int right = -1;
            for (int y = shown.height() / 2 - kNoVideoBandHeight / 2 + 1;
                 y < shown.height() / 2 + kNoVideoBandHeight / 2 - 1; ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (qGray(shown.pixel(x, y)) > 160) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            if (right < left || left == 0 || right == shown.width() - 1)
                cut += " " + pane->GetCameraName().toStdString() + " (" + std::to_string(shown.width()) +
                       " pixels wide: text from " + std::to_string(left) + " to " + std::to_string(right) +
                       ")";
        }
        return cut;
    }

    void Press(TFadeButton* Button) {
        ASSERT_TRUE(Button->isEnabled());
        // A seek or a frame step places every camera on its picture of the time again.
        if (Button == window_->btnSeekBackward || Button == window_->btnSeekForward)
            skipped_ = false;
        QTest::mouseClick(Button, Qt::LeftButton);
    }
    // Keys typed while the Timeline panel is open.
    void Type(const char* Keys) {
        ASSERT_EQ(window_->ActiveToolPanel(), mtTimeline);
        skipped_ = false;
        QTest::keyClicks(window_.data(), QString::fromLatin1(Keys));
    }
    void Speed(TPlaybackSpeed Speed) { window_->tbrSpeed->setValue(int(Speed)); }
    void WaitPaused() {
        ASSERT_TRUE(RunUntil([this] { return Paused(); }, 300s));
    }
    // The seek buttons' step, chosen from the seek label's menu.
    void SeekMode(TSeekMode Mode) { window_->lblSeekTime->MenuItem(Mode)->trigger(); }
    // The timeline dragged so that the time under its centre moves to Ms (within a pixel).
    void DragTo(std::int64_t Ms) {
        skipped_ = false;
        const std::int64_t from = this->Ms(Timeline().CurrentTime());
        DragTimeline(Timeline(), int(std::lround(double(from - Ms) / 600.0)));
    }
    // A period of the recordings' day typed into the Time panel, as a person types it, after a
    // stop; then play.
    void PlayPeriod(const char* From, const char* To) {
        if (window_->ControlManager().State() != stStopped)
            Press(window_->btnStop);
        Run(50);
        window_->ToolBox().SelectButton(mtTime);
        Run(450);
        TF_MediaPlayerToolPanelTime& panel = TimePanel();
        ASSERT_TRUE(panel.isEnabled());
        panel.cbTimePeriod->setCurrentIndex(TimePeriodPresetCustom);
        if (!panel.chkUseTime->isChecked())
            QTest::mouseClick(panel.chkUseTime, Qt::LeftButton);
        panel.deInitialDate->setDate(QDate(2026, 1, 15));
        ASSERT_NO_FATAL_FAILURE(ClickAndType(*panel.deInitialDate, 0, QStringLiteral("02032026")));
        ASSERT_NO_FATAL_FAILURE(
            ClickAndType(*panel.tpInitialTime, 0, QString::fromLatin1(From).remove(u':')));
        ASSERT_NO_FATAL_FAILURE(ClickAndType(*panel.tpFinalTime, 0, QString::fromLatin1(To).remove(u':')));
        ASSERT_EQ(panel.tpInitialTime->text(), QLatin1String(From));
        ASSERT_EQ(panel.tpFinalTime->text(), QLatin1String(To));
        Press(window_->btnPlayForward);
    }

    // Whether the button's glyph is drawn as an enabled one: full grey, where a disabled button's
    // is faded halfway into the panel.
    static bool LooksEnabled(TFadeButton& Button) {
        const QImage drawn = Button.grab().toImage();
        int brightest = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                brightest = std::max(brightest, qGray(drawn.pixel(x, y)));
        return brightest > 140;
    }
    // Every playback button looks as it works: enabled ones drawn in full, disabled ones faded.
    void ExpectButtonsLookAsTheyWork() {
        for (TFadeButton* button : {window_->btnPause, window_->btnPlayBackward, window_->btnPlayForward,
                                    window_->btnStop, window_->btnSeekBackward, window_->btnSeekForward}) {
            button->update();
            QCoreApplication::processEvents();
            EXPECT_EQ(LooksEnabled(*button), button->isEnabled())
                << button->toolTip().toStdString() << " (" << button->objectName().toStdString() << ")";
        }
    }
    // The pane on the screen shows nothing but its bars and the band: black elsewhere.
    bool OnlyTheBandAndBars(const TPlaybackCamera& Pane) const {
        const QImage shown = PaneOnScreen(Pane);
        const int bandTop = shown.height() / 2 - kNoVideoBandHeight / 2;
        const int bandBottom = bandTop + kNoVideoBandHeight;
        for (int y = kStatusBarTop + kStatusBarHeight; y < shown.height(); ++y) {
            if (y >= bandTop && y < bandBottom)
                continue;
            for (int x = 0; x < shown.width(); ++x)
                if (qGray(shown.pixel(x, y)) > 24)
                    return false;
        }
        return true;
    }

    // Holds back the compositions of the named panes for its life: each waits on the render pool
    // at its pane's lock, which the test takes, as a busy machine keeps them waiting.
    class THeldCompositions {
    public:
        THeldCompositions(const SampleWindowAtTheClock& Test, std::initializer_list<const char*> Names) {
            for (const char* name : Names) {
                panes_.push_back(&Test.Pane(name));
                panes_.back()->BloquearBitmap();
            }
        }
        ~THeldCompositions() {
            for (TPlaybackCamera* pane : panes_)
                pane->DesbloquearBitmap();
        }
        THeldCompositions(const THeldCompositions&) = delete;
        THeldCompositions& operator=(const THeldCompositions&) = delete;

    private:
        std::vector<TPlaybackCamera*> panes_;
    };

    // Plays Ms of the fake clock while the named panes' compositions wait, looking at the screen
    // every Every ms; then lets them go and plays on until the screen has moved on twice. Every
    // screen state met must agree; while the compositions wait the playback goes on and the
    // screen keeps its moment (it may complete the one those panes had composed already).
    void PlayHeldBack(std::initializer_list<const char*> Names, int HeldMs, bool Skipping, int Every = 20) {
        skipped_ = Skipping;
        TWatch watch;
        const TDateTime playedFrom = window_->GetCurrentTime();
        int moments = 0;
        {
            const THeldCompositions held(*this, Names);
            TDateTime screen = window_->ScreenTime();
            for (int ms = 0; ms < HeldMs; ms += Every) {
                Run(Every);
                Look(watch, Skipping);
                moments += window_->ScreenTime() != screen ? 1 : 0;
                screen = window_->ScreenTime();
            }
        }
        EXPECT_GE(std::llabs(Ms(window_->GetCurrentTime()) - Ms(playedFrom)), HeldMs * 9 / 10)
            << "the playback waited for the screen";
        EXPECT_LE(moments, 1) << "the screen showed moments whose pictures were not composed";
        int after = 0;
        TDateTime screen = window_->ScreenTime();
        for (int ms = 0; ms < 120000 && after < 2; ms += Every) {
            Run(Every);
            Look(watch, Skipping);
            after += window_->ScreenTime() != screen ? 1 : 0;
            screen = window_->ScreenTime();
        }
        EXPECT_EQ(after, 2) << "the screen stood still once the compositions went on";
        EXPECT_EQ(watch.Disagreements, 0) << "first: " << watch.First;
    }
    // Stop, then Play, which plays the Time panel's period from its start: looked at every
    // millisecond until the screen shows that start, and half a second on, every screen state
    // agrees. So the screen shows the moment before the Stop (its pictures under its own time)
    // until the new one is composed, never a picture of before the Stop under the new time nor a
    // pane without its picture. While the named panes' compositions wait, the screen keeps the
    // moment before.
    void StopThenPlayWatched(std::initializer_list<const char*> Held) {
        Press(window_->btnStop);
        Run(50);
        const TDateTime before = window_->ScreenTime();
        ASSERT_GT(Ms(before), 2000);
        TWatch watch;
        {
            const THeldCompositions held(*this, Held);
            Press(window_->btnPlayForward);
            for (int ms = 0; Held.size() > 0 && ms < 300; ++ms) {
                Run(1);
                Look(watch, false);
                ASSERT_EQ(window_->ScreenTime(), before) << "a moment whose pictures were not composed";
            }
        }
        for (int ms = 0; ms < 120000 && Ms(window_->ScreenTime()) > 1000; ++ms) {
            Run(1);
            Look(watch, false);
        }
        EXPECT_LE(Ms(window_->ScreenTime()), 1000) << "the screen never showed the period's start";
        for (int ms = 0; ms < 500; ++ms) {
            Run(1);
            Look(watch, false);
        }
        EXPECT_EQ(watch.Disagreements, 0) << "first: " << watch.First;
    }

    THarnessExport e_;
    std::map<QString, std::vector<std::int64_t>> recorded_;
    // The last play skipped to key frames, and no seek or step placed the cameras since.
    bool skipped_ = false;
};

} // namespace

// Each sequence starts in a window of its own, playing from the first picture as the player does
// when it opens.
TEST_P(SampleWindowAtTheClock, EveryPaneShowsThePictureOfTheTimeShownAfterEveryStep) {
    // Times of the recordings, in ms from 12:00:00.
    constexpr std::int64_t othersEnd = 29960;
    constexpr std::int64_t soundFirstEnd = 14960;
    constexpr std::int64_t soundAgain = 195000;
    constexpr std::int64_t soundEnd = 209960;
    const auto now = [this] { return Ms(window_->GetCurrentTime()); };
    const auto seek = [this](std::int64_t Ms, TPlaybackRecordLocateMethod Method) {
        skipped_ = false;
        window_->Seek(At(Ms), Method, false);
    };
    const auto pauseAt = [&](std::int64_t Ms) {
        if (window_->ControlManager().State() == stPlaying)
            Press(window_->btnPause);
        seek(Ms, rlmNext);
        ExpectAgreement();
        EXPECT_EQ(now(), Ms);
    };
    const std::map<std::string, std::vector<TStep>> sequences = {
        {"StepsAndBackwardPlayFromTheLastPicture",
         {
             {"play to the end at 64x",
              [&] {
                  Speed(psF64x);
                  WaitPaused();
                  EXPECT_EQ(now(), soundEnd);
              }},
             {"the band's text whole at the window's default and smallest sizes",
              [&] {
                  for (const QSize size : {QSize(1000, 700), QSize(860, 680), QSize(1000, 700)}) {
                      window_->resize(size);
                      EXPECT_TRUE(RunUntil([&] { return BandTextCut().empty(); }))
                          << size.width() << "x" << size.height() << ":" << BandTextCut();
                  }
              }},
             {"< < > <",
              [&] {
                  for (const char* key : {"<", "<", ">", "<"}) {
                      Type(key);
                      ExpectAgreement();
                  }
                  EXPECT_EQ(now(), soundEnd - 80);
              }},
             {"the seek buttons step frame by frame",
              [&] {
                  SeekMode(smFrame);
                  Press(window_->btnSeekBackward);
                  ExpectAgreement();
                  EXPECT_EQ(now(), soundEnd - 120);
                  Press(window_->btnSeekForward);
                  ExpectAgreement();
                  EXPECT_EQ(now(), soundEnd - 80);
                  SeekMode(smTime);
              }},
             {"backward at 1x",
              [&] {
                  Speed(ps1x);
                  Press(window_->btnPlayBackward);
                  EXPECT_TRUE(PlayWatched([&] { return now() <= soundEnd - 2000; }, false));
                  EXPECT_GT(now(), soundEnd - 2500);
              }},
             {"backward at 8x over the sound's gap",
              [&] {
                  Speed(psF8x);
                  EXPECT_TRUE(PlayWatched([&] { return now() < othersEnd - 1000; }, true));
              }},
             {"pause", [&] { Press(window_->btnPause); }},
             {"on back past the sound's first stretch",
              [&] {
                  Press(window_->btnPlayBackward);
                  EXPECT_TRUE(PlayWatched([&] { return now() < soundFirstEnd - 2000; }, true));
                  Press(window_->btnPause);
              }},
         }},
        {"StepsAndSeeksAroundTheSoundsSecondStretch",
         {
             {"a seek to its first picture", [&] { pauseAt(soundAgain); }},
             {"> < < <",
              [&] {
                  const std::int64_t after[] = {soundAgain + 40, soundAgain, othersEnd, othersEnd - 40};
                  int i = 0;
                  for (const char* key : {">", "<", "<", "<"}) {
                      Type(key);
                      ExpectAgreement();
                      EXPECT_EQ(now(), after[i++]) << key;
                  }
              }},
             {"a seek to 40 ms after it, then backward at 8x",
              [&] {
                  pauseAt(soundAgain + 40);
                  Speed(psF8x);
                  Press(window_->btnPlayBackward);
                  EXPECT_TRUE(PlayWatched([&] { return now() < othersEnd; }, true));
                  EXPECT_TRUE(PlayWatched([&] { return now() < othersEnd - 2000; }, true));
              }},
             {"forward at 4x over the gap",
              [&] {
                  pauseAt(othersEnd - 2000);
                  Speed(psF4x);
                  Press(window_->btnPlayForward);
                  EXPECT_TRUE(PlayWatched([&] { return now() > othersEnd; }, true));
                  EXPECT_TRUE(PlayWatched([&] { return now() > soundAgain + 200; }, true));
              }},
         }},
        {"AStepAfterPlayAtAHighSpeed",
         {
             {"paused after play at 16x",
              [&] {
                  Speed(psF16x);
                  EXPECT_TRUE(PlayWatched([&] { return now() >= 8000; }, true));
                  Press(window_->btnPause);
              }},
             {"> shows every camera's next picture under a time of it, both ways",
              [&] {
                  const std::int64_t before = now();
                  Type(">");
                  ExpectAgreement();
                  EXPECT_EQ(now(), before + 40);
                  Type("<");
                  ExpectAgreement();
                  EXPECT_EQ(now(), before);
              }},
         }},
        {"SeeksByTheSeekButtonsAndByDrags",
         {
             {"paused at 9 s", [&] { pauseAt(9000); }},
             {"the seek step dragged to 10 s, forward",
              [&] {
                  TKestSeekTimeLabel& label = *window_->lblSeekTime;
                  QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(label.width() / 2, 5));
                  QTest::mouseMove(&label, QPoint(label.width() / 2 - 150, 5));
                  QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(label.width() / 2 - 150, 5));
                  ASSERT_EQ(label.SeekTime(), 10);
                  Press(window_->btnSeekForward);
                  ExpectAgreement();
                  EXPECT_EQ(now(), 19000);
              }},
             {"forward again, past the sound's first stretch",
              [&] {
                  Press(window_->btnSeekForward);
                  ExpectAgreement();
                  EXPECT_EQ(now(), 29000);
              }},
             {"play at 8x over the gap",
              [&] {
                  Speed(psF8x);
                  Press(window_->btnPlayForward);
                  EXPECT_TRUE(PlayWatched([&] { return now() >= soundAgain; }, true));
                  Press(window_->btnPause);
              }},
             {"a drag into the gap lands on the sound's first picture after it",
              [&] {
                  seek(20000, rlmNext);
                  ExpectAgreement();
                  EXPECT_EQ(now(), 20000);
                  DragTo(120000);
                  ExpectAgreement();
                  EXPECT_EQ(now(), soundAgain);
              }},
             {"a drag back into the gap lands on the last pictures before it",
              [&] {
                  DragTo(100000);
                  ExpectAgreement();
                  EXPECT_EQ(now(), othersEnd);
              }},
             {"after Stop, a drag shows its moment, paused",
              [&] {
                  Press(window_->btnStop);
                  Run(50);
                  DragTo(27000);
                  ExpectAgreement();
                  EXPECT_TRUE(Paused());
                  EXPECT_LE(std::llabs(now() - 27000), 600);
              }},
         }},
        {"TheSeekButtonsAcrossTheGapOfEveryCamera",
         {
             {"paused at 15 s", [&] { pauseAt(15000); }},
             {"a minute forward lands on the first picture after the gap",
              [&] {
                  ASSERT_EQ(window_->lblSeekTime->SeekTime(), 60);
                  Press(window_->btnSeekForward);
                  ExpectAgreement();
                  EXPECT_EQ(now(), soundAgain);
              }},
             {"a minute forward again lands on the last picture",
              [&] {
                  Press(window_->btnSeekForward);
                  ExpectAgreement();
                  EXPECT_EQ(now(), soundEnd);
              }},
             {"a minute back lands on the last picture before the gap",
              [&] {
                  Press(window_->btnSeekBackward);
                  ExpectAgreement();
                  EXPECT_EQ(now(), othersEnd);
              }},
             {"a minute back again lands on the first picture",
              [&] {
                  Press(window_->btnSeekBackward);
                  ExpectAgreement();
                  EXPECT_EQ(now(), 0);
              }},
             {"from 25 s a minute forward crosses the gap",
              [&] {
                  pauseAt(25000);
                  Press(window_->btnSeekForward);
                  ExpectAgreement();
                  EXPECT_EQ(now(), soundAgain);
              }},
         }},
        {"BackwardAcrossTheGapOfEveryCamera",
         {
             {"at 1x, 8x and 16x from the sound's second stretch",
              [&] {
                  const struct {
                      TPlaybackSpeed Speed;
                      std::int64_t Lead; // from the gap's ends, in ms
                  } runs[] = {{ps1x, 1000}, {psF8x, 3000}, {psF16x, 6000}};
                  for (const auto& run : runs) {
                      SCOPED_TRACE(int(run.Speed));
                      pauseAt(soundAgain + run.Lead);
                      Speed(run.Speed);
                      Press(window_->btnPlayBackward);
                      EXPECT_TRUE(
                          PlayWatched([&] { return now() < othersEnd - run.Lead; }, run.Speed != ps1x));
                      Press(window_->btnPause);
                  }
              }},
         }},
        {"APeriodPlayedBothWaysOverTheGap",
         {
             {"played from its start",
              [&] {
                  PlayPeriod("12:00:25", "12:03:20");
                  Speed(ps1x);
                  EXPECT_TRUE(PlayWatched([&] { return now() >= 25200; }, false));
              }},
             {"over the gap at 4x",
              [&] {
                  Speed(psF4x);
                  EXPECT_TRUE(PlayWatched([&] { return now() > soundAgain; }, true));
              }},
             {"to its end", [&] { WaitPaused(); }},
             {"backward at 1x from its end",
              [&] {
                  Speed(ps1x);
                  Press(window_->btnPlayBackward);
                  EXPECT_TRUE(PlayWatched([&] { return now() < 198000; }, false));
                  EXPECT_GE(now(), soundAgain);
              }},
             {"backward on over the gap at 1x and 8x",
              [&] {
                  EXPECT_TRUE(PlayWatched([&] { return now() < othersEnd - 500; }, false));
                  Speed(psF8x);
                  EXPECT_TRUE(PlayWatched([&] { return now() < 26000; }, true));
                  Press(window_->btnPause);
              }},
         }},
        {"PeriodsInTheGap",
         {
             {"a period in the gap of every camera says there is no video for it",
              [&] {
                  PlayPeriod("12:01:00", "12:02:00");
                  WaitPaused();
                  EXPECT_EQ(now(), 60000);
              }},
             {"a period starting in the gap plays what follows it",
              [&] {
                  PlayPeriod("12:02:00", "12:03:18");
                  EXPECT_TRUE(PlayWatched([&] { return now() >= soundAgain + 1000; }, false));
                  EXPECT_EQ(window_->ControlManager().State(), stPlaying);
              }},
         }},
        {"APeriodInTheGapAfterAPlayWithAnalytics",
         {
             {"the analytics drawn while playing",
              [&] {
                  EXPECT_TRUE(PlayWatched(
                      [&] { return Pane("Analytics").RecordingMetadata().MetaRenderOverlayCount() > 0; },
                      false));
              }},
             {"a period in the gap: nothing of them over the band",
              [&] {
                  PlayPeriod("12:02:30", "12:03:10");
                  WaitPaused();
                  TPlaybackCamera& analytics = Pane("Analytics");
                  EXPECT_TRUE(analytics.NoVideo());
                  EXPECT_TRUE(RunUntil([&] { return OnlyTheBandAndBars(analytics); }))
                      << "the Analytics pane shows more than its band and bars";
              }},
         }},
        {"CompositionsLate",
         {
             {"backward at 1x across key frames while three panes compose late",
              [&] {
                  pauseAt(20000);
                  Speed(ps1x);
                  Press(window_->btnPlayBackward);
                  EXPECT_TRUE(PlayWatched([&] { return now() <= 19500; }, false));
                  PlayHeldBack({"Cam1", "Sound", "Fisheye"}, 1500, false);
                  PlayHeldBack({"Cam3"}, 600, false, 1);
                  Press(window_->btnPause);
              }},
             {"backward at 16x while a pane composes late",
              [&] {
                  Speed(psF16x);
                  Press(window_->btnPlayBackward);
                  EXPECT_TRUE(PlayWatched([&] { return now() <= 15000; }, true));
                  PlayHeldBack({"Cam2"}, 300, true);
                  Press(window_->btnPause);
              }},
             {"forward at 1x while a pane composes late",
              [&] {
                  pauseAt(5000);
                  Speed(ps1x);
                  Press(window_->btnPlayForward);
                  PlayHeldBack({"Masked", "Cam4"}, 1000, false);
                  Press(window_->btnPause);
              }},
             {"Stop, then Play while a pane composes late",
              [&] {
                  Press(window_->btnPlayForward);
                  EXPECT_TRUE(PlayWatched([&] { return now() >= 7000; }, false));
                  StopThenPlayWatched({"Cam1"});
              }},
         }},
        {"StopThenEachControl",
         {
             {"Stop, then Play: the moment before until the new one is there",
              [&] {
                  EXPECT_TRUE(PlayWatched([&] { return now() >= 4000; }, false));
                  StopThenPlayWatched({});
              }},
             {"stopped after a play: each button works as it looks",
              [&] {
                  EXPECT_TRUE(PlayWatched([&] { return now() >= 1000; }, false));
                  Press(window_->btnStop);
                  Run(500);
                  ExpectButtonsLookAsTheyWork();
                  for (TFadeButton* off : {window_->btnPause, window_->btnPlayBackward, window_->btnStop,
                                           window_->btnSeekBackward, window_->btnSeekForward})
                      EXPECT_FALSE(off->isEnabled());
                  EXPECT_TRUE(window_->btnPlayForward->isEnabled());
              }},
             {"a drag after Stop pauses at its place, and every control of a pause works",
              [&] {
                  DragTo(12000);
                  ExpectAgreement();
                  ASSERT_TRUE(Paused());
                  Run(500);
                  ExpectButtonsLookAsTheyWork();
                  for (TFadeButton* on : {window_->btnPlayForward, window_->btnPlayBackward, window_->btnStop,
                                          window_->btnSeekBackward, window_->btnSeekForward})
                      EXPECT_TRUE(on->isEnabled());
                  const std::int64_t at = now();
                  Press(window_->btnSeekForward);
                  ExpectAgreement();
                  EXPECT_EQ(now(), at + 60000 < othersEnd ? at + 60000 : soundAgain);
                  Press(window_->btnSeekBackward);
                  ExpectAgreement();
                  Speed(ps1x);
                  Press(window_->btnPlayBackward);
                  const std::int64_t from = now();
                  EXPECT_TRUE(PlayWatched([&] { return now() <= from - 500; }, false));
                  Press(window_->btnPause);
              }},
         }},
    };
    const auto found = sequences.find(GetParam());
    ASSERT_NE(found, sequences.end());
    for (const TStep& step : found->second) {
        SCOPED_TRACE(step.What);
        step.Do();
        if (HasFatalFailure())
            return;
        ExpectAgreement();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SampleWindowAtTheClock,
    testing::Values("StepsAndBackwardPlayFromTheLastPicture", "AStepAfterPlayAtAHighSpeed",
                    "StepsAndSeeksAroundTheSoundsSecondStretch", "SeeksByTheSeekButtonsAndByDrags",
                    "TheSeekButtonsAcrossTheGapOfEveryCamera", "BackwardAcrossTheGapOfEveryCamera",
                    "APeriodPlayedBothWaysOverTheGap", "PeriodsInTheGap",
                    "APeriodInTheGapAfterAPlayWithAnalytics", "StopThenEachControl", "CompositionsLate"),
    [](const testing::TestParamInfo<const char*>& Info) { return std::string(Info.param); });
