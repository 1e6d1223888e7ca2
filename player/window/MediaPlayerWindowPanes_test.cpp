// The main window with its real camera panes over a generated four-camera export, on a fake
// clock: what a person meets in the panes themselves. The matrix hears only what a pane's render
// passes on, so clicks, drags and double clicks in a pane's zoom navigator stay the navigator's;
// and at the window's default and minimum sizes each pane's bars keep the time, every item of
// the information bar and the integrity verdict readable, their black background covers every
// line they take and the watermarks stand below them. Every check reads what reached the screen.
#include "player/window/MediaPlayerWindow.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/threads/FakeClock.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/frames/MediaFrame.h"
#include "platform/base/DateTimeFormat.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "player/camera/PlaybackCamera.h"
#include "player/camera/PlaybackCameraBars.h"
#include "player/camera/PlaybackPoolsTestSupport.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/FadeButton.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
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

constexpr int kPaneCameras = 4;
const TDateTime PanesT0 = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);

// The pool that composes the panes' pictures, for this program's tests.
const testing::Environment* const kRenderEnvironment =
    testing::AddGlobalTestEnvironment(new TPlaybackPoolsEnvironment({.Render = true}));

void SendMouse(QWidget& Widget, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button,
               Qt::MouseButtons Held) {
    QMouseEvent event(Type, QPointF(Pos), QPointF(Widget.mapToGlobal(Pos)), Button, Held, Qt::NoModifier);
    QCoreApplication::sendEvent(&Widget, &event);
}

// Count frames of a plain white 320 x 240 picture (JPEG).
std::vector<TTestFrame> WhiteFrames(int Count) {
    TFastDIB white;
    white.SetSize(320, -240, 24);
    for (int y = 0; y < 240; ++y)
        std::fill_n(white.Line(y), 3 * 320, std::uint8_t(255));
    QByteArray jpeg;
    if (!EncodeDIBToJPEG(white, jpeg, 320, 240, false, 90))
        return {};
    return std::vector<TTestFrame>(std::size_t(Count), TTestFrame{jpeg, 1});
}

// What a pane's information bar holds for the frame it shows, of a 320 x 240 recording of Records
// frames.
TPlaybackCameraInformation PaneInformation(const TPlaybackCamera& Pane, std::int64_t Records) {
    const TPlaybackMetadata frame = Pane.FrameInfo();
    TPlaybackCameraInformation information;
    information.HasFrame = true;
    information.FPS = frame.FPS;
    information.Width = 320;
    information.Height = 240;
    information.FrameNum = frame.FrameNum;
    information.RecordCount = Records;
    information.Compression =
        VideoCompressionTypeToText(VideoFrameTypeToCompressionType(frame.VideoFrameType()));
    information.CertificateValid = Pane.CertificateValid();
    return information;
}

// The window over the cameras of objects_, its panes each showing a frame and then paused.
class TPanesWindowTest : public TRecordedCamerasWindowTest {
protected:
    void Open() {
        StartWindowTimers();
        window_ = new TF_MediaPlayer(options_, objects_, &TMediaPlayerPlaybackCamera::Create, clock_);
        window_->show();
        Run(1);
        ASSERT_EQ(window_->Matrix().GetObjectCount(), objects_.Cameras.size());
        // Until every pane shows a frame.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!AllShowFrames() && std::chrono::steady_clock::now() < deadline)
            Run(10);
        ASSERT_TRUE(AllShowFrames());
        window_->HandleOnPlaybackControlClick(window_->btnPause);
        Run(100);
    }

    TPlaybackCamera& Pane(int Index) const {
        return *dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(Index));
    }

    bool AllShowFrames() const {
        for (int i = 0; i < window_->Matrix().GetObjectCount(); ++i)
            if (Pane(i).FrameInfo().FrameNum < 0)
                return false;
        return true;
    }

    // What the window last put on the screen, in its own coordinates.
    QImage Screen() const {
        return window_->screen()
            ->grabWindow(window_->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    TMediaPlayerOptions options_;
};

// Four cameras of numbered frames.
class MediaPlayerWindowPanes : public TPanesWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RecordNumberedCameras(kPaneCameras, QSize(320, 240), 50, 10, PanesT0, 10));
        Open();
    }
};

