// The Snapshots tool in a player window over a generated camera whose pictures carry their own
// frame number (squares along the top), read through the real pipeline and local driver: every
// still the grid paints shows the frame of the time under it. Once offscreen, read from the grid's
// own paint; once on an X server of its own (xvfb-run, the xcb platform), read from a screenshot
// of the screen.
#include "foundation/util/ProgramPackagesTestSupport.h"
#include "media/codecs/NumberedPicturesTestSupport.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "player/camera/PlaybackCamera.h"
#include "player/camera/PlaybackPoolsTestSupport.h"
#include "player/snapshots/MediaPlayerSnapshotExplorer.h"
#include "player/snapshots/MediaPlayerToolPanelSnapshot.h"
#include "player/snapshots/SnapshotViewer.h"
#include "player/snapshots/SnapshotViewerPanel.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindow.h"
#include "player/window/MediaPlayerWindowTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono_literals;

const TDateTime T0 = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
// Twelve seconds at 25 pictures a second, a key frame every 30: most stills lie inside a GOP.
constexpr int kFramesPerSecond = 25;
constexpr int kFrames = 12 * kFramesPerSecond;
constexpr int kGop = 30;
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// The child program's switch: set, the test on the X server runs in this process.
constexpr char kOnXServer[] = "KESTROVA_SNAPSHOT_GRID_ON_X_SERVER";

const testing::Environment* const kRecordedWindowEnvironment =
    testing::AddGlobalTestEnvironment(new TPlaybackPoolsEnvironment(
        {.Codecs = true, .Decoding = true, .Timeline = true, .Export = true, .Render = true}));

// The frame number the squares of a picture painted stretched into Area of Picture show.
int PaintedNumber(const QImage& Picture, const QRect& Area) {
    const int side = NumberSquare(kWidth);
    int number = 0;
    for (int bit = 0; bit < NumberBits(kWidth); ++bit) {
        const int x = Area.left() + (bit * side + side / 2) * Area.width() / kWidth;
        const int y = Area.top() + (side / 2) * Area.height() / kHeight;
        if (qGreen(Picture.pixel(x, y)) > 128)
            number |= 1 << bit;
    }
    return number;
}

// The frame recorded at Timestamp.
int FrameAt(TDateTime Timestamp) {
    return int(std::lround(double(DateTimeToMilliseconds(Timestamp) - DateTimeToMilliseconds(T0)) *
                           kFramesPerSecond / 1000.0));
}

class SnapshotToolRecordingsTest : public TMediaPlayerWindowTest {
protected:
    static void SetUpTestSuite() {
        work_ = new QTemporaryDir;
        std::vector<TTestFrame> frames;
        for (const TElementaryFrame& frame :
             NumberedElementaryStream(*work_, kWidth, kHeight, kFrames, kGop, true))
            frames.push_back({frame.Data, frame.FrameType});
        recorded_ = int(frames.size()) == kFrames && WriteFrames(work_->filePath(QStringLiteral("Cam1")),
                                                                 mkVideo, frames, T0, kFramesPerSecond);
    }
    static void TearDownTestSuite() { delete work_; }

    void SetUp() override {
        ASSERT_TRUE(recorded_) << "the camera could not be written (ffmpeg with libx264 needed)";
        StartWindowTimers();
    }

