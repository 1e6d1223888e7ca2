/*
 * Exercises a widget matrix by calling its public methods and sending it mouse events, then
 * compares cell contents, geometry, painted pixels and the order of owner callbacks. MatrixFixture
 * plays the owner: its handlers create and delete the widgets and append to a single log. A test
 * loads a style, adds objects, empties the log with Take and then checks just the events of the
 * next step. The matrix has to be declared before its fixture, because the fixture's destructor
 * still removes objects from it.
 */
#include "player/matrix/ScreenObjectsMatrix.h"

#include "foundation/config/Config.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Passes a width and height, so the QRect's bottom() is the last row inside the pane and bottom()
// + 1 is the first row below it.
QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// sendEvent delivers before it returns, so direct effects can be checked on the next line. Work
// the matrix posts still needs processEvents.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, modifiers);
    QCoreApplication::sendEvent(w, &event);
}

// The held buttons differ between the two events: the press includes the button, while the release
// reports none left down, as Qt does for a real click.
void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint pos = {5, 5}) {
    SendMouse(w, QEvent::MouseButtonPress, pos, button, button, modifiers);
    SendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

// Follows Qt's order of press, release, double-click, release. The leading click therefore toggles
// the selection before the double-click arrives, and the full-screen tests depend on that.
void DoubleClick(QWidget* w, QPoint pos = {5, 5}) {
    Click(w);
    SendMouse(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

// A matrix whose owner makes plain widgets named after their identifiers and logs every event.
class MatrixFixture {
public:
    // The size makes (400, 300) the last pixel, which the painting tests sample.
    explicit MatrixFixture(TScreenObjectsMatrix& matrix) : m(matrix) {
        m.resize(401, 301);
        // The identifier steers the outcome: "refuse" creates nothing, "owned" comes back with a
        // parent already set, and any other name gives a parentless widget.
        m.OnCreateObject = [this](TScreenObjectsMatrix*, const TScreenViewObjectData& data, const QString&,
                                  QWidget*& obj) {
            if (data.ID == QStringLiteral("refuse"))
                return false;
            obj = new QWidget;
            obj->setObjectName(data.ID);
            if (data.ID == QStringLiteral("owned"))
                obj->setParent(&foreignParent);
            return true;
        };
        // Returning false for "deaf" tells the matrix not to watch that widget's mouse events.
        m.OnGetObjectEvents = [this](TScreenObjectsMatrix*, QWidget* obj) {
            return obj->objectName() != QStringLiteral("deaf");
        };
        m.OnAttachObject = [this](TScreenObjectsMatrix*, QWidget* obj) { Note("attach", obj); };
        // The name is logged first, since Note reads it from the widget that the next statement
        // deletes.
        m.OnReleaseObject = [this](TScreenObjectsMatrix*, QWidget* obj) {
            Note("release", obj);
            delete obj;
        };
        m.OnObjectAdded = [this](TScreenObjectsMatrix*, QWidget* obj) { Note("added", obj); };
        m.OnObjectRemoved = [this](TScreenObjectsMatrix*, QWidget* obj) { Note("removed", obj); };
        m.OnObjectSelected = [this](TScreenObjectsMatrix*, int i) {
            log.push_back("selected:" + std::to_string(i));
        };
        m.OnObjectUnselected = [this](TScreenObjectsMatrix*, int i) {
            log.push_back("unselected:" + std::to_string(i));
        };
        m.OnFullScreenChanged = [this](TScreenObjectsMatrix*, QWidget* obj) { Note("full", obj); };
        // The flag is read at each call, so a test can change the answer between two clicks.
        m.OnCanSelectObject = [this](TScreenObjectsMatrix*, QWidget*, bool& allow) {
            allow = allowSelection;
        };
    }

    // The matrix outlives its fixture: its objects leave while the handlers can still take them.
    ~MatrixFixture() {
        m.RemoveObjects();
        // The replacement captures nothing, so it can still run after the fixture is gone. It also
        // overrides a handler that a test installed or cleared.
        m.OnReleaseObject = [](TScreenObjectsMatrix*, QWidget* obj) { delete obj; };
        m.OnObjectRemoved = nullptr;
        m.OnObjectSelected = nullptr;
        m.OnObjectUnselected = nullptr;
        m.OnFullScreenChanged = nullptr;
        m.OnCanSelectObject = nullptr;
    }
    // The handlers capture this; a copy would leave them bound to the first fixture.
    MatrixFixture(const MatrixFixture&) = delete;
    MatrixFixture& operator=(const MatrixFixture&) = delete;

    // A null object is logged as "-", so leaving full screen reads "full:-".
    void Note(const char* what, QWidget* obj) {
        log.push_back(std::string(what) + ":" + (obj ? obj->objectName().toStdString() : std::string("-")));
    }
    // Returns the new widget, or null when the matrix refuses it. The widget is found again by
    // name, so a test should not reuse an identifier that is still in a cell.
    QWidget* Add(const char* id, int pos = -1) {
        return m.AddObject(soCamera, QString::fromLatin1(id), {}, {}, pos) ? Named(QString::fromLatin1(id))
                                                                           : nullptr;
    }
    // Adds objects "o0" .. "o<n-1>"; the matrix's cell order decides where they stand.
    void AddMany(int n) {
        for (int i = 0; i < n; ++i)
            m.AddObject(soCamera, QStringLiteral("o%1").arg(i), {}, {}, -1);
    }
    // Scans the cells in order, skips empty ones and returns the first match.
    QWidget* Named(const QString& name) const {
        for (int i = 0; i < m.CellCount(); ++i)
            if (QWidget* obj = m.Objects(i); obj && obj->objectName() == name)
                return obj;
        return nullptr;
    }
    // Gives one entry per cell with "." for an empty one, so a single comparison checks both order
    // and holes.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < m.CellCount(); ++i)
            names.push_back(m.Objects(i) ? m.Objects(i)->objectName().toStdString() : std::string("."));
        return names;
    }
    // Takes a zero-based cell index while Locate counts panes from 1: Pane(5) is pane 6. The
    // result is dereferenced unchecked, so the pane must exist.
    QRect Pane(int index) const { return ToQRect(m.Positioning().Locate(index + 1)->Area); }
    // Returns the log and leaves it empty, which separates the events of one step from those of
    // the next.
    Log Take() { return std::exchange(log, {}); }

    TScreenObjectsMatrix& m;
    // Parent of the "owned" widget, and also a handy widget that is in no cell of the matrix.
    QWidget foreignParent;
    Log log;
    bool allowSelection = true;
};

class ScreenMatrix : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the fixture below goes first and still finds a
    // live matrix.
    TScreenObjectsMatrix matrix;
    MatrixFixture f{matrix};
};

// Loaded as style 12; the tests count on it giving four cells.
const QString kFourPanes = QStringLiteral("2,1,2,3,4");
// Loaded as style 13; the tests count on six cells, the first being the large pane.
const QString kLargeAndFive = QStringLiteral("3,1,1,2,1,1,3,4,5,6");

// Automatic grid -------------------------------------------------------------------------------

struct TGridCase {
    int Objects;
    // Panes along one edge of the grid, so the pane count is Side * Side.
    int Side;
};

class AutomaticGrid : public testing::TestWithParam<TGridCase> {};

// Cells and panes differ here: cells match the objects, while panes fill the square. Five objects
// give 5 cells but 3 * 3 = 9 panes, and no objects still leave one pane.
TEST_P(AutomaticGrid, PlacesEveryObjectInItsPaneOfTheSmallestSquare) {
    TScreenObjectsMatrix matrix;
    MatrixFixture f(matrix);
    matrix.LoadScreenStyle(0, QString());
    f.AddMany(GetParam().Objects);
    ASSERT_EQ(matrix.GetObjectCount(), GetParam().Objects);
    EXPECT_EQ(matrix.CellCount(), GetParam().Objects);
    EXPECT_EQ(matrix.Positioning().GetCount(), GetParam().Side * GetParam().Side);
    for (int i = 0; i < GetParam().Objects; ++i) {
        EXPECT_EQ(matrix.Objects(i)->objectName(), QStringLiteral("o%1").arg(i));
        EXPECT_EQ(matrix.Objects(i)->geometry(), f.Pane(i)) << "object " << i;
        EXPECT_TRUE(matrix.Objects(i)->isVisibleTo(&matrix));
    }
}

// The counts sit on both sides of the perfect squares, where the side must grow: 4 gives 2 but 5
// gives 3, 9 gives 3 but 10 gives 4, 16 gives 4 but 17 gives 5.
INSTANTIATE_TEST_SUITE_P(Objects, AutomaticGrid,
                         testing::Values(TGridCase{0, 1}, TGridCase{1, 1}, TGridCase{2, 2}, TGridCase{4, 2},
                                         TGridCase{5, 3}, TGridCase{9, 3}, TGridCase{10, 4}, TGridCase{16, 4},
                                         TGridCase{17, 5}, TGridCase{26, 6}));

// Five objects on a 3 by 3 grid leave the panes at indexes 5 to 8 empty, and the test samples the
// first and last of them.
TEST_F(ScreenMatrix, AutomaticGridPaintsEmptyPanesBlackAndGapsGrey) {
    matrix.LoadScreenStyle(0, QString());
    f.AddMany(5);
    matrix.RenderBuffer();
    const QImage& buffer = matrix.Buffer();
    const QRect sixth = f.Pane(5);
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(buffer.pixel(sixth.center()) & 0xFFFFFF, 0x000000u) << "pane 6 is drawn empty";
    EXPECT_EQ(buffer.pixel(f.Pane(8).center()) & 0xFFFFFF, 0x000000u) << "pane 9 is drawn empty";
    // Samples the row just below the pane, which is a gap only if the pane distance is at least 1.
    EXPECT_EQ(buffer.pixel(sixth.center().x(), sixth.bottom() + 1) & 0xFFFFFF, 0x515151u) << "the gap";

    // One pane has no gap to show: the whole area is a pane.
    matrix.RemoveObjects();
    f.Add("only");
    matrix.RenderBuffer();
    EXPECT_EQ(matrix.Positioning().GetCount(), 1);
    // The bottom right pixel would be grey if a gap were drawn along the edge.
    EXPECT_EQ(matrix.Buffer().pixel(400, 300) & 0xFFFFFF, 0x000000u);
}

// Going from five objects to four drops the side from 3 to 2, and o2 moves from cell 2 to cell 1.
// Adding at position 1 then pushes o2 back instead of being refused, unlike in a fixed style.
TEST_F(ScreenMatrix, RemovingFromTheAutomaticGridClosesTheGapAndShrinksTheGrid) {
    matrix.LoadScreenStyle(0, QString());
    f.AddMany(5);
    matrix.RemoveObject(f.Named("o1"));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"o0", "o2", "o3", "o4"}));
    EXPECT_EQ(matrix.Positioning().GetCount(), 4);
    EXPECT_EQ(f.Named("o2")->geometry(), f.Pane(1));
    EXPECT_TRUE(matrix.AddObject(soCamera, QStringLiteral("x"), {}, {}, 1)) << "inserts";
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"o0", "x", "o2", "o3", "o4"}));
}

