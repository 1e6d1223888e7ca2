// The Snapshots tool: the Snapshot panel's camera list and settings, and the explorer inside a
// player window whose panes are plain stand-ins (the grid over the matrix, pausing and playing,
// the camera list kept in step by the window, a click on a still opening the Timeline tool).
#include "playback/control/PlaybackControlManager.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/snapshots/MediaPlayerSnapshotExplorer.h"
#include "player/snapshots/MediaPlayerToolPanelSnapshot.h"
#include "player/snapshots/SnapshotViewerPanel.h"
#include "player/window/MediaPlayerStandInCameraTestSupport.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestSpinEdit.h"
#include "ui/controls/KestTimeEdit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The one camera in these tests that has a DUID. Entries made with TDUID() have none and so
// exercise the match by name and server.
const TDUID kDUID1 = TDUID::CreateNew(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));

} // namespace

// Adding a camera that is already listed must leave the list as it is. The two calls with kDUID1
// give one entry. The two without a DUID, Cam2 on S1 and cam2 on s1, give one more because name
// and server are compared without regard to case, hence the count of 2.
TEST(SnapshotPanelTest, ListsEachCameraOnceAndFindsOneWithoutDUIDByNameAndServer) {
    TF_MediaPlayerToolPanelSnapshot panel;
    panel.ObjectDescriptionType = modNameAndDescription;
    panel.AddCamera(kDUID1, QStringLiteral("Cam1"), QStringLiteral("S1"), QStringLiteral("Porta"));
    panel.AddCamera(kDUID1, QStringLiteral("Cam1"), QStringLiteral("S1"), QStringLiteral("Porta"));
    panel.AddCamera(TDUID(), QStringLiteral("Cam2"), QStringLiteral("S1"), QString());
    panel.AddCamera(TDUID(), QStringLiteral("cam2"), QStringLiteral("s1"), QString());
    ASSERT_EQ(panel.cbCamera->count(), 2);
    EXPECT_EQ(panel.Cameras().IndexOf(TDUID(), QStringLiteral("CAM2"), QStringLiteral("S1")), 1);
    // The server is part of the match: the same name on S2 is a different camera, so the search
    // gives -1.
    EXPECT_EQ(panel.Cameras().IndexOf(TDUID(), QStringLiteral("Cam2"), QStringLiteral("S2")), -1);

    // Opening selects the first camera once; opening again changes nothing.
    std::vector<QString> chosen;
    // Every selection appends a name, so a second one raised by reopening the panel would show as
    // an extra element in chosen.
    panel.OnCameraSelect = [&](const TDUID&, const QString& Name, const QString&) { chosen.push_back(Name); };
    panel.ToolPanelOpened();
    panel.ToolPanelOpened();
    EXPECT_EQ(chosen, std::vector<QString>{QStringLiteral("Cam1")});

    // The deletion has to reach both the combo box and the list behind Cameras(), because an index
    // in one is used for the other.
    panel.DeleteCamera(kDUID1, QStringLiteral("Cam1"), QStringLiteral("S1"));
    EXPECT_EQ(panel.cbCamera->count(), 1);
    EXPECT_EQ(panel.Cameras().Count(), 1);
}

