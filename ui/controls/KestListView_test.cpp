/*
 * Drives a TKestListView inside a shown window and checks what a user or a calling program gets
 * from it: row counts, column widths, sort arrows, selection, check marks and callbacks. Mouse,
 * wheel and key events are built by hand and delivered with QCoreApplication::sendEvent, which
 * returns after the handling, so expectations can follow at once. Each test starts from a fixture
 * with two columns and no rows. Widths of the last column are read after Paint, because the view
 * fits that column just before it paints.
 */
#include "ui/controls/KestListView.h"

#include "platform/base/Exception.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Sends one left-button event, with pos in the widget's own coordinates. For the list and its
// header the target has to be the viewport, where Qt's scroll areas receive the mouse. A release
// reports no button as held, because a mouse event carries the button state after the event.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons held = Qt::LeftButton) {
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// A letter needs its text as well as its key code, because Qt's item views feed the event's text
// to the keyboard search.
void SendKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(w, &event);
}

// The window is the view's parent and deletes it, so `view` is a plain pointer that must not be
// used or deleted once the window is gone.
class KestListView : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(320, 200);
        view = new TKestListView(window.get());
        view->setGeometry(0, 0, 300, 200);
        view->AddColumn(QStringLiteral("Câmera"), 100);
        view->AddColumn(QStringLiteral("Estado"), 80);
        window->show();
    }
    // grab renders the view at once, which makes it fit its last column; the events queued by that
    // are then handled, so the caller reads settled sizes.
    void Paint() {
        view->grab();
        QCoreApplication::processEvents();
    }
    // Adds the rows within one update, each with a sub-item for the second column. The numbers are
    // padded to three digits, so row 1 of an empty list becomes "Camera 001".
    void AddRows(int count) {
        view->BeginUpdate();
        for (int i = 0; i < count; ++i)
            view->Items()
                .Add(QStringLiteral("Camera %1").arg(i, 3, 10, QLatin1Char('0')))
                ->AddSubItem(QStringLiteral("ok"));
        view->EndUpdate();
    }

    std::unique_ptr<QWidget> window;
    TKestListView* view = nullptr;
};

TEST_F(KestListView, AHundredAddsInOneUpdateReachTheViewOnce) {
    int inserted = 0;
    QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    view->BeginUpdate();
    for (int i = 0; i < 100; ++i) {
        view->Items().Add(QString::number(i));
        // The store grows with each Add, but the view keeps its old row count until EndUpdate.
        // ASSERT stops the test at the first row that gets through early.
        ASSERT_EQ(view->VirtualItemCount(), 0);
    }
    EXPECT_EQ(view->UpdateCount(), 1);
    view->EndUpdate();
    // One insertion signal for 100 items shows that the model was told of the whole block and not
    // row by row.
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(view->VirtualItemCount(), 100);
    EXPECT_EQ(view->model()->data(view->model()->index(42, 0)).toString(), QStringLiteral("42"));
    EXPECT_EQ(view->model()->data(view->model()->index(42, 1)).toString(), QString()); // no sub-item

    // Outside an update every change reaches the view at once.
    view->Items().Add(QStringLiteral("one more"));
    EXPECT_EQ(view->VirtualItemCount(), 101);
    view->Items().Delete(0);
    EXPECT_EQ(view->VirtualItemCount(), 100);
}

TEST_F(KestListView, EndUpdateWithoutBeginUpdateRaisesAndLaterUpdatesStillShow) {
    try {
        view->EndUpdate();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("End update was called without BeginUpdate"));
    }
    EXPECT_EQ(view->UpdateCount(), 0);
    // A counter left at -1 by the failed call would be raised only to 0 by the BeginUpdate in
    // AddRows, so a normal update afterwards proves the reset.
    AddRows(3);
    EXPECT_EQ(view->VirtualItemCount(), 3);
    EXPECT_TRUE(view->updatesEnabled());
}

TEST_F(KestListView, TheLastColumnFillsTheWidthWithAndWithoutAScrollBar) {
    AddRows(2);
    Paint();
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    // Two rows need no scroll bar, so the second column gets 300 - 100 - 4 = 196 pixels in place
    // of the 80 it was added with.
    EXPECT_EQ(view->header()->sectionSize(1), 300 - 100 - 4);
    AddRows(60);
    // Pending layout work runs first, so that the scroll bar for the 62 rows is there when the
    // next paint fits the column. With a bar of 16 pixels, for example, 180 would remain.
    QCoreApplication::processEvents();
    Paint();
    ASSERT_TRUE(view->verticalScrollBar()->isVisible());
    const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    EXPECT_EQ(view->header()->sectionSize(1), 300 - 100 - 4 - bar);
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());

    // The wheel scrolls the rows.
    const int before = view->indexAt(QPoint(5, 5)).row();
    // An angle delta of -120 is one notch of an ordinary wheel turned towards the user, which
    // scrolls down. The row found at the same point must then have a higher index.
    QWheelEvent wheel(QPointF(50, 50), QPointF(view->viewport()->mapToGlobal(QPoint(50, 50))), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    EXPECT_GT(view->indexAt(QPoint(5, 5)).row(), before);
}

