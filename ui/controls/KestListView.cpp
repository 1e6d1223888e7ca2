/*
 * Shows an item store as rows of a QTreeView. The store calls back on changes, the view brings the
 * model's row count and the sort arrows into line and repaints, and the model then reads each cell
 * from the store. Selection lives in Qt's selection model by row number, so code that deletes or
 * sorts items deselects rows first. BeginUpdate and EndUpdate hold all this back until the
 * outermost end. Keys, clicks and header drags are turned into store calls or into the view's own
 * events.
 */
#include "ui/controls/KestListView.h"

#include "foundation/util/ModuleUtils.h"
#include "platform/base/Exception.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <algorithm>

// The rows of the view, answered from the store one at a time. The row count is the view's own
// copy of the store's count, taken when an update ends or the store says it changed.
class TKestListModel final : public QAbstractTableModel {
public:
    TKestListModel(TKestListView* view, TKestListItems* items)
        : QAbstractTableModel(view), view_(view), items_(items) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(captions_.size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < captions_.size())
            return captions_[section];
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // During an update the store can already be shorter than rows_, so a row past its end
        // answers nothing.
        if (!index.isValid() || index.row() >= items_->Count())
            return {};
        TKestListItem* item = items_->GetItem(index.row());
        if (role == Qt::DisplayRole) {
            if (index.column() == 0)
                return item->Caption();
            return index.column() - 1 < item->SubItems().size() ? item->SubItems()[index.column() - 1]
                                                                : QString();
        }
        // Checkmarks take the place of the item's own image. An image index outside the list, such
        // as the default -1, shows no picture.
        if (role == Qt::DecorationRole && index.column() == 0) {
            if (view_->Checkboxes())
                return TKestListView::CheckmarkImageList().value(item->Checked() ? 1 : 0);
            if (item->ImageIndex() >= 0 && item->ImageIndex() < smallImages_.size())
                return smallImages_[item->ImageIndex()];
        }
        return {};
    }

    // Rows are added and dropped at the end, whichever item came or left; the others read their
    // new content at the next repaint. Going from 2 to 5 inserts rows 2 to 4, going from 5 to 3
    // removes rows 3 and 4, and an equal count signals nothing.
    void SetRowCount(int count) {
        if (count > rows_) {
            beginInsertRows(QModelIndex(), rows_, count - 1);
            rows_ = count;
            endInsertRows();
        } else if (count < rows_) {
            beginRemoveRows(QModelIndex(), count, rows_ - 1);
            rows_ = count;
            endRemoveRows();
        }
    }
    void AddColumn(const QString& caption) {
        beginInsertColumns(QModelIndex(), int(captions_.size()), int(captions_.size()));
        captions_.append(caption);
        endInsertColumns();
    }
    void SetSmallImages(const QList<QImage>& images) { smallImages_ = images; }

private:
    TKestListView* view_;
    TKestListItems* items_;
    int rows_ = 0;
    QStringList captions_;
    QList<QImage> smallImages_;
};

namespace {

constexpr int kMinimumDraggedColumnWidth = 50;

} // namespace

TKestListView::TKestListView(QWidget* parent)
    : QTreeView(parent), items_(std::make_unique<TKestListItems>()),
      model_(new TKestListModel(this, items_.get())) {
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The store does the sorting, by way of HeaderClicked; the model has no sort of its own.
    setSortingEnabled(false);
    // StretchLastColumn fits the last column at each paint, and Qt's own stretching would compete
    // with it.
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) { HeaderClicked(section); });
    // The signal also comes for resizes made by code. Only one that happens with the button held
    // on the header, and outside StretchLastColumn, counts as a drag; eventFilter finishes it at
    // the release.
    connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (headerPressed_ && !stretching_)
            resizingSection_ = section;
    });

    items_->OnListChanged = [this] { ListChanged(); };
    items_->OnItemChanged = [this](TKestListItem* item) { ItemChanged(item); };
    items_->OnDeleting = [this](int index) { Deleting(index); };
    // Index() renumbers stale positions first, so the row asked for is right even after a sort or
    // a deletion.
    items_->OnQuerySelected = [this](TKestListItem* item) { return IsItemSelected(item->Index()); };
    items_->OnSetSelected = [this](TKestListItem* item, bool selected) {
        SetRowSelected(item->Index(), selected);
    };
}