// The running total in updates is compared after each group of changes, so a control that raised
// OnUpdate twice, or not at all, would break the next count. A fresh panel starts at 600 seconds,
// with the custom interval box disabled.
TEST(SnapshotPanelTest, TheSourceEnablesItsControlsAndEveryChangeUpdatesOnce) {
    TF_MediaPlayerToolPanelSnapshot panel;
    int updates = 0;
    panel.OnUpdate = [&] { ++updates; };
    EXPECT_EQ(panel.GetIntervalSeconds(), 600);
    EXPECT_EQ(panel.GetImageSize(), 1);
    EXPECT_EQ(panel.cbSourceType->currentText(), QStringLiteral("Fatia de tempo"));
    EXPECT_TRUE(panel.cbInterval->isEnabled());
    EXPECT_FALSE(panel.speCustomInterval->isEnabled());

    // The custom choice is the last entry of the box, and picking it enables speCustomInterval.
    panel.cbInterval->setCurrentIndex(panel.cbInterval->count() - 1);
    EXPECT_EQ(panel.cbInterval->currentText(), QStringLiteral("Personalizado"));
    EXPECT_TRUE(panel.speCustomInterval->isEnabled());
    panel.speCustomInterval->setValue(90);
    // The custom box counts minutes: 90 * 60 = 5400 seconds. The 2 updates are one for the new
    // choice and one for the new value.
    EXPECT_EQ(panel.GetIntervalSeconds(), 5400);
    EXPECT_EQ(updates, 2);

    // The second source uses neither a start time nor an interval, so all four controls go off
    // together, speCustomInterval included although the custom choice is still selected.
    panel.cbSourceType->setCurrentIndex(1);
    EXPECT_EQ(updates, 3);
    for (QWidget* control : std::initializer_list<QWidget*>{panel.deInitialDate, panel.tpInitialTime,
                                                            panel.cbInterval, panel.speCustomInterval})
        EXPECT_FALSE(control->isEnabled());

    // Setting the start from the window raises nothing.
    const TDateTime start = EncodeDateTime(2026, 3, 2, 10, 30, 15, 0);
    panel.SetInitialDateTime(start);
    EXPECT_EQ(updates, 3);
    // TDateTime is a floating-point number, so the value read back is compared with a tolerance of
    // a few units in the last place.
    EXPECT_DOUBLE_EQ(panel.GetInitialDateTime(), start);
}

namespace {

class SnapshotExplorerTest : public TMediaPlayerWindowTest {
protected:
    void SetUp() override { StartWindowTimers(); }

    TF_MediaPlayer& Open() {
        TMediaPlayerOptions options;
        options.ObjectDescriptionType = modNameAndDescription;
        window_ = new TF_MediaPlayer(options, ExportedCameras(2, QStringLiteral("Porta %1")),
                                     &TMediaPlayerStandInCamera::Create, clock_,
                                     {&MakeMediaPlayerSnapshotExplorer});
        // The window gets its size and is shown before Settle(), since the tests compare the
        // geometry of laid-out widgets.
        window_->resize(1000, 760);
        window_->show();
        Settle();
        return *window_;
    }

    // Picks the explorer out of the window's parts by its type. The pointer is borrowed from the
    // part's holder, and it is null when no part matches, so the tests assert it before use.
    TMediaPlayerSnapshotExplorer* Explorer() const {
        for (const auto& part : window_->Parts())
            if (auto* explorer = dynamic_cast<TMediaPlayerSnapshotExplorer*>(part.get()))
                return explorer;
        return nullptr;
    }
};

} // namespace

TEST_F(SnapshotExplorerTest, OpeningCoversTheMatrixAndPausesClosingPlaysAgain) {
    TF_MediaPlayer& window = Open();
    TMediaPlayerSnapshotExplorer* explorer = Explorer();
    ASSERT_NE(explorer, nullptr);
    auto* panel = dynamic_cast<TF_MediaPlayerToolPanelSnapshot*>(window.GetToolPanel(mtSnapshots));
    ASSERT_NE(panel, nullptr);
    // The window listed its cameras in the panel as they took their panes.
    ASSERT_EQ(panel->cbCamera->count(), 2);
    EXPECT_EQ(panel->cbCamera->itemText(1), QStringLiteral("Cam2 (Porta 2)"));

    window.Pause();
    window.OpenToolPanel(mtSnapshots);
    EXPECT_EQ(window.ControlManager().State(), stPaused);
    EXPECT_TRUE(explorer->ViewerPanel().isVisible());
    // geometry() is relative to the parent widget, so equal rectangles mean the grid covers the
    // matrix only while both have the same parent.
    EXPECT_EQ(explorer->ViewerPanel().geometry(), window.Matrix().geometry());
    // A stand-in has no pipeline: the grid stays empty.
    EXPECT_EQ(explorer->ViewerPanel().ViewerCount(), 0);

    // Closing plays, also when playback was paused before the tool opened.
    window.OpenToolPanel(mtTime);
    // Opening another tool panel is what closes the Snapshots tool here, and the grid has to
    // disappear with it.
    EXPECT_FALSE(explorer->ViewerPanel().isVisible());
    EXPECT_EQ(window.ControlManager().State(), stPlaying);

    // A camera leaving the screen leaves the panel's list.
    window.Matrix().RemoveObject(1);
    EXPECT_EQ(panel->cbCamera->count(), 1);
}

