/*
 * Tests dragging objects between the panes of one matrix and across two matrices. The fixture
 * fills a shown window with both and records their selection events in one log. Some tests send
 * real mouse and key events to check how a drag starts and ends; the others drive the shared
 * ObjectDragManager directly with BeginDrag, MoveTo, Drop and Cancel. The results are read from
 * the cell contents, the selection, the full screen object and the log.
 */
#include "player/matrix/ScreenObjectsMatrix.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Loaded into both matrices with style 12. The tests count on the four cells this gives, numbered
// 0 to 3.
const QString kDragFourPanes = QStringLiteral("2,1,2,3,4");

// Sends the event straight to the widget and runs its handlers before returning. The global
// position is derived from the local one, so both name the same point.
void SendDragMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                   Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// Two matrices side by side in one shown window, so that the pointer finds them; the owner makes
// plain widgets named after their identifiers.
class MatrixDrag : public testing::Test {
protected:
    // The callbacks are set before the styles are loaded and before a test adds an object, so the
    // matrices can create and release widgets from the start.
    void SetUp() override {
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        for (TScreenObjectsMatrix* m : {&left, &right}) {
            layout->addWidget(m);
            m->OnCreateObject = [](TScreenObjectsMatrix*, const TScreenViewObjectData& data, const QString&,
                                   QWidget*& obj) {
                obj = new QWidget;
                obj->setObjectName(data.ID);
                return true;
            };
            // Answers true so that the matrix handles the input of the plain widgets, which the
            // tests with mouse events rely on.
            m->OnGetObjectEvents = [](TScreenObjectsMatrix*, QWidget*) { return true; };
            // The widgets are made by the callback above, so they are deleted by the owner's side
            // here as well.
            m->OnReleaseObject = [](TScreenObjectsMatrix*, QWidget* obj) { delete obj; };
            m->OnObjectSelected = [this, m](TScreenObjectsMatrix*, int i) { Note(m, "selected", i); };
            m->OnObjectUnselected = [this, m](TScreenObjectsMatrix*, int i) { Note(m, "unselected", i); };
        }
        window.resize(802, 301);
        window.show();
        left.LoadScreenStyle(12, kDragFourPanes);
        right.LoadScreenStyle(12, kDragFourPanes);
    }
    // The drag manager is shared by the matrices and outlives a test, so a drag left over from a
    // failed check must not reach the next one.
    void TearDown() override { ObjectDragManager().Cancel(); }

