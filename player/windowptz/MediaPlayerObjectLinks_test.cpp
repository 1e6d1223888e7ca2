// The main window's object-link actions and drops over recorded cameras Cam1 to Cam3, of which
// Cam3 is taken off the screen first: what a click on a camera or public-view link does to the
// matrix, the messages of links that lead nowhere, a camera link dragged onto the matrix, and the
// refused drags from outside.
#include "player/windowptz/MediaPlayerObjectLinks.h"

#include "foundation/util/PackedStrings.h"
#include "player/screenpanel/MediaPlayerToolPanelHandlerScreen.h"
#include "player/screenpanel/MediaPlayerToolPanelScreen.h"
#include "player/start/PlayerStartUp.h"
#include "player/windowptz/WindowPartsTestSupport.h"
#include "presentation/objectlinks/VisualObjectLinksRender.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// A camera lookup that holds Cam1 to Cam3 of server S1.
class TTestCamerasList final : public TMediaPlayerCamerasList {
public:
    // Matches on name and server alone: a link that carries an identifier, or names another
    // server, gives -1, as does an unknown name such as Cam9. Cam2 of S1 gives 1.
    int IndexOf(const TDUID& DUID, const QString& Name, const QString& Server) const override {
        static const QStringList names{QStringLiteral("Cam1"), QStringLiteral("Cam2"),
                                       QStringLiteral("Cam3")};
        return DUID.IsEmpty() && Server == QStringLiteral("S1") ? int(names.indexOf(Name)) : -1;
    }
};

// Builds the link by name and server, the two things the test lookup matches on. The polygon runs
// from a quarter to three quarters of the 320 by 240 reference picture both ways (80/320 and
// 240/320, 60/240 and 180/240), so the tests can hit it at the centre of a pane.
TVisualObjectLink CameraLink(const QString& Name) {
    TVisualObjectLink link;
    link.LinkType = vlPolygon;
    link.Color = lcRed;
    // The middle of the picture.
    link.Position = {{80, 60}, {240, 60}, {240, 180}, {80, 180}};
    link.RefWidth = 320;
    link.RefHeight = 240;
    link.ObjectLinkID.ObjectID.ObjectType = otCamera;
    link.ObjectLinkID.ObjectID.Name = Name;
    link.ObjectLinkID.ObjectID.Server = QStringLiteral("S1");
    return link;
}

// Turns a camera link into a public-view link, which keeps server S1. Name holds the view
// reference itself, in the form number, hyphen, view name, so that the tests can also pass
// malformed ones.
TVisualObjectLink ViewLink(const QString& Name) {
    TVisualObjectLink link = CameraLink(QString());
    link.ObjectLinkID.ObjectID.ObjectType = otPublicView;
    link.ObjectLinkID.ObjectID.Name = Name;
    return link;
}

class MediaPlayerObjectLinksTest : public TWindowPartsTest {
protected:
    // Leaves the window with Cam1 and Cam2 on screen and Cam3 known to the lookup but unplaced,
    // the state that the tests below start from. The drop processor's maker stands before the link
    // handler's because the handler has to be asked about a drag first.
    void SetUp() override {
        Open({{}, {}, {}}, {&MakeMediaPlayerExternalDragDrop, &MakeMediaPlayerObjectLinks});
        // The handler's maker comes last in the list above, so its part is at the back; a maker
        // added behind it would make this cast give nullptr.
        links_ = dynamic_cast<TMediaPlayerEventHandlerObjectLinks*>(window_->Parts().back().get());
        ASSERT_NE(links_, nullptr);
        // With the stand-alone player's empty lookup, each camera link would end in an error
        // message instead of a pane.
        links_->Cameras = &cameras_;
        // Collects the messages in place of the error box, so a test can compare them and nothing
        // waits for a user.
        links_->ShowError = [this](const QString& Text) { errors_ << Text; };
        window_->Matrix().RemoveObject(&Pane(CellOf(QStringLiteral("Cam3"))));
        Run(1);
        ASSERT_EQ(CellOf(QStringLiteral("Cam3")), -1);
    }
    // Calls the handler directly with the pane's link render as the sender, which skips hit
    // testing and mouse events. OnCamera must be on screen, since its pane is looked up by its
    // cell.
    void Activate(const QString& OnCamera, Qt::KeyboardModifiers Shift, const TVisualObjectLink& Link) {
        links_->HandleLinkEvent(&Pane(CellOf(OnCamera)).ObjectLinksRender(), Shift, Link);
    }