// Screen styles ----------------------------------------------------------------------------------

struct TStyleCase {
    const char* Name;
    int ID;
    QString Data;
    // Expected number of cells, which is also how many objects fit.
    int Panes;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const TStyleCase& c, std::ostream* os) {
    *os << c.Name;
}

class FixedStyles : public testing::TestWithParam<TStyleCase> {};

// Fills every cell and then tries one object more. With no panes the loop is empty and the first
// add is already the refused one.
TEST_P(FixedStyles, HoldOneCellPerPaneAndRefuseObjectsWhenFull) {
    TScreenObjectsMatrix matrix;
    MatrixFixture f(matrix);
    matrix.LoadScreenStyle(GetParam().ID, GetParam().Data);
    EXPECT_EQ(matrix.ScreenStyleID(), GetParam().ID);
    EXPECT_EQ(matrix.CellCount(), GetParam().Panes);
    f.AddMany(GetParam().Panes);
    for (int i = 0; i < GetParam().Panes; ++i)
        EXPECT_EQ(matrix.Objects(i)->geometry(), f.Pane(i)) << "cell " << i;
    // Drops the events of the filling, so the next check sees the extra object alone.
    f.Take();
    EXPECT_FALSE(matrix.AddObject(soCamera, QStringLiteral("extra"), {}, {}, -1));
    // The widget is created and attached before the matrix finds no room, so it has to be released
    // again. No "added" event is raised.
    EXPECT_EQ(f.Take(), (Log{"attach:extra", "release:extra"}));
    EXPECT_EQ(matrix.GetObjectCount(), GetParam().Panes);
}

