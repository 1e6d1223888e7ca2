/*
 * Drives the frame through its public calls and compares the tree it shows as indented lines of
 * text. A test fills the frame through the fixture, changes a list, the filter or a setting, and
 * moves the fake clock past whatever delay applies. It then reads the result from the view's model
 * or from the nodes. Expected orders depend on the default locale, which the fixture sets for each
 * test and puts back afterwards. The last two tests need no frame: they check the object list with
 * its index, and the table of pictures and node kinds.
 */
#include "ui/screens/ScreenObjectSelectionList.h"
#include "ui/screens/testing/NumberedIds.h"

#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/KestSearchEdit.h"
#include "ui/screens/ScreenViewID.h"

#include "foundation/util/PackedStrings.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRadioButton>
#include <QTest>

namespace {

// Group identifiers lie apart from those the tests give to objects (1 to 9, 50, 51, 60, 200 and
// up), so a comparison of identifiers cannot mistake one for the other.
const TDUID kGroupA = Id(100);
const TDUID kGroupB = Id(101);

// The tree as the view shows it: one line per node, indented by depth, "+" before an expanded
// folder.
QStringList Dump(const TScreenObjectsTreeView& tree) {
    QStringList lines;
    // A std::function held by name, because the lambda calls itself through the captured
    // reference. It reads rows in model order, so a sort that is still pending shows up as the old
    // order.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int row = 0; row < tree.model()->rowCount(parent); ++row) {
            const QModelIndex index = tree.model()->index(row, 0, parent);
            // The mark needs both children and the expanded state, so a leaf has no "+" even if
            // the view were to count it as expanded.
            const bool folder = tree.model()->rowCount(index) > 0;
            lines << QString(depth * 2, QLatin1Char(' ')) + (folder && tree.isExpanded(index) ? "+" : "") +
                         index.data().toString();
            // Descends into folded folders too. A collapsed folder therefore loses only its "+",
            // while a removed one loses its lines, and the tests can tell the two apart.
            walk(index, depth + 1);
        }
    };
    walk({}, 0);
    return lines;
}

// Depth first, the first node with exactly this text, or null; the given parent's own text is not
// compared. The text is the displayed one, so with the default style a camera is found as "Cam 2
// (Gate)" and not as "Cam 2".
TVirtualNode* FindNode(TVirtualNode* parent, const QString& text) {
    for (int i = 0; i < parent->ChildCount(); ++i) {
        TVirtualNode* child = parent->Child(i);
        if (child->Data()->NodeText == text)
            return child;
        if (TVirtualNode* found = FindNode(child, text))
            return found;
    }
    return nullptr;
}

// The frame is a member, so it is built before SetUp runs and destroyed after TearDown, when the
// earlier locale is already back. The locale and the server-name handler set in SetUp reach it
// only through calls made later.
class ScreenObjectSelectionList : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        // A default-constructed QLocale is a copy of the current default, so it has to be taken
        // before the next line replaces that default.
        previousLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // Supplies the text of the server folders: the identifier "S1" used by the sample reads
        // "Server S1" in the tree.
        frame.OnGetServerName = [](TF_ScreenObjectSelectionList*, const QString& ID, QString& Name) {
            Name = QStringLiteral("Server ") + ID;
        };
    }
    void TearDown() override {
        // The default locale belongs to the whole process; left changed, it would alter the sort
        // order in other tests of the same program.
        QLocale::setDefault(previousLocale_);
        FakeTimeTest::TearDown();
    }

    // Id 0 gives a camera without an identifier. Calling again with a known id changes that camera
    // instead of adding one, and an omitted group then moves it out of the group it was in.
    TObjectListSystemObjectData* AddCamera(const QString& name, int id, const TDUID& group = {},
                                           const QString& description = {}) {
        return frame.AddSystemObject(soCamera, true, id ? Id(id) : TDUID(), name, description, stNormal,
                                     ccsNone, group, QStringLiteral("S1"));
    }
    // Two cameras in group B under group A, and a map.
    void LoadSample() {
        // Parents come before children and groups before cameras, because an object whose group is
        // unknown would be placed directly in its type folder.
        frame.AddSystemObjectGroup(soCameraGroup, kGroupA, QStringLiteral("A"), {});
        frame.AddSystemObjectGroup(soCameraGroup, kGroupB, QStringLiteral("B"), kGroupA);
        // Added in reverse name order, so a dump with "Cam 1" first shows that sorting took place.
        AddCamera(QStringLiteral("Cam 2"), 2, kGroupB, QStringLiteral("Gate"));
        AddCamera(QStringLiteral("Cam 1"), 1, kGroupB, QStringLiteral("Hall"));
        frame.AddSystemObject(soMap, true, Id(50), QStringLiteral("Plant"), QStringLiteral("Floor"), stNormal,
                              ccsNone, {}, QStringLiteral("S1"));
        // Sorting directly spares the tests the wait for the delayed sort.
        frame.Sort();
        frame.ExpandAll();
    }
    // Moves the fake clock on by 510 ms after setting the text, so that the dump that follows sees
    // the filtered tree.
    void Filter(const QString& text) {
        frame.edtObjectFilter->setText(text);
        Run(510);
    }
    TVirtualNode* Node(const QString& text) { return FindNode(frame.tvObjects->RootNode(), text); }

    TF_ScreenObjectSelectionList frame;

