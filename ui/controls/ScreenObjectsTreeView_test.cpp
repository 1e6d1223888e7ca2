/*
 * Builds small node trees, drives them through the control's public calls or simulated mouse
 * input, and compares texts gathered by the On... callbacks with fixed lists. Rows are read back
 * through the Qt model as well as the nodes, so a node tree and view that drift apart show up as a
 * failure. The deletion tests let the OnFreeNode handler call DeleteNode itself, which makes the
 * order of notifications and the lowered child counts the main subject. Node pointers stay usable
 * across sorting and moving, but not after the node or an ancestor has been deleted.
 */
#include "ui/controls/ScreenObjectsTreeView.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// A null parent adds a top-level node. The new node is returned so that calls can be nested to
// build a branch.
TVirtualNode* Add(TScreenObjectsTreeView& tree, TVirtualNode* parent, const QString& text,
                  TObjectNodeType type = ntCamera) {
    TVirtualNode* node = tree.AddChild(parent);
    node->Data()->NodeText = text;
    node->Data()->NodeType = type;
    return node;
}

// The texts of a node's children as the view shows them.
QStringList Shown(const TScreenObjectsTreeView& tree, const QModelIndex& parent = {}) {
    // Reads through the model's rowCount and index, not through TVirtualNode, so it checks what
    // the view is told. The default invalid index stands for the invisible root and yields the
    // top-level rows.
    QStringList texts;
    for (int row = 0; row < tree.model()->rowCount(parent); ++row)
        texts << tree.model()->index(row, 0, parent).data().toString();
    return texts;
}

TEST(ObjectNodeData, ClearAndKinds) {
    // The values follow the field order NodeType, ID, Data, NodeText, NodeImgIndex. The picture
    // starts at 8 so that the return to -1 is visible.
    TObjectNodeData data{ntCamera, QStringLiteral("ref"), nullptr, QStringLiteral("Cam"), 8};
    data.Clear();
    EXPECT_EQ(data.NodeType, ntNone);
    EXPECT_TRUE(data.ID.isEmpty());
    EXPECT_TRUE(data.NodeText.isEmpty());
    EXPECT_EQ(data.NodeImgIndex, -1);

    struct Case {
        TObjectNodeType type;
        bool view, root, group;
    };
    // The three answers exclude each other: no row has more than one true. ntServer counts as a
    // root like the folder kinds, ntCamerasGroup is the one group here, and ntNone is none of
    // them.
    const Case cases[] = {
        {ntNone, false, false, false},
        {ntServer, false, true, false},
        {ntCamerasRoot, false, true, false},
        {ntCamerasGroup, false, false, true},
        {ntCamera, false, false, false},
        {ntViewsRoot, false, true, false},
        {ntPrivateView, true, false, false},
        {ntPublicView, true, false, false},
        {ntMapsRoot, false, true, false},
        {ntMap, false, false, false},
        {ntAnalyticsConfigurationsRoot, false, true, false},
        {ntLPRConfigurationsRoot, false, true, false},
        {ntWebPagesRoot, false, true, false},
        {ntWebPage, false, false, false},
        {ntOperationalMapsRoot, false, true, false},
        {ntOperationalMap, false, false, false},
    };
    // Only NodeType changes between rows. The cast prints the failing kind as a number.
    for (const Case& c : cases) {
        data.NodeType = c.type;
        EXPECT_EQ(data.IsView(), c.view) << int(c.type);
        EXPECT_EQ(data.IsRoot(), c.root) << int(c.type);
        EXPECT_EQ(data.IsGroup(), c.group) << int(c.type);
    }
}

// The frame's clean-up: a parent left without children goes too.
struct FreeLog {
    // Logs each freed node as "text/children left in its parent", then deletes a parent that has
    // become empty. That nested DeleteNode fires this handler again, one level further up.
    explicit FreeLog(TScreenObjectsTreeView& tree) {
        tree.OnFreeNode = [this, &tree](TVirtualNode* node) {
            TVirtualNode* parent = node->Parent();
            // ASSERT_NE returns from the lambda on failure, which keeps a null parent from being
            // used below. It compiles only because the lambda returns void.
            ASSERT_NE(parent, nullptr) << "a freed node knows its parent";
            // Logged before the parent is deleted, so a child stands ahead of its ancestors in the
            // list.
            freed << QStringLiteral("%1/%2").arg(node->Data()->NodeText).arg(parent->ChildCount());
            // The root is left out because it can also reach a count of 0. When the parent is
            // itself being deleted, the call is ignored.
            if (parent != tree.RootNode() && parent->ChildCount() == 0)
                tree.DeleteNode(parent);
        };
    }
    QStringList freed;
};

