// The main window with its real camera panes over a generated four-camera export, on a fake
// clock: what a person meets in the panes themselves. The matrix hears only what a pane's render
// passes on, so clicks, drags and double clicks in a pane's zoom navigator stay the navigator's;
// and at the window's default size each pane's information bar keeps the integrity verdict
// visible. Every check reads what reached the screen.
#include "player/window/MediaPlayerWindow.h"

#include "foundation/threads/FakeClock.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/frames/MediaFrame.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "player/camera/PlaybackCamera.h"
#include "player/camera/PlaybackCameraBars.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerTimersTestSupport.h"
#include "ui/controls/FadeButton.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kCameras = 4;
const TDateTime T0 = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);

// The pool that composes the panes' pictures, for this program's tests.
class TRenderEnvironment final : public testing::Environment {
public:
    void SetUp() override { CreateRenderScheduler(); }
    void TearDown() override { FreeRenderScheduler(); }
};

const testing::Environment* const kRenderEnvironment =
    testing::AddGlobalTestEnvironment(new TRenderEnvironment);

void SendMouse(QWidget& Widget, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button,
               Qt::MouseButtons Held) {
    QMouseEvent event(Type, QPointF(Pos), QPointF(Widget.mapToGlobal(Pos)), Button, Held, Qt::NoModifier);
    QCoreApplication::sendEvent(&Widget, &event);
}