private:
    QLocale previousLocale_;
};

// Switches to the server view and back. Views belong to no server, so "Mosaicos" stays at the top
// level beside "Server S1", while the type folders move one level down.
TEST_F(ScreenObjectSelectionList, ShowsObjectsInTypeAndGroupFoldersByObjectOrByServer) {
    LoadSample();
    const QStringList byObject{"+Câmeras",           "  +A",   "    +B",         "      Cam 1 (Hall)",
                               "      Cam 2 (Gate)", "+Mapas", "  Plant (Floor)"};
    EXPECT_EQ(Dump(*frame.tvObjects), byObject);

    frame.rbObjectsListServer->setChecked(true);
    EXPECT_TRUE(frame.ViewByServer());
    frame.AddView(EncodeScreenViewID(QStringLiteral("Lobby"), vkUserView), QString(), 3);
    frame.Sort();
    frame.ExpandAll();
    EXPECT_EQ(Dump(*frame.tvObjects),
              (QStringList{"+Server S1", "  +Câmeras", "    +A", "      +B", "        Cam 1 (Hall)",
                           "        Cam 2 (Gate)", "  +Mapas", "    Plant (Floor)", "+Mosaicos", "  Lobby"}));

    // Neither Sort nor ExpandAll is called after switching back, so both the order and the
    // expanded folders must come from the rebuilt tree itself. The view is cleared because the
    // first dump was taken without it.
    frame.rbObjectsListObject->setChecked(true);
    frame.ClearViews();
    EXPECT_EQ(Dump(*frame.tvObjects), byObject) << "the folders expanded by object come back as they were";
}

TEST_F(ScreenObjectSelectionList, FiltersByNameDescriptionOrGroupChainAndRestoresTheExpansion) {
    LoadSample();
    AddCamera(QStringLiteral("Door"), 3, {}, QStringLiteral("Front"));
    // Only its description contains "cam", so the first filter case can show this page only if
    // descriptions are searched as well as names.
    frame.AddSystemObject(soWebPage, true, Id(60), QStringLiteral("Intranet"), QStringLiteral("Camera list"),
                          stNormal, ccsNone, {}, QStringLiteral("S1"));
    frame.Sort();
    // The user folds the group folders away.
    frame.tvObjects->SetExpanded(Node(QStringLiteral("A")), false);
    frame.tvObjects->SetExpanded(Node(QStringLiteral("B")), false);
    const QStringList folded = Dump(*frame.tvObjects);

    struct Case {
        QString filter;
        QStringList shown;
    };
    // While a filter is active the folders above a match appear open, even A and B, which were
    // folded by the user. "b" occurs in no object's name or description, so both cameras pass
    // through the name of their group alone.
    const Case cases[] = {
        {"cAM",
         {"+Câmeras", "  +A", "    +B", "      Cam 1 (Hall)", "      Cam 2 (Gate)", "+Página Web",
          "  Intranet (Camera list)"}},
        {"hall", {"+Câmeras", "  +A", "    +B", "      Cam 1 (Hall)"}},
        // A group's name lets everything under it through; blanks around the text do not count.
        {"  b  ", {"+Câmeras", "  +A", "    +B", "      Cam 1 (Hall)", "      Cam 2 (Gate)"}},
        {"front", {"+Câmeras", "  Door (Front)"}},
        {"nothing", {}},
    };
    // Each filter replaces the previous one without clearing it in between. The last case leaves
    // an empty tree, so the restored one has to be made entirely from the frame's lists.
    for (const Case& c : cases) {
        Filter(c.filter);
        EXPECT_EQ(Dump(*frame.tvObjects), c.shown) << c.filter.toStdString();
    }
    Filter(QString());
    EXPECT_EQ(Dump(*frame.tvObjects), folded) << "the expansion remembered before the filter comes back";
}

