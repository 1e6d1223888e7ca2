/*
 * Tests the selection bar, first through direct calls and at the end through keys, wheel, mouse
 * and the dialog it opens. The fixture owns one bar and counts its change and add events, so a
 * test can check both the resulting choice and how often it was announced. A choice is a pair of
 * object type and index in that type's list, with soUnknown and -1 for none. Most tests fill the
 * lists, act, and compare that pair, the labels and the counters.
 */
#include "ui/screens/ScreenObjectSelection.h"
#include "ui/screens/testing/NumberedIds.h"

#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/KestSearchEdit.h"
#include "ui/controls/PanelImage.h"
#include "ui/controls/ShadowLabel.h"
#include "ui/screens/ScreenObjectSelectionRepository.h"
#include "ui/screens/ScreenViewID.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>

namespace {

// The bar and both counters are new for each test, since the test framework constructs a fresh
// fixture every time.
class ScreenObjectSelection : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        bar.OnSelectionChange = [this](TScreenObjectSelection*) { ++changes; };
        bar.OnAddClick = [this](TScreenObjectSelection*) { ++adds; };
    }
    // Ids follow the order of the names from 1, so with "Cam A", "Cam B", "Cam C" the last is
    // Id(3). A second call would start at Id(1) again, and the final false makes the bar refuse an
    // id it already holds on that server.
    void AddCameras(std::initializer_list<const char*> names) {
        int id = 1;
        for (const char* name : names)
            bar.AddSystemObject(soCamera, true, Id(id++), QString::fromUtf8(name), QString(),
                                QStringLiteral("S1"), {}, false);
    }
    // Joins name and description so one comparison covers both labels; "|" alone means both are
    // empty.
    QString Shown() const { return bar.lblName->Text() + QStringLiteral("|") + bar.lblDescription->Text(); }

    TScreenObjectSelection bar;
    int changes = 0;
    int adds = 0;
};

TEST_F(ScreenObjectSelection, FreshBarShowsNothingAndStepsNowhere) {
    EXPECT_EQ(bar.size(), QSize(400, 55));
    EXPECT_EQ(bar.SelectedObjectType(), soUnknown);
    EXPECT_EQ(bar.SelectedIndex(), -1);
    EXPECT_TRUE(bar.imgObject->Picture(ppCenter).isNull());
    EXPECT_EQ(Shown(), QStringLiteral("|"));
    // With nothing chosen, stepping either way must not raise a change event.
    bar.SelectNext();
    bar.SelectPrior();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(bar.btnAdd->toolTip(), QStringLiteral("Adicionar o objeto selecionado"));
}

TEST_F(ScreenObjectSelection, ChoosingClampsClearsAndFiresEveryTime) {
    AddCameras({"Cam A", "Cam B", "Cam C"});
    bar.AddView(EncodeScreenViewID(QStringLiteral("Lobby"), vkPublicView), QStringLiteral("Ground floor"), 4);
    struct Step {
        TSystemObjectType type;
        int index;
        TSystemObjectType chosenType;
        int chosen;
        QString shown;
    };
    // The steps run in order on one bar. With three cameras, index 10 is clamped to 2, whereas -1
    // clears the choice, as does a type whose list is empty. The second step repeats the current
    // choice and still has to fire.
    const Step steps[] = {
        {soCamera, 10, soCamera, 2, "Cam C|"},
        {soCamera, 2, soCamera, 2, "Cam C|"},
        {soMap, 0, soUnknown, -1, "|"},
        {soPublicScreenView, 0, soPublicScreenView, 0, "Lobby|Ground floor"},
        {soCamera, -1, soUnknown, -1, "|"},
        {soUnknown, 0, soUnknown, -1, "|"},
    };
    int expected = 0;
    for (const Step& s : steps) {
        bar.SetSelected(s.type, s.index);
        EXPECT_EQ(changes, ++expected) << int(s.type) << "/" << s.index;
        EXPECT_EQ(bar.SelectedObjectType(), s.chosenType) << int(s.type) << "/" << s.index;
        EXPECT_EQ(bar.SelectedIndex(), s.chosen) << int(s.type) << "/" << s.index;
        EXPECT_EQ(Shown(), s.shown) << int(s.type) << "/" << s.index;
    }
    // Two events are expected from here: one for choosing the last camera and one for SelectNext,
    // which fires although the index stays at 2.
    bar.SetSelected(soCamera, 2);
    bar.SelectNext();
    EXPECT_EQ(bar.SelectedIndex(), 2) << "the last entry stays chosen";
    EXPECT_EQ(changes, expected + 2);
}