    TTestCamerasList cameras_;
    TMediaPlayerEventHandlerObjectLinks* links_ = nullptr;
    QStringList errors_;
};

// Takes the same link to Cam3 through four combinations of keys and full screen. Each round has to
// end with Cam1 and Cam2 alone on screen, because the next one starts from there.
TEST_F(MediaPlayerObjectLinksTest, ACameraLinkReplacesItsPaneAfterTheClickOrAddsAPaneWithShift) {
    // Added tells both outcomes apart: true means that Cam3 gets a further pane and Cam1 stays,
    // false that Cam3 takes the place of Cam1. The last row shows that Shift counts as a plain
    // click on a full-screen pane.
    const struct {
        const char* Name;
        Qt::KeyboardModifiers Shift;
        bool FullScreen;
        bool Added;
    } cases[] = {
        {"click", Qt::NoModifier, false, false},
        {"Shift", Qt::ShiftModifier, false, true},
        {"Ctrl+Shift", Qt::ShiftModifier | Qt::ControlModifier, false, false},
        {"Shift on a full-screen pane", Qt::ShiftModifier, true, false},
    };
    for (const auto& c : cases) {
        // Looked up anew in each round: after a replacement Cam1 is added again and need not
        // return to its former cell.
        const int cell = CellOf(QStringLiteral("Cam1"));
        ASSERT_GE(cell, 0) << c.Name;
        if (c.FullScreen)
            window_->Matrix().FullScreen(cell);
        Activate(QStringLiteral("Cam1"), c.Shift, CameraLink(QStringLiteral("Cam3")));
        // An added pane is there at once; a replaced pane only once the click's handling is over.
        EXPECT_EQ(CellOf(QStringLiteral("Cam3")) >= 0, c.Added) << c.Name;
        // In the replacing cases too, Cam1 still holds its cell here, since the pane that carries
        // the link must survive until its own mouse handling has returned.
        EXPECT_EQ(CellOf(QStringLiteral("Cam1")), cell) << c.Name;
        // Gives the posted replacement its turn; the two checks below would fail for the replacing
        // cases without it.
        Run(2);
        EXPECT_GE(CellOf(QStringLiteral("Cam3")), 0) << c.Name;
        EXPECT_EQ(CellOf(QStringLiteral("Cam1")) >= 0, c.Added) << c.Name;
        // Back to Cam1 and Cam2 alone.
        if (QWidget* full = window_->Matrix().FullScreenObject())
            window_->Matrix().FullScreen(full);
        window_->Matrix().RemoveObject(&Pane(CellOf(QStringLiteral("Cam3"))));
        // True after a replacing round only; where a pane was added, Cam1 never left, and adding
        // it again could put a second pane on screen.
        if (CellOf(QStringLiteral("Cam1")) < 0)
            window_->Matrix().AddObject(
                soCamera, EncodeObjectReference(TDUID(), QStringLiteral("Cam1"), QStringLiteral("S1")),
                QString(), QString(), -1);
        Run(1);
    }
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

// Covers the links that place nothing: first those to a camera that already has a pane, then those
// that end in a message.
TEST_F(MediaPlayerObjectLinksTest, ACameraOnScreenIsSelectedAndLinksThatLeadNowhereSaySo) {
    TScreenObjectsMatrix& matrix = window_->Matrix();
    const int cam2 = CellOf(QStringLiteral("Cam2"));
    // Full screen on Cam1 hides the pane that the link leads to, so selecting Cam2 also has to end
    // full screen, which the check for a null full-screen object confirms.
    matrix.FullScreen(CellOf(QStringLiteral("Cam1")));
    Activate(QStringLiteral("Cam1"), Qt::NoModifier, CameraLink(QStringLiteral("Cam2")));
    EXPECT_EQ(matrix.SelectedIndex(), cam2);
    EXPECT_EQ(matrix.FullScreenObject(), nullptr);
    // Its own pane, selected: nothing changes.
    Activate(QStringLiteral("Cam2"), Qt::ShiftModifier, CameraLink(QStringLiteral("Cam2")));
    // Lets a wrongly posted replacement or addition happen before the checks, which would
    // otherwise pass too early.
    Run(2);
    EXPECT_EQ(matrix.SelectedIndex(), cam2);
    EXPECT_EQ(matrix.GetObjectCount(), 2);

    // The view references fail at different points: Lobby has no number, 2-Front-Door has a second
    // hyphen, x-Lobby has no digit in front, 1-Rounds is read as a timer view, and 2-Lobby is well
    // formed but absent from the view lookup, which the fixture leaves as it was.
    const struct {
        TVisualObjectLink Link;
        const char* Message;
    } nowhere[] = {
        {CameraLink(QStringLiteral("Cam9")), "Câmera Cam9 não encontrada"},
        {ViewLink(QStringLiteral("Lobby")), "Link inválido"},
        {ViewLink(QStringLiteral("2-Front-Door")), "Link inválido"},
        {ViewLink(QStringLiteral("x-Lobby")), "Link inválido"},
        {ViewLink(QStringLiteral("1-Rounds")),
         "Não é possível abrir o link de um mosaico de timer na reprodução de vídeo"},
        {ViewLink(QStringLiteral("2-Lobby")), "Mosaico Lobby não encontrado"},
    };
    for (const auto& link : nowhere) {
        // Cleared in each round so that the comparison below proves exactly one message per link,
        // not merely that the expected one is among them.
        errors_.clear();
        Activate(QStringLiteral("Cam1"), Qt::NoModifier, link.Link);
        Run(2);
        EXPECT_EQ(errors_, QStringList{QString::fromUtf8(link.Message)});
        EXPECT_EQ(matrix.GetObjectCount(), 2);
    }
}

// Goes the whole way from a real mouse click through the pane's link render to the handler, where
// the tests above call the handler directly.
TEST_F(MediaPlayerObjectLinksTest, ClickingAPolygonLinkOnThePaneShowsItsCameraThere) {
    TVisualObjectLinkList list;
    list.Add(CameraLink(QStringLiteral("Cam3")));
    TPlaybackCameraPTZ& cam1 = Pane(CellOf(QStringLiteral("Cam1")));
    // Links of other kinds are not loaded by the player's panes.
    TVisualObjectLink map = CameraLink(QStringLiteral("Site"));
    map.ObjectLinkID.ObjectID.ObjectType = otMap;
    list.Add(map);
    // Two links are serialized and one is kept, the camera link; the map link is dropped while
    // loading and cannot lie over the polygon that is clicked.
    ASSERT_TRUE(cam1.ObjectLinksRender().Load(list.Serialize()));
    EXPECT_EQ(cam1.ObjectLinksRender().Count(), 1);
    const QPoint middle = cam1.rect().center();
    QTest::mouseMove(&cam1, middle);
    Run(300);
    QTest::mouseClick(&cam1, Qt::LeftButton, Qt::NoModifier, middle);
    // The click posts the replacement of Cam1's pane, so the reference cam1 must not be used from
    // here on.
    Run(5);
    EXPECT_EQ(CellOf(QStringLiteral("Cam1")), -1);
    EXPECT_GE(CellOf(QStringLiteral("Cam3")), 0);
}

// Drives the window's drag hooks by hand, with one pane as the source and another as the target.
// The same pane is refused without a pressed link and accepted with one, which shows that the link
// handler decides by the pressed link alone.
TEST_F(MediaPlayerObjectLinksTest,
       APressedCameraLinkDraggedOntoTheMatrixPlacesItsCameraAndOutsideDragsAreRefused) {
    TVisualObjectLinkList list;
    list.Add(CameraLink(QStringLiteral("Cam3")));
    TPlaybackCameraPTZ& cam1 = Pane(CellOf(QStringLiteral("Cam1")));
    TPlaybackCameraPTZ& cam2 = Pane(CellOf(QStringLiteral("Cam2")));
    TMediaPlayerCollaborators& hooks = window_->Collaborators;
    bool accept = false;
    // No pressed link: the external drop processor refuses the pane.
    EXPECT_FALSE(hooks.DragOver(&cam2, &cam1, 10, 10, accept));
    EXPECT_FALSE(accept);
    EXPECT_FALSE(hooks.DragDrop(&cam2, &cam1, 10, 10));

    ASSERT_TRUE(cam1.ObjectLinksRender().Load(list.Serialize()));
    const QPoint middle = cam1.rect().center();
    QTest::mouseMove(&cam1, middle);
    Run(300);
    // Pressed but not released until both drops are done: the handler takes the camera from the
    // pressed link, so an earlier release would turn the pane into an ordinary drag source.
    QTest::mousePress(&cam1, Qt::LeftButton, Qt::NoModifier, middle);
    ASSERT_NE(cam1.ObjectLinksRender().PressedObject(), nullptr);
    EXPECT_TRUE(hooks.DragOver(&cam2, &cam1, 10, 10, accept));
    EXPECT_TRUE(accept);
    // A camera the player does not hold (the stand-alone player's empty lookup): said, and the
    // drop counts as handled.
    links_->Cameras = &MediaPlayerCamerasList();
    EXPECT_TRUE(hooks.DragDrop(&cam2, &cam1, 10, 10));
    EXPECT_EQ(errors_, QStringList{QStringLiteral("Câmera Cam3 não encontrada")});
    EXPECT_EQ(CellOf(QStringLiteral("Cam3")), -1);
    links_->Cameras = &cameras_;
    // Remembered before the drop, because Cam3 has to appear in this very cell. The change is
    // checked without running the event loop: the pane replaced is the drop's target, not the one
    // that carries the link.
    const int cell = CellOf(QStringLiteral("Cam2"));
    EXPECT_TRUE(hooks.DragDrop(&cam2, &cam1, 10, 10));
    EXPECT_EQ(CellOf(QStringLiteral("Cam3")), cell);
    EXPECT_EQ(CellOf(QStringLiteral("Cam2")), -1);
    QTest::mouseRelease(&cam1, Qt::LeftButton, Qt::NoModifier, middle);
    Run(2);
    window_->Matrix().RemoveObject(&Pane(cell));
    Run(1);

    // Anything else dragged from outside is refused, also by a decoder that knows it while the
    // window has no Screen panel.
    QWidget outside;
    // Starts as true so that the check shows the refusal writing false, not just leaving the flag
    // alone.
    accept = true;
    EXPECT_FALSE(hooks.DragOver(nullptr, &outside, 10, 10, accept));
    EXPECT_FALSE(accept);
    EXPECT_FALSE(hooks.DragDrop(nullptr, &outside, 10, 10));
    // Even a decoder that names a camera in the lookup does not get the drop accepted, since the
    // fixture's list of makers contains no Screen panel. The decoder is process-wide and is
    // therefore reset below, or later tests would inherit it.
    ExternalDragObjectDecoder() = [](QObject*, QObject*, QString& ObjectID, TSystemObjectType& ObjectType) {
        ObjectID = EncodeObjectReference(TDUID(), QStringLiteral("Cam3"), QStringLiteral("S1"));
        ObjectType = soCamera;
        return true;
    };
    EXPECT_FALSE(hooks.DragDrop(nullptr, &outside, 10, 10));
    ExternalDragObjectDecoder() = nullptr;
    EXPECT_EQ(CellOf(QStringLiteral("Cam3")), -1);
}

// A camera lookup of the cameras a group holds, and the camera groups: G with the sub-group S.
class TTestGroupCamerasList final : public TMediaPlayerCamerasList {
public:
    // Group is the camera's direct group only; membership through a parent group has to be worked
    // out from the group list.
    struct TEntry {
        QString Name;
        TDUID Group;
        bool Showing;
    };
    int Count() const override { return int(Entries.size()); }
    // The defaults come first so that the fields not set here have defined values. Index must lie
    // between 0 and Count() - 1, as it is not checked.
    TMediaPlayerPlaybackCameraData GetItem(int Index) const override {
        TMediaPlayerPlaybackCameraData data;
        data.SetDefaults();
        data.Name = Entries[std::size_t(Index)].Name;
        data.Server = QStringLiteral("S1");
        data.GroupID = Entries[std::size_t(Index)].Group;
        return data;
    }
    bool IsShowingInVisualList(int Index) const override { return Entries[std::size_t(Index)].Showing; }
    std::vector<TEntry> Entries;
};

class TTestGroupsList final : public TMediaPlayerSystemObjectGroupsList {
public:
    int Count() const override { return int(Groups.size()); }
    TSystemObjectGroupData GetItem(int Index) const override { return Groups[std::size_t(Index)]; }
    std::vector<TSystemObjectGroupData> Groups;
};

// The window with its Screen panel, so that drops from outside are taken.
class MediaPlayerExternalDropTest : public TWindowPartsTest {
protected:
    // The Screen panel is made as well, because without it the drop processor refuses everything.
    // The processor stands in the middle of the parts, so it is searched for by type instead of
    // taken from the back.
    void SetUp() override {
        Open({{}, {}, {}}, {&MakeMediaPlayerToolPanelScreen, &MakeMediaPlayerExternalDragDrop,
                            &MakeMediaPlayerObjectLinks});
        for (const auto& part : window_->Parts())
            if (auto* drops = dynamic_cast<TMediaPlayerExternalObjectDragDropProcessor*>(part.get()))
                drops_ = drops;
        ASSERT_NE(drops_, nullptr);
        drops_->Cameras = &cameras_;
        drops_->Groups = &groups_;
        // Only Cam1 keeps its pane, so cameras brought by a dropped group show up as new panes.
        for (const QString& name : {QStringLiteral("Cam2"), QStringLiteral("Cam3")}) {
            window_->Matrix().RemoveObject(&Pane(CellOf(name)));
            Run(1);
        }
        ASSERT_EQ(window_->Matrix().GetObjectCount(), 1);
    }
    // Runs even when a test stops at a failed assertion, so the process-wide decoder does not
    // reach the next test with a pointer to a widget that is gone.
    void TearDown() override {
        ExternalDragObjectDecoder() = nullptr;
        TWindowPartsTest::TearDown();
    }
    // The decoder knows one outside object, `Source`, as the given object.
    void Decodes(QObject* Source, const QString& ObjectID, TSystemObjectType ObjectType) {
        // Captures by value, as the decoder outlives this call. Source is only compared, never
        // dereferenced.
        ExternalDragObjectDecoder() = [=](QObject*, QObject* Dragged, QString& ID, TSystemObjectType& Type) {
            if (Dragged != Source)
                return false;
            ID = ObjectID;
            Type = ObjectType;
            return true;
        };
    }
    // Counts panes instead of finding the first one, so that a camera placed twice would be
    // noticed. Empty cells and other objects fail the cast and are passed over.
    int PanesOf(const QString& Name) const {
        int count = 0;
        for (int i = 0; i < window_->Matrix().CellCount(); ++i)
            if (auto* camera = dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(i));
                camera && camera->GetCameraName() == Name)
                ++count;
        return count;
    }
    // Drops the group from outside onto the matrix's background, Shift held or not.
    bool DropGroup(QWidget& Source, bool Shift) {
        // Keys are sent to the native window because that route updates the application's keyboard
        // modifiers. The drop hook has no modifier argument, so a held Shift can reach it only
        // through that state.
        QWindow* handle = window_->windowHandle();
        if (Shift)
            QTest::keyPress(handle, Qt::Key_Shift, Qt::ShiftModifier);
        const bool dropped = window_->Collaborators.DragDrop(nullptr, &Source, 10, 10);
        if (Shift)
            QTest::keyRelease(handle, Qt::Key_Shift, Qt::NoModifier);
        // Posted placements run here, when Shift is already up again; the drop must have noted the
        // key while it was being called.
        Run(5);
        return dropped;
    }

    TTestGroupCamerasList cameras_;
    TTestGroupsList groups_;
    TMediaPlayerExternalObjectDragDropProcessor* drops_ = nullptr;
};