// The NoLayout case covers a matrix without any cell.
INSTANTIATE_TEST_SUITE_P(Styles, FixedStyles,
                         testing::Values(TStyleCase{"Four", 12, kFourPanes, 4},
                                         TStyleCase{"LargeAndFive", 13, kLargeAndFive, 6},
                                         TStyleCase{"Single", 11, QStringLiteral("1,1"), 1},
                                         TStyleCase{"NoLayout", -1, QString(), 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ScreenMatrix, FixedCellsKeepTheirPlaceAndRefuseTakenCells) {
    matrix.LoadScreenStyle(12, kFourPanes);
    // An explicit position is honoured even with earlier cells empty; the following add with -1
    // takes the first free cell, 0.
    EXPECT_TRUE(matrix.AddObject(soCamera, QStringLiteral("c"), {}, {}, 2));
    EXPECT_TRUE(matrix.AddObject(soCamera, QStringLiteral("a"), {}, {}, -1));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"a", ".", "c", "."}));
    f.Take();
    EXPECT_FALSE(matrix.AddObject(soCamera, QStringLiteral("b"), {}, {}, 2));
    EXPECT_FALSE(matrix.AddObject(soCamera, QStringLiteral("owned"), {}, {}, 1)) << "an object with a parent";
    EXPECT_FALSE(matrix.AddObject(soCamera, QStringLiteral("refuse"), {}, {}, 1));
    // "refuse" leaves no entry because its creation handler returned false before there was a
    // widget to attach or release.
    EXPECT_EQ(f.Take(), (Log{"attach:b", "release:b", "attach:owned", "release:owned"}));
    // A fixed style leaves a hole: cell 0 empties and "c" stays in cell 2.
    matrix.RemoveObject(f.Named("a"));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{".", ".", "c", "."}));
}