TEST_F(ScreenObjectSelection, ClearingAListClearsOnlyAChoiceInIt) {
    AddCameras({"Cam A"});
    bar.AddSystemObject(soMap, true, Id(50), QStringLiteral("Plant"), QString(), QStringLiteral("S1"), {},
                        false);
    bar.SetSelected(soMap, 0);
    changes = 0;
    // The choice is a map, so emptying the camera and view lists must neither change it nor fire.
    bar.ClearSystemObjects(soCamera);
    bar.ClearViews();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(bar.SelectedObjectType(), soMap);
    // Without an argument the map list is emptied too, which clears the choice and fires once.
    bar.ClearSystemObjects();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bar.SelectedObjectType(), soUnknown);
    EXPECT_EQ(bar.GetSystemObject(soMap, 0), nullptr);

    // The kind encoded in the id decides the type: a vkUserView entry is chosen as
    // soUserScreenView, a vkPublicView one as soPublicScreenView.
    bar.AddView(EncodeScreenViewID(QStringLiteral("Lobby"), vkUserView), QString(), 4);
    bar.SetSelected(soUserScreenView, 0);
    bar.ClearViews();
    EXPECT_EQ(bar.SelectedObjectType(), soUnknown);
    EXPECT_EQ(bar.GetView(0), nullptr);
}

TEST_F(ScreenObjectSelection, DeletingAnEntryKeepsOrClearsTheChoice) {
    AddCameras({"Cam A", "Cam B", "Cam C"});
    // Differences in letter case of name and server do not prevent a match, but another id or
    // another object type does, giving -1.
    EXPECT_EQ(bar.IndexOfSystemObject(soCamera, Id(2), QStringLiteral("cam b"), QStringLiteral("s1")), 1);
    EXPECT_EQ(bar.IndexOfSystemObject(soCamera, Id(9), QStringLiteral("Cam B"), QStringLiteral("S1")), -1);
    EXPECT_EQ(bar.IndexOfSystemObject(soMap, Id(2), QStringLiteral("Cam B"), QStringLiteral("S1")), -1);
    const QString lobby = EncodeScreenViewID(QStringLiteral("Lobby"), vkUserView);
    const QString hall = EncodeScreenViewID(QStringLiteral("Hall"), vkUserView);
    // Lobby is added first, yet the steps below expect it at index 1: Hall comes ahead of it in
    // the list.
    bar.AddView(lobby, QString(), 4);
    bar.AddView(hall, QString(), 4);

    struct Step {
        const char* name;
        std::function<void()> act;
        TSystemObjectType chosenType;
        int chosen;
        int fired;
    };
    // Each step builds on the state the previous one left. Removing Cam A moves the chosen Cam C
    // from index 2 to 1 without an event, because the same object stays chosen. Removing the
    // chosen entry clears the choice and fires once. DeleteView needs the style to match as well:
    // Lobby was added with 4, so asking for 5 removes nothing.
    const Step steps[] = {
        {"choose Cam C", [this] { bar.SetSelected(soCamera, 2); }, soCamera, 2, 1},
        {"delete an entry before it",
         [this] { bar.DeleteSystemObject(soCamera, Id(1), QStringLiteral("Cam A"), QStringLiteral("S1")); },
         soCamera, 1, 0},
        {"delete an unknown one",
         [this] { bar.DeleteSystemObject(soCamera, Id(7), QStringLiteral("Cam A"), QStringLiteral("S1")); },
         soCamera, 1, 0},
        {"delete the chosen one",
         [this] { bar.DeleteSystemObject(soCamera, Id(3), QStringLiteral("Cam C"), QStringLiteral("S1")); },
         soUnknown, -1, 1},
        {"choose the view Lobby", [this] { bar.SetSelected(soUserScreenView, 1); }, soUserScreenView, 1, 1},
        {"delete the view Hall", [this, hall] { bar.DeleteView(4, hall); }, soUserScreenView, 0, 0},
        {"delete Lobby in another style", [this, lobby] { bar.DeleteView(5, lobby); }, soUserScreenView, 0,
         0},
        {"clear everything", [this] { bar.ClearObjects(); }, soUnknown, -1, 1},
    };
    for (const Step& step : steps) {
        // Reset for every step, so that fired counts the events of that step alone.
        changes = 0;
        step.act();
        EXPECT_EQ(bar.SelectedObjectType(), step.chosenType) << step.name;
        EXPECT_EQ(bar.SelectedIndex(), step.chosen) << step.name;
        EXPECT_EQ(changes, step.fired) << step.name;
    }
    EXPECT_EQ(bar.GetSystemObject(soCamera, 0), nullptr);
    EXPECT_EQ(bar.GetView(0), nullptr);
    EXPECT_EQ(Shown(), QStringLiteral("|"));
}