// Six cameras of numbered frames under long names, the last one's recording tampered with (one
// stored byte of its first picture changed, so that its integrity verdict fails).
class MediaPlayerWindowSixPanes : public TPanesWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RecordNumberedCameras(6, QSize(320, 240), 50, 10, PanesT0, 10));
        for (TMediaPlayerPlaybackLocalCameraData& camera : objects_.Cameras)
            camera.Description = camera.Description + QStringLiteral(" watching the loading bay door");
        QDirIterator data(objects_.Cameras.last().Path, {QStringLiteral("*.dar")}, QDir::Files,
                          QDirIterator::Subdirectories);
        ASSERT_TRUE(data.hasNext());
        QFile file(data.next());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype tampered = frames_[0].Bytes.size() * 3 / 4;
        bytes[tampered] = char(bytes[tampered] ^ 0x01);
        file.seek(0);
        file.write(bytes);
        file.close();
        options_.ShowCameraName = true;
        Open();
    }
};

// Two cameras of plain white pictures from export records with privacy masks: "Masked" covers
// the middle cell of the left column and mirrors the picture; "Damaged" has a mask text that does
// not read completely.
class MediaPlayerWindowMasks : public TPanesWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const std::vector<TTestFrame> frames = WhiteFrames(20);
        ASSERT_FALSE(frames.empty());
        for (const char* name : {"Masked", "Damaged"}) {
            TMediaPlayerPlaybackLocalCameraData camera;
            camera.Name = QString::fromLatin1(name);
            camera.ServerID = QStringLiteral("S1");
            camera.Path = folder_.filePath(camera.Name);
            camera.PrivacyMask.MaskType = pmOpaque;
            ASSERT_TRUE(WriteFrames(camera.Path, mkVideo, frames, PanesT0, 10));
            objects_.Cameras.append(camera);
        }
        objects_.Cameras[0].PrivacyMask.Mask = QStringLiteral("4x3,0,1,1,2-");
        objects_.Cameras[0].Filters.Filters.Flip = true;
        objects_.Cameras[1].PrivacyMask.Mask = QStringLiteral("4x3;0,1,1,2-");
        Open();
    }

    TPlaybackCamera& PaneOf(const QString& Name) const {
        for (int i = 0; i < window_->Matrix().GetObjectCount(); ++i)
            if (Pane(i).GetCameraName() == Name)
                return Pane(i);
        ADD_FAILURE() << "no pane of " << Name.toStdString();
        return Pane(0);
    }
};

// Six cameras of plain white pictures under their names and descriptions, each with a red
// watermark at its top left, their bars opaque (the window's default).
class MediaPlayerWindowWhitePanes : public TPanesWindowTest {
protected:
    static constexpr int kFrames = 20;