TEST_F(ScreenMatrix, StyleChangeKeepsObjectsThatFitAndLeavesTheNewLayoutInForce) {
    matrix.LoadScreenStyle(0, QString());
    f.AddMany(5);
    // Selects the object that will not fit, so the style change has to drop the selection too.
    matrix.SetSelectedIndex(4);
    f.Take();
    matrix.LoadScreenStyle(12, kFourPanes);
    // The four-pane style holds cells 0 to 3, so only o4 leaves. Its selection is cleared first,
    // while the object is still there.
    EXPECT_EQ(f.Take(), (Log{"unselected:4", "removed:o4", "release:o4"}));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"o0", "o1", "o2", "o3"}));
    EXPECT_EQ(matrix.Positioning().GetCount(), 4);
    // Four objects would give four panes on the automatic grid as well, so the count alone cannot
    // tell the two layouts apart.
    EXPECT_EQ(matrix.Positioning().Data(), ScreenStyleTextToData(kFourPanes)) << "not the automatic grid";
    EXPECT_EQ(f.Named("o3")->geometry(), f.Pane(3));

    matrix.LoadScreenStyle(13, kLargeAndFive);
    // A larger layout keeps each object at its index and adds the empty cells at the end.
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"o0", "o1", "o2", "o3", ".", "."}));
    EXPECT_EQ(f.Named("o0")->geometry(), f.Pane(0)) << "the large pane";

    matrix.LoadScreenStyle(0, QString());
    // Back on the automatic grid the two empty cells disappear and four objects again make a 2 by
    // 2 grid.
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"o0", "o1", "o2", "o3"}));
    EXPECT_EQ(matrix.Positioning().GetCount(), 4);

    // With the option off all objects leave, even though these four would fit the new style.
    matrix.KeepObjectsOnStyleChange = false;
    matrix.LoadScreenStyle(12, kFourPanes);
    EXPECT_EQ(matrix.GetObjectCount(), 0);
    EXPECT_EQ(matrix.CellCount(), 4);
}

