// The Filters tool in a player window with a real camera pane on a fake clock: selecting the pane
// loads its camera's settings into the panel, ticking "Grayscale" in the panel turns the pane's
// picture on the screen grey, and a later export takes the changed settings along.
#include "player/filterspanel/MediaPlayerToolPanelHandlerFilters.h"

#include "media/imaging/JPEGPictures.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/pipeline/PlaybackExportManager.h"
#include "player/camera/PlaybackCamera.h"
#include "player/exporting/ExportingWindowTestSupport.h"
#include "player/exporting/MediaPlayerExportingControl.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/start/ExportInformation.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindow.h"
#include "player/window/MediaPlayerWindowTestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// The time of the recording's first frame. The export test starts its range here, so the range is
// sure to meet recorded frames.
const TDateTime T0 = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);

// Registered while the program's statics are initialised, so googletest sets it up before the
// first test runs. googletest takes ownership of the object, which is why nothing here deletes it.
const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new TExportingWindowEnvironment);

// Delivers one mouse event synchronously, so its handlers have run when this returns. Button is
// the one that changed and Held the state after the event: a left press passes LeftButton twice,
// its release passes NoButton as Held.
void SendMouse(QWidget& Widget, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button,
               Qt::MouseButtons Held) {
    QMouseEvent event(Type, QPointF(Pos), QPointF(Widget.mapToGlobal(Pos)), Button, Held, Qt::NoModifier);
    QCoreApplication::sendEvent(&Widget, &event);
}

// Records one camera in a temporary folder and opens a player window on it. When SetUp ends
// without a failure, the pane has shown a frame and the pause button's handler has run.
class FiltersTool : public TRecordedCamerasWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // An orange picture ($BBGGRR 30, 120, 220).
        TFastDIB picture;
        picture.SetSize(320, -240, 24);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                // Three bytes a pixel with blue first: x = 2 starts at byte 6 of its row.
                std::uint8_t* pixel = picture.Line(y) + 3 * x;
                pixel[0] = 30;
                pixel[1] = 120;
                pixel[2] = 220;
            }
        QByteArray jpeg;
        ASSERT_TRUE(EncodeDIBToJPEG(picture, jpeg, 320, 240, false, 90));
        TMediaPlayerPlaybackLocalCameraData camera;
        camera.Name = QStringLiteral("Cam1");
        camera.ServerID = QStringLiteral("S1");
        camera.Path = folder_.filePath(camera.Name);
        // A value away from zero, so the tests can tell loaded camera settings from an untouched
        // level and see that later changes keep it.
        camera.Filters.Attributes.Blue = 30;
        // Twenty copies of the same picture, so the colour on the screen does not depend on which
        // frame is shown.
        ASSERT_TRUE(
            WriteFrames(camera.Path, mkVideo, std::vector<TTestFrame>(20, TTestFrame{jpeg, 1}), T0, 10));
        objects_.Cameras.append(camera);

        // A file of 1000 filler bytes is enough here: the export test reads its information from
        // the Player.exe in the export folder, and nothing starts this one.
        QFile player(player_.filePath(QStringLiteral("Player.exe")));
        ASSERT_TRUE(player.open(QIODevice::WriteOnly));
        player.write(QByteArray(1000, 'P'));
        player.close();

        StartWindowTimers();
        window_ = new TF_MediaPlayer(TMediaPlayerOptions(), objects_, &TMediaPlayerPlaybackCamera::Create,
                                     clock_, {&MakeMediaPlayerExportingControl, &MakeMediaPlayerFilters});
        window_->SetProgramFolder(player_.path());
        window_->show();
        Run(1);
        ASSERT_EQ(window_->Matrix().GetObjectCount(), 1);
        // The limit counts real time on the steady clock, not on the window's fake clock, so a
        // pane that never gets a frame ends the loop after 60 seconds and fails the check below.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (Pane().FrameInfo().FrameNum < 0 && std::chrono::steady_clock::now() < deadline)
            Run(10);
        ASSERT_GE(Pane().FrameInfo().FrameNum, 0);
        window_->HandleOnPlaybackControlClick(window_->btnPause);
        Run(100);
    }

    // Needs the window's first cell to hold a TPlaybackCamera; SetUp checks the object count
    // before its first use.
    TPlaybackCamera& Pane() const { return *dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(0)); }
    TF_MediaPlayerToolPanelFilters& Panel() const {
        // The cast is to a reference, so a handler of another type throws std::bad_cast instead of
        // giving null.
        return dynamic_cast<TMediaPlayerToolPanelHandlerFilters&>(*window_->ToolPanels().Handler(mtFilters))
            .GetPanel();
    }
    // The colour the screen shows in the middle of the pane.
    QColor Middle() const {
        // Reads the pixels back from the screen, so the colour checks cover what is drawn and not
        // merely the stored settings.
        const QImage screen = window_->screen()->grabWindow(window_->winId()).toImage();
        return screen.pixelColor(Pane().mapTo(window_, Pane().rect().center()));
    }
    // Allows neighbouring channels to differ by 4, which leaves room for rounding. The orange 220,
    // 120, 30 differs by 100 and 90 and fails; 120, 123, 121 passes.
    static bool Grey(const QColor& Colour) {
        return std::abs(Colour.red() - Colour.green()) <= 4 && std::abs(Colour.green() - Colour.blue()) <= 4;
    }

    QTemporaryDir player_;
    QTemporaryDir target_;
};

