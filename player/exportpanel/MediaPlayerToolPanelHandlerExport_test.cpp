// The Export tool inside a player window whose panes are plain stand-ins: the panel the handler
// makes, the window keeping the panel's cameras and period in step, and the panel's commands
// reaching the exporting control.
#include "player/exportpanel/MediaPlayerToolPanelHandlerExport.h"

#include "foundation/threads/SharedTimer.h"
#include "playback/pipeline/MultimediaTimers.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/window/MediaPlayerCamera.h"
#include "player/window/MediaPlayerStandInCameraTestSupport.h"
#include "player/window/MediaPlayerWindow.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/KestDateTimePicker.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The handler with the exporting control's calls recorded instead of run.
class TRecordingExportHandler final : public TMediaPlayerToolPanelHandlerExport {
public:
    using TMediaPlayerToolPanelHandlerExport::TMediaPlayerToolPanelHandlerExport;

    std::vector<std::pair<TMediaPlayerPlaybackCameraLinkList, TPlaybackExportConfigData>> Starts;
    std::vector<bool> Stops;

protected:
    void StartExporting(const TMediaPlayerPlaybackCameraLinkList& Cameras,
                        const TPlaybackExportConfigData& Config) override {
        Starts.emplace_back(Cameras, Config);
    }
    void StopExporting(bool GracefullyEnded) override { Stops.push_back(GracefullyEnded); }
};

class ExportToolTest : public TMediaPlayerWindowTest {
protected:
    void SetUp() override {
        for (int i = 1; i <= 3; ++i) {
            TMediaPlayerPlaybackLocalCameraData camera;
            camera.Name = QStringLiteral("Cam%1").arg(i);
            camera.ServerID = QStringLiteral("S1");
            camera.Description = QStringLiteral("Door %1").arg(i);
            objects_.Cameras.append(camera);
        }
        StartWindowTimers();
    }

    // BeforeStart runs before the deferred start places the cameras.
    TF_MediaPlayer& Open(TMediaPlayerObjectDescriptionType Description = modNameAndDescription,
                         const std::function<void(TF_MediaPlayer&)>& BeforeStart = {}) {
        TMediaPlayerOptions options;
        options.ObjectDescriptionType = Description;
        window_ = new TF_MediaPlayer(options, objects_, &TMediaPlayerStandInCamera::Create, clock_,
                                     {&MakeMediaPlayerExportingControl, &MakeMediaPlayerToolPanelExport});
        if (BeforeStart)
            BeforeStart(*window_);
        window_->show();
        // The deferred start places the exported cameras.
        Settle();
        return *window_;
    }

    // The folder the player files are copied from: empty, which is enough to offer native.
    QTemporaryDir playerFolder_;
    TMediaPlayerLocalObjectsList objects_;
};

TEST_F(ExportToolTest, EveryWindowHasTheExportPanelOnItsBackground) {
    TF_MediaPlayer& window = Open(modNameOnly);
    auto* handler = dynamic_cast<TMediaPlayerToolPanelHandlerExport*>(window.ToolPanels().Handler(mtExport));
    ASSERT_NE(handler, nullptr);
    TF_MediaPlayerToolPanelExport& panel = handler->GetPanel();
    EXPECT_EQ(&handler->GetPanel(), &panel);
    EXPECT_EQ(window.GetToolPanel(mtExport), &panel);
    EXPECT_EQ(panel.parentWidget(), window.pnlBackground);
    EXPECT_EQ(panel.ObjectDescriptionType, modNameOnly);
    ASSERT_NE(MediaPlayerExportingControl(window), nullptr);

    // The window told it of the exported cameras as they took their panes.
    ASSERT_EQ(panel.CameraCount(), 3);
    EXPECT_EQ(panel.clbCameras->item(1)->text(), QStringLiteral("Cam2"));

    // Native is offered once the program folder from which the player is copied is known.
    EXPECT_FALSE(panel.NativeOffered());
    window.SetProgramFolder(playerFolder_.path());
    EXPECT_TRUE(panel.NativeOffered());
    EXPECT_EQ(panel.GetExportFormat(), efNative);
}