TEST_F(ScreenMatrix, StylesAndViewsComeFromTheOwnerAndUnknownOnesChangeNothing) {
    // The text is filled in for any identifier, so only the return value tells the matrix whether
    // the style is known.
    matrix.OnGetScreenStyleData = [](TScreenObjectsMatrix*, int id, QString& data) {
        data = kFourPanes;
        return id == 12;
    };
    matrix.OnGetViewData = [](TScreenObjectsMatrix*, int style, const QString& id, TScreenViewData& data) {
        // The middle entry is default-made with type soUnknown and so leaves cell 1 empty. The
        // list is one entry shorter than the style, and cell 3 stays empty as well.
        data.Objects = {{QStringLiteral("v0"), soCamera, {}}, {}, {QStringLiteral("v2"), soCamera, {}}};
        return style == 12 && id == QStringLiteral("view");
    };
    // The handler returns false for 7, so the matrix keeps the style it started with, -1.
    matrix.LoadScreenStyle(7);
    EXPECT_EQ(matrix.ScreenStyleID(), -1);
    matrix.LoadScreenStyle(12);
    EXPECT_EQ(matrix.ScreenStyleID(), 12);
    f.Add("old");
    // The owner does not know this view, so the object already in place must survive.
    matrix.LoadView(12, QStringLiteral("other"));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"old", ".", ".", "."}));
    // A known view replaces the contents: "old" leaves although its cell is wanted again.
    matrix.LoadView(12, QStringLiteral("view"));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"v0", ".", "v2", "."}));
    // Style -1 takes effect although the handler would return false for it, and it removes cells
    // and objects alike.
    matrix.LoadScreenStyle(-1);
    EXPECT_EQ(matrix.CellCount(), 0);
    EXPECT_EQ(matrix.GetObjectCount(), 0);
}

TEST(ScreenMatrixSetting, PaneDistanceComesFromTheUserSettingClamped) {
    const QString key = QStringLiteral("Software\\Kestrova\\Global");
    const QString value = QStringLiteral("ScreenStylePixelDistance");
    // A stored 25 is cut to 10 and -3 is raised to 0, while 4 passes unchanged. The matrix is
    // built after each write because the value is expected to be in force from construction.
    for (const auto& [stored, expected] : std::vector<std::pair<int, int>>{{4, 4}, {25, 10}, {-3, 0}}) {
        WriteRegistryInteger(HKEY_CURRENT_USER, key, value, stored);
        TScreenObjectsMatrix matrix;
        EXPECT_EQ(matrix.Positioning().PixelDistance(), expected) << stored;
    }
    // The value outlives the test, and matrices built later read it too. The -3 of the last case
    // would leave them without gaps between panes.
    WriteRegistryInteger(HKEY_CURRENT_USER, key, value, 1);
}

// Selection --------------------------------------------------------------------------------------

struct TSelectCase {
    const char* Name;
    // A negative value means the case starts with nothing selected.
    int Initial;
    int Value;
    int Expected;
    // Events of the second call only; those of the initial selection are discarded.
    Log Events;
};

void PrintTo(const TSelectCase& c, std::ostream* os) {
    *os << c.Name;
}

class Selecting : public testing::TestWithParam<TSelectCase> {};

// The setter acts as a toggle: naming the selected cell again clears the selection, and so does a
// negative index. An index past the last cell is ignored and keeps the old selection.
TEST_P(Selecting, FollowsTheSetterRules) {
    TScreenObjectsMatrix matrix;
    MatrixFixture f(matrix);
    matrix.LoadScreenStyle(12, kFourPanes);
    if (GetParam().Initial >= 0)
        matrix.SetSelectedIndex(GetParam().Initial);
    f.Take();
    matrix.SetSelectedIndex(GetParam().Value);
    EXPECT_EQ(matrix.SelectedIndex(), GetParam().Expected);
    EXPECT_EQ(f.Take(), GetParam().Events);
}