class MediaPlayerWindowPanes : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const std::vector<TTestFrame> frames = NumberedFrames(320, 240, 50, 10);
        ASSERT_EQ(frames.size(), 50u) << "no H.264 encoder";
        for (int i = 1; i <= kCameras; ++i) {
            TMediaPlayerPlaybackLocalCameraData camera;
            camera.Name = QStringLiteral("Cam%1").arg(i);
            camera.ServerID = QStringLiteral("S1");
            camera.Description = QStringLiteral("Camera %1").arg(i);
            camera.Path = folder_.filePath(camera.Name);
            ASSERT_TRUE(WriteFrames(camera.Path, mkVideo, frames, T0, 10));
            objects_.Cameras.append(camera);
        }
        CreateWindowTimerEngines(clock_);
        window_ =
            new TF_MediaPlayer(TMediaPlayerOptions(), objects_, &TMediaPlayerPlaybackCamera::Create, clock_);
        window_->show();
        Run(1);
        ASSERT_EQ(window_->Matrix().GetObjectCount(), kCameras);
        // Until every pane shows a frame.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!AllShowFrames() && std::chrono::steady_clock::now() < deadline)
            Run(10);
        ASSERT_TRUE(AllShowFrames());
        window_->HandleOnPlaybackControlClick(window_->btnPause);
        Run(100);
    }

    void TearDown() override {
        delete window_.data();
        Run(20);
        FreeWindowTimerEngines();
    }

    TPlaybackCamera& Pane(int Index) const {
        return *dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(Index));
    }

    bool AllShowFrames() const {
        for (int i = 0; i < kCameras; ++i)
            if (Pane(i).FrameInfo().FrameNum < 0)
                return false;
        return true;
    }

    // Moves the fake clock by ms, one millisecond at a time, letting the window, the disk, the
    // decoders and the composition pool do their work meanwhile.
    void Run(int ms) {
        for (int i = 0; i < ms; ++i) {
            clock_.Advance(1ms);
            ++elapsed_;
            GetMMSharedTimerEngine()->Tick();
            if (elapsed_ % 10 == 0)
                SharedTimerEngine()->Tick();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Compositions run on their pool: let them land.
        std::this_thread::sleep_for(2ms);
        QCoreApplication::processEvents();
    }

    // What the window last put on the screen, in its own coordinates.
    QImage Screen() const {
        return window_->screen()
            ->grabWindow(window_->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    TScopedSettingsStores settings_;
    QTemporaryDir folder_;
    TMediaPlayerLocalObjectsList objects_;
    TFakeClock clock_;
    std::int64_t elapsed_ = 0;
    QPointer<TF_MediaPlayer> window_;
};

} // namespace

// A click, a drag and a double click in a pane's zoom navigator pan and close the zoom; they
// neither select the pane, nor start a drag of it, nor make it full screen. Outside the navigator
// the same input does all three.
TEST_F(MediaPlayerWindowPanes, TheNavigatorKeepsItsClicksDragsAndDoubleClicks) {
    TPlaybackCamera& pane = Pane(0);
    TScreenObjectsMatrix& matrix = window_->Matrix();
    ASSERT_EQ(matrix.SelectedIndex(), -1);
    const QPoint centre = pane.rect().center();
    for (int i = 0; i < 4; ++i) {
        QWheelEvent wheel(QPointF(centre), QPointF(pane.mapToGlobal(centre)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&pane, &wheel);
        Run(300);
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (pane.NavigatorThumbnailRect().isEmpty() && std::chrono::steady_clock::now() < deadline)
        Run(10);
    const QRect thumb = pane.NavigatorThumbnailRect();
    ASSERT_FALSE(thumb.isEmpty()) << "zooming in shows the navigator";
    const QPoint inThumb = thumb.center();
    const QPoint selectionFrame = pane.mapTo(window_, QPoint(0, pane.height() / 2)) - QPoint(1, 0);
    const QColor unselected = Screen().pixelColor(selectionFrame);

    SendMouse(pane, QEvent::MouseButtonPress, inThumb, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseButtonRelease, inThumb, Qt::LeftButton, Qt::NoButton);
    Run(20);
    EXPECT_EQ(matrix.SelectedIndex(), -1) << "a click in the navigator selected the pane";
    EXPECT_EQ(Screen().pixelColor(selectionFrame), unselected);

    SendMouse(pane, QEvent::MouseButtonPress, inThumb, Qt::LeftButton, Qt::LeftButton);
    for (int dx = 4; dx <= 40; dx += 4)
        SendMouse(pane, QEvent::MouseMove, inThumb + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(ObjectDragManager().Dragging()) << "panning started a drag of the pane";
    SendMouse(pane, QEvent::MouseButtonRelease, inThumb + QPoint(40, 0), Qt::LeftButton, Qt::NoButton);
    ObjectDragManager().Cancel();
    Run(20);

    const QRect zoomed = pane.NavigatorThumbnailRect();
    ASSERT_FALSE(zoomed.isEmpty());
    const QPoint again = zoomed.center();
    SendMouse(pane, QEvent::MouseButtonPress, again, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseButtonRelease, again, Qt::LeftButton, Qt::NoButton);
    SendMouse(pane, QEvent::MouseButtonDblClick, again, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseButtonRelease, again, Qt::LeftButton, Qt::NoButton);
    Run(300);
    EXPECT_EQ(matrix.FullScreenObject(), nullptr)
        << "a double click in the navigator made the pane full screen";
    EXPECT_EQ(matrix.SelectedIndex(), -1);
    EXPECT_TRUE(pane.NavigatorThumbnailRect().isEmpty()) << "the double click closes the zoom";
    EXPECT_LT(pane.width(), matrix.width() / 2 + 1);

    // Outside the navigator: a click selects (the frame turns red), a double click makes the pane
    // full screen and a drag starts a drag of it.
    SendMouse(pane, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    Run(20);
    EXPECT_EQ(matrix.SelectedIndex(), 0);
    EXPECT_EQ(Screen().pixelColor(pane.mapTo(window_, QPoint(0, pane.height() / 2)) - QPoint(1, 0)),
              QColor(Qt::red));
    SendMouse(pane, QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    Run(20);
    EXPECT_EQ(matrix.FullScreenObject(), &pane);
    EXPECT_GT(pane.width(), matrix.width() - 10);
    SendMouse(pane, QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    Run(20);
    EXPECT_EQ(matrix.FullScreenObject(), nullptr);

    SendMouse(pane, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    for (int dx = 4; dx <= 40; dx += 4)
        SendMouse(pane, QEvent::MouseMove, centre + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(ObjectDragManager().Dragging());
    ObjectDragManager().Cancel();
}

// Four panes at the window's default size: the information bar of each shows "Certificado:" and
// its verdict inside the pane, where the screen shows the verdict's text.
TEST_F(MediaPlayerWindowPanes, TheIntegrityVerdictStaysVisibleWithFourPanes) {
    ASSERT_EQ(window_->size(), QSize(1000, 700));
    Run(50);
    const QImage screen = Screen();
    for (int i = 0; i < kCameras; ++i) {
        TPlaybackCamera& pane = Pane(i);
        // What the pane's bar shows (as the camera fills it).
        const TPlaybackMetadata frame = pane.FrameInfo();
        TPlaybackCameraInformation information;
        information.HasFrame = true;
        information.FPS = frame.FPS;
        information.Width = 320;
        information.Height = 240;
        information.FrameNum = frame.FrameNum;
        information.RecordCount = 50;
        information.Compression =
            VideoCompressionTypeToText(VideoFrameTypeToCompressionType(frame.VideoFrameType()));
        information.CertificateValid = pane.CertificateValid();
        TFastDIB bar;
        DrawInformationBar(bar, pane.width(), true, information);
        const auto items = InformationBarItems(bar, information);
        ASSERT_EQ(items[items.size() - 2].Text, QStringLiteral("Certificado:")) << i;
        const int end = items.back().X + QFontMetrics(bar.Font()).horizontalAdvance(items.back().Text);
        EXPECT_LE(end, pane.width()) << "the verdict is cut off in pane " << i;
        // The verdict's text (white, or red for a failed one) on the bar, below the name bar.
        const QPoint origin = pane.mapTo(window_, QPoint(items.back().X, kNameBarHeight));
        int lit = 0;
        for (int y = 0; y < kInformationBarHeight; ++y)
            for (int x = 0; x < end - items.back().X; ++x)
                lit += std::max({qRed(screen.pixel(origin + QPoint(x, y))),
                                 qGreen(screen.pixel(origin + QPoint(x, y))),
                                 qBlue(screen.pixel(origin + QPoint(x, y)))}) > 150;
        EXPECT_GT(lit, 10) << "no verdict on the screen in pane " << i;
    }
}