TEST_F(SnapshotExplorerTest, AClickOnAStillOpensTheTimelineAtItsTime) {
    TF_MediaPlayer& window = Open();
    window.OpenToolPanel(mtSnapshots);
    TMediaPlayerSnapshotExplorer* explorer = Explorer();
    ASSERT_NE(explorer, nullptr);
    // Asserted first because calling an empty std::function throws std::bad_function_call.
    ASSERT_TRUE(explorer->ViewerPanel().OnSnapshotClick);
    explorer->ViewerPanel().OnSnapshotClick(nullptr, EncodeDateTime(2026, 3, 2, 10, 0, 0, 0));
    EXPECT_EQ(window.ActiveToolPanel(), mtTimeline);
    EXPECT_FALSE(explorer->ViewerPanel().isVisible());
}

TEST(SnapshotExplorerCreationTest, RequiresAWindowAndAParent) {
    QWidget parent;
    // The parent passed is a real widget, so it is the null window that has to raise the
    // exception.
    EXPECT_THROW(TMediaPlayerSnapshotExplorer(nullptr, &parent), Exception);
}

TEST_F(SnapshotExplorerTest, EveryLabelOfThePanelIsWholeAndALongCameraNameShowsWholeInItsHint) {
    TF_MediaPlayer& window = Open();
    auto* panel = dynamic_cast<TF_MediaPlayerToolPanelSnapshot*>(window.GetToolPanel(mtSnapshots));
    ASSERT_NE(panel, nullptr);
    for (const QSize size : {QSize(1000, 700), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        window.OpenToolPanel(mtSnapshots);
        Settle();
        ASSERT_TRUE(panel->isVisible());
        // Only labels and push buttons may go in this list: whatever is not a QLabel is cast to
        // QPushButton below, and another type would give a null pointer.
        const QList<QWidget*> texts{panel->lblCamera,      panel->lblSourceType, panel->lblInitialDate,
                                    panel->lblInitialTime, panel->lblInterval,   panel->lblCustomInterval,
                                    panel->lblImageSize,   panel->btnUpdate};
        for (QWidget* control : texts) {
            SCOPED_TRACE(control->objectName().toStdString());
            const QString text = qobject_cast<QLabel*>(control) ? qobject_cast<QLabel*>(control)->text()
                                                                : qobject_cast<QPushButton*>(control)->text();
            ASSERT_FALSE(text.isEmpty());
            // A text is cut off when its control is narrower than the width its size hint asks
            // for.
            EXPECT_LE(control->sizeHint().width(), control->width()) << text.toStdString();
            // Inside the panel, as shown.
            EXPECT_LE(control->mapTo(panel, QPoint(control->width(), 0)).x(), panel->width())
                << text.toStdString();
        }
        // Switching to another tool makes the next size start from a closed panel.
        window.OpenToolPanel(mtTime);
    }

    const QString longName = QStringLiteral("Câmera do estacionamento subterrâneo do bloco leste");
    panel->AddCamera(TDUID(), longName, QStringLiteral("S1"),
                     QStringLiteral("Rampa de acesso dos caminhões"));
    // The new camera matches no listed one, so it was appended and sits at the last index.
    panel->cbCamera->setCurrentIndex(panel->cbCamera->count() - 1);
    EXPECT_EQ(panel->cbCamera->toolTip(), longName + QStringLiteral(" (Rampa de acesso dos caminhões)"));
}