// With four cells, 4 is the first index out of range. Moving the selection reports the old cell
// before the new one.
INSTANTIATE_TEST_SUITE_P(Cases, Selecting,
                         testing::Values(TSelectCase{"SelectsAnEmptyCell", -1, 2, 2, {"selected:2"}},
                                         TSelectCase{
                                             "MovesTheSelection", 1, 3, 3, {"unselected:1", "selected:3"}},
                                         TSelectCase{"SameCellUnselects", 1, 1, -1, {"unselected:1"}},
                                         TSelectCase{"NegativeUnselects", 1, -1, -1, {"unselected:1"}},
                                         TSelectCase{"BeyondTheCellsChangesNothing", 1, 4, 1, {}},
                                         TSelectCase{"NegativeWithoutSelectionDoesNothing", -1, -1, -1, {}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ScreenMatrix, RemovingTheSelectedObjectOfAFixedStyleReselectsItsEmptyCell) {
    matrix.LoadScreenStyle(12, kFourPanes);
    f.AddMany(2);
    matrix.SetSelectedIndex(1);
    f.Take();
    matrix.RemoveObject(1);
    // The cell is unselected while o1 still exists and selected again once it is empty, so the
    // selection stays on the place.
    EXPECT_EQ(f.Take(), (Log{"unselected:1", "removed:o1", "release:o1", "selected:1"}));
    EXPECT_EQ(matrix.SelectedIndex(), 1);
    f.Add("n", 1);
    // The second "selected:1" comes although the index did not change, between attaching and
    // adding, so the owner learns that the selected cell now has an object.
    EXPECT_EQ(f.Take(), (Log{"attach:n", "selected:1", "added:n"})) << "the selected cell gets an object";
}

TEST_F(ScreenMatrix, RemovingFromTheAutomaticGridKeepsTheSelectionOnItsObject) {
    matrix.LoadScreenStyle(0, QString());
    f.AddMany(4);
    matrix.SetSelectedIndex(2);
    f.Take();
    matrix.RemoveObject(0);
    // Removing an object ahead of the selected one moves the index from 2 to 1 without selection
    // events, because o2 is still the selected object.
    EXPECT_EQ(f.Take(), (Log{"removed:o0", "release:o0"}));
    EXPECT_EQ(matrix.SelectedIndex(), 1);
    EXPECT_EQ(matrix.Objects(1)->objectName(), QStringLiteral("o2"));

    matrix.RemoveObject(matrix.Objects(1));
    // o3 slides into cell 1 and takes over the selection.
    EXPECT_EQ(f.Take(), (Log{"unselected:1", "removed:o2", "release:o2", "selected:1"})) << "the next object";
    matrix.RemoveObject(matrix.Objects(1));
    // Cell 1 no longer exists after this removal, so the selection ends although o1 is still in
    // cell 0.
    EXPECT_EQ(f.Take(), (Log{"unselected:1", "removed:o3", "release:o3"})) << "nothing after the last";
    EXPECT_EQ(matrix.SelectedIndex(), -1);
}

TEST_F(ScreenMatrix, ClickSelectsAnObjectAndTheOwnerMayRefuse) {
    matrix.LoadScreenStyle(12, kFourPanes);
    f.AddMany(2);
    f.Take();
    Click(f.Named("o1"));
    EXPECT_EQ(matrix.SelectedIndex(), 1);
    // The selected widget shrinks by 2 pixels on each side, which leaves the frame visible around
    // it.
    EXPECT_EQ(f.Named("o1")->geometry(), f.Pane(1).adjusted(2, 2, -2, -2)) << "room for the frame";
    Click(f.Named("o1"));
    EXPECT_EQ(matrix.SelectedIndex(), -1) << "clicking the selected one unselects";
    Click(f.Named("o0"), Qt::RightButton);
    Click(f.Named("o0"), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(matrix.SelectedIndex(), -1) << "only a plain left click selects";
    f.allowSelection = false;
    Click(f.Named("o0"));
    EXPECT_EQ(matrix.SelectedIndex(), -1);
    // Exactly two events in total: the right, Control and refused clicks raised none.
    EXPECT_EQ(f.Take(), (Log{"selected:1", "unselected:1"}));

    // The background selects the pane under the pointer, empty or not.
    f.allowSelection = true;
    // Only cells 0 and 1 are filled, so this point lies on the matrix itself and the pane is found
    // from the position.
    const QPoint empty = f.Pane(3).center();
    Click(&matrix, Qt::LeftButton, Qt::NoModifier, empty);
    EXPECT_EQ(matrix.SelectedIndex(), 3);
}

TEST_F(ScreenMatrix, ObjectsWhoseEventsTheOwnerKeepsAreNotWatched) {
    matrix.LoadScreenStyle(12, kFourPanes);
    // The widget sits in a cell like any other; only the answer of OnGetObjectEvents sets it
    // apart.
    QWidget* deaf = f.Add("deaf");
    Click(deaf);
    DoubleClick(deaf);
    EXPECT_EQ(matrix.SelectedIndex(), -1);
    EXPECT_EQ(matrix.FullScreenObject(), nullptr);
}

// Full screen ------------------------------------------------------------------------------------

TEST_F(ScreenMatrix, DoubleClickShowsTheObjectSelectedOverTheWholeMatrix) {
    matrix.LoadScreenStyle(0, QString());
    f.AddMany(4);
    QWidget* target = f.Named("o2");
    f.Take();
    DoubleClick(target);
    // The click part selects o2 and the double-click part then enlarges it, in that order.
    EXPECT_EQ(f.Take(), (Log{"selected:2", "full:o2"}));
    EXPECT_EQ(matrix.FullScreenObject(), target);
    // The object is selected, so the 2 pixel frame is kept free at the edges of the matrix instead
    // of its pane.
    EXPECT_EQ(target->geometry(), matrix.rect().adjusted(2, 2, -2, -2));
    for (const char* other : {"o0", "o1", "o3"})
        EXPECT_FALSE(f.Named(QString::fromLatin1(other))->isVisibleTo(&matrix)) << other;
    matrix.RenderBuffer();
    EXPECT_EQ(matrix.Buffer().pixel(0, 0) & 0xFFFFFF, 0xFF0000u) << "the frame goes round the whole matrix";
    EXPECT_EQ(matrix.Buffer().pixel(400, 300) & 0xFFFFFF, 0xFF0000u);

    // The leading click unselects o2 since it was selected; the double-click then leaves full
    // screen and selects it again, ending at index 2.
    DoubleClick(target);
    EXPECT_EQ(matrix.FullScreenObject(), nullptr);
    EXPECT_EQ(matrix.SelectedIndex(), 2) << "reselected after the click unselected it";
    // All widgets are visible in their panes again, and only the selected one is inset for its
    // frame.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(matrix.Objects(i)->isVisibleTo(&matrix));
        EXPECT_EQ(matrix.Objects(i)->geometry(), i == 2 ? f.Pane(i).adjusted(2, 2, -2, -2) : f.Pane(i));
    }
}

TEST_F(ScreenMatrix, MiddleButtonAndShiftClickToggleFullScreenOfAnUnselectedObjectWithoutFrame) {
    matrix.LoadScreenStyle(0, QString());
    f.AddMany(4);
    matrix.SetSelectedIndex(0);
    QWidget* target = f.Named("o3");
    Click(target, Qt::MiddleButton);
    EXPECT_EQ(matrix.FullScreenObject(), target);
    EXPECT_EQ(matrix.SelectedIndex(), 0) << "the middle button does not select";
    // Cell 0 holds the selection, so the enlarged o3 needs no frame and fills the whole area.
    EXPECT_EQ(target->geometry(), matrix.rect());
    EXPECT_TRUE(f.Named("o1")->isVisibleTo(&matrix)) << "the others stay underneath";
    matrix.RenderBuffer();
    // Samples the corner of the selected pane, where its frame would otherwise be drawn.
    EXPECT_NE(matrix.Buffer().pixel(f.Pane(0).topLeft()) & 0xFFFFFF, 0xFF0000u) << "no frame";

    Click(target, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(matrix.FullScreenObject(), nullptr);
    EXPECT_EQ(matrix.SelectedIndex(), 0) << "a shifted click does not select";
    EXPECT_EQ(target->geometry(), f.Pane(3));
    // An index without a cell and a null widget are both ignored.
    matrix.FullScreen(7);
    matrix.FullScreen(nullptr);
    EXPECT_EQ(matrix.FullScreenObject(), nullptr);
}

TEST_F(ScreenMatrix, ReplacingTheFullScreenObjectKeepsItsCellFullScreen) {
    matrix.LoadScreenStyle(12, kFourPanes);
    f.AddMany(3);
    matrix.FullScreen(1);
    f.Take();
    EXPECT_TRUE(matrix.ReplaceObject(f.Named("o1"), soCamera, QStringLiteral("new"), {}, {}));
    // Full screen is left before the old widget goes, so the owner is never told of a full-screen
    // object that has been released. It is entered again only after the new one is added.
    EXPECT_EQ(f.Take(), (Log{"full:-", "removed:o1", "release:o1", "attach:new", "added:new", "full:new"}));
    EXPECT_EQ(matrix.FullScreenObject(), matrix.Objects(1));
    EXPECT_EQ(matrix.Objects(1)->geometry(), matrix.rect());
    // An index may name an empty cell, which is simply filled; a widget pointer has to belong to
    // the matrix, as the next call shows.
    EXPECT_TRUE(matrix.ReplaceObject(3, soCamera, QStringLiteral("fourth"), {}, {})) << "an empty cell";
    EXPECT_FALSE(matrix.ReplaceObject(&f.foreignParent, soCamera, QStringLiteral("x"), {}, {}));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"o0", "new", "o2", "fourth"}));
}