TEST_F(ScreenObjectSelection, GroupKeepsTheCameraPicture) {
    AddCameras({"Cam A"});
    bar.AddSystemObject(soCameraGroup, true, Id(100), QStringLiteral("Entrance"), QString(), QString(), {},
                        false);
    bar.SetSelected(soCamera, 0);
    // Kept as a copy to compare with after the group is chosen: the picture must stay the same
    // while the labels change.
    const QImage camera = bar.imgObject->Picture(ppCenter);
    ASSERT_EQ(camera.size(), QSize(44, 54));
    EXPECT_EQ(bar.imgObject->size(), QSize(44, 27)) << "the picture's upper half shows";
    // Vertically centred with integer halves: 55 / 2 is 27 and 27 / 2 is 13, so the top is 14 and
    // 14 rows remain below.
    EXPECT_EQ(bar.imgObject->y(), 27 - 13);
    bar.SetSelected(soCameraGroup, 0);
    EXPECT_EQ(bar.imgObject->Picture(ppCenter), camera);
    EXPECT_EQ(Shown(), QStringLiteral("Entrance|"));
}

TEST_F(ScreenObjectSelection, LaysTheButtonsOutRightOrBelow) {
    bar.SetViewButtonsVisible(false);
    bar.SetSequenceButtonsVisible(false);
    EXPECT_EQ(bar.btnAdd->size(), QSize(35, 29));
    EXPECT_EQ(bar.btnOpen->size(), QSize(20, 53));
    // The right margin is 4, so Add starts at 400 - 4 - 35 = 361. Its top is -1 and its height 29,
    // which puts Clear directly beneath it at 28.
    EXPECT_EQ(bar.btnAdd->pos(), QPoint(400 - 4 - 35, -1));
    EXPECT_EQ(bar.btnClear->pos(), QPoint(400 - 4 - 35, 28));
    // The info area ends 4 pixels before the button column, so its width is 357. The open button,
    // 20 wide, sits inside its right end at 337.
    EXPECT_EQ(bar.InfoRect(), QRect(0, 0, 361 - 4, 55));
    EXPECT_EQ(bar.btnOpen->pos(), QPoint(357 - 20, 1));
    EXPECT_TRUE(bar.btnSaveView->isHidden());

    bar.SetButtonsPosition(bpBottom);
    // With the buttons below, the info area gets the full width. The button row starts at 55 + 4 =
    // 59 and is filled from the right edge: Clear at 365, then a gap of 4, then Add at 326.
    EXPECT_EQ(bar.InfoRect(), QRect(0, 0, 400, 55));
    EXPECT_EQ(bar.btnClear->pos(), QPoint(400 - 35, 59));
    EXPECT_EQ(bar.btnAdd->pos(), QPoint(400 - 35 - 4 - 35, 59));
    EXPECT_EQ(bar.btnOpen->pos(), QPoint(400 - 20, 1));

    bar.SetButtonsPosition(bpRight);
    bar.SetViewButtonsVisible(true);
    bar.SetSequenceButtonsVisible(true);
    // Button columns are packed from the right without gaps: the sequence column begins at 365,
    // the view column at 365 - 36 = 329, and Add at 329 - 35 = 294.
    EXPECT_EQ(bar.btnNewSequence->pos(), QPoint(400 - 4 - 31, -1));
    EXPECT_EQ(bar.btnChangeSequence->pos(), QPoint(400 - 4 - 32, 30));
    EXPECT_EQ(bar.btnSaveView->pos(), QPoint(365 - 36, -1));
    EXPECT_EQ(bar.btnAdd->pos(), QPoint(329 - 35, -1));
}

