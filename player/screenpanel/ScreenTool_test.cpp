// The Screen tool inside a player window whose panes are plain stand-ins: the panel made at start,
// a folder of recordings becoming a camera through the dialog, the single-camera style, clearing
// the screen, and panes dragged out of the matrix onto the panel.
#include "player/screenpanel/MediaPlayerToolPanelHandlerScreen.h"

#include "foundation/threads/SharedTimer.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/screenpanel/ScreenPanelTestSupport.h"
#include "player/sequence/MediaPlayerPlaybackScript.h"
#include "player/sequence/MediaPlayerToolPanelHandlerSequenceExport.h"
#include "player/toolbox/MediaPlayerToolBox.h"
#include "player/window/MediaPlayerCameras.h"
#include "player/window/MediaPlayerStandInCameraTestSupport.h"
#include "player/window/MediaPlayerWindow.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/FadeButton.h"
#include "ui/screens/ScreenObjectSelection.h"
#include "ui/screens/ScreenStyleSelection.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMap>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Delivers the event at once, before returning. Pos is in the widget's own coordinates. Button is
// the one that changed and Buttons those held afterwards: a move with the left button down passes
// NoButton and LeftButton, its release LeftButton and NoButton.
void SendMouse(QWidget* Widget, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button,
               Qt::MouseButtons Buttons) {
    QMouseEvent event(Type, QPointF(Pos), QPointF(Widget->mapToGlobal(Pos)), Button, Buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(Widget, &event);
}

// Runs the tool in a real window on a clock the test moves by hand. Open builds the window and
// completes its start, OpenPanel brings the panel into view, and the tests then compare Shown, the
// matrix's content, with what was done in the panel. made_ tells whether a camera was created or
// an existing one reused.
class ScreenToolTest : public TMediaPlayerWindowTest {
protected:
    void SetUp() override {
        objects_ = ExportedCameras(3, {}, QStringLiteral("/export"));
        // The exported cameras are repeated in the panel's lookup under the same name and server,
        // so that a camera chosen in the panel is one the window can find among its local cameras.
        for (const TMediaPlayerPlaybackLocalCameraData& camera : objects_.Cameras)
            lists_.AddCamera(camera.Name, camera.ServerID);
        // The automatic grid (0) is always among the program's styles.
        for (int id : {0, 1, 4, 1399})
            lists_.AddStyle(id);
        StartWindowTimers();
    }

    // The window with the program's Screen tool, or (TestLists) a Screen handler over the test's
    // lookups, and the parts of Makers; BeforeStart runs once the window is made, before its
    // deferred start has placed the exported cameras.
    TF_MediaPlayer& Open(bool TestLists, std::vector<TMediaPlayerWindowPartMaker> Makers = {},
                         const std::function<void(TF_MediaPlayer&)>& BeforeStart = {}) {
        Makers.insert(Makers.begin(), &MakeMediaPlayerToolPanelScreen);
        window_ = new TF_MediaPlayer(
            TMediaPlayerOptions(), objects_,
            [this](const TMediaPlayerPlaybackCameraData& Data, const TMediaPlayerObjectData& Object,
                   const TMediaPlayerOptions&) -> IMediaPlayerCamera* {
                // Records each request for a camera, the exported ones placed at the start
                // included, so three entries are there before a test does anything.
                made_.push_back(Data);
                return new TMediaPlayerStandInCamera(Object);
            },
            clock_, Makers);
        // Replaces the program's handler before the window is shown. The deferred start then
        // already works with the panel that reads the test's lookups.
        if (TestLists)
            window_->ToolPanels().SetHandler(mtScreen, std::make_unique<TMediaPlayerToolPanelHandlerScreen>(
                                                           window_.data(), lists_.Lists()));
        // Called after the handler has been replaced and before the start, so that callbacks set
        // here also see the style chosen by the start itself.
        if (BeforeStart)
            BeforeStart(*window_);
        window_->show();
        // Lets the deferred start finish; the callers rely on the exported cameras being in their
        // panes when Open returns.
        Settle();
        return *window_;
    }

    TF_MediaPlayerToolPanelScreen& Panel() {
        TF_MediaPlayerToolPanelScreen* panel = MediaPlayerScreenPanel(*window_);
        EXPECT_NE(panel, nullptr);
        return *panel;
    }

    // Opens the Screen panel (the tool box does not offer it) and lets it slide in.
    TF_MediaPlayerToolPanelScreen& OpenPanel() {
        window_->OpenToolPanel(mtScreen);
        Run(500);
        return Panel();
    }

    // Moves the clock in steps of 10 ms without waiting in real time: 500 gives 50 steps, and 25
    // is rounded up to three. The clock goes first so that the tick sees the new time, and events
    // posted by the tick are handled in the same step.
    void Run(int Ms) {
        for (int t = 0; t < Ms; t += 10) {
            clock_.Advance(10ms);
            SharedTimerEngine()->Tick();
            QCoreApplication::processEvents();
        }
    }

    // The names of the cameras the matrix shows, in cell order.
    QStringList Shown() const {
        // Cells without a camera are skipped, so a position in this list need not be the cell's
        // index in the matrix.
        QStringList names;
        TScreenObjectsMatrix& matrix = window_->Matrix();
        for (int i = 0; i < matrix.CellCount(); ++i)
            if (IMediaPlayerCamera* camera = window_->Cameras().Find(matrix.Objects(i)))
                names.append(camera->ObjectData().Name);
        return names;
    }

    void ClickStyle(int ID) {
        const TScreenStyleMiniatureList& miniatures = Panel().ScreenStyleSelection->Miniatures();
        for (int i = 0; i < miniatures.Count(); ++i)
            if (miniatures.GetItem(i)->ScreenStyleID == ID) {
                QTest::mouseClick(miniatures.GetItem(i), Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no miniature of style " << ID;
    }

    TMediaPlayerLocalObjectsList objects_;
    TTestModelLists lists_;
    // Never emptied during a test, so the sizes checked below are running totals: a camera removed
    // and chosen again counts twice.
    std::vector<TMediaPlayerPlaybackCameraData> made_;
};

TEST_F(ScreenToolTest, TheWindowMakesThePanelAtStartWithTheAutomaticGridAndNeverShowsIt) {
    TF_MediaPlayer& window = Open(false);
    TF_MediaPlayerToolPanelScreen& panel = Panel();
    EXPECT_EQ(window.GetToolPanel(mtScreen), &panel);
    EXPECT_EQ(panel.parentWidget(), window.pnlBackground);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(window.ToolBox().IsButtonVisible(mtScreen));
    EXPECT_EQ(panel.GetSelectedStyle(), 0);
    EXPECT_EQ(Shown(), (QStringList{"Cam1", "Cam2", "Cam3"})) << "making the panel cleared nothing";

    // A window without the Screen tool has no panel to consult.
    auto bare = std::make_unique<TF_MediaPlayer>(
        TMediaPlayerOptions(), TMediaPlayerLocalObjectsList(),
        [](const TMediaPlayerPlaybackCameraData&, const TMediaPlayerObjectData&,
           const TMediaPlayerOptions&) -> IMediaPlayerCamera* { return nullptr; },
        clock_);
    // The lookup answers null for a window made without the tool, so code that uses the panel has
    // to check for it.
    EXPECT_EQ(MediaPlayerScreenPanel(*bare), nullptr);
}

TEST_F(ScreenToolTest, AFolderChosenInTheDialogBecomesALocalCameraOnTheScreen) {
    TF_MediaPlayer& window = Open(false);
    TF_MediaPlayerToolPanelScreen& panel = OpenPanel();
    ASSERT_TRUE(panel.isVisible());
    ASSERT_TRUE(panel.btnAddLocal->isEnabled());
    {
        // The blank attempt is refused with a message box and the path is then typed into the same
        // dialog. The object must be in place before the click, which does not return until the
        // dialog is closed.
        TFolderDialogUser user({"   ", "/rec/Cam1/"});
        QTest::mouseClick(panel.btnAddLocal, Qt::LeftButton);
        EXPECT_EQ(user.Boxes, QStringList{"Você deve selecionar um diretório"});
        EXPECT_EQ(user.Dialogs, 1) << "the dialog stayed open after the refusal";
    }
    // A folder has no server, so its path stands in: the MD5 of the path with its delimiter, 16
    // bytes written as 32 upper-case hexadecimal digits.
    const QString server = QString::fromLatin1(
        QCryptographicHash::hash("/rec/Cam1/", QCryptographicHash::Md5).toHex().toUpper());
    // Three exported cameras and the folder. This has to hold before back() is read, or an
    // exported camera would be checked instead.
    ASSERT_EQ(made_.size(), 4u);
    const TMediaPlayerPlaybackCameraData& folder = made_.back();
    EXPECT_EQ(folder.Name, QStringLiteral("Cam1"));
    EXPECT_EQ(folder.Server, server);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(folder.Server).hasMatch());
    EXPECT_TRUE(folder.DUID.IsEmpty());
    EXPECT_EQ(folder.DriverType, pdLocal) << "read as an exported camera is";
    EXPECT_EQ(folder.ConnectionData.Address, QStringLiteral("/rec/Cam1/"));
    // The folder has the same name as the first exported camera and both are shown: with the DUID
    // empty, it is the server that tells them apart.
    EXPECT_EQ(Shown(), (QStringList{"Cam1", "Cam2", "Cam3", "Cam1"}));

    // The same folder again is the same camera, already on screen: it is selected, not added.
    panel.OnAddLocalDirectory(&panel, QStringLiteral("/rec/Cam1/"));
    // The event is raised directly, without the dialog. The same path gives the same name and
    // server, so no fourth folder or camera entry appears, and the selection moves to the existing
    // pane, index 3 counted from zero.
    EXPECT_EQ(made_.size(), 4u);
    EXPECT_EQ(window.LocalCameras().size(), 4);
    EXPECT_EQ(window.Matrix().SelectedIndex(), 3);
}

TEST_F(ScreenToolTest, LocalFolderCamerasAreNamedAfterTheirLastFolder) {
    struct TCase {
        QString Path;
        QString Name;
    };
    // With and without the final delimiter the name is the same, but the identifier is made from
    // the path as given, so the two spellings would be two cameras. The dialog avoids this by
    // handing on every folder with a delimiter. The root has no last folder and is named by its
    // whole path.
    for (const TCase& c : std::vector<TCase>{{"/rec/Cam1/", "Cam1"},
                                             {"/rec/Cam1", "Cam1"},
                                             {"/media/disk/Entrada Norte/", "Entrada Norte"},
                                             {"/", "/"}}) {
        SCOPED_TRACE(c.Path.toStdString());
        const TLocalDirectoryCamera camera = LocalDirectoryCamera(c.Path);
        EXPECT_EQ(camera.Name, c.Name);
        EXPECT_EQ(camera.ServerID,
                  QString::fromLatin1(
                      QCryptographicHash::hash(c.Path.toUtf8(), QCryptographicHash::Md5).toHex().toUpper()));
    }
}

TEST_F(ScreenToolTest, ClearingTheScreenForgetsTheFoldersButKeepsTheExportedCameras) {
    TF_MediaPlayer& window = Open(true);
    TF_MediaPlayerToolPanelScreen& panel = OpenPanel();
    panel.OnAddLocalDirectory(&panel, QStringLiteral("/rec/Yard/"));
    ASSERT_EQ(Shown(), (QStringList{"Cam1", "Cam2", "Cam3", "Yard"}));

    QTest::mouseClick(panel.ScreenObjectSelection->btnClear, Qt::LeftButton);
    EXPECT_TRUE(Shown().isEmpty());
    // Four local cameras are back to three: the folder is dropped from the window's list and not
    // only from its pane.
    ASSERT_EQ(window.LocalCameras().size(), 3);
    EXPECT_EQ(window.LocalCameras().at(2).Name, QStringLiteral("Cam3"));
    const TLocalDirectoryCamera yard = LocalDirectoryCamera(QStringLiteral("/rec/Yard/"));
    // Adding Yard by its reference fails now, since the reference no longer leads to a local
    // camera. A folder cleared from the screen must be added again by its path.
    EXPECT_FALSE(window.Matrix().AddObject(soCamera, EncodeObjectReference(TDUID(), yard.Name, yard.ServerID),
                                           {}, {}, -1));

    // An exported camera can still be chosen and added.
    panel.ScreenObjectSelection->SetSelected(soCamera, 1);
    QTest::mouseClick(panel.ScreenObjectSelection->btnAdd, Qt::LeftButton);
    EXPECT_EQ(Shown(), QStringList{"Cam2"});
}

TEST_F(ScreenToolTest, UnderTheSingleCameraStyleASecondCameraReplacesTheFirst) {
    Open(true);
    TF_MediaPlayerToolPanelScreen& panel = OpenPanel();
    // Objects are kept on a style change (the default), so choosing a style chooses no camera.
    EXPECT_FALSE(panel.SelectListOnStyleChange);
    ClickStyle(1399);
    EXPECT_EQ(Shown(), (QStringList{"Cam1", "Cam2", "Cam3"}));
    // Choosing the camera first clears all three panes and then adds Cam1 alone, the order in
    // which the panel raises its events.
    panel.ScreenObjectSelection->SetSelected(soCamera, 0);
    EXPECT_EQ(Shown(), QStringList{"Cam1"});
    QTest::keyClick(panel.ScreenObjectSelection, Qt::Key_Down);
    EXPECT_EQ(Shown(), QStringList{"Cam2"});
    // Cam1 and Cam2 are created anew, as clearing the screen let go of the cameras made at the
    // start: 3 + 1 + 1.
    ASSERT_EQ(made_.size(), 5u) << "three at start, then each chosen camera";
}

TEST_F(ScreenToolTest, AViewChosenInThePanelFillsTheScreen) {
    // The view lists Cam3 ahead of Cam2, against the order of the exported cameras, so the final
    // check shows that the panes follow the view.
    const QString lobby =
        lists_.AddView(QStringLiteral("Lobby"), 4,
                       {EncodeObjectReference(TDUID(), QStringLiteral("Cam3"), QStringLiteral("S1")),
                        EncodeObjectReference(TDUID(), QStringLiteral("Cam2"), QStringLiteral("S1"))});
    TF_MediaPlayer& window = Open(true);
    // The views of the test's list stand in for the program's.
    window.Matrix().OnGetViewData = [this](TScreenObjectsMatrix*, int ScreenStyle, const QString& ID,
                                           TScreenViewData& Data) {
        // A view is identified by its style together with its identifier, so both must match. The
        // result of parsing is passed on, and false tells the matrix that there is no such view.
        for (const TMediaPlayerViewData& view : std::as_const(lists_.Views.Items))
            if (view.ScreenStyle == ScreenStyle && SameScreenViewID(view.ID, ID))
                return ParseScreenViewData(view.Data, Data);
        return false;
    };
    TF_MediaPlayerToolPanelScreen& panel = OpenPanel();
    // The chooser reads its views at a style change and SelectView ignores a view that is not
    // listed, so the style has to be clicked first.
    ClickStyle(4);
    panel.SelectView(4, lobby);
    EXPECT_EQ(Shown(), (QStringList{"Cam3", "Cam2"}));
}

TEST_F(ScreenToolTest, TheStartChoosesStyleZeroFirstAndEveryChosenStyleIsRecorded) {
    // The number of panes shown each time a style chosen in the panel reached the window.
    QList<int> shownAtChoice;
    TF_MediaPlayer& window = Open(true, {&MakeMediaPlayerSequenceExport}, [&](TF_MediaPlayer& Window) {
        // The styles of the test's list stand in for the program's.
        Window.Matrix().OnGetScreenStyleData = [this](TScreenObjectsMatrix*, int StyleID, QString& Data) {
            for (const TDadosEstiloMosaico& style : std::as_const(lists_.ScreenStyles.Items))
                if (style.ID == StyleID) {
                    Data = StyleID == 0 ? QString() : style.Dados;
                    return true;
                }
            return false;
        };
        // The callback already set is kept and called from the new one; replacing it outright
        // would cut the playback script off from the panel's choices. A failed assertion here
        // leaves only this function, and the check of shownAtChoice then fails as well.
        const std::function<void()> record = Window.Collaborators.ScreenStyleChosen;
        ASSERT_TRUE(record) << "the playback script takes the panel's choices";
        Window.Collaborators.ScreenStyleChosen = [&shownAtChoice, record, this] {
            // Counted before the choice is passed on, so the number is what the screen showed at
            // the moment of choosing.
            shownAtChoice.append(int(Shown().size()));
            record();
        };
    });
    // A single entry: the start chooses a style once, while no pane is filled yet.
    EXPECT_EQ(shownAtChoice, QList<int>{0}) << "style 0 is chosen before the cameras take their panes";
    EXPECT_EQ(Shown(), (QStringList{"Cam1", "Cam2", "Cam3"}));

    TMediaPlayerPlaybackScript& script = *MediaPlayerPlaybackScript(window);
    TF_MediaPlayerToolPanelScreen& panel = OpenPanel();
    ClickStyle(4);
    EXPECT_EQ(script.Script().Actions().Count(), 0) << "nothing is recorded before the recording starts";
    // Starting stores the state of that moment, which is why the style 4 clicked earlier appears
    // as the first recorded style.
    script.StartRecording();
    ClickStyle(1399);
    // "Silently" only keeps the panel from choosing a view or camera. The style change is still
    // raised, and so it is recorded like a click.
    panel.SelectStyleSilently(4);
    const TPlaybackActionsList& actions = script.Script().Actions();
    // The styles in the order recorded (the list keeps them by playback time, which the stand-ins
    // do not move).
    QMap<int, int> styles;
    // Actions of other kinds are passed over. The map sorts by the action's identifier, so its
    // values come out in the order of recording: 4, 1399, 4.
    for (int i = 0; i < actions.Count(); ++i)
        if (const auto* style = dynamic_cast<const TPlaybackScriptActionChangeScreenStyle*>(&actions.Item(i)))
            styles.insert(style->ID, style->StyleID);
    EXPECT_EQ(styles.values(), (QList<int>{4, 1399, 4}))
        << "the start state, then each style the panel chose";
    EXPECT_EQ(window.Matrix().ScreenStyleID(), 4);
}

TEST_F(ScreenToolTest, APaneDraggedOntoThePanelLeavesTheScreen) {
    TF_MediaPlayer& window = Open(false);
    TF_MediaPlayerToolPanelScreen& panel = OpenPanel();
    QWidget* pane = window.Matrix().Objects(1);
    ASSERT_NE(pane, nullptr);

    // The press alone starts nothing; moving 30 pixels each way with the button held turns it into
    // a drag.
    SendMouse(pane, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseMove, {40, 40}, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(ObjectDragManager().Dragging());
    // Dropped on the strip, which passes it to the panel.
    QWidget* strip = panel.ScreenStyleSelection;
    // From here on the mouse events go to the window and not to the pane, so the strip's centre is
    // converted to the window's coordinates.
    const QPoint target = window.mapFromGlobal(strip->mapToGlobal(strip->rect().center()));
    SendMouse(&window, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(ObjectDragManager().Accepted());
    SendMouse(&window, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Shown(), (QStringList{"Cam1", "Cam2", "Cam3"})) << "the pane leaves after the drop returned";
    // The drop only schedules the removal, which happens once events are processed. Code that
    // reads the matrix right after a drop still finds the pane there.
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(), (QStringList{"Cam1", "Cam3"}));
}

TEST_F(ScreenToolTest, OnlyPanesOfTheMatrixAreTakenAndNotByADisabledPanel) {
    TF_MediaPlayer& window = Open(false);
    TF_MediaPlayerToolPanelScreen& panel = OpenPanel();
    // The point lies on a button of the panel, so the checks below also cover a drag over a child
    // control being put to the panel.
    const QPoint onPanel = panel.btnReload->mapToGlobal(QPoint(2, 2));
    // Starting a drag with the pointer already over the panel settles at once whether it is
    // accepted. It is cancelled before returning, so nothing is dropped, the next call can begin
    // its own drag, and the screen is unchanged at the end.
    const auto accepts = [&](QWidget* Source) {
        EXPECT_TRUE(ObjectDragManager().BeginDrag(Source, onPanel));
        const bool accepted = ObjectDragManager().Accepted();
        ObjectDragManager().Cancel();
        return accepted;
    };
    QWidget stranger;
    EXPECT_FALSE(accepts(&stranger)) << "not a camera pane";
    EXPECT_FALSE(accepts(window.btnPause)) << "a control of the window";
    EXPECT_TRUE(accepts(window.Matrix().Objects(0)));
    // The same pane was accepted just before, so only the disabled state can account for the
    // refusal.
    panel.SetEnabled(false);
    EXPECT_FALSE(accepts(window.Matrix().Objects(0)));
    EXPECT_EQ(Shown(), (QStringList{"Cam1", "Cam2", "Cam3"}));
}

} // namespace