// Deferred removal and objects destroyed elsewhere ------------------------------------------------

TEST_F(ScreenMatrix, PostedRemovalComparesTheObjectWhenItRuns) {
    matrix.LoadScreenStyle(0, QString());
    f.AddMany(3);
    matrix.RemoveObjectDelayed(f.Named("o1"));
    // This widget is in no cell, so its request runs without removing anything.
    matrix.RemoveObjectDelayed(&f.foreignParent);
    EXPECT_EQ(matrix.GetObjectCount(), 3) << "not before the queue runs";
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"o0", "o2"}));

    // The object is gone before its removal runs: nothing else leaves.
    matrix.OnReleaseObject = nullptr;
    // The test deletes this widget itself while its removal is still queued.
    QWidget* doomed = f.Named("o2");
    matrix.RemoveObjectDelayed(doomed);
    delete doomed;
    // The matrix reacts to the destruction at once, before the queue runs.
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"o0"})) << "the grid closes the gap";
    EXPECT_EQ(matrix.Positioning().GetCount(), 1);
    // The stale request finds no matching object and must not take o0, the one left.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"o0"}));

    matrix.RemoveObjectDelayed(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(matrix.GetObjectCount(), 0);
}

TEST_F(ScreenMatrix, DestructionReleasesEveryObject) {
    Log log;
    {
        TScreenObjectsMatrix other;
        MatrixFixture g(other);
        other.LoadScreenStyle(12, kFourPanes);
        g.AddMany(2);
        g.Take();
        // Replaces the fixture's handler after the objects were added. At the end of the block g
        // is destroyed before other, and its RemoveObjects call runs this handler.
        other.OnReleaseObject = [&log](TScreenObjectsMatrix*, QWidget* obj) {
            log.push_back("release:" + obj->objectName().toStdString());
            delete obj;
        };
    }
    // The objects leave from the last cell to the first.
    EXPECT_EQ(log, (Log{"release:o1", "release:o0"}));
}