TEST(ScreenObjectsTreeView, DeletingTheLastChildDeletesEveryEmptyAncestor) {
    TScreenObjectsTreeView tree;
    FreeLog log(tree);
    TVirtualNode* a = Add(tree, nullptr, QStringLiteral("A"), ntCamerasRoot);
    TVirtualNode* b = Add(tree, a, QStringLiteral("B"), ntCamerasGroup);
    TVirtualNode* c1 = Add(tree, b, QStringLiteral("C1"));
    Add(tree, b, QStringLiteral("C2"));
    Add(tree, nullptr, QStringLiteral("Maps"), ntMapsRoot);

    // B had two children, so C1 is logged with 1 left and the handler lets B live.
    tree.DeleteNode(c1);
    EXPECT_EQ(log.freed, QStringList{QStringLiteral("C1/1")});
    EXPECT_EQ(Shown(tree, tree.IndexOfNode(b)), QStringList{QStringLiteral("C2")});

    // Removing C2 leaves B with 0, so the handler deletes B. That leaves A with 0, so A goes as
    // well. A's parent is the root, which still holds Maps, hence "A/1" and the end of the chain.
    // The pointers a and b are dead from here on.
    tree.DeleteNode(b->Child(0));
    // The parent count is already lowered when a node is freed.
    EXPECT_EQ(log.freed, (QStringList{QStringLiteral("C1/1"), QStringLiteral("C2/0"), QStringLiteral("B/0"),
                                      QStringLiteral("A/1")}));
    EXPECT_EQ(Shown(tree), QStringList{QStringLiteral("Maps")});
    tree.DeleteNode(tree.RootNode());
    EXPECT_EQ(tree.RootNode()->ChildCount(), 1) << "the root is never deleted";
}

TEST(ScreenObjectsTreeView, DeletingAFolderFreesItsChildrenFirstAndOnlyOnce) {
    TScreenObjectsTreeView tree;
    FreeLog log(tree);
    TVirtualNode* a = Add(tree, nullptr, QStringLiteral("A"), ntCamerasRoot);
    TVirtualNode* b = Add(tree, a, QStringLiteral("B"), ntCamerasGroup);
    Add(tree, b, QStringLiteral("C1"));
    Add(tree, b, QStringLiteral("C2"));
    // Children go last to first: C2 leaves 1 in B and C1 leaves 0. The handler then asks to delete
    // B, and later A, but both are already being deleted, so each appears in the list once.
    tree.DeleteNode(a);
    EXPECT_EQ(log.freed, (QStringList{QStringLiteral("C2/1"), QStringLiteral("C1/0"), QStringLiteral("B/0"),
                                      QStringLiteral("A/0")}));
    EXPECT_EQ(tree.model()->rowCount({}), 0);

    // The inner Add returns X, which becomes the parent of Y.
    Add(tree, Add(tree, nullptr, QStringLiteral("X")), QStringLiteral("Y"));
    log.freed.clear();
    // Clear also reports through OnFreeNode. At "Y/0" the handler asks to delete X in the middle
    // of the clearing, and X must still be logged just once.
    tree.Clear();
    EXPECT_EQ(log.freed, (QStringList{QStringLiteral("Y/0"), QStringLiteral("X/0")}));
    EXPECT_EQ(tree.model()->rowCount({}), 0);
}

TEST(ScreenObjectsTreeView, SortsEveryLevelAndMovesKeepTheExpansion) {
    TScreenObjectsTreeView tree;
    // Case-sensitive comparison of the texts. Nodes are added in descending order below, so an
    // unsorted level would be noticed.
    tree.OnCompareNodes = [](TVirtualNode* a, TVirtualNode* b) {
        return QString::compare(a->Data()->NodeText, b->Data()->NodeText);
    };
    QStringList expanded;
    tree.OnExpanded = [&expanded](TVirtualNode* node) { expanded << node->Data()->NodeText; };
    TVirtualNode* z = Add(tree, nullptr, QStringLiteral("Z"));
    TVirtualNode* a = Add(tree, nullptr, QStringLiteral("A"));
    Add(tree, z, QStringLiteral("z2"));
    Add(tree, z, QStringLiteral("z1"));
    TVirtualNode* inner = Add(tree, a, QStringLiteral("inner"));
    Add(tree, inner, QStringLiteral("leaf"));
    tree.FullExpand();
    // Z, A and inner have children. The childless z1, z2 and leaf fire no event.
    EXPECT_EQ(expanded.size(), 3);
    tree.SortTree();
    EXPECT_EQ(Shown(tree), (QStringList{QStringLiteral("A"), QStringLiteral("Z")}));
    // Sorting reorders the owning pointers and leaves the nodes where they are in memory, so z is
    // still valid. Its row has changed, so its index is asked for again.
    EXPECT_EQ(Shown(tree, tree.IndexOfNode(z)), (QStringList{QStringLiteral("z1"), QStringLiteral("z2")}));

    // MoveTo appends and doesn't sort: "inner" would come before "z1" in text order, yet it's
    // expected last.
    tree.MoveTo(inner, z);
    EXPECT_EQ(inner->Parent(), z);
    EXPECT_EQ(Shown(tree, tree.IndexOfNode(z)).last(), QStringLiteral("inner"));
    // The node's own flag and the view's expanded state are kept separately, so both are checked
    // after the move.
    EXPECT_TRUE(inner->Expanded());
    EXPECT_TRUE(tree.isExpanded(tree.IndexOfNode(inner)));
    // inner is now a child of z, so this move would make z its own ancestor and cut the branch off
    // the root. It must leave z where it is.
    tree.MoveTo(z, inner);
    EXPECT_EQ(z->Parent(), tree.RootNode()) << "a node cannot move under itself";
}