TEST_F(MediaPlayerExternalDropTest, ADroppedCameraGroupPlacesItsShownCamerasAndWithShiftThoseOfItsSubGroups) {
    // S is a sub-group of G, while O stands beside G, so a drop of G with Shift may reach S but
    // not O.
    const TDUID g = TDUID{1, 0, 0, {}}, s = TDUID{2, 0, 0, {}}, other = TDUID{3, 0, 0, {}};
    groups_.Groups = {
        {g, QStringLiteral("G"), {}}, {s, QStringLiteral("S"), g}, {other, QStringLiteral("O"), {}}};
    // Each Cam1 entry has its own reason to stay out: hidden in the list, in the unrelated group
    // O, or in no group. Its pane count therefore stays at 1, while Cam2 comes with G itself and
    // Cam3 only through S.
    cameras_.Entries = {{QStringLiteral("Cam1"), g, false},
                        {QStringLiteral("Cam2"), g, true},
                        {QStringLiteral("Cam3"), s, true},
                        {QStringLiteral("Cam1"), other, true},
                        {QStringLiteral("Cam1"), {}, true}};
    QWidget group;
    Decodes(&group, EncodeObjectReference(g, QStringLiteral("G"), QString()), soCameraGroup);
    TMediaPlayerCollaborators& hooks = window_->Collaborators;
    bool accept = false;
    EXPECT_TRUE(hooks.DragOver(nullptr, &group, 10, 10, accept));
    EXPECT_TRUE(accept);

    // Without Shift only the group's own cameras that are shown in the list.
    EXPECT_TRUE(DropGroup(group, false));
    EXPECT_EQ(PanesOf(QStringLiteral("Cam2")), 1);
    EXPECT_EQ(PanesOf(QStringLiteral("Cam3")), 0);
    EXPECT_EQ(PanesOf(QStringLiteral("Cam1")), 1);
    window_->Matrix().RemoveObject(&Pane(CellOf(QStringLiteral("Cam2"))));
    Run(1);

    // With Shift also the cameras of its sub-groups.
    EXPECT_TRUE(DropGroup(group, true));
    EXPECT_EQ(PanesOf(QStringLiteral("Cam2")), 1);
    EXPECT_EQ(PanesOf(QStringLiteral("Cam3")), 1);
    EXPECT_EQ(PanesOf(QStringLiteral("Cam1")), 1);
    EXPECT_EQ(QApplication::keyboardModifiers(), Qt::NoModifier);

    // A group reference without an identifier brings no camera without a group.
    window_->Matrix().RemoveObject(&Pane(CellOf(QStringLiteral("Cam2"))));
    window_->Matrix().RemoveObject(&Pane(CellOf(QStringLiteral("Cam3"))));
    Run(1);
    // An empty identifier equals the empty group of the last Cam1 entry, so comparing identifiers
    // alone would select that camera. The drop still counts as handled but places nothing.
    Decodes(&group, EncodeObjectReference(TDUID(), QStringLiteral("G"), QString()), soCameraGroup);
    EXPECT_TRUE(DropGroup(group, false));
    EXPECT_EQ(window_->Matrix().GetObjectCount(), 1);

    // While the Screen panel is disabled (an export or a motion search runs) drops are refused.
    Decodes(&group, EncodeObjectReference(g, QStringLiteral("G"), QString()), soCameraGroup);
    // Uses the group that was accepted above, so the disabled panel is the only reason left for
    // the refusal.
    MediaPlayerScreenPanel(*window_)->setEnabled(false);
    accept = true;
    EXPECT_FALSE(hooks.DragOver(nullptr, &group, 10, 10, accept));
    EXPECT_FALSE(accept);
    EXPECT_FALSE(DropGroup(group, false));
    EXPECT_EQ(window_->Matrix().GetObjectCount(), 1);
}

} // namespace