    void SetUp() override {
        const std::vector<TTestFrame> frames = WhiteFrames(kFrames);
        ASSERT_FALSE(frames.empty());
        ASSERT_TRUE(AddRecordedCameras(objects_, folder_, 6, frames, PanesT0, 10));
        for (TMediaPlayerPlaybackLocalCameraData& camera : objects_.Cameras) {
            camera.UserWatermark.UseWatermark = true;
            camera.UserWatermark.Text.Text = QStringLiteral("MARCA");
            camera.UserWatermark.Text.Color = 0x0000FF; // red
            camera.UserWatermark.Text.Size = 10;
            camera.UserWatermark.Text.Position = cwTopLeft;
        }
        options_.ShowCameraName = true;
        ASSERT_TRUE(options_.ShowTitleBar);
        Open();
    }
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

// Six panes at the window's default and at its minimum size: in each pane the name bar shows the
// frame's date and time whole, the long camera name cut short before it, and the information bar
// shows all five items whole inside the pane (on more than one line where one is too short),
// "Inválido" in red on the tampered camera's. Every check reads the screen.
TEST_F(MediaPlayerWindowSixPanes, TheBarsKeepTheTimeAndEveryItemReadableAtEverySize) {
    const auto lit = [](QRgb Pixel) { return std::max({qRed(Pixel), qGreen(Pixel), qBlue(Pixel)}) > 150; };
    for (const QSize size : {QSize(1000, 700), QSize(860, 680)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        window_->resize(size);
        Run(100);
        ASSERT_EQ(window_->size(), size);
        const QImage screen = Screen();
        for (int i = 0; i < window_->Matrix().GetObjectCount(); ++i) {
            SCOPED_TRACE(i);
            TPlaybackCamera& pane = Pane(i);
            const int width = pane.width();
            const auto at = [&](int X, int Y) { return screen.pixel(pane.mapTo(window_, QPoint(X, Y))); };

            // The name bar: the time stands whole at the right, a dark gap before it.
            const TPlaybackMetadata frame = pane.FrameInfo();
            TFastDIB nameBar;
            DrawNameBar(nameBar, width, true, QString(), QString());
            const QFontMetrics nameMetrics(nameBar.Font());
            const QString time = DateTimeToStr(frame.Timestamp);
            const int timeLeft = width - 2 - nameMetrics.horizontalAdvance(time);
            int timeInk = 0;
            int captionInk = 0;
            for (int y = 0; y < kNameBarHeight; ++y) {
                for (int x = timeLeft; x < width - 2; ++x)
                    timeInk += lit(at(x, y));
                for (int x = timeLeft - 6; x < timeLeft - 1; ++x)
                    EXPECT_FALSE(lit(at(x, y))) << "the name runs into the time at " << x << ", " << y;
                for (int x = 2; x < timeLeft - 8; ++x)
                    captionInk += lit(at(x, y));
            }
            EXPECT_GT(timeInk, 20) << "no time";
            EXPECT_GT(captionInk, 20) << "no name";

            // The information bar: what the pane's bar holds, each item lit where it stands.
            const TPlaybackCameraInformation information = PaneInformation(pane, 50);
            EXPECT_EQ(information.CertificateValid, i != 5);
            TFastDIB bar;
            DrawInformationBar(bar, width, true, information);
            const auto items = InformationBarItems(bar, information);
            const QFontMetrics metrics(bar.Font());
            ASSERT_EQ(items.size(), 6u);
            EXPECT_TRUE(items[2].Text.startsWith(QStringLiteral("Frame: ")));
            EXPECT_EQ(items.back().Text,
                      information.CertificateValid ? QStringLiteral("Válido") : QStringLiteral("Inválido"));
            for (std::size_t item = 0; item < items.size(); ++item) {
                const int left = items[item].X;
                const int right = left + metrics.horizontalAdvance(items[item].Text);
                EXPECT_LE(right, width - 2) << items[item].Text.toStdString() << " is cut off";
                const int top = kNameBarHeight + items[item].Line * kInformationBarHeight;
                int ink = 0;
                int red = 0;
                for (int y = top; y < top + kInformationBarHeight; ++y)
                    for (int x = left; x < std::min(right, width); ++x) {
                        const QRgb pixel = at(x, y);
                        ink += lit(pixel);
                        red += qRed(pixel) > 150 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
                    }
                EXPECT_GT(ink, 5) << items[item].Text.toStdString() << " is not on the screen";
                if (item + 1 == items.size()) {
                    EXPECT_EQ(red > 5, !information.CertificateValid) << "the verdict's colour";
                }
            }
        }
    }
}

// Each pane starts with its camera's privacy mask and image settings: the masked cell is black
// where the mirrored picture puts it, and a damaged mask text covers the whole picture and says so
// in the pane's status bar. The pipelines' exporting stages hold the same mask and settings, so
// re-exports from the window burn them.
TEST_F(MediaPlayerWindowMasks, EachPaneStartsWithItsCamerasMaskAndFilters) {
    Run(50);
    const QImage screen = Screen();
    const auto grey = [&](TPlaybackCamera& pane, double fx, double fy) {
        return qGray(
            screen.pixel(pane.mapTo(window_, QPoint(int(fx * pane.width()), int(fy * pane.height())))));
    };
    TPlaybackCamera& masked = PaneOf(QStringLiteral("Masked"));
    EXPECT_LT(grey(masked, 7.0 / 8, 0.5), 40) << "the masked cell, mirrored to the right";
    EXPECT_GT(grey(masked, 1.0 / 8, 0.5), 215) << "the mirrored right column is clear";
    EXPECT_GT(grey(masked, 0.5, 0.5), 215);
    EXPECT_GT(grey(masked, 7.0 / 8, 5.0 / 6), 215) << "the cell below the mask is clear";
    EXPECT_TRUE(masked.StatusText().isEmpty());

    TPlaybackCamera& damaged = PaneOf(QStringLiteral("Damaged"));
    for (double fx : {1.0 / 8, 0.5, 7.0 / 8})
        for (double fy : {0.4, 0.6, 0.9})
            EXPECT_LT(grey(damaged, fx, fy), 40) << "uncovered at " << fx << ", " << fy;
    EXPECT_EQ(damaged.StatusText(), GetLocalizedText(QStringLiteral("IDS_25030")));
    EXPECT_EQ(damaged.StatusLevel(), slError);
    // The status text (in the error colour) on the covered picture.
    int lit = 0;
    for (int y = kStatusBarTop; y < kStatusBarTop + kStatusBarHeight; ++y)
        for (int x = 0; x < damaged.width(); ++x) {
            const QRgb pixel = screen.pixel(damaged.mapTo(window_, QPoint(x, y)));
            lit += std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > 100;
        }
    EXPECT_GT(lit, 10) << "no status on the damaged pane";

    for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata}) {
        EXPECT_EQ(masked.Layer(kind).GetPrivacyMask().Mask, QStringLiteral("4x3,0,1,1,2-"));
        EXPECT_TRUE(masked.Layer(kind).GetImage().Filters.Flip);
        EXPECT_EQ(damaged.Layer(kind).GetPrivacyMask().Mask, QStringLiteral("4x3;0,1,1,2-"));
    }
}