TKestListView::~TKestListView() {
    // The rows go first, then the store, silently: the view no longer answers its questions.
    setModel(nullptr);
    // OnListChanged and OnDeleting need no line here, as the store's destructor clears those two
    // itself.
    items_->OnQuerySelected = nullptr;
    items_->OnSetSelected = nullptr;
    items_->OnItemChanged = nullptr;
    items_.reset();
}

// Loaded at the first call and then shared by all views. The order of the names matters: data()
// takes entry 0 for unchecked and 1 for checked.
const QList<QImage>& TKestListView::CheckmarkImageList() {
    static const QList<QImage> images = [] {
        QList<QImage> list;
        for (const char* name : {"KESTLISTVIEW_CHECKMARK_UNCHECKED", "KESTLISTVIEW_CHECKMARK_CHECKED"}) {
            QImage picture;
            LoadResourcePNG(QLatin1String(name), picture, QString());
            list.append(picture.convertToFormat(QImage::Format_ARGB32));
        }
        return list;
    }();
    return images;
}

// The width is provisional while the column is the last one, because StretchLastColumn fits that
// column to the space left at the next paint.
void TKestListView::AddColumn(const QString& Caption, int Width) {
    model_->AddColumn(Caption);
    header()->resizeSection(model_->columnCount(QModelIndex()) - 1, Width);
}

int TKestListView::ColumnCount() const {
    return model_->columnCount(QModelIndex());
}

void TKestListView::SetCheckboxes(bool Value) {
    if (Value == checkboxes_)
        return;
    checkboxes_ = Value;
    Repaint();
}

