// The automated run over the player window: its time counts from the first picture a pane shows,
// and a run whose pictures never come says so and how to give it longer. The window's cameras play
// through drivers that hold back every frame they are asked for until the test lets them go, as a
// machine busy with other work does.
#include "player/app/AutomatedRun.h"

#include "playback/drivers/DriverTestRecordings.h"
#include "playback/pipeline/FakePlaybackCommDriver.h"
#include "player/camera/PlaybackPoolsTestSupport.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerRecordedCamerasTestSupport.h"
#include "player/window/MediaPlayerWindowTestSupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

const TDateTime kStart = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);

class AutomatedRunTest : public TMediaPlayerWindowTest {
protected:
    void SetUp() override {
        pools_.SetUp();
        StartWindowTimers();
    }
    void TearDown() override {
        report_.reset();
        TMediaPlayerWindowTest::TearDown();
        RegisterPlaybackCommDriverCreator(pdKestrovaServer, {});
        pools_.TearDown();
    }

    // Opens the window over two cameras of two seconds of numbered pictures, each read through a
    // driver that holds back the frames it is asked for, and starts an automated run of RunMs that
    // waits WaitMs for its first picture.
    void Start(int RunMs, int WaitMs) {
        pictures_ = NumberedFrames(64, 48, 50, 10);
        ASSERT_EQ(pictures_.size(), 50u) << "no H.264 encoder";
        RegisterPlaybackCommDriverCreator(pdKestrovaServer, [this] {
            auto driver = std::make_unique<TFakePlaybackCommDriver>();
            driver->HoldAnswers = true;
            driver->FirstTime = kStart;
            driver->FramesPerSecond = 25;
            drivers_.push_back(driver.get());
            return driver;
        });
        TMediaPlayerLocalObjectsList objects = ExportedCameras(2);
        objects.StartTime = kStart;
        objects.EndTime = IncMilliSecond(kStart, 2000);
        const auto factory = [this](const TMediaPlayerPlaybackCameraData& Data,
                                    const TMediaPlayerObjectData& Object,
                                    const TMediaPlayerOptions& Options) {
            TMediaPlayerPlaybackCameraData held = Data;
            held.DriverType = pdKestrovaServer;
            IMediaPlayerCamera* pane = TMediaPlayerPlaybackCamera::Create(held, Object, Options);
            // The pictures go to its video pipeline's driver, key frames every ten.
            auto* camera = dynamic_cast<TPlaybackCamera*>(pane->Widget());
            for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata}) {
                auto* driver = static_cast<TFakePlaybackCommDriver*>(camera->Layer(kind).Driver());
                driver->MediaKind = kind;
                for (std::size_t i = 0; kind == mkVideo && i < pictures_.size(); ++i)
                    driver->Frames.push_back({pictures_[i].Bytes, pictures_[i].FrameType, i % 10 == 0});
            }
            return pane;
        };
        window_ = new TF_MediaPlayer(TMediaPlayerOptions(), objects, factory, clock_, {});
        window_->resize(800, 600);
        window_->show();
        report_ = std::make_unique<TAutomatedRunReport>(
            RunMs, WaitMs, [this](int ExitCode) { exitCode_ = ExitCode; }, [this] { return window_.data(); },
            &out_, clock_);
    }

    // Runs the window (its clock and its events) for Ms of the clock, or until the run ends, the
    // drivers' frames held back.
    void RunHeld(int Ms) {
        for (int ran = 0; ran < Ms && exitCode_ < 0; ran += 20)
            RunWindowTimers(clock_, elapsed_, 20);
    }

    // Runs the window one millisecond of the clock at a time, each driver answering what it was
    // asked for, until Done; the limit only ends a run that hangs.
    void RunAnsweredUntil(const std::function<bool()>& Done) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!Done() && elapsed.elapsed() < 120000) {
            for (TFakePlaybackCommDriver* driver : drivers_)
                driver->AnswerAll();
            RunWindowTimers(clock_, elapsed_, 1);
        }
    }

    TPlaybackPoolsEnvironment pools_{{.Codecs = true, .Decoding = true, .Timeline = true, .Render = true}};
    std::vector<TTestFrame> pictures_;
    std::vector<TFakePlaybackCommDriver*> drivers_;
    QString lines_;
    QTextStream out_{&lines_};
    std::unique_ptr<TAutomatedRunReport> report_;
    int exitCode_ = -1;
};

} // namespace

// The run's time passes on the clock while no camera has a picture yet, and the run goes on; from
// the first picture on it lasts its time on the clock, ending at the first look once that time has
// passed, and its closing lines name the frame shown.
TEST_F(AutomatedRunTest, CountsItsTimeFromTheFirstPictureShown) {
    constexpr int runMs = 300;
    ASSERT_NO_FATAL_FAILURE(Start(runMs, 3600000));
    RunHeld(1000);
    EXPECT_EQ(exitCode_, -1) << lines_.toStdString();
    EXPECT_FALSE(lines_.contains(QStringLiteral("First picture"))) << lines_.toStdString();

    // The look that sees the first picture runs at the clock's time as the test moves it.
    RunAnsweredUntil([this] { return lines_.contains(QStringLiteral("First picture shown after ")); });
    ASSERT_TRUE(lines_.contains(QStringLiteral("First picture shown after "))) << lines_.toStdString();
    EXPECT_EQ(exitCode_, -1) << lines_.toStdString();
    const TClockTime firstPicture = clock_.Now();
    RunAnsweredUntil([this] { return exitCode_ >= 0; });
    EXPECT_EQ(exitCode_, 0) << lines_.toStdString();
    const std::int64_t lasted = clock_.ElapsedMs(firstPicture);
    EXPECT_GE(lasted, runMs);
    EXPECT_LE(lasted, runMs + kAutomatedRunLookMs);
    // The picture that started the run's time is among those the closing lines name.
    static const QRegularExpression shown(QStringLiteral("^Cam[12]: frame \\d+ at "),
                                          QRegularExpression::MultilineOption);
    EXPECT_TRUE(lines_.contains(shown)) << lines_.toStdString();
}

// No picture within the wait: the run says so, how to give it longer, and ends with exit code 1,
// its closing lines saying what each camera showed.
TEST_F(AutomatedRunTest, SaysThatNoPictureCameAndHowToGiveItLonger) {
    ASSERT_NO_FATAL_FAILURE(Start(300, 400));
    RunHeld(600000);
    EXPECT_EQ(exitCode_, 1) << lines_.toStdString();
    EXPECT_TRUE(
        lines_.contains(QStringLiteral("No picture shown in 400 ms: the run ends without one; give it "
                                       "longer with KESTROVA_AUTOMATED_RUN_WAIT_MS=<milliseconds>")))
        << lines_.toStdString();
    EXPECT_TRUE(lines_.contains(QStringLiteral("Player window shown with 2 cameras")))
        << lines_.toStdString();
    for (const QString& camera : {QStringLiteral("Cam1"), QStringLiteral("Cam2")})
        EXPECT_TRUE(lines_.contains(camera + QStringLiteral(": no frame shown"))) << lines_.toStdString();
}