// At the window's default and minimum sizes the information bar wraps onto more lines, and its
// black background covers every one of them: in each pane every row of the bars is mostly black
// (the texts take little of it) and the white picture starts right below them, with the
// watermark visible there and not hidden under the lines the bar took on when the window shrank.
// The first pane's status bar stands right below its information bar. Every check reads the
// screen.
TEST_F(MediaPlayerWindowWhitePanes, TheBlackBarsCoverEveryLineTheyTakeAndThePictureStartsBelowThem) {
    const auto black = [](QRgb Pixel) { return std::max({qRed(Pixel), qGreen(Pixel), qBlue(Pixel)}) < 40; };
    const auto white = [](QRgb Pixel) { return std::min({qRed(Pixel), qGreen(Pixel), qBlue(Pixel)}) > 215; };
    const auto red = [](QRgb Pixel) { return qRed(Pixel) > 150 && qGreen(Pixel) < 90 && qBlue(Pixel) < 90; };
    const auto yellow = [](QRgb Pixel) {
        return qRed(Pixel) > 200 && qGreen(Pixel) > 200 && qBlue(Pixel) < 60;
    };
    Pane(0).ShowStatus(QStringLiteral("Aviso"), slWarning);

    // What is wrong with one pane on the screen; empty when nothing is.
    const auto faults = [&](const QImage& Screen, TPlaybackCamera& Pane, bool Status) {
        const int width = Pane.width();
        const auto at = [&](int X, int Y) { return Screen.pixel(Pane.mapTo(window_, QPoint(X, Y))); };
        const auto count = [&](int Top, int Bottom, const auto& Is) {
            int found = 0;
            for (int y = Top; y < Bottom; ++y)
                for (int x = 0; x < width; ++x)
                    found += Is(at(x, y));
            return found;
        };
        std::string fault;
        // The first row of [Top, Bottom) with fewer than Least pixels that are Is, named by What.
        const auto rows = [&](int Top, int Bottom, const auto& Is, int Least, const char* What) {
            for (int y = Top; y < Bottom; ++y)
                if (count(y, y + 1, Is) < Least) {
                    fault += " row " + std::to_string(y) + " " + What + ";";
                    return;
                }
        };
        const int information = kNameBarHeight + InformationBarHeight(width, PaneInformation(Pane, kFrames));
        if (information <= kNameBarHeight + kInformationBarHeight)
            fault += " the information bar takes one line only;";
        rows(0, information, black, width / 2, "of the name and information bars is not black");
        int bottom = information;
        if (Status) {
            bottom = StatusBarTop(information) + kStatusBarHeight;
            if (StatusBarTop(information) != information)
                fault += " the status bar leaves a gap below the information bar;";
            rows(information, bottom, black, width / 2, "of the status bar is not black");
            if (count(information, bottom, yellow) < 5)
                fault += " no status text;";
        } else if (count(information, information + 24, red) < 10) {
            fault += " no watermark below the bars;";
        }
        rows(bottom, bottom + 2, white, width * 9 / 10, "below the bars is not the picture");
        return fault;
    };

    for (const QSize size : {QSize(1000, 700), QSize(860, 680)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        window_->resize(size);
        Run(100);
        ASSERT_EQ(window_->size(), size);
        // The panes compose their pictures on the render pool: until the screen shows them.
        std::string found;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        do {
            Run(10);
            const QImage screen = Screen();
            found.clear();
            for (int i = 0; i < window_->Matrix().GetObjectCount(); ++i)
                if (const std::string fault = faults(screen, Pane(i), i == 0); !fault.empty())
                    found += "pane " + std::to_string(i) + ":" + fault + "\n";
        } while (!found.empty() && std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(found, "");
    }
}