TEST_F(ExportToolTest, SelectionAndPeriodGoBothWaysThroughTheWindow) {
    TF_MediaPlayer& window = Open();
    auto* handler = dynamic_cast<TMediaPlayerToolPanelHandlerExport*>(window.ToolPanels().Handler(mtExport));
    ASSERT_NE(handler, nullptr);
    TF_MediaPlayerToolPanelExport& panel = handler->GetPanel();
    ASSERT_EQ(panel.CameraCount(), 3);
    EXPECT_EQ(panel.clbCameras->item(0)->text(), QStringLiteral("Cam1 (Door 1)"));

    // From the window (the timeline's selection) to the panel, silently.
    window.ChangeCameraSelection(TDUID(), QStringLiteral("CAM2"), QStringLiteral("s1"), true);
    EXPECT_TRUE(panel.Camera(1).Selected);
    const TDateTime from = EncodeDateTime(2024, 5, 1, 8, 0, 0, 0);
    const TDateTime to = EncodeDateTime(2024, 5, 2, 9, 30, 0, 0);
    window.ChangeTimeSelection(false, from, to);
    EXPECT_DOUBLE_EQ(panel.GetInitialTime(), from);
    EXPECT_DOUBLE_EQ(panel.GetFinalTime(), to);
    EXPECT_TRUE(window.FollowRecordings());

    // From the panel to the window: a period the user chose stops following the recordings.
    panel.deFinalDate->SetDateValue(EncodeDate(2024, 5, 3));
    EXPECT_FALSE(window.FollowRecordings());
    EXPECT_DOUBLE_EQ(panel.GetFinalTime(), EncodeDateTime(2024, 5, 3, 9, 30, 0, 0));
}

TEST_F(ExportToolTest, StartHandsTheCheckedCamerasAsLinksInListOrderAndStopEndsGracefully) {
    TRecordingExportHandler* handler = nullptr;
    Open(modNameAndDescription, [&](TF_MediaPlayer& Window) {
        auto recording = std::make_unique<TRecordingExportHandler>(&Window);
        handler = recording.get();
        Window.ToolPanels().SetHandler(mtExport, std::move(recording));
    });
    TF_MediaPlayerToolPanelExport& panel = handler->GetPanel();
    panel.SetNativeOffered(true);
    // Cameras not on the screen may stand in the list too; the order is the list's.
    TDUID remote;
    remote.D1 = 7;
    panel.AddCamera(remote, QStringLiteral("Remote"), QStringLiteral("S9"), QString());
    ASSERT_EQ(panel.CameraCount(), 4);
    for (int line : {3, 2, 0})
        panel.clbCameras->item(line)->setCheckState(Qt::Checked);
    panel.SetInitialTime(EncodeDateTime(2024, 5, 1, 8, 0, 0, 0));
    panel.SetFinalTime(EncodeDateTime(2024, 5, 1, 9, 0, 0, 0));
    panel.btnExport->click();

    ASSERT_EQ(handler->Starts.size(), 1u);
    const auto& [links, config] = handler->Starts.front();
    const TMediaPlayerPlaybackCameraLinkList expected = {
        {TDUID(), QStringLiteral("Cam1"), QStringLiteral("S1")},
        {TDUID(), QStringLiteral("Cam3"), QStringLiteral("S1")},
        {remote, QStringLiteral("Remote"), QStringLiteral("S9")},
    };
    EXPECT_EQ(links, expected);
    EXPECT_EQ(config.MediaFormat, efNative);
    EXPECT_DOUBLE_EQ(config.InitialTime, EncodeDateTime(2024, 5, 1, 8, 0, 0, 0));

    panel.SetExporting(true);
    panel.btnExport->click();
    EXPECT_EQ(handler->Stops, std::vector<bool>{true});
}

TEST_F(ExportToolTest, TheRealExportingControlChecksWhatThePanelHandsIt) {
    TF_MediaPlayer& window = Open();
    TMediaPlayerExportingControl* control = MediaPlayerExportingControl(window);
    ASSERT_NE(control, nullptr);
    QStringList errors;
    control->Dialogs.ShowError = [&](QWidget*, const QString& Text) { errors.append(Text); };
    int foldersAsked = 0;
    control->Dialogs.BrowseForFolder = [&](QWidget*, const QString&) {
        ++foldersAsked;
        return QString();
    };
    auto* handler = dynamic_cast<TMediaPlayerToolPanelHandlerExport*>(window.ToolPanels().Handler(mtExport));
    ASSERT_NE(handler, nullptr);
    TF_MediaPlayerToolPanelExport& panel = handler->GetPanel();
    window.SetProgramFolder(playerFolder_.path());
    panel.clbCameras->item(0)->setCheckState(Qt::Checked);

    // Both times of the panel in the same second: refused before the folder is asked.
    panel.SetInitialTime(EncodeDateTime(2024, 5, 1, 8, 0, 0, 0));
    panel.SetFinalTime(EncodeDateTime(2024, 5, 1, 8, 0, 0, 0));
    panel.btnExport->click();
    EXPECT_EQ(errors, QStringList{QStringLiteral(
                          "O horário final não pode ser igual ou menor que o horário inicial")});
    EXPECT_EQ(foldersAsked, 0);

    // A valid request of an exported camera reaches the folder picker, whose cancel ends it.
    panel.SetFinalTime(EncodeDateTime(2024, 5, 1, 9, 0, 0, 0));
    panel.btnExport->click();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(foldersAsked, 1);
    EXPECT_FALSE(control->IsExporting());
}

} // namespace