TEST_F(KestListView, ADividerDraggedNarrowerThanFiftyPixelsStopsAtFifty) {
    QWidget* header = view->header()->viewport();
    // The last pixel of the first section, 0 + 100 - 1 = 99, lies within the zone where the header
    // starts a resize and not a click.
    const int divider = view->header()->sectionViewportPosition(0) + view->header()->sectionSize(0) - 1;
    SendMouse(header, QEvent::MouseButtonPress, QPoint(divider, 5));
    // Following the mouse from 99 to 10 would leave about 11 pixels, well below the limit of 50.
    SendMouse(header, QEvent::MouseMove, QPoint(10, 5));
    SendMouse(header, QEvent::MouseButtonRelease, QPoint(10, 5));
    EXPECT_EQ(view->header()->sectionSize(0), 50);
    // A wide drag is kept as it is.
    const int edge = view->header()->sectionSize(0) - 1;
    // The divider has moved with the first drag, so its position is worked out again: 50 - 1 = 49.
    // Dragging from there to 120 adds about 71 pixels, which gives a width clearly above 100.
    SendMouse(header, QEvent::MouseButtonPress, QPoint(edge, 5));
    SendMouse(header, QEvent::MouseMove, QPoint(120, 5));
    SendMouse(header, QEvent::MouseButtonRelease, QPoint(120, 5));
    EXPECT_GT(view->header()->sectionSize(0), 100);
}