    // Writes entries such as "L.selected:3": the matrix, the event and the cell.
    void Note(TScreenObjectsMatrix* m, const char* what, int i) {
        log.push_back(std::string(m == &left ? "L." : "R.") + what + ":" + std::to_string(i));
    }
    // Creates the object through OnCreateObject and returns the widget now in that cell. The
    // identifier becomes its name, which Names reports.
    QWidget* Add(TScreenObjectsMatrix& m, const char* id, int pos) {
        m.AddObject(soCamera, QString::fromLatin1(id), {}, {}, pos);
        return m.Objects(pos);
    }
    // Lists the cells in order with "." for an empty one, so an object "a" in the first of four
    // cells gives a, ., ., . in one comparison.
    static std::vector<std::string> Names(const TScreenObjectsMatrix& m) {
        std::vector<std::string> names;
        for (int i = 0; i < m.CellCount(); ++i)
            names.push_back(m.Objects(i) ? m.Objects(i)->objectName().toStdString() : std::string("."));
        return names;
    }
    static QPoint PaneCentre(const TScreenObjectsMatrix& m, int cell) {
        // Cells count from 0 but the positions from 1, so cell 3 is looked up as 4.
        const TRect& a = m.Positioning().Locate(cell + 1)->Area;
        return m.mapToGlobal(QPoint((a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2));
    }
    // What a drag of Source would be told at the centre of the cell's pane.
    bool Accepts(QWidget* Source, TScreenObjectsMatrix& m, int cell) {
        // The drag begins right over the target, so the manager has its answer without a further
        // move.
        EXPECT_TRUE(ObjectDragManager().BeginDrag(Source, PaneCentre(m, cell)));
        const bool accepted = ObjectDragManager().Accepted();
        // Ends the drag without a drop, so asking changes no cell.
        ObjectDragManager().Cancel();
        return accepted;
    }
    // Begins over the source itself and drops at the centre of the target pane, with no moves sent
    // in between.
    void DragTo(QWidget* Source, TScreenObjectsMatrix& m, int cell) {
        ASSERT_TRUE(ObjectDragManager().BeginDrag(Source, Source->mapToGlobal(QPoint(5, 5))));
        ObjectDragManager().Drop(PaneCentre(m, cell));
    }

    // Declared first: the matrices report into it until they are gone.
    std::vector<std::string> log;
    // The matrices must be declared after the window. Members are destroyed in reverse order, so
    // they leave the window's children before it goes; otherwise the window would delete children
    // that are members of this fixture.
    QWidget window;
    TScreenObjectsMatrix left;
    TScreenObjectsMatrix right;
};

TEST_F(MatrixDrag, TheDragStartsOnlyBeyondTheThresholdAndEscapeCancelsIt) {
    QWidget* a = Add(left, "a", 0);
    const int threshold = QApplication::startDragDistance();
    int ownReleases = 0;
    left.OnObjectMouseUp = [&ownReleases](TScreenObjectsMatrix*, QWidget*, QMouseEvent*) { ++ownReleases; };
    SendDragMouse(a, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    // The pointer is off by exactly the threshold on both axes, which does not start a drag: the
    // axes are not added up. With a threshold of 10 it goes from (10, 10) to (20, 0).
    SendDragMouse(a, QEvent::MouseMove, {10 + threshold, 10 - threshold}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(ObjectDragManager().Dragging()) << "not beyond the threshold yet";
    // One pixel more on a single axis is enough: with a threshold of 10, from y = 10 to y = 21.
    SendDragMouse(a, QEvent::MouseMove, {10, 11 + threshold}, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(ObjectDragManager().Dragging());
    EXPECT_EQ(ObjectDragManager().Source(), a);
    // The real button is still down, so the release comes from the start of the drag and lets the
    // object finish its press.
    EXPECT_EQ(ownReleases, 1) << "the object ended its press";

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(a, &escape);
    EXPECT_FALSE(ObjectDragManager().Dragging());
    // Neither the press nor the cancelled drag selected the pane.
    EXPECT_EQ(left.SelectedIndex(), -1) << "a drag is no click";
    EXPECT_EQ(Names(left), (std::vector<std::string>{"a", ".", ".", "."}));
}

TEST_F(MatrixDrag, ThePointerDragsAnObjectOntoAnotherAndTheyChangeCells) {
    QWidget* a = Add(left, "a", 0);
    Add(left, "b", 3);
    left.SetSelectedIndex(0);
    // Drops the events of the preparation, so the log holds what the drag itself causes.
    log.clear();
    SendDragMouse(a, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    SendDragMouse(a, QEvent::MouseMove, {40, 40}, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(ObjectDragManager().Dragging());
    // Once the drag runs, input goes to it whichever widget it was meant for.
    const QPoint target = left.mapFromGlobal(PaneCentre(left, 3));
    // Sent to the matrix and not to the dragged widget, to show that the running drag picks it up.
    SendDragMouse(&left, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(ObjectDragManager().Accepted());
    SendDragMouse(&left, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(ObjectDragManager().Dragging());
    EXPECT_EQ(Names(left), (std::vector<std::string>{"b", ".", ".", "a"}));
    EXPECT_EQ(left.SelectedIndex(), 3) << "the selection follows the moved object";
    // The selected index changes from 0 to 3, but the same object stays selected, so no event is
    // reported.
    EXPECT_TRUE(log.empty());
}

// One row of the acceptance rules: the settings of the matrices, where the dragged object comes
// from and the expected answer.
struct TAcceptCase {
    const char* Name;
    bool DragDropEnabled;
    bool AllowInternalDrag;
    // Given to the right matrix alone; the left one, which is the target, keeps its own group.
    int OtherGroup;
    bool FromOtherMatrix;
    bool OntoItself;
    bool Expected;
};

// googletest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const TAcceptCase& c, std::ostream* os) {
    *os << c.Name;
}

class DragOverObject : public MatrixDrag, public testing::WithParamInterface<TAcceptCase> {};

TEST_P(DragOverObject, AcceptsObjectsOfTheSameGroup) {
    const TAcceptCase& c = GetParam();
    QWidget* target = Add(left, "t", 1);
    // The target in cell 1 is dragged onto itself, or a second object comes from the right matrix
    // or from the left one.
    QWidget* source = c.OntoItself ? target : c.FromOtherMatrix ? Add(right, "s", 0) : Add(left, "s", 0);
    left.DragDropEnabled = c.DragDropEnabled;
    left.AllowInternalDrag = c.AllowInternalDrag;
    right.DragGroup = c.OtherGroup;
    EXPECT_EQ(Accepts(source, left, 1), c.Expected);
}

// "OtherMatrix" is accepted with internal dragging switched off, since that setting concerns drags
// within one matrix. The last argument names each test after its case, so the names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Rules, DragOverObject,
                         testing::Values(TAcceptCase{"SameMatrix", true, true, 0, false, false, true},
                                         TAcceptCase{"SameMatrixWithoutInternalDrag", true, false, 0, false,
                                                     false, false},
                                         TAcceptCase{"Disabled", false, true, 0, false, false, false},
                                         TAcceptCase{"OntoItself", true, true, 0, false, true, false},
                                         TAcceptCase{"OtherMatrix", true, false, 0, true, false, true},
                                         TAcceptCase{"OtherGroup", true, true, 1, true, false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MatrixDrag, OnlyPanesOfTheMatrixObjectsQualifyAsSources) {
    Add(left, "t", 1);
    QWidget stranger(&window);
    // The drag does begin, as Accepts checks, but the matrix does not take the widget.
    EXPECT_FALSE(Accepts(&stranger, left, 1)) << "a widget of no matrix";
    // Without a source no drag begins at all.
    EXPECT_FALSE(ObjectDragManager().BeginDrag(nullptr, {}));

    // The owner decides first.
    QWidget* source = Add(left, "s", 0);
    left.OnObjectDragOver = [](TScreenObjectsMatrix*, QWidget* obj, QWidget*, TDragState, int, int,
                               bool& accept) {
        // Turns the usual answer round for cell 1: the object there is refused although both
        // belong to the same matrix, while the background, where obj is null, is accepted.
        // Returning true makes this answer final.
        accept = obj == nullptr;
        return true;
    };
    EXPECT_FALSE(Accepts(source, left, 1));
    EXPECT_TRUE(Accepts(source, left, 2)) << "the owner's answer on the background";
}

TEST_F(MatrixDrag, DropOnTheBackgroundMovesTheObjectIntoThatPaneExceptInTheAutomaticGrid) {
    QWidget* a = Add(left, "a", 0);
    Add(left, "b", 1);
    left.SetSelectedIndex(0);
    log.clear();
    DragTo(a, left, 2);
    // The object moves from cell 0 to cell 2 and leaves its old cell empty; its neighbour stays.
    EXPECT_EQ(Names(left), (std::vector<std::string>{".", "b", "a", "."}));
    EXPECT_EQ(left.SelectedIndex(), 2);
    const TRect& pane = left.Positioning().Locate(3)->Area;
    // The object is inset by 2 on each side: a pane 400 wide leaves it 396.
    EXPECT_EQ(a->geometry(), QRect(pane.Left + 2, pane.Top + 2, pane.Width() - 4, pane.Height() - 4))
        << "shown, selected, in its new pane";

    // Onto the selected empty pane: the pane reports its selection again.
    left.SetSelectedIndex(3);
    log.clear();
    DragTo(left.Objects(1), left, 3);
    EXPECT_EQ(Names(left), (std::vector<std::string>{".", ".", "a", "b"}));
    // The selected index was 3 already, but the pane has gone from empty to filled, so the
    // selection is reported once more.
    EXPECT_EQ(log, (std::vector<std::string>{"L.selected:3"}));

    left.LoadScreenStyle(0, QString());
    // Taken after the style change, so the comparison holds whatever that change did to the cells.
    const std::vector<std::string> before = Names(left);
    DragTo(left.Objects(0), left, 3);
    EXPECT_EQ(Names(left), before) << "no pane to move to in the automatic grid";
}

TEST_F(MatrixDrag, DroppingOnAnObjectOfAnotherMatrixSwapsThemWithTheirSelection) {
    QWidget* a = Add(left, "a", 0);
    QWidget* b = Add(right, "b", 2);
    left.SetSelectedIndex(0);
    // Puts "b" in full screen before the drag, so the swap also has to carry that state across.
    right.FullScreen(2);
    log.clear();
    DragTo(a, right, 2);
    EXPECT_EQ(Names(left), (std::vector<std::string>{"b", ".", ".", "."}));
    EXPECT_EQ(Names(right), (std::vector<std::string>{".", ".", "a", "."}));
    // The swap gives each widget its new matrix as parent, not merely a new cell.
    EXPECT_EQ(a->parentWidget(), &right);
    EXPECT_EQ(b->parentWidget(), &left);
    EXPECT_EQ(left.FullScreenObject(), b) << "full screen follows its object";
    EXPECT_EQ(right.FullScreenObject(), nullptr);
    // The selection goes with the dragged object: the left matrix loses it in cell 0 and the right
    // one gains it in cell 2.
    EXPECT_EQ(log, (std::vector<std::string>{"L.unselected:0", "R.selected:2"}));
    EXPECT_TRUE(a->isVisibleTo(&right));
    EXPECT_TRUE(b->isVisibleTo(&left));

    // The moved object answers its new matrix's mouse handling.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(a->mapToGlobal(QPoint(5, 5))),
                      Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(a, &press);
    // The middle press puts the object in full screen in the right matrix, which shows that its
    // input is now handled there.
    EXPECT_EQ(right.FullScreenObject(), a);
}

TEST_F(MatrixDrag, DroppingOnTheBackgroundOfAnotherMatrixMovesTheObjectOver) {
    QWidget* a = Add(left, "a", 1);
    left.SetSelectedIndex(1);
    log.clear();
    DragTo(a, right, 3);
    EXPECT_EQ(Names(left), (std::vector<std::string>{".", ".", ".", "."}));
    EXPECT_EQ(Names(right), (std::vector<std::string>{".", ".", ".", "a"}));
    EXPECT_EQ(a->parentWidget(), &right);
    // Nothing comes back in exchange, so the left matrix is empty and without a selection.
    EXPECT_EQ(log, (std::vector<std::string>{"L.unselected:1", "R.selected:3"}));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(a->mapToGlobal(QPoint(5, 5))),
                      Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(a, &press);
    EXPECT_EQ(right.FullScreenObject(), a) << "the new matrix sees its input";
    // The old matrix must not react to the press as well.
    EXPECT_EQ(left.FullScreenObject(), nullptr);
}

TEST_F(MatrixDrag, TargetsHearTheDragEnterMoveAndLeave) {
    QWidget* a = Add(left, "a", 0);
    Add(right, "b", 0);
    for (TScreenObjectsMatrix* m : {&left, &right})
        m->OnObjectDragOver = [this, m](TScreenObjectsMatrix*, QWidget* obj, QWidget*, TDragState state, int,
                                        int, bool&) {
            // Indexed by the drag state, so the order of the names has to match the values of
            // TDragState.
            static const char* const names[] = {"enter", "leave", "move"};
            log.push_back(std::string(m == &left ? "L." : "R.") + names[state] + ":" +
                          (obj ? obj->objectName().toStdString() : std::string("-")));
            // Leaves the decision to the matrix's own rules, which is why the drag is still
            // accepted over the right matrix below.
            return false;
        };
    // Beginning a drag already reports an enter for the place under the pointer.
    ASSERT_TRUE(ObjectDragManager().BeginDrag(a, PaneCentre(left, 2)));
    // Cells 2 and 3 are both empty and count as the same background, so this is a move and not a
    // leave and an enter.
    ObjectDragManager().MoveTo(PaneCentre(left, 3));
    ObjectDragManager().MoveTo(PaneCentre(right, 0));
    EXPECT_TRUE(ObjectDragManager().Accepted());
    // Cancelling tells the current target that the drag has left, which gives the last log entry.
    ObjectDragManager().Cancel();
    EXPECT_EQ(log,
              (std::vector<std::string>{"L.enter:-", "L.move:-", "L.leave:-", "R.enter:b", "R.leave:-"}));
    EXPECT_EQ(Names(left), (std::vector<std::string>{"a", ".", ".", "."}))
        << "a cancelled drag moves nothing";
}

TEST_F(MatrixDrag, TheOwnerMayTakeTheDropAndASourceDestroyedMidwayCancelsTheDrag) {
    QWidget* a = Add(left, "a", 0);
    Add(left, "b", 1);
    int taken = 0;
    left.OnObjectDragDrop = [&taken](TScreenObjectsMatrix*, QWidget*, QWidget*, int, int) {
        ++taken;
        // Returning true takes the drop over, so the two objects do not change cells.
        return true;
    };
    DragTo(a, left, 1);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(Names(left), (std::vector<std::string>{"a", "b", ".", "."}));

    // The test deletes the widget itself next, so the callback that would delete it is removed
    // first.
    left.OnReleaseObject = nullptr;
    ASSERT_TRUE(ObjectDragManager().BeginDrag(a, a->mapToGlobal(QPoint(5, 5))));
    delete a;
    // The drag ended with its source, so this drop reaches nobody: the count stays at 1 although
    // the owner's callback is still set.
    ObjectDragManager().Drop(PaneCentre(left, 2));
    EXPECT_FALSE(ObjectDragManager().Dragging());
    EXPECT_EQ(taken, 1);
    // The matrix has noticed the deletion and emptied the cell.
    EXPECT_EQ(Names(left), (std::vector<std::string>{".", "b", ".", "."}));
}

} // namespace