// On the fake clock the first rename falls at 0 ms and would sort at 1000. The second, at 600,
// moves that to 1600. The tree is still unsorted at 1200 and sorted at 1620.
TEST_F(ScreenObjectSelectionList, RenameResortsOneSecondAfterTheLastChange) {
    AddCamera(QStringLiteral("Alpha"), 1);
    AddCamera(QStringLiteral("Beta"), 2);
    frame.Sort();
    frame.ExpandAll();
    // The same id with another name renames the existing camera, whose node keeps its place until
    // the sort.
    AddCamera(QStringLiteral("Zulu"), 1);
    // An empty description still gets its parentheses in the default "name (description)" style.
    EXPECT_EQ(Dump(*frame.tvObjects), (QStringList{"+Câmeras", "  Zulu ()", "  Beta ()"}));
    Run(600);
    AddCamera(QStringLiteral("Charlie"), 2);
    Run(600);
    EXPECT_EQ(Dump(*frame.tvObjects), (QStringList{"+Câmeras", "  Zulu ()", "  Charlie ()"}))
        << "the second change postponed the sort";
    Run(420);
    EXPECT_EQ(Dump(*frame.tvObjects), (QStringList{"+Câmeras", "  Charlie ()", "  Zulu ()"}));
    EXPECT_EQ(frame.SystemObjects().List(soCamera)->Count(), 2) << "a rename changes the entry it names";
}

TEST_F(ScreenObjectSelectionList, EmptiedFoldersDisappear) {
    LoadSample();
    AddCamera(QStringLiteral("Cam 1"), 1, {}, QStringLiteral("Hall"));
    // Only the first four lines are compared, since the place of "Cam 1" directly under "Câmeras"
    // is not settled until the delayed sort.
    EXPECT_EQ(Dump(*frame.tvObjects).mid(0, 4),
              (QStringList{"+Câmeras", "  +A", "    +B", "      Cam 2 (Gate)"}));
    AddCamera(QStringLiteral("Cam 2"), 2, {}, QStringLiteral("Gate"));
    Run(1010);
    EXPECT_EQ(Dump(*frame.tvObjects),
              (QStringList{"+Câmeras", "  Cam 1 (Hall)", "  Cam 2 (Gate)", "+Mapas", "  Plant (Floor)"}))
        << "B went with its last camera, then A with B";

    const QString lobby = EncodeScreenViewID(QStringLiteral("Lobby"), vkUserView);
    frame.AddView(lobby, QString(), 3);
    EXPECT_NE(Node(QStringLiteral("Mosaicos")), nullptr);
    frame.ClearViews();
    EXPECT_EQ(Node(QStringLiteral("Mosaicos")), nullptr);
    // Clears one type only: the map folder goes with its last object, while the cameras and their
    // folder remain.
    frame.ClearSystemObjects(soMap);
    EXPECT_EQ(Node(QStringLiteral("Mapas")), nullptr);
    EXPECT_NE(Node(QStringLiteral("Câmeras")), nullptr);
}