TEST_F(ScreenObjectSelection, DuplicatesAreUpdatedInPlaceOrRefused) {
    // The last argument is true here, which asks for an existing entry to be updated; the ids are
    // still new, so three entries are created.
    for (auto [name, id] : {std::pair{"Alpha", 1}, {"Beta", 2}, {"Gamma", 3}})
        ASSERT_NE(bar.AddSystemObject(soCamera, true, Id(id), QString::fromUtf8(name), QString(),
                                      QStringLiteral("S1"), {}, true),
                  nullptr);
    TObjectListSystemObjectData* renamed =
        bar.AddSystemObject(soCamera, false, Id(1), QStringLiteral("Zulu"), QStringLiteral("Gate"),
                            QStringLiteral("S1"), {}, true);
    ASSERT_NE(renamed, nullptr);
    // The same object is returned and stays at index 0, although "Zulu" would come last by name.
    // Pointers and indexes held for the entry therefore survive a rename.
    EXPECT_EQ(bar.GetSystemObject(soCamera, 0), renamed) << "the renamed entry keeps its place";
    EXPECT_EQ(renamed->Name, QStringLiteral("Zulu"));
    EXPECT_FALSE(renamed->Activated);
    // A damaged export may name one camera twice: the second is refused, nothing raises.
    EXPECT_EQ(bar.AddSystemObject(soCamera, true, Id(2), QStringLiteral("Again"), QString(),
                                  QStringLiteral("S1"), {}, false),
              nullptr);
    // The same id on another server is a different object and is accepted, making four entries.
    EXPECT_NE(bar.AddSystemObject(soCamera, true, Id(2), QStringLiteral("Again"), QString(),
                                  QStringLiteral("S2"), {}, false),
              nullptr);
    // Index 4 is past the end and gives null. Gamma has moved from index 2 to 3, so the new
    // "Again" was inserted ahead of it and not appended.
    EXPECT_EQ(bar.GetSystemObject(soCamera, 4), nullptr);
    EXPECT_EQ(bar.GetSystemObject(soCamera, 3)->Name, QStringLiteral("Gamma"));
}

// Counts the pixels of a region whose blue stands clearly above their red, as the camera
// picture's plate does.
int BluePixels(const QImage& image, const QRect& region) {
    int count = 0;
    // The right and bottom of a QRect are its last pixels, so both loops include them.
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The comparison adds 0 or 1. With red at 100, blue must be at least 141 to count,
            // which keeps greys and near-greys out.
            count += qBlue(p) > qRed(p) + 40;
        }
    }
    return count;
}

// Looks just one level below the top folders, which is where these ungrouped cameras are. The text
// must match in full, including the "()" of an empty description. The point (-1, -1) means not
// found, so a click there hits no node.
QPoint NodeCentre(const TScreenObjectsTreeView& tree, const QString& text) {
    for (int row = 0; row < tree.RootNode()->ChildCount(); ++row) {
        TVirtualNode* folder = tree.RootNode()->Child(row);
        for (int i = 0; i < folder->ChildCount(); ++i) {
            if (folder->Child(i)->Data()->NodeText == text)
                return tree.visualRect(tree.IndexOfNode(folder->Child(i))).center();
        }
    }
    return {-1, -1};
}

