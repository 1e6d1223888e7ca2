/*
 * Shows a tree of TVirtualNode objects in a QTreeView and reports the user's actions through
 * handler members. The view owns the nodes under a hidden root_, and TScreenObjectsTreeModel
 * translates between them and Qt's indexes by keeping the node pointer inside the index. Methods
 * that change the tree announce the change through the model and hold a TChangeScope, so that
 * signals Qt sends back meanwhile are not taken for the user's doing. Expansion and focus are also
 * recorded outside Qt, in expanded_ and focused_, and the methods here keep both sides in step.
 */
#include "ui/controls/ScreenObjectsTreeView.h"

#include "ui/controls/ImageList.h"

#include <QAbstractItemModel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int kNodeHeight = 22;
constexpr int kImageSize = 20;
// The selection colours, focused and unfocused ($00BBGGRR 14120960 and 14405055).
const QColor kSelectionFocused(0x00, 0x78, 0xD7);
// The decimal values above hold blue in the high byte: 14405055 is hex DBCDBF, which gives red BF,
// green CD and blue DB.
const QColor kSelectionUnfocused(0xBF, 0xCD, 0xDB);

class TNodeHeightDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // One fixed height for the rows is what setUniformRowHeights in the view's constructor relies
    // on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kNodeHeight};
    }
};

// Counts a change made by the program for as long as it runs.
class TChangeScope {
public:
    // A count and not a flag, because scopes nest: Clear holds one while DeleteNode opens its own.
    explicit TChangeScope(int& count) : count_(count) { ++count_; }
    ~TChangeScope() { --count_; }
    TChangeScope(const TChangeScope&) = delete;
    TChangeScope& operator=(const TChangeScope&) = delete;

private:
    int& count_;
};

} // namespace

void TObjectNodeData::Clear() {
    NodeType = ntNone;
    ID.clear();
    Data = nullptr;
    NodeText.clear();
    NodeImgIndex = -1;
}

bool TObjectNodeData::IsView() const {
    return NodeType == ntPrivateView || NodeType == ntPublicView;
}

// Judges by the node's type alone. It has nothing to do with root_, the hidden top node of the
// view.
bool TObjectNodeData::IsRoot() const {
    switch (NodeType) {
    case ntServer:
    case ntCamerasRoot:
    case ntViewsRoot:
    case ntMapsRoot:
    case ntAnalyticsConfigurationsRoot:
    case ntLPRConfigurationsRoot:
    case ntWebPagesRoot:
    case ntOperationalMapsRoot:
        return true;
    default:
        return false;
    }
}

bool TObjectNodeData::IsGroup() const {
    return NodeType == ntCamerasGroup;
}

// Searches the siblings by address, so the cost grows with their number, and each index made by
// IndexOf pays it. The node must still be in its parent's list.
int TVirtualNode::Index() const {
    if (parent_ == nullptr)
        return 0;
    const auto& siblings = parent_->children_;
    const auto it =
        std::find_if(siblings.begin(), siblings.end(), [this](const auto& n) { return n.get() == this; });
    return int(it - siblings.begin());
}

// Presents the node tree to the view. Its change notifications are sent by the tree, which is
// the only one to change the nodes.
class TScreenObjectsTreeModel final : public QAbstractItemModel {
public:
    explicit TScreenObjectsTreeModel(TScreenObjectsTreeView& tree) : tree_(tree) {}

    // Null and the hidden root both become the invalid index, which is Qt's way of naming the top
    // level.
    QModelIndex IndexOf(TVirtualNode* node) const {
        if (node == nullptr || node == tree_.root_.get())
            return {};
        return createIndex(node->Index(), 0, node);
    }
    // The reverse of IndexOf: it returns the node the index stands for, which the callers then use
    // as the parent of the rows they ask about.
    TVirtualNode* ParentOf(const QModelIndex& index) const {
        return index.isValid() ? static_cast<TVirtualNode*>(index.internalPointer()) : tree_.root_.get();
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        const TVirtualNode* node = ParentOf(parent);
        if (column != 0 || row < 0 || row >= node->ChildCount())
            return {};
        return createIndex(row, 0, node->Child(row));
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid())
            return {};
        return IndexOf(static_cast<TVirtualNode*>(child.internalPointer())->parent_);
    }
    int rowCount(const QModelIndex& parent) const override {
        // By Qt's convention children hang on column 0 alone.
        if (parent.column() > 0)
            return 0;
        return ParentOf(parent)->ChildCount();
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        auto* node = static_cast<TVirtualNode*>(index.internalPointer());
        if (role == Qt::DisplayRole)
            return tree_.OnGetText ? tree_.OnGetText(node) : node->Data()->NodeText;
        // A picture needs both the image list and the index handler; without either, or with a
        // null image, the row shows text alone.
        if (role == Qt::DecorationRole && tree_.images_ != nullptr && tree_.OnGetImageIndex) {
            const QImage image = tree_.images_->Image(tree_.OnGetImageIndex(node));
            if (!image.isNull())
                return QPixmap::fromImage(image);
        }
        return {};
    }

    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginMoveRows;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::changePersistentIndex;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endMoveRows;
    using QAbstractItemModel::endRemoveRows;
    using QAbstractItemModel::endResetModel;
    using QAbstractItemModel::persistentIndexList;