TEST_F(ScreenObjectSelectionList, DeletesUpdatesAndReportsObjectsOneByOne) {
    LoadSample();
    const QString lobby = EncodeScreenViewID(QStringLiteral("Lobby"), vkUserView);
    frame.AddView(lobby, QString(), 3);
    frame.Sort();
    frame.ExpandAll();
    QStringList removed;
    // The handler refers to a local that ends before the frame does. That relies on the rule that
    // events do not fire while the frame is destroyed.
    frame.OnObjectRemoved = [&removed](TF_ScreenObjectSelectionList*, TObjectListSystemObjectData* Data) {
        removed << Data->Name;
    };

    struct Step {
        const char* name;
        std::function<void()> act;
        QStringList shown;
    };
    // The steps build on one another, each starting from the tree the previous one left, so their
    // order matters.
    const Step steps[] = {
        {"an unknown view or object changes nothing",
         [&] {
             // The identifier is right but the screen style is 4 instead of 3. A view is known by
             // both, so nothing may be deleted.
             frame.DeleteView(lobby, 4);
             frame.DeleteSystemObject(soCamera, Id(9), QStringLiteral("Cam 9"), QStringLiteral("S1"));
         },
         {"+Câmeras", "  +A", "    +B", "      Cam 1 (Hall)", "      Cam 2 (Gate)", "+Mosaicos", "  Lobby",
          "+Mapas", "  Plant (Floor)"}},
        {"the last view takes its folder along",
         [&] { frame.DeleteView(lobby, 3); },
         {"+Câmeras", "  +A", "    +B", "      Cam 1 (Hall)", "      Cam 2 (Gate)", "+Mapas",
          "  Plant (Floor)"}},
        {"an object found by identifier and server, whatever the name",
         [&] { frame.DeleteSystemObject(soCamera, Id(1), QStringLiteral("old name"), QStringLiteral("S1")); },
         {"+Câmeras", "  +A", "    +B", "      Cam 2 (Gate)", "+Mapas", "  Plant (Floor)"}},
        {"a deleted group moves its objects up at the rebuild",
         [&] {
             // B names the deleted A as its parent, so at the rebuild, due after 2000 ms, B moves
             // up into the type folder and takes its camera with it.
             frame.DeleteSystemObjectGroup(soCameraGroup, kGroupA);
             Run(2010);
         },
         {"+Câmeras", "  +B", "    Cam 2 (Gate)", "+Mapas", "  Plant (Floor)"}},
        {"collapsing everything",
         [&] {
             // After folding, the nested lines are still listed, because the dump descends into
             // closed folders; only the "+" marks are gone.
             frame.CollapseAll();
             frame.ExpandAll();
             frame.CollapseAll();
         },
         {"Câmeras", "  B", "    Cam 2 (Gate)", "Mapas", "  Plant (Floor)"}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Dump(*frame.tvObjects), step.shown) << step.name;
    }
    // Neither the unknown "Cam 9" nor the rebuild after the group's deletion may be reported as a
    // removal. The name is the stored "Cam 1", not the "old name" passed to the call.
    EXPECT_EQ(removed, QStringList{QStringLiteral("Cam 1")});
    EXPECT_EQ(frame.SystemObjects().List(soCamera)->Count(), 1);
    EXPECT_EQ(frame.Views().Count(), 0);

    frame.ExpandAll();
    // Looked up only now because the rebuild above made the nodes anew. The status change below
    // must update this same node in place.
    TVirtualNode* camera = Node(QStringLiteral("Cam 2 (Gate)"));
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(frame.UpdateSystemObjectStatus(soCamera, Id(2), QStringLiteral("Cam 2"), QStringLiteral("S1"),
                                               ccsMotionRecording));
    EXPECT_EQ(camera->Data()->NodeImgIndex,
              TSystemObjectInfo::ImageIndex(soCamera, stNormal, ccsMotionRecording));
    // Each object type has a list of its own, so the camera's identifier and name are unknown
    // among the maps.
    EXPECT_FALSE(frame.UpdateSystemObjectStatus(soMap, Id(2), QStringLiteral("Cam 2"), QStringLiteral("S1"),
                                                ccsDisabled));

    EXPECT_TRUE(frame.GetSelectedObjects().isEmpty());
    frame.tvObjects->SetSelected(Node(QStringLiteral("Mapas")));
    EXPECT_TRUE(frame.GetSelectedObjects().isEmpty()) << "a folder is no object";
    frame.tvObjects->SetSelected(camera);
    const TObjectListSystemObjectRecordDataArray selected = frame.GetSelectedObjects();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].ObjectType, soCamera);
    EXPECT_EQ(selected[0].DUID, Id(2));
    EXPECT_EQ(selected[0].Name, QStringLiteral("Cam 2"));
    EXPECT_EQ(selected[0].Description, QStringLiteral("Gate"));
    EXPECT_EQ(selected[0].Status, ccsMotionRecording);
    EXPECT_EQ(selected[0].GroupID, kGroupB);
}

