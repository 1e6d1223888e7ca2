// TKestListView: the program's report-style list view. Its rows come from its own item store
// (TKestListItems, KestListItems.h), asked for one row at a time as rows are drawn, instead of item
// objects of the control. It adds emulated check boxes, sorting by a click on a column header
// with sort arrows, a last column that always fills the width, and keyboard shortcuts reported as
// events.
//
// Contract:
//  1. A widget of the main thread; it owns its store, which owns the items.
//  2. Updates: between `BeginUpdate` and `EndUpdate` the view ignores the store's notifications;
//     the outermost `EndUpdate` takes the store's count as its row count once and repaints once.
//     `EndUpdate` without `BeginUpdate` raises "End update was called without BeginUpdate" and sets
//     the counter back to 0.
//  3. Rows outside the store show nothing; `IsItemSelected` of such a row is false.
//  4. A header click deselects every row and, with text sorting, sorts by that column (the same
//     column again turns the direction round); the header shows the arrow of the sort column.
//  5. A column divider dragged below 50 pixels leaves its column 50 pixels wide; before each paint
//     the last column takes the width that the others leave (less 4 pixels and the vertical
//     scroll bar when one shows); there is never a horizontal scroll bar.
//  6. Keys (before the view's own handling, which still runs; any modifiers): Insert raises
//     OnShortcutAdd, Delete OnShortcutDelete, F5 OnShortcutRefresh; Enter and Space raise
//     OnShortcutModify without check boxes and toggle the selected row's check mark with them;
//     Ctrl+A selects all rows of a multi-selection view. A double click raises OnShortcutModify
//     when it is assigned and otherwise does the view's own double-click handling.
//  7. The check marks are the resources "KESTLISTVIEW_CHECKMARK_UNCHECKED" and
//     "KESTLISTVIEW_CHECKMARK_CHECKED" (16 x 16), loaded once for the whole program on first use.
#pragma once

#include "ui/controls/KestListItems.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QTreeView>

#include <atomic>
#include <functional>
#include <memory>

class TKestListModel;

// What changed in a row, as the view reports it.
enum TItemChange { ctText, ctImage, ctState };

class TKestListView : public QTreeView {
public:
    explicit TKestListView(QWidget* parent = nullptr);
    ~TKestListView() override;

    TKestListItems& Items() { return *items_; }
    const TKestListItems& Items() const { return *items_; }

    // Appends a column with its header text and width in pixels.
    void AddColumn(const QString& Caption, int Width);
    int ColumnCount() const;

    bool UniqueItems() const { return items_->UniqueItems(); }
    void SetUniqueItems(bool Value) { items_->SetUniqueItems(Value); }
    TSortType SortType() const { return items_->SortType(); }
    void SetSortType(TSortType Value) { items_->SetSortType(Value); }
    bool Checkboxes() const { return checkboxes_; }
    void SetCheckboxes(bool Value);
    bool MultiSelect() const;
    void SetMultiSelect(bool Value);
    // Pictures by image index for the first column.
    void SetSmallImages(const QList<QImage>& Images);

    void BeginUpdate();
    void EndUpdate();
    void Clear();
    void DeleteSelected();
    void SelectAll();
    void DeselectAll();
    bool IsItemSelected(int Index) const;
    // The item of the first selected row, or nullptr.
    TKestListItem* GetSelectedItem() const;
    void SetItemIndex(int Index);
    int UpdateCount() const { return updateCount_; }
    // The number of rows the view shows (the store's count as of the last update).
    int VirtualItemCount() const;

    std::function<void(TKestListView* Sender, TKestListItem* Item, TItemChange Change)> OnChange;
    std::function<void(TKestListView* Sender, TKestListItem* Item)> OnDeletion;
    std::function<void(TKestListView* Sender, TKestListItem* Item, bool Selected)> OnSelectItem;
    std::function<void(TKestListView* Sender)> OnShortcutAdd;
    std::function<void(TKestListView* Sender)> OnShortcutModify;
    std::function<void(TKestListView* Sender)> OnShortcutDelete;
    std::function<void(TKestListView* Sender)> OnShortcutRefresh;

    // The program-wide check-mark pictures: unchecked (0) and checked (1).
    static const QList<QImage>& CheckmarkImageList();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ListChanged();
    void ItemChanged(TKestListItem* Item);
    void Deleting(int Index);
    void SetRowSelected(int Row, bool Selected);
    void UpdateSortArrows();
    void StretchLastColumn();
    void HeaderClicked(int Section);
    void ToggleChecked(TKestListItem* Item);
    void Repaint();

    std::unique_ptr<TKestListItems> items_;
    TKestListModel* model_;
    std::atomic<int> updateCount_{0};
    bool checkboxes_ = false;
    // The section whose divider the user is dragging, -1 when none.
    int resizingSection_ = -1;
    bool headerPressed_ = false;
    bool stretching_ = false;
    // The incremental search's text and the time of its last letter.
    QString searchText_;
    QElapsedTimer searchTimer_;
};