TEST(ScreenObjectsTreeView, CollapsesEverythingAndReportsTheSelectedNode) {
    TScreenObjectsTreeView tree;
    TVirtualNode* folder = Add(tree, nullptr, QStringLiteral("Folder"), ntCamerasRoot);
    TVirtualNode* group = Add(tree, folder, QStringLiteral("Group"), ntCamerasGroup);
    TVirtualNode* camera = Add(tree, group, QStringLiteral("Camera"));
    tree.FullExpand();
    QStringList collapsed;
    // Connected after FullExpand, so the list holds just the events of the collapse.
    tree.OnCollapsed = [&collapsed](TVirtualNode* node) { collapsed << node->Data()->NodeText; };
    tree.FullCollapse();
    // Sorted because the order in which nodes collapse isn't part of the check. Camera has no
    // children and must not appear.
    collapsed.sort();
    EXPECT_EQ(collapsed, (QStringList{QStringLiteral("Folder"), QStringLiteral("Group")}));
    EXPECT_FALSE(tree.isExpanded(tree.IndexOfNode(folder)));
    EXPECT_FALSE(group->Expanded());

    EXPECT_EQ(tree.SelectedNodeData(), nullptr);
    EXPECT_TRUE(tree.SelectedNodes().empty());
    tree.SetSelected(camera);
    EXPECT_EQ(tree.SelectedNodeData(), camera->Data());
    // Selecting a second node replaces the first, so the list holds group alone.
    tree.SetSelected(group);
    EXPECT_EQ(tree.SelectedNodes(), std::vector<TVirtualNode*>{group});
    // This deletes camera too, so both pointers are dead afterwards. The selection must become
    // empty, not pass to Folder.
    tree.DeleteNode(group);
    EXPECT_EQ(tree.SelectedNodeData(), nullptr) << "a deleted node is no longer selected";
}

TEST(ScreenObjectsTreeView, UserClicksFocusAndToggleNodes) {
    TScreenObjectsTreeView tree;
    // Gives both rows room inside the viewport, so their centres can be clicked.
    tree.resize(300, 200);
    TVirtualNode* folder = Add(tree, nullptr, QStringLiteral("Folder"), ntCamerasRoot);
    TVirtualNode* camera = Add(tree, folder, QStringLiteral("Camera"));
    QStringList events;
    tree.OnExpanded = [&events](TVirtualNode* node) {
        events << QStringLiteral("+") + node->Data()->NodeText;
    };
    tree.OnCollapsed = [&events](TVirtualNode* node) {
        events << QStringLiteral("-") + node->Data()->NodeText;
    };
    tree.OnNodeDblClick = [&events](TVirtualNode* node) {
        events << QStringLiteral("2") + node->Data()->NodeText;
    };
    tree.show();
    // Row rectangles and mouse input need a window that is shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));

    const QPoint folderAt = tree.visualRect(tree.IndexOfNode(folder)).center();
    // A double click as the window system delivers it: press, release, double click, release.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, folderAt);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, folderAt);
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, folderAt);
    EXPECT_TRUE(folder->Expanded());
    // Measured only now because a row under a collapsed parent has no rectangle. The double click
    // has to have expanded Folder first.
    const QPoint cameraAt = tree.visualRect(tree.IndexOfNode(camera)).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, cameraAt);
    EXPECT_EQ(tree.FocusedNode(), camera);
    EXPECT_EQ(tree.GetNodeAt(cameraAt), camera);
    tree.SetExpanded(folder, false);
    // The double click is reported before the expansion it causes. Plain clicks add nothing, and
    // the collapse made by SetExpanded is reported just like one made by the user.
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("2Folder"), QStringLiteral("+Folder"), QStringLiteral("-Folder")}));

    // Focus is set again so that the last check starts from a known state, whatever the collapse
    // did to it.
    tree.SetFocusedNode(camera);
    tree.DeleteNode(camera);
    EXPECT_EQ(tree.FocusedNode(), nullptr) << "no neighbour takes the focus of a deleted node";
}

} // namespace