TEST_F(ScreenObjectSelectionList, SettingsChangeTheTextTheObjectsShownTheFilterAndTheMenu) {
    LoadSample();
    frame.AddSystemObject(soMap, false, Id(51), QStringLiteral("Yard"), QStringLiteral("Off"), stNormal,
                          ccsNone, {}, QStringLiteral("S1"));
    frame.Sort();
    frame.ExpandAll();
    struct Step {
        const char* name;
        std::function<void()> act;
        QStringList shown;
    };
    // By name the cameras read Hall, Gate; by description Gate comes before Hall, which is why the
    // second step waits for the delayed sort. The third does not wait, so the order by name must
    // be back at once. "Yard" disappears there because it was added as not activated. Switching
    // the filter off leaves "plant" in the edit, so switching it on filters again without typing.
    const Step steps[] = {
        {"names only",
         [&] { frame.SetDisplayStyle(0); },
         {"+Câmeras", "  +A", "    +B", "      Cam 1", "      Cam 2", "+Mapas", "  Plant", "  Yard"}},
        {"descriptions only, sorted again a second later",
         [&] {
             frame.SetDisplayStyle(1);
             Run(1010);
         },
         {"+Câmeras", "  +A", "    +B", "      Gate", "      Hall", "+Mapas", "  Floor", "  Off"}},
        {"deactivated objects hidden",
         [&] {
             frame.SetDisplayStyle(2);
             frame.SetShowDeactivated(false);
         },
         {"+Câmeras", "  +A", "    +B", "      Cam 1 (Hall)", "      Cam 2 (Gate)", "+Mapas",
          "  Plant (Floor)"}},
        {"a filter typed", [&] { Filter(QStringLiteral("plant")); }, {"+Mapas", "  Plant (Floor)"}},
        {"the filter switched off shows everything",
         [&] { frame.SetFilterEnabled(false); },
         {"+Câmeras", "  +A", "    +B", "      Cam 1 (Hall)", "      Cam 2 (Gate)", "+Mapas",
          "  Plant (Floor)"}},
        {"and back on filters again", [&] { frame.SetFilterEnabled(true); }, {"+Mapas", "  Plant (Floor)"}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Dump(*frame.tvObjects), step.shown) << step.name;
    }
    frame.SetFilterEnabled(false);
    EXPECT_TRUE(frame.edtObjectFilter->isHidden());
    // The tree moves up by the 27 pixels between its two positions, 56 with the edit and 29
    // without.
    EXPECT_EQ(frame.tvObjects->y(), 29) << "the tree takes the edit's place";
    frame.SetFilterEnabled(true);
    EXPECT_EQ(frame.tvObjects->y(), 56);

    // A right click shows the menu only while it is enabled.
    frame.resize(303, 291);
    frame.show();
    // The click position comes from the item's rectangle in the view, so the window has to be on
    // screen and laid out before it is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    int menus = 0;
    // The handler counts calls and adds no entries. A menu left empty is not shown, so no popup
    // stays open over the second click.
    frame.OnPopupMenu = [&menus](TF_ScreenObjectSelectionList*, QMenu*) { ++menus; };
    const QPoint at =
        frame.tvObjects->visualRect(frame.tvObjects->IndexOfNode(Node(QStringLiteral("Mapas")))).center();
    frame.SetPopupEnabled(false);
    QTest::mouseClick(frame.tvObjects->viewport(), Qt::RightButton, {}, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(menus, 0);
    frame.SetPopupEnabled(true);
    // The same click at the same point as before, so the setting alone accounts for the difference
    // in the count.
    QTest::mouseClick(frame.tvObjects->viewport(), Qt::RightButton, {}, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(menus, 1);
}

// "Zone" comes before "Aardvark" because group folders precede objects. "Éclair" falls between
// "Aardvark" and "Ezra" by locale collation, whereas comparison by character code would put it
// after every unaccented name.
TEST_F(ScreenObjectSelectionList, SortsGroupsFirstPublicViewsFirstAndTypeFoldersInTheirOrder) {
    frame.AddSystemObjectGroup(soCameraGroup, kGroupA, QStringLiteral("Zone"), {});
    AddCamera(QStringLiteral("Éclair"), 1);
    AddCamera(QStringLiteral("Ezra"), 2);
    AddCamera(QStringLiteral("Aardvark"), 3);
    AddCamera(QStringLiteral("Zebra"), 4, kGroupA);
    // Added in exactly the reverse of the expected folder order, and all named "x", so neither the
    // order of adding nor the names can produce the expected result.
    for (TSystemObjectType type :
         {soOperationalMap, soWebPage, soLPRConfiguration, soAnalyticsConfiguration, soMap})
        frame.AddSystemObject(type, true, Id(200 + type), QStringLiteral("x"), QString(), stNormal, ccsNone,
                              {}, QString());
    // Added as "b user", "Z public", "A user". The public view must come first in spite of its Z,
    // and the other two follow without regard to case.
    frame.AddView(EncodeScreenViewID(QStringLiteral("b user"), vkUserView), QString(), 1);
    frame.AddView(EncodeScreenViewID(QStringLiteral("Z public"), vkPublicView), QString(), 1);
    frame.AddView(EncodeScreenViewID(QStringLiteral("A user"), vkUserView), QString(), 1);
    frame.Sort();
    frame.ExpandAll();
    EXPECT_EQ(Dump(*frame.tvObjects), (QStringList{"+Câmeras",
                                                   "  +Zone",
                                                   "    Zebra ()",
                                                   "  Aardvark ()",
                                                   "  Éclair ()",
                                                   "  Ezra ()",
                                                   "+Mosaicos",
                                                   "  Z public",
                                                   "  A user",
                                                   "  b user",
                                                   "+Mapas",
                                                   "  x ()",
                                                   "+Analítico",
                                                   "  x ()",
                                                   "+LPR",
                                                   "  x ()",
                                                   "+Página Web",
                                                   "  x ()",
                                                   "+Mapas Operacionais",
                                                   "  x ()"}));
    // The list finds each view's place when it is added, so its order does not depend on sorting
    // the tree.
    EXPECT_EQ(frame.Views().GetItem(0)->ID, EncodeScreenViewID(QStringLiteral("Z public"), vkPublicView))
        << "the view list is kept in the same order";
}

TEST_F(ScreenObjectSelectionList, SelectedObjectAnswersForObjectsViewsAndGroupsOnly) {
    LoadSample();
    // Grouping by server puts a server folder in the tree, so its answer can be checked along with
    // those of the other folders.
    frame.rbObjectsListServer->setChecked(true);
    const QString lobby = EncodeScreenViewID(QStringLiteral("Lobby"), vkPublicView);
    frame.AddView(lobby, QString(), 3);
    frame.ExpandAll();
    struct Case {
        QString node;
        TSystemObjectType type;
        TDUID duid;
        QString name, server;
    };
    // Folders and servers answer soUnknown with empty fields. A group is added without any server,
    // so its "S1" has to come from the node. For the view, the name field carries the encoded
    // identifier and the server field the screen style, 3.
    const Case cases[] = {
        {"Server S1", soUnknown, {}, {}, {}},
        {"Câmeras", soUnknown, {}, {}, {}},
        {"Mosaicos", soUnknown, {}, {}, {}},
        {"A", soCameraGroup, kGroupA, "A", "S1"},
        {"Cam 1 (Hall)", soCamera, Id(1), "Cam 1", "S1"},
        {"Plant (Floor)", soMap, Id(50), "Plant", "S1"},
        {"Lobby", soPublicScreenView, {}, lobby, "3"},
    };
    for (const Case& c : cases) {
        TVirtualNode* node = Node(c.node);
        ASSERT_NE(node, nullptr) << c.node.toStdString();
        frame.tvObjects->SetFocusedNode(node);
        const TScreenObjectSelectionObjectData data = frame.SelectedObject();
        EXPECT_EQ(data.ObjectType, c.type) << c.node.toStdString();
        EXPECT_EQ(data.ObjectDUID, c.duid) << c.node.toStdString();
        EXPECT_EQ(data.ObjectName, c.name) << c.node.toStdString();
        EXPECT_EQ(data.ObjectServer, c.server) << c.node.toStdString();
    }
    frame.tvObjects->SetFocusedNode(nullptr);
    EXPECT_EQ(frame.SelectedObject().ObjectType, soUnknown);

    // A view reference whose screen style is no number names no view.
    TVirtualNode* view = Node(QStringLiteral("Lobby"));
    // Writes the reference into the node directly. "3x" begins with a digit but is not a number,
    // so it must be refused as a whole and not read as 3.
    view->Data()->ID = EncodeObjectReference(TDUID(), lobby, QStringLiteral("3x"));
    EXPECT_EQ(frame.NodeToSelectionData(view).ObjectType, soUnknown);
    TScreenObjectSelectionObjectData bad;
    bad.SetData(soPublicScreenView, {}, lobby, QStringLiteral("three"));
    // The focus was cleared above, so it remains empty only if this request selects nothing.
    frame.SetSelectedObject(bad);
    Run(10);
    EXPECT_EQ(frame.tvObjects->FocusedNode(), nullptr);
}

TEST_F(ScreenObjectSelectionList, SetSelectedObjectFocusesShownObjectsOnly) {
    LoadSample();
    TScreenObjectSelectionObjectData camera;
    camera.SetData(soCamera, Id(2), QStringLiteral("Cam 2"), QStringLiteral("S1"));
    TScreenObjectSelectionObjectData group;
    // A group is a valid answer of SelectedObject but cannot be asked for here, since the search
    // goes through the object lists.
    group.SetData(soCameraGroup, kGroupA, QStringLiteral("A"), QString());

    frame.SetSelectedObject(group);
    Run(10);
    EXPECT_EQ(frame.tvObjects->FocusedNode(), nullptr) << "groups are not in the object lists";
    // The filter hides the camera, so it has no node to focus although it is still in its list.
    Filter(QStringLiteral("plant"));
    frame.SetSelectedObject(camera);
    Run(10);
    EXPECT_EQ(frame.tvObjects->FocusedNode(), nullptr) << "the camera is hidden by the filter";
    Filter(QString());
    // Focusing is posted, not done within the call: the focus is still empty on return and set
    // once the main thread has run its pending work.
    frame.SetSelectedObject(camera);
    EXPECT_EQ(frame.tvObjects->FocusedNode(), nullptr) << "focusing waits for the batch under way";
    Run(10);
    EXPECT_EQ(frame.tvObjects->FocusedNode(), Node(QStringLiteral("Cam 2 (Gate)")));
    EXPECT_EQ(frame.SelectedObject().ObjectDUID, Id(2));
}

// The group is renamed from "B" to "Bay" and moved out of A. The old tree must still stand at 1990
// ms and the new one at 2010. The cameras refer to the group by identifier and so follow it.
TEST_F(ScreenObjectSelectionList, KnownGroupRebuildsTwoSecondsLater) {
    LoadSample();
    frame.AddSystemObjectGroup(soCameraGroup, kGroupB, QStringLiteral("Bay"), {});
    Run(1990);
    EXPECT_NE(Node(QStringLiteral("B")), nullptr);
    Run(20);
    EXPECT_EQ(Node(QStringLiteral("B")), nullptr);
    TVirtualNode* bay = Node(QStringLiteral("Bay"));
    ASSERT_NE(bay, nullptr);
    EXPECT_EQ(bay->Parent()->Data()->NodeText, QStringLiteral("Câmeras")) << "Bay left A";
    EXPECT_EQ(Node(QStringLiteral("A")), nullptr) << "A has nothing left to hold";

    frame.AddSystemObjectGroup(soUser, Id(300), QStringLiteral("Users"), {});
    frame.AddSystemObject(soUser, true, Id(301), QStringLiteral("Ana"), QString(), stNormal, ccsNone, {},
                          QString());
    EXPECT_EQ(frame.AddSystemObject(soUser, true, Id(301), QStringLiteral("Ana"), QString(), stNormal,
                                    ccsNone, {}, QString()),
              nullptr);
    // Waits longer than a rebuild takes to come due, so an ignored type or group that wrongly
    // caused one would show. The six lines are the cameras folder, Bay, two cameras, the maps
    // folder and the plant.
    Run(2010);
    EXPECT_EQ(Dump(*frame.tvObjects).size(), 6) << "other types and their groups are ignored";
}

// A and B name each other as parent. From the camera the chain runs A, B and then A again; it
// stops there, so B sits in the type folder with A beneath it.
TEST_F(ScreenObjectSelectionList, GroupCyclesEnd) {
    frame.AddSystemObjectGroup(soCameraGroup, kGroupA, QStringLiteral("A"), kGroupB);
    frame.AddSystemObjectGroup(soCameraGroup, kGroupB, QStringLiteral("B"), kGroupA);
    AddCamera(QStringLiteral("Cam"), 1, kGroupA);
    frame.ExpandAll();
    EXPECT_EQ(Dump(*frame.tvObjects), (QStringList{"+Câmeras", "  +B", "    +A", "      Cam ()"}));
    // A text that matches nothing is the hard case: the search through the group names finds no
    // reason to stop early and ends only if it notices the circle.
    Filter(QStringLiteral("zzz"));
    EXPECT_TRUE(Dump(*frame.tvObjects).isEmpty());
    // The camera's direct group is A, so it passes the filter only because the chain is followed
    // on to B.
    Filter(QStringLiteral("b"));
    EXPECT_EQ(Dump(*frame.tvObjects).last(), QStringLiteral("      Cam ()"));
}

TEST(ObjectListSystemObjectDataList, RefusesASecondIdentifierOfOneServerAndKeepsItsIndexInStep) {
    TObjectListSystemObjectDataList list;
    // The list owns an entry only once Add has accepted it. Releasing the pointer earlier would
    // leak a refused entry, and not releasing it after success would delete an accepted one twice.
    auto add = [&list](const QString& name, const TDUID& duid, const QString& server) {
        auto data = std::make_unique<TObjectListSystemObjectData>();
        data->Name = name;
        data->DUID = duid;
        data->ServerID = server;
        const int index = list.Add(data.get());
        if (index >= 0)
            data.release();
        return index;
    };
    EXPECT_GE(add(QStringLiteral("b"), Id(1), QStringLiteral("S1")), 0);
    EXPECT_EQ(add(QStringLiteral("a"), Id(1), QStringLiteral("S1")), -1);
    EXPECT_GE(add(QStringLiteral("a"), Id(1), QStringLiteral("S2")), 0) << "another server";
    EXPECT_GE(add(QStringLiteral("a"), TDUID(), QStringLiteral("S1")), 0) << "objects without identifier";
    EXPECT_GE(add(QStringLiteral("a"), TDUID(), QStringLiteral("S1")), 0);
    // Of five additions one was refused. The two entries without an identifier are in the list but
    // not in the index, which leaves four entries and two keys.
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.IndexCount(), 2);
    EXPECT_EQ(list.Locate(Id(1), QStringLiteral("any name"), QStringLiteral("S1"))->Name,
              QStringLiteral("b"));
    EXPECT_EQ(list.Locate(Id(1), QString(), QStringLiteral("s1")), nullptr) << "the index compares exactly";
    // Three entries are named "a", so the search has to look past equal names until identifier and
    // server match too.
    const int other = list.IndexOf(Id(1), QStringLiteral("A"), QStringLiteral("s2"));
    ASSERT_GE(other, 0) << "names and servers without regard to case";
    EXPECT_EQ(list.GetItem(other)->ServerID, QStringLiteral("S2"));
    // Deleting must drop the key as well; a key left behind would refuse the addition below and
    // leave the index pointing at a freed entry.
    list.Delete(list.IndexOf(Id(1), QStringLiteral("b"), QStringLiteral("S1")));
    EXPECT_EQ(list.IndexCount(), 1);
    EXPECT_GE(add(QStringLiteral("c"), Id(1), QStringLiteral("S1")), 0) << "the freed key is free again";
}

TEST(SystemObjectInfo, ImagesByTypeSubTypeAndStatus) {
    struct Case {
        TClientObjectStatusType status;
        int normal, ptz;
    };
    // In each row the picture of a PTZ camera is that of a normal one plus 7, as in 6 and 13 or 12
    // and 19.
    const Case cases[] = {{ccsNone, 6, 13},
                          {ccsDisabled, 7, 14},
                          {ccsWorkingRecording, 8, 15},
                          {ccsWorkingNotRecording, 9, 16},
                          {ccsMotionRecording, 10, 17},
                          {ccsMotionNotRecording, 11, 18},
                          {ccsOutOfOrder, 12, 19}};
    for (const Case& c : cases) {
        EXPECT_EQ(TSystemObjectInfo::ImageIndex(soCamera, stNormal, c.status), c.normal) << int(c.status);
        EXPECT_EQ(TSystemObjectInfo::ImageIndex(soCamera, stCameraPTZ, c.status), c.ptz) << int(c.status);
    }
    EXPECT_EQ(TSystemObjectInfo::ImageIndex(soMap, stNormal, ccsNone), 2);
    EXPECT_EQ(TSystemObjectInfo::ImageIndex(soLPRConfiguration, stNormal, ccsNone), 4);
    EXPECT_EQ(TSystemObjectInfo::ImageIndex(soAnalyticsConfiguration, stNormal, ccsNone), 5);
    EXPECT_EQ(TSystemObjectInfo::ImageIndex(soWebPage, stNormal, ccsNone), 20);
    EXPECT_EQ(TSystemObjectInfo::ImageIndex(soOperationalMap, stNormal, ccsNone), 22);
    EXPECT_EQ(TSystemObjectInfo::ImageIndex(soUser, stNormal, ccsNone), -1);
    // A group folder answers with the group's type, a type folder with the type of the objects in
    // it, and nodes of views and servers with soUnknown.
    EXPECT_EQ(TSystemObjectInfo::ObjectTypeByNode(ntCamerasGroup), soCameraGroup);
    EXPECT_EQ(TSystemObjectInfo::ObjectTypeByNode(ntMapsRoot), soMap);
    EXPECT_EQ(TSystemObjectInfo::ObjectTypeByNode(ntPublicView), soUnknown);
    EXPECT_EQ(TSystemObjectInfo::ObjectTypeByNode(ntServer), soUnknown);
}

} // namespace