    // Runs the window (its timers on the test's clock, a millisecond a step) until Done holds.
    template <typename F>
    bool Until(F Done) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!Done() && std::chrono::steady_clock::now() < deadline) {
            clock_.Advance(1ms);
            GetMMSharedTimerEngine()->Tick();
            SharedTimerEngine()->Tick();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return Done();
    }

    TMediaPlayerSnapshotExplorer* Explorer() const {
        for (const auto& part : window_->Parts())
            if (auto* explorer = dynamic_cast<TMediaPlayerSnapshotExplorer*>(part.get()))
                return explorer;
        return nullptr;
    }

    // The window over the camera, with the Snapshots tool.
    void OpenWindow() {
        window_ = new TF_MediaPlayer(TMediaPlayerOptions(), ExportedCameras(1, {}, work_->path()),
                                     &TMediaPlayerPlaybackCamera::Create, clock_,
                                     {&MakeMediaPlayerSnapshotExplorer});
        window_->resize(1000, 760);
        window_->show();
    }

    // The window over the camera with the Snapshots tool open on a 3 x 3 grid of stills one second
    // apart, filled.
    TSnapshotViewerPanel* OpenFilledGrid() {
        OpenWindow();
        TMediaPlayerSnapshotExplorer* explorer = Explorer();
        auto* panel = dynamic_cast<TF_MediaPlayerToolPanelSnapshot*>(window_->GetToolPanel(mtSnapshots));
        EXPECT_NE(explorer, nullptr);
        EXPECT_NE(panel, nullptr);
        if (explorer == nullptr || panel == nullptr)
            return nullptr;
        // The camera takes its pane and the panel's list; then the person opens the tool.
        EXPECT_TRUE(Until([&] { return panel->cbCamera->count() == 1; }));
        window_->OpenToolPanel(mtSnapshots);
        EXPECT_EQ(window_->ActiveToolPanel(), mtSnapshots);
        EXPECT_TRUE(Until([&] {
            return explorer->Camera() && explorer->Camera()->Layer(mkVideo).IsSessionOpened();
        })) << "camera "
            << (explorer->Camera() != nullptr);
        // The person's choices, through the panel's own lists.
        panel->cbImageSize->setCurrentIndex(2);
        panel->cbInterval->setCurrentIndex(0);
        TSnapshotViewerPanel& grid = explorer->ViewerPanel();
        EXPECT_EQ(grid.ViewerCount(), 9);
        EXPECT_EQ(grid.Interval(), 1);
        EXPECT_TRUE(Until([&] {
            for (int i = 0; i < grid.ViewerCount(); ++i)
                if (grid.Viewer(i)->Busy())
                    return false;
            return grid.ViewerCount() == 9;
        }));
        Settle();
        return &grid;
    }

    // Each cell's still: its time one second after the one before, and the number Read finds in
    // its picture the frame recorded at that time.
    void ExpectStillsOfTheirTimes(const TSnapshotViewerPanel& Grid,
                                  const std::function<int(const TSnapshotViewer& Cell)>& Read) {
        ASSERT_EQ(Grid.ViewerCount(), 9);
        const TDateTime first = Grid.Viewer(0)->Timestamp();
        for (int i = 0; i < Grid.ViewerCount(); ++i) {
            SCOPED_TRACE(i);
            const TSnapshotViewer& cell = *Grid.Viewer(i);
            ASSERT_FALSE(cell.Image().isNull()) << cell.Message().toStdString();
            EXPECT_TRUE(cell.Clickable());
            EXPECT_EQ(DateTimeToMilliseconds(cell.Timestamp()) - DateTimeToMilliseconds(first), i * 1000);
            EXPECT_EQ(Read(cell), FrameAt(cell.Timestamp()));
        }
        // The cells do not all show one picture.
        EXPECT_NE(FrameAt(Grid.Viewer(0)->Timestamp()), FrameAt(Grid.Viewer(8)->Timestamp()));
    }

    static inline QTemporaryDir* work_ = nullptr;
    static inline bool recorded_ = false;
};

} // namespace

TEST_F(SnapshotToolRecordingsTest, EveryStillShowsTheFrameOfItsTime) {
    TSnapshotViewerPanel* grid = OpenFilledGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->ViewerCount(), 9);
    EXPECT_TRUE(grid->isVisible());
    ExpectStillsOfTheirTimes(*grid, [](const TSnapshotViewer& Cell) {
        return PaintedNumber(const_cast<TSnapshotViewer&>(Cell).grab().toImage(), Cell.ImageArea());
    });
    // The last cells lie past the recording's twelve seconds only when the grid starts late: a
    // grid from the start has every cell inside it.
    EXPECT_EQ(FrameAt(grid->Viewer(0)->Timestamp()) + 8 * kFramesPerSecond,
              FrameAt(grid->Viewer(8)->Timestamp()));
}