TEST_F(KestListView, HeaderClicksSortTextByThatColumnAndShowTheArrow) {
    view->SetSortType(stText);
    const struct {
        const char* caption;
        const char* state;
    } rows[] = {{"b", "2"}, {"a", "3"}, {"c", "1"}};
    for (const auto& row : rows)
        view->Items().Add(QLatin1String(row.caption))->AddSubItem(QLatin1String(row.state));
    // Gives the list a selection, so that the check after the first click can show that it was
    // lost.
    view->SetItemIndex(0);
    const auto captions = [&] {
        QStringList list;
        for (int i = 0; i < view->Items().Count(); ++i)
            list.append(view->Items().GetItem(i)->Caption());
        return list;
    };
    const auto click = [&](int section) {
        // 20 pixels into the section keeps the press away from the dividers, where it would start
        // a resize.
        const QPoint at(view->header()->sectionViewportPosition(section) + 20, 5);
        SendMouse(view->header()->viewport(), QEvent::MouseButtonPress, at);
        SendMouse(view->header()->viewport(), QEvent::MouseButtonRelease, at);
    };
    click(1);
    // By the second column the order is 1, 2, 3, which belongs to c, b, a. The captions come from
    // the store, so this shows that the items themselves were sorted.
    EXPECT_EQ(captions(), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(view->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(view->GetSelectedItem(), nullptr); // the click deselects every row
    click(1);
    EXPECT_EQ(captions(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    click(0);
    // Descending states and ascending captions give the same order here, so the arrow checks below
    // are what show that a new column starts ascending again.
    EXPECT_EQ(captions(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(view->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(KestListView, ShortcutKeysAndCheckMarks) {
    AddRows(5);
    int added = 0, modified = 0, deleted = 0, refreshed = 0;
    view->OnShortcutAdd = [&](TKestListView*) { ++added; };
    view->OnShortcutModify = [&](TKestListView*) { ++modified; };
    view->OnShortcutDelete = [&](TKestListView*) { ++deleted; };
    view->OnShortcutRefresh = [&](TKestListView*) { ++refreshed; };
    view->SetItemIndex(1);
    SendKey(view, Qt::Key_Insert);
    SendKey(view, Qt::Key_Return);
    SendKey(view, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    SendKey(view, Qt::Key_Delete, Qt::ShiftModifier);
    SendKey(view, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(added, 1);
    // Return and Space count once each. The Shift and Ctrl held with Delete and F5 must not keep
    // those shortcuts from firing.
    EXPECT_EQ(modified, 2);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(refreshed, 1);

    // Ctrl+A selects every row of a multi-selection list only.
    SendKey(view, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    // Row 1 was selected before the key, so rows 1 and 3 can be selected together only if Ctrl+A
    // had worked in a single-selection list.
    EXPECT_FALSE(view->IsItemSelected(3) && view->IsItemSelected(1));
    view->SetMultiSelect(true);
    SendKey(view, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(view->IsItemSelected(i)) << i;
    EXPECT_FALSE(view->IsItemSelected(5));
    view->DeselectAll();
    EXPECT_EQ(view->GetSelectedItem(), nullptr);

    // With check boxes, Enter and Space toggle the selected row's check mark instead.
    view->SetCheckboxes(true);
    view->SetItemIndex(2);
    TKestListItem* item = view->Items().GetItem(2);
    SendKey(view, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(item->Checked());
    // Key_Enter is the keypad's key, while Key_Return above is the main one; both have to act. The
    // second toggle takes the mark off again, and `modified` stays at 2.
    SendKey(view, Qt::Key_Enter);
    EXPECT_FALSE(item->Checked());
    EXPECT_EQ(modified, 2);

    // A click on a row's check mark toggles it, and the mark is drawn.
    const QRect row = view->visualRect(view->model()->index(3, 0));
    // 10 pixels from the row's left edge hits the check mark; 60 pixels, used further down, is
    // already in the caption.
    SendMouse(view->viewport(), QEvent::MouseButtonPress, QPoint(row.left() + 10, row.center().y()));
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, QPoint(row.left() + 10, row.center().y()));
    EXPECT_TRUE(view->Items().GetItem(3)->Checked());
    SendMouse(view->viewport(), QEvent::MouseButtonPress, QPoint(row.left() + 60, row.center().y()));
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, QPoint(row.left() + 60, row.center().y()));
    EXPECT_TRUE(view->Items().GetItem(3)->Checked()); // the caption, not the mark
    // Without a selection no highlight colours the rows whose pixels are counted below.
    view->clearSelection();
    const QImage shown = view->viewport()->grab().toImage();
    // Counts the pixels in the first 30 columns of a row that have exactly the tick's colour; the
    // mask drops the alpha byte before the comparison.
    const auto ticks = [&](const QRect& r) {
        int count = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x < r.left() + 30; ++x)
                count += (shown.pixel(x, y) & 0xFFFFFF) == 0x1E5A8Cu ? 1 : 0;
        return count;
    };
    EXPECT_GT(ticks(row), 5);
    // Row 2 was toggled twice and is unchecked, so the tick's colour must not appear there, while
    // row 3 shows it.
    EXPECT_EQ(ticks(view->visualRect(view->model()->index(2, 0))), 0);
}

TEST_F(KestListView, DeletingSelectedRowsTellsTheOwnerAndFollowsTheStore) {
    AddRows(4);
    view->SetMultiSelect(true);
    QStringList gone;
    view->OnDeletion = [&](TKestListView*, TKestListItem* item) { gone.append(item->Caption()); };
    QList<bool> selections;
    view->OnSelectItem = [&](TKestListView*, TKestListItem*, bool selected) { selections.append(selected); };
    // Selecting through the selection model, not through the view's own methods, checks that
    // OnSelectItem follows any selection change.
    view->selectionModel()->select(view->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(view->model()->index(3, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(selections, (QList<bool>{true, true}));
    EXPECT_EQ(view->GetSelectedItem()->Caption(), QStringLiteral("Camera 001"));
    view->DeleteSelected();
    // Deletion runs from the last selected row to the first, so that removing row 3 leaves the
    // index of row 1 valid. The callback reads the caption, so it has to come while the item still
    // exists.
    EXPECT_EQ(gone, (QStringList{"Camera 003", "Camera 001"}));
    EXPECT_EQ(view->VirtualItemCount(), 2);
    EXPECT_EQ(view->GetSelectedItem(), nullptr);

    view->SetItemIndex(1);
    EXPECT_TRUE(view->Items().GetItem(1)->Selected());
    // Typing a letter finds the next caption that begins with it; none moves nothing.
    view->Items().Add(QStringLiteral("Door"));
    // The store now holds "Camera 000", "Camera 002" and "Door", with row 1 selected, so the
    // search has to move on to row 2.
    SendKey(view, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
    EXPECT_EQ(view->GetSelectedItem()->Caption(), QStringLiteral("Door"));
    SendKey(view, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    EXPECT_EQ(view->GetSelectedItem()->Caption(), QStringLiteral("Door"));
    view->Clear();
    EXPECT_EQ(view->VirtualItemCount(), 0);
    // Clear reports its items too: two deleted before and the three remaining make five.
    EXPECT_EQ(gone.size(), 5);
}

} // namespace