private:
    TScreenObjectsTreeView& tree_;
};

TScreenObjectsTreeView::TScreenObjectsTreeView(QWidget* parent)
    : QTreeView(parent), root_(std::make_unique<TVirtualNode>()),
      model_(std::make_unique<TScreenObjectsTreeModel>(*this)) {
    // The view may query the model at once, so root_ has to exist by now.
    setModel(model_.get());
    setItemDelegate(new TNodeHeightDelegate(this));
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setIconSize(QSize(kImageSize, kImageSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(true);
    setExpandsOnDoubleClick(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(kNodeHeight);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = palette();
    colours.setColor(QPalette::Active, QPalette::Highlight, kSelectionFocused);
    colours.setColor(QPalette::Inactive, QPalette::Highlight, kSelectionUnfocused);
    setPalette(colours);
    // Qt sends these two signals for the program's changes as well as the user's; ViewExpanded
    // sorts them out.
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { ViewExpanded(index, true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { ViewExpanded(index, false); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (TVirtualNode* node = NodeOfIndex(index); node != nullptr && OnNodeDblClick)
            OnNodeDblClick(node);
    });
}

TScreenObjectsTreeView::~TScreenObjectsTreeView() {
    // The nodes go without their free-node events: whoever handles them is going too.
    OnFreeNode = nullptr;
    // The model is a member and dies before the base class does, so the view has to let go of it
    // here.
    setModel(nullptr);
}

TVirtualNode* TScreenObjectsTreeView::NodeOfIndex(const QModelIndex& Index) const {
    return Index.isValid() ? static_cast<TVirtualNode*>(Index.internalPointer()) : nullptr;
}

QModelIndex TScreenObjectsTreeView::IndexOfNode(TVirtualNode* Node) const {
    return model_->IndexOf(Node);
}

// Keeps the pointer, not a copy, so the list must live as long as the view draws with it.
void TScreenObjectsTreeView::SetImages(const TImageList* Images) {
    images_ = Images;
    viewport()->update();
}

// Appends the node as the last child, or at the top level when Parent is null. The view owns it,
// and the returned pointer holds until the node is deleted.
TVirtualNode* TScreenObjectsTreeView::AddChild(TVirtualNode* Parent) {
    if (Parent == nullptr)
        Parent = root_.get();
    auto node = std::make_unique<TVirtualNode>();
    node->parent_ = Parent;
    node->data_ = std::make_unique<TObjectNodeData>();
    TVirtualNode* added = node.get();
    const TChangeScope scope(changing_);
    const int row = Parent->ChildCount();
    model_->beginInsertRows(IndexOfNode(Parent), row, row);
    Parent->children_.push_back(std::move(node));
    model_->endInsertRows();
    // The parent may have been marked expanded while it had no children; its recorded state is
    // applied again now that there is a row to show.
    ShowExpandedState(Parent);
    return added;
}

void TScreenObjectsTreeView::DeleteNode(TVirtualNode* Node) {
    if (Node == nullptr || Node == root_.get() || Node->deleting_)
        return;
    // Guards against re-entry: a free-node handler of a child that deletes this node again returns
    // at once.
    Node->deleting_ = true;
    // Children go first and from the end, so their handlers run before the parent's and no
    // remaining sibling has to shift.
    while (Node->ChildCount() > 0)
        DeleteNode(Node->Child(Node->ChildCount() - 1));
    TVirtualNode* parent = Node->parent_;
    // Read after the children are gone, because their handlers may have changed the rows around
    // this node.
    const int row = Node->Index();
    std::unique_ptr<TVirtualNode> owned;
    {
        const TChangeScope scope(changing_);
        // Inside a reset the view hears of nothing until the reset ends.
        if (!resetting_)
            model_->beginRemoveRows(IndexOfNode(parent), row, row);
        // Kept in `owned` beyond the block, so OnFreeNode gets a node that has left the tree but
        // is still alive with its data.
        owned = std::move(parent->children_[std::size_t(row)]);
        parent->children_.erase(parent->children_.begin() + row);
        if (!resetting_)
            model_->endRemoveRows();
        // Qt may pass the current index to a neighbour when a row goes; here the focus is dropped
        // instead.
        if (focused_ == Node) {
            focused_ = nullptr;
            selectionModel()->clearCurrentIndex();
        }
    }
    if (OnFreeNode)
        OnFreeNode(Node);
}

void TScreenObjectsTreeView::MoveTo(TVirtualNode* Node, TVirtualNode* Target) {
    if (Node == nullptr || Target == nullptr || Node == root_.get())
        return;
    // Starts at Target itself and climbs to the root, so a node can be moved neither into itself
    // nor below one of its descendants.
    for (TVirtualNode* up = Target; up != nullptr; up = up->parent_) {
        if (up == Node)
            return;
    }
    TVirtualNode* parent = Node->parent_;
    const int row = Node->Index();
    // Already the last child. Qt refuses such a move: with three children, row 2 would go to
    // destination 3, directly behind itself.
    if (parent == Target && row == Target->ChildCount() - 1)
        return;
    const TChangeScope scope(changing_);
    // Qt counts the destination before the row is taken out. Moving row 0 of three within the same
    // parent names destination 3, though the node ends at row 2.
    model_->beginMoveRows(IndexOfNode(parent), row, row, IndexOfNode(Target), Target->ChildCount());
    std::unique_ptr<TVirtualNode> moved = std::move(parent->children_[std::size_t(row)]);
    parent->children_.erase(parent->children_.begin() + row);
    moved->parent_ = Target;
    Target->children_.push_back(std::move(moved));
    model_->endMoveRows();
    ShowExpandedState(Target);
}

void TScreenObjectsTreeView::Clear() {
    const TChangeScope scope(changing_);
    model_->beginResetModel();
    // DeleteNode now leaves out its row notices, which must not be sent inside a reset, but still
    // raises OnFreeNode for the nodes.
    resetting_ = true;
    while (root_->ChildCount() > 0)
        DeleteNode(root_->Child(root_->ChildCount() - 1));
    resetting_ = false;
    focused_ = nullptr;
    model_->endResetModel();
}

void TScreenObjectsTreeView::BeginUpdate() {
    // Calls may nest; painting stops at the first and resumes when the last matching EndUpdate
    // brings the count back to 0.
    if (updateCount_++ == 0)
        viewport()->setUpdatesEnabled(false);
}

void TScreenObjectsTreeView::EndUpdate() {
    // An EndUpdate without a BeginUpdate is ignored, so the count cannot fall below 0.
    if (updateCount_ == 0)
        return;
    if (--updateCount_ == 0) {
        viewport()->setUpdatesEnabled(true);
        viewport()->update();
    }
}

// Needs OnCompareNodes to be set, which SortTree checks. Nodes that compare equal keep their
// order, and sorting moves the owning pointers, not the nodes, so node addresses stay valid.
void TScreenObjectsTreeView::SortChildren(TVirtualNode* Node) {
    std::stable_sort(Node->children_.begin(), Node->children_.end(),
                     [this](const std::unique_ptr<TVirtualNode>& a, const std::unique_ptr<TVirtualNode>& b) {
                         return OnCompareNodes(a.get(), b.get()) < 0;
                     });
    for (const auto& child : Node->children_)
        SortChildren(child.get());
}

void TScreenObjectsTreeView::SortTree() {
    if (!OnCompareNodes)
        return;
    const TChangeScope scope(changing_);
    emit model_->layoutAboutToBeChanged();
    // Taken after the signal, since listeners may create persistent indexes in answer to it. The
    // nodes are noted before sorting and get indexes with their new rows afterwards, which lets
    // selection and expansion follow them.
    const QModelIndexList before = model_->persistentIndexList();
    std::vector<TVirtualNode*> nodes;
    nodes.reserve(std::size_t(before.size()));
    for (const QModelIndex& index : before)
        nodes.push_back(NodeOfIndex(index));
    SortChildren(root_.get());
    for (qsizetype i = 0; i < before.size(); ++i)
        model_->changePersistentIndex(before[i], IndexOfNode(nodes[std::size_t(i)]));
    emit model_->layoutChanged();
}

void TScreenObjectsTreeView::FullExpand() {
    SetAllExpanded(true);
}

void TScreenObjectsTreeView::FullCollapse() {
    SetAllExpanded(false);
}

void TScreenObjectsTreeView::SetAllExpanded(bool Value) {
    // A stack of waiting nodes replaces recursion and puts a parent before its children. It holds
    // plain pointers, so a waiting node must not be deleted by an expand or collapse handler.
    std::vector<TVirtualNode*> pending{root_.get()};
    while (!pending.empty()) {
        TVirtualNode* node = pending.back();
        pending.pop_back();
        // SetExpanded leaves the root alone.
        if (!Value || node->ChildCount() > 0)
            SetExpanded(node, Value);
        for (const auto& child : node->children_)
            pending.push_back(child.get());
    }
}

void TScreenObjectsTreeView::SetExpanded(TVirtualNode* Node, bool Value) {
    if (Node == nullptr || Node == root_.get() || Node->expanded_ == Value)
        return;
    // Recorded first, because ShowExpandedState reads it. The signal Qt then sends is ignored by
    // ViewExpanded, so the handler runs once, from here.
    Node->expanded_ = Value;
    ShowExpandedState(Node);
    const auto& handler = Value ? OnExpanded : OnCollapsed;
    if (handler)
        handler(Node);
}

void TScreenObjectsTreeView::ShowExpandedState(TVirtualNode* Node) {
    if (Node == root_.get())
        return;
    const TChangeScope scope(changing_);
    const QModelIndex index = IndexOfNode(Node);
    if (isExpanded(index) != Node->expanded_)
        setExpanded(index, Node->expanded_);
}

void TScreenObjectsTreeView::ViewExpanded(const QModelIndex& Index, bool Value) {
    TVirtualNode* node = NodeOfIndex(Index);
    // Lets through just the user's changes: the program's run inside a TChangeScope and raise
    // their own event in SetExpanded.
    if (changing_ > 0 || node == nullptr || node->expanded_ == Value)
        return;
    node->expanded_ = Value;
    const auto& handler = Value ? OnExpanded : OnCollapsed;
    if (handler)
        handler(node);
}

// Replaces the selection but leaves the focused node as it is. Null or the root changes nothing
// and does not clear the selection.
void TScreenObjectsTreeView::SetSelected(TVirtualNode* Node) {
    if (Node == nullptr || Node == root_.get())
        return;
    const TChangeScope scope(changing_);
    selectionModel()->select(IndexOfNode(Node),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<TVirtualNode*> TScreenObjectsTreeView::SelectedNodes() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    std::vector<TVirtualNode*> nodes;
    for (const QModelIndex& row : rows) {
        if (TVirtualNode* node = NodeOfIndex(row))
            nodes.push_back(node);
    }
    return nodes;
}

PObjectNodeData TScreenObjectsTreeView::SelectedNodeData() const {
    const std::vector<TVirtualNode*> nodes = SelectedNodes();
    return nodes.empty() ? nullptr : nodes.front()->Data();
}

void TScreenObjectsTreeView::SetFocusedNode(TVirtualNode* Node) {
    if (Node == root_.get())
        Node = nullptr;
    // Set directly, because currentChanged leaves focused_ alone inside a change scope. A null
    // node gives an invalid index, which clears the current row.
    focused_ = Node;
    const TChangeScope scope(changing_);
    const QModelIndex index = IndexOfNode(Node);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (index.isValid())
        scrollTo(index);
}

// Pos is in viewport coordinates, as indexAt expects; the result is null where there is no row.
TVirtualNode* TScreenObjectsTreeView::GetNodeAt(QPoint Pos) const {
    return NodeOfIndex(indexAt(Pos));
}

// Makes the view ask the model again, and through it the text and image handlers, for this row
// alone.
void TScreenObjectsTreeView::RepaintNode(TVirtualNode* Node) {
    const QModelIndex index = IndexOfNode(Node);
    if (index.isValid())
        emit model_->dataChanged(index, index);
}

void TScreenObjectsTreeView::mousePressEvent(QMouseEvent* event) {
    // The base class goes first, so the handler already sees the selection and focus that the
    // press produced.
    QTreeView::mousePressEvent(event);
    if (OnMouseDown)
        OnMouseDown(event);
}

void TScreenObjectsTreeView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    if (OnMouseUp)
        OnMouseUp(event);
}

void TScreenObjectsTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // Takes over the user's focus moves; the methods that hold a change scope set focused_
    // themselves where needed.
    if (changing_ == 0)
        focused_ = NodeOfIndex(current);
}