// Runs in a child program started by the test below, on its X server.
TEST_F(SnapshotToolRecordingsTest, DISABLED_OnTheXServerTheScreenShowsTheStills) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty(kOnXServer));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TSnapshotViewerPanel* grid = OpenFilledGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->ViewerCount(), 9);
    window_->raise();
    window_->activateWindow();
    // What the X server shows: the whole screen, once the window's paints have reached it.
    QImage screen;
    const auto painted = [&] {
        QCoreApplication::processEvents();
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const TSnapshotViewer& cell = *grid->Viewer(8);
        const QRect area(cell.mapToGlobal(cell.ImageArea().topLeft()), cell.ImageArea().size());
        return !screen.isNull() && PaintedNumber(screen, area) == FrameAt(cell.Timestamp());
    };
    EXPECT_TRUE(Until(painted));
    ASSERT_FALSE(screen.isNull());
    ExpectStillsOfTheirTimes(*grid, [&screen](const TSnapshotViewer& Cell) {
        return PaintedNumber(screen,
                             QRect(Cell.mapToGlobal(Cell.ImageArea().topLeft()), Cell.ImageArea().size()));
    });
}

TEST(SnapshotToolOnXServer, AScreenshotOfTheFilledGridShowsTheStills) {
    // This program again, on an X server of its own, running the test above.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kOnXServer), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The X keyboard library copies names of a given length that end without a NUL with strndup,
    // which a sanitizer build's strict string checks take for an overflow; the rest stays on.
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QStringLiteral("xvfb-run"),
        {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24 -nolisten tcp"),
         QCoreApplication::applicationFilePath(),
         QStringLiteral(
             "--gtest_filter=SnapshotToolRecordingsTest.DISABLED_OnTheXServerTheScreenShowsTheStills"),
         QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(60000)) << CannotStart(QStringLiteral("xvfb-run"), child);
    ASSERT_TRUE(child.waitForFinished(600000)) << "the child did not end";
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();
}

TEST_F(SnapshotToolRecordingsTest, TheGridStartsAtTheTimeThePanelShowsEachTimeTheToolOpens) {
    OpenWindow();
    TMediaPlayerSnapshotExplorer* explorer = Explorer();
    ASSERT_NE(explorer, nullptr);
    auto* panel = dynamic_cast<TF_MediaPlayerToolPanelSnapshot*>(window_->GetToolPanel(mtSnapshots));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(Until([&] { return panel->cbCamera->count() == 1; }));
    TSnapshotViewerPanel& grid = explorer->ViewerPanel();
    constexpr double Second = 1.0 / 86400.0;

    // Opens the tool and waits for the first still: it is the still of the time the panel shows,
    // which is the window's time (to the second).
    const auto openAndCheck = [&](const char* When) {
        SCOPED_TRACE(When);
        const TDateTime now = window_->GetCurrentTime();
        window_->OpenToolPanel(mtSnapshots);
        const TDateTime shown = panel->GetInitialDateTime();
        EXPECT_NEAR(shown, now, 1.0 * Second);
        ASSERT_TRUE(Until([&] { return grid.ViewerCount() == 16 && !grid.Viewer(0)->Busy(); }));
        const TSnapshotViewer& first = *grid.Viewer(0);
        ASSERT_FALSE(first.Image().isNull()) << first.Message().toStdString();
        EXPECT_NEAR(first.Timestamp(), shown, 0.1 * Second);
    };

    // Played a while before the tool first opens.
    window_->Play(pdForward);
    ASSERT_TRUE(Until([&] { return window_->GetCurrentTime() >= T0 + 5 * Second; }));
    openAndCheck("first opening");
    // Closing plays on; opening again starts the grid at the later time.
    window_->OpenToolPanel(mtTime);
    const TDateTime closedAt = window_->GetCurrentTime();
    ASSERT_TRUE(Until([&] { return window_->GetCurrentTime() >= closedAt + 3 * Second; }));
    openAndCheck("second opening");
}
