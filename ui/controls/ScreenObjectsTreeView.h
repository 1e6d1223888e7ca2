// TScreenObjectsTreeView: the tree of the object selection frame, with the node kinds and the node
// data record the frame keeps in each node.
//
// The tree is a QTreeView over a node tree of its own (TVirtualNode), which the frame changes
// node by node: add a child, delete a node with its children, move a node, sort every level by
// a comparison, expand and focus nodes. The view only presents that node tree.
//
// Contract:
//  1. A widget of the main thread; it owns its nodes and their data.
//  2. Deleting a node deletes its children first (last to first), then takes the node out of its
//     parent and fires OnFreeNode for it: the parent's child count is already lowered and the node
//     still knows its parent, so a handler may delete a parent left without children. A node that
//     is being deleted ignores a second DeleteNode; the invisible root is never deleted.
//  3. OnExpanded and OnCollapsed fire whenever a node's expanded state changes, by the program or
//     by the user. The focused node is the frame's choice only: deleting it leaves no node focused.
//  4. BeginUpdate and EndUpdate nest; the view is not painted in between.
//  5. Nothing here raises; null nodes are ignored.
#pragma once

#include "platform/base/Object.h"

#include <QTreeView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TImageList;
class TScreenObjectsTreeModel;

// The node kinds; their order is the order of the frame's first-level folders.
enum TObjectNodeType : std::uint8_t {
    ntNone,
    ntServer,
    ntCamerasRoot,
    ntCamerasGroup,
    ntCamera,
    ntViewsRoot,
    ntPrivateView,
    ntPublicView,
    ntMapsRoot,
    ntMap,
    ntAnalyticsConfigurationsRoot,
    ntAnalyticsConfiguration,
    ntLPRConfigurationsRoot,
    ntLPRConfiguration,
    ntWebPagesRoot,
    ntWebPage,
    ntOperationalMapsRoot,
    ntOperationalMap,
};

struct TObjectNodeData {
    TObjectNodeType NodeType = ntNone;
    QString ID;
    // The frame's entry the node shows (not owned), or none.
    TObject* Data = nullptr;
    QString NodeText;
    int NodeImgIndex = -1;

    void Clear();
    bool IsView() const;
    bool IsRoot() const;
    bool IsGroup() const;
};
using PObjectNodeData = TObjectNodeData*;

class TVirtualNode {
public:
    TVirtualNode* Parent() const { return parent_; }
    int ChildCount() const { return int(children_.size()); }
    TVirtualNode* Child(int Index) const { return children_[std::size_t(Index)].get(); }
    // The node's place among its siblings.
    int Index() const;
    bool Expanded() const { return expanded_; }
    // None for the invisible root.
    PObjectNodeData Data() const { return data_.get(); }

private:
    friend class TScreenObjectsTreeView;
    friend class TScreenObjectsTreeModel;

    TVirtualNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TVirtualNode>> children_;
    std::unique_ptr<TObjectNodeData> data_;
    bool expanded_ = false;
    bool deleting_ = false;
};

class TScreenObjectsTreeView : public QTreeView {
public:
    explicit TScreenObjectsTreeView(QWidget* parent = nullptr);
    ~TScreenObjectsTreeView() override;

    // The invisible root: the parent of the top-level nodes.
    TVirtualNode* RootNode() const { return root_.get(); }
    // A new last child of Parent (the root for none) with cleared data.
    TVirtualNode* AddChild(TVirtualNode* Parent);
    void DeleteNode(TVirtualNode* Node);
    // Moves Node (with its children) to be the last child of Target.
    void MoveTo(TVirtualNode* Node, TVirtualNode* Target);
    // Deletes every node.
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }
    // Sorts every level in ascending order of OnCompareNodes (stable).
    void SortTree();
    // Expands every node that has children.
    void FullExpand();
    // Collapses every expanded node.
    void FullCollapse();
    void SetExpanded(TVirtualNode* Node, bool Value);
    void SetSelected(TVirtualNode* Node);
    // The selected nodes (one at most: the tree selects one row at a time).
    std::vector<TVirtualNode*> SelectedNodes() const;
    // The data of the first selected node; none without a selection.
    PObjectNodeData SelectedNodeData() const;
    TVirtualNode* FocusedNode() const { return focused_; }
    void SetFocusedNode(TVirtualNode* Node);
    // The node under a point of the viewport, or none.
    TVirtualNode* GetNodeAt(QPoint Pos) const;
    // Shows the node's text and picture again.
    void RepaintNode(TVirtualNode* Node);
    // The model index of a node (invalid for the root), for tests that drive the view.
    QModelIndex IndexOfNode(TVirtualNode* Node) const;
    // The pictures that OnGetImageIndex picks from (not owned).
    void SetImages(const TImageList* Images);

    // Negative, 0 or positive.
    std::function<int(TVirtualNode* Node1, TVirtualNode* Node2)> OnCompareNodes;
    std::function<void(TVirtualNode* Node)> OnExpanded;
    std::function<void(TVirtualNode* Node)> OnCollapsed;
    std::function<void(TVirtualNode* Node)> OnFreeNode;
    std::function<QString(TVirtualNode* Node)> OnGetText;
    std::function<int(TVirtualNode* Node)> OnGetImageIndex;
    std::function<void(TVirtualNode* Node)> OnNodeDblClick;
    std::function<void(QMouseEvent* Event)> OnMouseDown;
    std::function<void(QMouseEvent* Event)> OnMouseUp;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class TScreenObjectsTreeModel;

    TVirtualNode* NodeOfIndex(const QModelIndex& Index) const;
    void SortChildren(TVirtualNode* Node);
    // Expands every node that has children, or collapses every node.
    void SetAllExpanded(bool Value);
    void ViewExpanded(const QModelIndex& Index, bool Value);
    void ShowExpandedState(TVirtualNode* Node);

    std::unique_ptr<TVirtualNode> root_;
    std::unique_ptr<TScreenObjectsTreeModel> model_;
    const TImageList* images_ = nullptr;
    TVirtualNode* focused_ = nullptr;
    int updateCount_ = 0;
    // Set while the program changes the nodes: the view's own reactions (moving the current
    // index off a removed row, expanding) are not the user's.
    int changing_ = 0;
    // Set while Clear empties the tree inside one model reset.
    bool resetting_ = false;
};