TEST_F(ScreenMatrix, RightClickOnTheBackgroundOpensTheMenuTheOwnerFills) {
    matrix.LoadScreenStyle(12, kFourPanes);
    f.AddMany(1);
    int filled = 0;
    // The menu is emptied before the owner is asked, so entries from an earlier opening do not
    // pile up.
    matrix.OnPopupMenu = [&filled](TScreenObjectsMatrix*, QMenu* menu) {
        EXPECT_TRUE(menu->actions().isEmpty()) << "emptied first";
        menu->addAction(QStringLiteral("item"));
        ++filled;
    };
    matrix.PopupMenu()->addAction(QStringLiteral("stale"));
    Click(&matrix, Qt::RightButton, Qt::NoModifier, f.Pane(2).center());
    // The click only queues the opening; the handler runs from the event loop.
    EXPECT_EQ(filled, 0) << "posted";
    QCoreApplication::processEvents();
    EXPECT_EQ(filled, 1);
    matrix.PopupMenu()->hide();
    // Neither this click on an object nor the one on the background with the menu disabled may
    // raise the count.
    Click(f.Named("o0"), Qt::RightButton);
    matrix.PopupMenuEnabled = false;
    Click(&matrix, Qt::RightButton, Qt::NoModifier, f.Pane(2).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(filled, 1) << "not on an object, not while disabled";
}

} // namespace