bool TKestListView::MultiSelect() const {
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TKestListView::SetMultiSelect(bool Value) {
    setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TKestListView::SetSmallImages(const QList<QImage>& Images) {
    model_->SetSmallImages(Images);
    Repaint();
}

int TKestListView::VirtualItemCount() const {
    return model_->rowCount(QModelIndex());
}

// Only the outermost call reaches the store and stops painting; nested ones just count. While the
// count is above 0, ListChanged returns at once and the model keeps its old row count.
void TKestListView::BeginUpdate() {
    if (++updateCount_ <= 1) {
        items_->BeginUpdate();
        setUpdatesEnabled(false);
    }
}

void TKestListView::EndUpdate() {
    const int count = --updateCount_;
    if (count < 0) {
        // Left at -1, the counter would make the next balanced pair end at -1 and raise again.
        updateCount_ = 0;
        throw Exception(QStringLiteral("End update was called without BeginUpdate"));
    }
    if (count > 0)
        return;
    // The view's own count is already 0, so the notification the store raises here gets through
    // ListChanged and updates rows and arrows.
    items_->EndUpdate();
    model_->SetRowCount(items_->Count());
    setUpdatesEnabled(true);
    Repaint();
}

void TKestListView::Clear() {
    BeginUpdate();
    try {
        items_->Clear();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TKestListView::DeleteSelected() {
    BeginUpdate();
    try {
        // Goes down so that a deletion moves only rows already visited: with rows 1 and 3
        // selected, 3 goes first and 1 is still 1. The model's rows stay until EndUpdate, so the
        // selection keeps its numbering meanwhile.
        for (int i = items_->Count() - 1; i >= 0; --i) {
            if (IsItemSelected(i))
                items_->Delete(i);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TKestListView::SelectAll() {
    QTreeView::selectAll();
    Repaint();
}

// Works on a copy of the selected rows and deselects them one by one, so handlers hear of each row
// separately.
void TKestListView::DeselectAll() {
    for (const QModelIndex& row : selectionModel()->selectedRows())
        SetRowSelected(row.row(), false);
    Repaint();
}

bool TKestListView::IsItemSelected(int Index) const {
    if (Index < 0 || Index >= items_->Count())
        return false;
    return selectionModel()->isRowSelected(Index, QModelIndex());
}

TKestListItem* TKestListView::GetSelectedItem() const {
    int first = -1;
    // Looks for the topmost row: with rows 4 and 2 selected the item of row 2 is answered,
    // whichever was selected first.
    for (const QModelIndex& row : selectionModel()->selectedRows())
        first = first < 0 ? row.row() : std::min(first, row.row());
    return first >= 0 && first < items_->Count() ? items_->GetItem(first) : nullptr;
}

// An Index without a row, such as -1, gives an invalid model index: the current row and the
// selection are cleared and nothing takes their place.
void TKestListView::SetItemIndex(int Index) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() != Index) {
        clearSelection();
        setCurrentIndex(QModelIndex());
    }
    selectionModel()->setCurrentIndex(model_->index(Index, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TKestListView::ListChanged() {
    if (updateCount_ > 0)
        return;
    model_->SetRowCount(items_->Count());
    UpdateSortArrows();
    Repaint();
}

void TKestListView::ItemChanged(TKestListItem*) {
    if (updateCount_ == 0)
        Repaint();
}

// The store calls this while the item is still in place. Deselecting first lets selectionChanged
// report the item before OnDeletion does, and keeps the selection from passing to the item that
// moves up into this row.
void TKestListView::Deleting(int Index) {
    if (IsItemSelected(Index))
        SetRowSelected(Index, false);
    if (OnDeletion)
        OnDeletion(this, items_->GetItem(Index));
    if (updateCount_ == 0)
        Repaint();
}

void TKestListView::SetRowSelected(int Row, bool Selected) {
    // Checked against the model's rows and not the store's, since the selection model knows only
    // those and the two counts differ during an update.
    if (Row < 0 || Row >= model_->rowCount(QModelIndex()))
        return;
    selectionModel()->select(model_->index(Row, 0),
                             (Selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

// Only stText shows an arrow; it is also the only sort type for which SortByColumn does anything.
void TKestListView::UpdateSortArrows() {
    if (items_->SortType() != stText) {
        header()->setSortIndicatorShown(false);
        return;
    }
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(items_->SortColumn(),
                               items_->SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Sorting puts other items into the selected rows, so the selection is dropped first. With another
// sort type the store ignores the column, but the selection is cleared all the same.
void TKestListView::HeaderClicked(int Section) {
    DeselectAll();
    items_->SortByColumn(Section);
    UpdateSortArrows();
}

// In a view 400 pixels wide whose other columns take 250, the last one gets 400 - 250 - 4 = 146,
// less the width of the vertical scroll bar when it shows. When the others fill the view, it gets
// 0.
void TKestListView::StretchLastColumn() {
    const int count = header()->count();
    if (count == 0)
        return;
    int others = 0;
    for (int i = 0; i < count - 1; ++i)
        others += header()->sectionSize(i);
    const bool scrollBar = verticalScrollBar()->isVisible();
    if (scrollBar && count > 1 && others <= 0)
        return;
    int last = width() - others - 4;
    if (scrollBar)
        last -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    last = std::max(last, 0);
    // This runs from paintEvent, and a resize asks for another paint; stopping at an equal width
    // ends that round.
    if (header()->sectionSize(count - 1) == last)
        return;
    // The view also repaints while a divider is being dragged. The flag keeps this resize from
    // replacing the dragged section in resizingSection_.
    stretching_ = true;
    header()->resizeSection(count - 1, last);
    stretching_ = false;
}

void TKestListView::ToggleChecked(TKestListItem* Item) {
    Item->SetChecked(!Item->Checked());
}

void TKestListView::Repaint() {
    viewport()->update();
}

void TKestListView::paintEvent(QPaintEvent* event) {
    // Must come before the base class paints, so that the row is drawn with the fitted width.
    StretchLastColumn();
    QTreeView::paintEvent(event);
}

// The handlers here do not use the key up: it goes on to QTreeView afterwards, which also passes
// typed characters to keyboardSearch.
void TKestListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_A:
        if ((event->modifiers() & Qt::ControlModifier) && MultiSelect())
            SelectAll();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With checkboxes on, these keys toggle the topmost selected item and never call
        // OnShortcutModify, even when no row is selected.
        if (checkboxes_) {
            if (TKestListItem* item = GetSelectedItem())
                ToggleChecked(item);
        } else if (OnShortcutModify) {
            OnShortcutModify(this);
        }
        break;
    case Qt::Key_Insert:
        if (OnShortcutAdd)
            OnShortcutAdd(this);
        break;
    case Qt::Key_Delete:
        if (OnShortcutDelete)
            OnShortcutDelete(this);
        break;
    case Qt::Key_F5:
        if (OnShortcutRefresh)
            OnShortcutRefresh(this);
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

void TKestListView::mousePressEvent(QMouseEvent* event) {
    // The base class goes first, so the selection already follows the click when the toggle
    // notifies.
    QTreeView::mousePressEvent(event);
    if (!checkboxes_)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.row() >= items_->Count())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Column 0 is measured whichever column was hit. The style is asked where a 16 by 16 picture
    // lies in that cell, and only a click inside it toggles the item.
    option.rect = visualRect(model_->index(index.row(), 0));
    option.features |= QStyleOptionViewItem::HasDecoration;
    option.decorationSize = QSize(16, 16);
    const QRect stateImage = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
    if (stateImage.contains(event->position().toPoint()))
        ToggleChecked(items_->GetItem(index.row()));
}

void TKestListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A handler takes the double click for itself; the base class sees it only without one.
    if (OnShortcutModify) {
        OnShortcutModify(this);
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void TKestListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // The repaint runs StretchLastColumn, which fits the last column to the new width.
    viewport()->update();
}

void TKestListView::keyboardSearch(const QString& search) {
    // Letters typed in quick succession search as one text, as the system's lists do.
    if (!searchTimer_.isValid() || searchTimer_.elapsed() > QApplication::keyboardInputInterval())
        searchText_.clear();
    // Restarted by each key, so the pause is measured from the latest letter and not from the
    // first.
    searchTimer_.start();
    searchText_ += search;
    const QModelIndex current = currentIndex();
    // FindCaption starts one row before the number it gets, so the current row is tried first: row
    // 2 passes 3 and the search begins at 2. Typing "b" and then "r" thus stays on a row that
    // matches both.
    const int found = items_->FindCaption(searchText_, current.isValid() ? current.row() + 1 : 0);
    if (found >= 0 && found < model_->rowCount(QModelIndex()))
        SetItemIndex(found);
}

// Deselected rows are reported before selected ones, so on a move between rows the handlers hear
// of the old item first.
void TKestListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    const auto report = [this](const QItemSelection& rows, bool isSelected) {
        for (const QModelIndex& index : rows.indexes()) {
            // A selected row has an index for every column, and column 0 stands for all of them.
            // When SetRowCount drops selected rows, the store is already shorter, so those rows
            // have no item to report.
            if (index.column() != 0 || index.row() >= items_->Count())
                continue;
            TKestListItem* item = items_->GetItem(index.row());
            if (OnSelectItem)
                OnSelectItem(this, item, isSelected);
            if (OnChange)
                OnChange(this, item, ctState);
        }
    };
    report(deselected, false);
    report(selected, true);
}

bool TKestListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // While the button is down, sectionResized notes the dragged section in
            // resizingSection_. A click that moves no divider leaves it at -1, and the release
            // then changes nothing.
            headerPressed_ = true;
            resizingSection_ = -1;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // Cleared before the resize below, so that the signal it causes is not noted as a new
            // drag. A column dragged to 30 pixels stays so until the release and then becomes 50.
            headerPressed_ = false;
            const int section = resizingSection_;
            resizingSection_ = -1;
            // A divider dragged narrower than 50 pixels leaves its column 50 pixels wide.
            if (section >= 0 && header()->sectionSize(section) < kMinimumDraggedColumnWidth)
                header()->resizeSection(section, kMinimumDraggedColumnWidth);
        }
    }
    return QTreeView::eventFilter(watched, event);
}