TEST_F(FiltersTool, SelectingThePaneLoadsItsSettingsAndGrayscaleTurnsItsPictureGrey) {
    int changes = 0;
    TF_MediaPlayerToolPanelFilters& panel = Panel();
    // The handler's own callback is kept and called from the counting one. Without that call the
    // panel's changes would be counted but would not reach the camera.
    const auto bound = panel.OnFiltersChange;
    panel.OnFiltersChange = [&] {
        ++changes;
        bound();
    };
    // Without a selected pane a change reaches no camera.
    panel.scbRed->setValue(100);
    // The change was raised and counted, yet the camera keeps 0 because no pane is selected. This
    // is the first of the two changes counted below.
    EXPECT_EQ(Pane().ImageSettings().Attributes.Red, 0);
    EXPECT_FALSE(window_->GetToolPanel(mtFilters)->isEnabled());

    const QPoint centre = Pane().rect().center();
    // Press and release at the same point make a click, which selects the pane and so loads the
    // panel.
    SendMouse(Pane(), QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    SendMouse(Pane(), QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    Run(20);
    ASSERT_EQ(window_->Matrix().SelectedIndex(), 0);
    EXPECT_TRUE(window_->GetToolPanel(mtFilters)->isEnabled());
    EXPECT_EQ(panel.scbBlue->value(), 30) << "the camera's settings are loaded";
    // Loading replaced the 100 set above with the camera's own 0.
    EXPECT_EQ(panel.scbRed->value(), 0);
    EXPECT_EQ(changes, 1) << "loading raised nothing";
    // Taken before the switch is clicked, to show that the picture was coloured and that the grey
    // comes from the change.
    const QColor before = Middle();
    EXPECT_FALSE(Grey(before)) << before.name().toStdString();

    window_->OpenToolPanel(mtFilters);
    Run(500);
    panel.cbkGrayscale->click();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(Pane().ImageSettings().Filters.Grayscale);
    // A change writes the panel's whole set of values, so the blue level survives because it was
    // loaded first.
    EXPECT_EQ(Pane().ImageSettings().Attributes.Blue, 30);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The settings change at once but the screen follows later, so the colour is polled for up to
    // 30 seconds.
    while (!Grey(Middle()) && std::chrono::steady_clock::now() < deadline)
        Run(10);
    const QColor after = Middle();
    EXPECT_TRUE(Grey(after)) << after.name().toStdString();
    // Black has equal channels and would pass the grey check as well, so the lightness is tested
    // too.
    EXPECT_GT(after.lightness(), 40) << "a picture, not black";
}

TEST_F(FiltersTool, AChangeInThePanelTravelsWithALaterExport) {
    TMediaPlayerExportingControl* control = MediaPlayerExportingControl(*window_);
    ASSERT_NE(control, nullptr);
    QStringList errors;
    // The dialogs are replaced by callbacks that answer at once, so the export runs without a
    // user. Error texts are collected and checked at the end.
    control->Dialogs.ShowError = [&](QWidget*, const QString& Text) { errors << Text; };
    control->Dialogs.AskYesNo = [](QWidget*, const QString&) { return false; };
    control->Dialogs.BrowseForFolder = [this](QWidget*, const QString&) { return target_.path(); };
    control->Dialogs.ExportInformation = [](QWidget*, const TMediaPlayerExportInformationFormOptions&,
                                            const TMediaPlayerExportInformation& Information) {
        // Hands the proposed information back unchanged.
        return Information;
    };
    window_->Matrix().SetSelectedIndex(0);
    Run(20);
    Panel().cbkGrayscale->click();
    // The second change reads every control again, so it writes the contrast together with the
    // grey scale set just before.
    Panel().scbContrast->setValue(-20);

    TPlaybackExportConfigData config;
    config.SetDefaults();
    config.InitialTime = T0;
    config.FinalTime = IncMilliSecond(T0, 1000);
    config.MediaFormat = efNative;
    // The camera is named by the same name and server as in SetUp; the identifier is left default.
    control->StartExporting({{TDUID(), QStringLiteral("Cam1"), QStringLiteral("S1")}}, config);
    const QString root = control->ExportManager().GetExportRoot();
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (control->IsExporting() && std::chrono::steady_clock::now() < deadline)
        Run(10);
    // Tells a finished export from a loop that ran out of time.
    ASSERT_FALSE(control->IsExporting());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    TMediaPlayerExportInformation written;
    // The settings are read from the resource in the exported Player.exe, not from the window, so
    // the check covers what was really written.
    ASSERT_TRUE(written.Load(ReadExportInformationResource(root + QStringLiteral("Media 1/Player.exe"))));
    ASSERT_EQ(written.Cameras.size(), 1);
    const TCameraDataImage& filters = written.Cameras.first().Filters;
    EXPECT_TRUE(filters.Filters.Grayscale);
    EXPECT_EQ(filters.Attributes.Contrast, -20);
    EXPECT_EQ(filters.Attributes.Blue, 30) << "the camera's own settings stay";
}

} // namespace