void DoubleClick(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

TEST_F(ScreenObjectSelection, DrivenByKeysWheelAndTheDialog) {
    AddCameras({"Cam A", "Cam B", "Cam C"});
    bar.AddView(EncodeScreenViewID(QStringLiteral("Lobby"), vkUserView), QString(), 4);
    bar.SetViewButtonsVisible(false);
    bar.SetSequenceButtonsVisible(false);
    bar.show();
    bar.activateWindow();
    // Key events need an active window, so the test stops here if the platform does not activate
    // the bar.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
    bar.SetSelected(soCamera, 0);

    struct Input {
        const char* what;
        std::function<void()> send;
        int chosen;
    };
    // Builds the event by hand with its angle in the vertical delta. One notch is 120: negative,
    // towards the user, steps forward and positive steps back.
    const auto wheel = [this](int delta) {
        const QPointF at = bar.rect().center();
        QWheelEvent event(at, bar.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&bar, &event);
    };
    // The inputs form a chain from index 0: 1, 2, 2, 1, 0, 0. The repeated values are the attempts
    // to step past either end.
    const Input inputs[] = {
        {"right", [this] { QTest::keyClick(&bar, Qt::Key_Right); }, 1},
        {"wheel down", [&] { wheel(-120); }, 2},
        {"down at the end", [this] { QTest::keyClick(&bar, Qt::Key_Down); }, 2},
        {"wheel up", [&] { wheel(120); }, 1},
        {"left", [this] { QTest::keyClick(&bar, Qt::Key_Left); }, 0},
        {"up at the start", [this] { QTest::keyClick(&bar, Qt::Key_Up); }, 0},
    };
    for (const Input& input : inputs) {
        const int before = changes;
        input.send();
        EXPECT_EQ(bar.SelectedIndex(), input.chosen) << input.what;
        // One event per input, including those at the ends where the index does not move.
        EXPECT_EQ(changes, before + 1) << input.what;
    }
    EXPECT_EQ(bar.lblName->Text(), QStringLiteral("Cam A"));
    QImage shown = bar.grab().toImage();
    EXPECT_GT(BluePixels(shown, bar.imgObject->geometry()), 200) << "the camera picture is painted";
    // A small patch near the corner serves as the control: without it, a bar that was blue all
    // over would pass the check above.
    EXPECT_EQ(BluePixels(shown, QRect(2, 2, 6, 6)), 0) << "the bar around it is not";

    // The first click takes the focus and shows the click area's frame; the second opens the dialog.
    bar.clearFocus();
    ASSERT_FALSE(bar.HasFocus());
    const QPoint info = bar.ClickArea().center();
    QTimer::singleShot(0, [] {
        // Only a fault opens the dialog here: it must not hold the test.
        if (QWidget* open = QApplication::activeModalWidget())
            open->close();
    });
    QTest::mouseClick(&bar, Qt::LeftButton, {}, info);
    ASSERT_TRUE(bar.HasFocus());
    // Lets the guard timer run now, while no dialog should be open. Left pending, it could close
    // the dialog the second click opens.
    QCoreApplication::processEvents();
    shown = bar.grab().toImage();
    int white = 0;
    // Samples the top edge of the click area. The frame is dashed, so the check asks for more than
    // 10 white pixels and not for a full line.
    for (int x = bar.ClickArea().left(); x < bar.ClickArea().right(); ++x)
        white += Colour(shown, x, bar.ClickArea().top()) == 0xFFFFFFu;
    EXPECT_GT(white, 10) << "the dashed focus frame";

    QStringList seen;
    // Kept as a separate lambda because a failed ASSERT returns from the function it stands in.
    // The timer's code after the call then still runs and can close the dialog.
    const auto drive = [&] {
        auto* dialog = dynamic_cast<TF_ScreenObjectSelectionRepository*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        TScreenObjectsTreeView& tree = *dialog->frmScreenObjects->tvObjects;
        // Gives the dialog time to focus the bar's current object, which is recorded first as "Cam
        // A ()".
        Run(10);
        ASSERT_NE(tree.FocusedNode(), nullptr);
        seen << tree.FocusedNode()->Data()->NodeText;
        QTest::keyClicks(dialog->frmScreenObjects->edtObjectFilter, QStringLiteral("cam"));
        // The filter takes effect after a delay, so the rows are read once that has passed. Just
        // the camera folder is left; the one for the view Lobby is gone.
        Run(510);
        for (int row = 0; row < tree.model()->rowCount({}); ++row)
            seen << tree.model()->index(row, 0, {}).data().toString();
        DoubleClick(tree.viewport(), NodeCentre(tree, QStringLiteral("Cam C ()")));
        // Recorded while the dialog is still open, proving that a double-click reaches the bar at
        // once. With adding enabled it both chooses Cam C and raises one add event.
        seen << bar.lblName->Text() + QStringLiteral(" adds ") + QString::number(adds);
        // With adding disabled, the next double-click still changes the choice to Cam B but leaves
        // the add count at 1.
        bar.SetAddEnabled(false);
        DoubleClick(tree.viewport(), NodeCentre(tree, QStringLiteral("Cam B ()")));
        seen << bar.lblName->Text() + QStringLiteral(" adds ") + QString::number(adds);
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    };
    // A timer rather than a posted call: the dialog's own posted work must run in the nested loops
    // the drive opens, which a posted call being delivered would hold back.
    QTimer::singleShot(10, [&] {
        drive();
        // A failure above leaves the dialog open: it must not hold the test.
        if (QWidget* open = QApplication::activeModalWidget())
            open->close();
    });
    changes = 0;
    // This click does not return until the dialog has closed, which is why the driving timer had
    // to be started beforehand.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, info);
    EXPECT_EQ(seen, (QStringList{"Cam A ()", "Câmeras", "Cam C adds 1", "Cam B adds 1"}))
        << "preselected, filtered, double-clicked with adding on and off";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(bar.SelectedIndex(), 1) << "OK chose the focused Cam B again";
    // Two double-clicks and the final OK make three, the last one firing although Cam B was
    // already chosen.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(bar.lblName->Text(), QStringLiteral("Cam B"));
}

} // namespace
