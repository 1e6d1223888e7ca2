/*
 * Checks the cell list in both modes, using bare widgets as the objects. The fixture hooks the two
 * events to counters, so a test can compare cell contents, returned indexes and the number of
 * events. Steps within a test build on each other: many rely on the cells and counters left by the
 * steps before. The fixture holds widgets, so a QApplication must exist before a test starts.
 */
#include "player/matrix/ScreenObjectsMatrixList.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

class MatrixList : public testing::Test {
protected:
    // The widgets stand in for panes; the list only keeps and compares them.
    std::array<QWidget, 4> objects;
    TScreenObjectsMatrixList list;
    int added = 0;
    int deleted = 0;

    void SetUp() override {
        list.OnAdded = [this](TScreenObjectsMatrixList*, QWidget*) { ++added; };
        list.OnDeleted = [this](TScreenObjectsMatrixList*) { ++deleted; };
    }
    QWidget* W(int i) { return &objects[std::size_t(i)]; }
    // Reads through Object, so an empty cell and one whose widget was destroyed both show up as
    // nullptr.
    std::vector<QWidget*> Cells() const {
        std::vector<QWidget*> cells;
        for (int i = 0; i < list.Count(); ++i)
            cells.push_back(list.Object(i));
        return cells;
    }
};

TEST_F(MatrixList, FixedModeFillsFreeCellsAndRefusesTakenOrMissingOnes) {
    list.SetCount(3);
    EXPECT_EQ(list.Add(W(0), {}, 1), 1);
    EXPECT_EQ(list.Add(W(1), {}, -1), 0) << "the lowest empty cell";
    EXPECT_EQ(list.Add(W(2), {}, 1), -1) << "occupied";
    EXPECT_EQ(list.Add(W(2), {}, 3), -1) << "outside";
    // Only -1 asks for a free cell; -2 is just an index outside the list.
    EXPECT_EQ(list.Add(W(2), {}, -2), -1);
    EXPECT_FALSE(list.IsFull());
    EXPECT_EQ(list.Add(W(2), {}, -1), 2);
    EXPECT_TRUE(list.IsFull());
    EXPECT_EQ(list.Add(W(3), {}, -1), -1);

    list.Delete(1);
    EXPECT_EQ(Cells(), (std::vector<QWidget*>{W(1), nullptr, W(2)})) << "deleting empties the cell in place";
    EXPECT_EQ(list.FirstFreeIndex(), 1);
    EXPECT_EQ(list.ObjectCount(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.ObjectCount(), 0);
    // The counters only go up, so a sum of 0 means both are 0.
    EXPECT_EQ(added + deleted, 0) << "fixed mode fires no event";
}

TEST_F(MatrixList, AutomaticModeKeepsObjectsInOrderWithoutGaps) {
    list.SetAutoMode(true);
    EXPECT_EQ(list.Add(W(0), {}, -1), 0);
    // One object is held, so 9 is cut to min(9, 1) = 1.
    EXPECT_EQ(list.Add(W(1), {}, 9), 1) << "beyond the end appends";
    EXPECT_EQ(list.Add(W(2), {}, 0), 0) << "inserts";
    EXPECT_EQ(Cells(), (std::vector<QWidget*>{W(2), W(0), W(1)}));
    EXPECT_EQ(added, 3);
    EXPECT_FALSE(list.IsFull());

    list.Remove(W(0));
    EXPECT_EQ(Cells(), (std::vector<QWidget*>{W(2), W(1)}));
    EXPECT_EQ(deleted, 1);
    list.SetCount(5);
    EXPECT_EQ(list.Count(), 2) << "the count follows the objects";
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(deleted, 1) << "clearing fires nothing";
}

TEST_F(MatrixList, SwitchingModesCompactsOnlyWhenTurnedOn) {
    list.SetCount(4);
    list.Add(W(0), {}, 3);
    list.Add(W(1), {}, 1);
    // The cells are empty, W(1), empty, W(0) here; compaction keeps the cell order, not the order
    // of adding.
    list.SetAutoMode(true);
    EXPECT_EQ(Cells(), (std::vector<QWidget*>{W(1), W(0)}));
    list.SetAutoMode(false);
    EXPECT_EQ(Cells(), (std::vector<QWidget*>{W(1), W(0)}));
    list.SetCount(3);
    EXPECT_EQ(Cells(), (std::vector<QWidget*>{W(1), W(0), nullptr}));
    list.SetCount(-4);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(MatrixList, IndexesOutsideTheListAndNullObjectsChangeNothing) {
    list.SetCount(2);
    list.Add(W(0), {QStringLiteral("a"), soCamera, {}}, 0);
    EXPECT_EQ(list.Item(5).Obj, nullptr);
    EXPECT_EQ(list.Item(-1).Data.ObjectType, soUnknown);
    list.SetItem(7, {W(1), {}});
    // Index 2 equals Count, the first one past the end, so the valid cell 0 stays untouched too.
    list.Exchange(0, 2);
    list.Delete(-1);
    EXPECT_EQ(Cells(), (std::vector<QWidget*>{W(0), nullptr}));
    EXPECT_EQ(list.IndexOf(nullptr), -1) << "an empty cell does not match a null object";
    EXPECT_EQ(list.IndexOf(W(1)), -1);
    list.Exchange(0, 1);
    EXPECT_EQ(Cells(), (std::vector<QWidget*>{nullptr, W(0)}));
    // The record data moved with its widget from cell 0 to cell 1.
    EXPECT_EQ(list.Item(1).Data.ID, QStringLiteral("a"));
}

TEST_F(MatrixList, AnObjectDestroyedElsewhereReadsAsAnEmptyCell) {
    list.SetCount(2);
    auto* doomed = new QWidget;
    list.Add(doomed, {}, 0);
    delete doomed;
    EXPECT_EQ(list.Object(0), nullptr);
    EXPECT_EQ(list.ObjectCount(), 0);
    // The guarded pointer became null on delete, so Add could fill cell 0 again.
    EXPECT_EQ(list.FirstFreeIndex(), 0);
}

} // namespace
