/*
 * Exercises the selection dialog through its real tree and buttons, using one small data set from
 * Sample. Each test builds its own dialog, usually shows it and calls Run so that delayed work
 * such as focusing can happen, then reads the tree or the dialog's result. PressOK copes with the
 * modal error box that would otherwise block the test. The cases cover loading and preselection,
 * what OK accepts, double-clicks and placement on the screen.
 */
#include "ui/screens/ScreenObjectSelectionRepository.h"
#include "ui/screens/testing/NumberedIds.h"

#include "ui/controls/ControlsTestSupport.h"
#include "ui/screens/ScreenViewID.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Shared by the group entry and by Cam 1's GroupID in Sample, which is what puts that camera in
// the group.
const TDUID kGroup = Id(100);

// Varied on purpose: Cam 1 sits in a group and Cam 2 in none, Cam 2 spells its server "s1" while
// the list has "S1", and a user is included although the tree must not show it.
TScreenObjectSelectionRepositoryData Sample() {
    TScreenObjectSelectionRepositoryData data;
    data.Servers = {{QStringLiteral("Main"), QStringLiteral("S1")}};
    data.SystemObjects[soCameraGroup] = {
        {true, kGroup, QStringLiteral("Entrance"), {}, stNormal, ccsNone, {}, {}}};
    data.SystemObjects[soCamera] = {{true, Id(1), QStringLiteral("Cam 1"), QStringLiteral("Hall"), stNormal,
                                     ccsNone, QStringLiteral("S1"), kGroup},
                                    {true,
                                     Id(2),
                                     QStringLiteral("Cam 2"),
                                     QStringLiteral("Gate"),
                                     stCameraPTZ,
                                     ccsWorkingRecording,
                                     QStringLiteral("s1"),
                                     {}}};
    data.SystemObjects[soMap] = {{true,
                                  Id(50),
                                  QStringLiteral("Plant"),
                                  QStringLiteral("Floor"),
                                  stNormal,
                                  ccsNone,
                                  QStringLiteral("S1"),
                                  {}}};
    data.SystemObjects[soUser] = {{true, Id(60), QStringLiteral("Ana"), {}, stNormal, ccsNone, {}, {}}};
    data.ScreenViews = {{EncodeScreenViewID(QStringLiteral("Lobby"), vkPublicView), QString(), 3}};
    return data;
}

// Searches depth first: a child is compared, then its whole subtree, before the next sibling. The
// text must match exactly, the starting node itself is not compared, and null means no match.
TVirtualNode* FindChildNode(TVirtualNode* parent, const QString& text) {
    for (int i = 0; i < parent->ChildCount(); ++i) {
        if (parent->Child(i)->Data()->NodeText == text)
            return parent->Child(i);
        if (TVirtualNode* found = FindChildNode(parent->Child(i), text))
            return found;
    }
    return nullptr;
}

QStringList TopLevel(const TScreenObjectsTreeView& tree) {
    QStringList texts;
    for (int row = 0; row < tree.model()->rowCount({}); ++row)
        texts << tree.model()->index(row, 0, {}).data().toString();
    return texts;
}

// Presses OK and gives the text of the error box it raised (closing it), or empty when none came.
QString PressOK(TF_ScreenObjectSelectionRepository& dialog) {
    // The timer is armed before OK is pressed because the error box runs its own event loop inside
    // btnOKClick. The timer fires in that loop, reads the text and closes the box, which lets
    // btnOKClick return.
    QString shown;
    QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    dialog.btnOKClick();
    // When no box came, the timer is still waiting. It has to run here, while the local it
    // captured by reference is alive; it then finds no message box and leaves the text empty.
    QCoreApplication::processEvents();
    return shown;
}

class ScreenObjectSelectionRepository : public FakeTimeTest {};

TEST_F(ScreenObjectSelectionRepository, LoadsTheCallersDataAndFocusesItsObjectOnceShown) {
    TF_ScreenObjectSelectionRepository dialog(nullptr, Sample(), odsName);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Seleção de objetos"));
    EXPECT_EQ(dialog.DisplayStyle(), odsName);
    TScreenObjectsTreeView& tree = *dialog.frmScreenObjects->tvObjects;
    EXPECT_EQ(TopLevel(tree), (QStringList{"Câmeras", "Mosaicos", "Mapas"}))
        << "users are not screen objects";
    EXPECT_NE(FindChildNode(tree.RootNode(), QStringLiteral("Entrance")), nullptr);

    TScreenObjectSelectionObjectData current;
    // The server is given as "s1", just as Sample spells it for this camera.
    current.SetData(soCamera, Id(2), QStringLiteral("Cam 2"), QStringLiteral("s1"));
    dialog.SelectObject(current);
    // Selecting before the dialog is shown focuses nothing yet; the request is remembered and
    // takes effect after show and a short Run.
    EXPECT_EQ(tree.FocusedNode(), nullptr);
    dialog.show();
    Run(10);
    ASSERT_NE(tree.FocusedNode(), nullptr);
    // The description appears although the dialog was built with odsName, so the style does not
    // affect the node text.
    EXPECT_EQ(tree.FocusedNode()->Data()->NodeText, QStringLiteral("Cam 2 (Gate)"));
    EXPECT_EQ(PressOK(dialog), QString());
    EXPECT_TRUE(dialog.Result().OK);
    EXPECT_EQ(dialog.Result().Data.ObjectDUID, Id(2));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    TF_ScreenObjectSelectionRepository byServer(nullptr, Sample(), odsNameDescription);
    // Grouped by server, "S1" and "s1" must fall into the single folder "Main". The group Entrance
    // has no server and adds no top-level entry; the screen view keeps its own folder.
    byServer.frmScreenObjects->rbObjectsListServer->setChecked(true);
    EXPECT_EQ(TopLevel(*byServer.frmScreenObjects->tvObjects), (QStringList{"Main", "Mosaicos"}))
        << "server folders carry the server's name, found without regard to case";
}

TEST_F(ScreenObjectSelectionRepository, OKWantsAnObjectAndGivesGroups) {
    TScreenObjectSelectionObjectData group;
    group.SetData(soCameraGroup, kGroup, QStringLiteral("Entrance"), QString());
    // Neither an empty object nor a camera group gets focused as the current object, so both
    // rounds start with OK being refused. Focusing the group by hand afterwards makes the same
    // dialog accept it.
    for (const TScreenObjectSelectionObjectData& current : {TScreenObjectSelectionObjectData(), group}) {
        TF_ScreenObjectSelectionRepository dialog(nullptr, Sample(), odsNameDescription);
        dialog.SelectObject(current);
        dialog.show();
        Run(10);
        EXPECT_EQ(dialog.frmScreenObjects->tvObjects->FocusedNode(), nullptr);
        EXPECT_EQ(PressOK(dialog), QStringLiteral("Você deve selecionar um objeto"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.Result().OK);

        TScreenObjectsTreeView& tree = *dialog.frmScreenObjects->tvObjects;
        tree.SetFocusedNode(FindChildNode(tree.RootNode(), QStringLiteral("Entrance")));
        EXPECT_EQ(PressOK(dialog), QString());
        ASSERT_TRUE(dialog.Result().OK);
        EXPECT_EQ(dialog.Result().Data.ObjectType, soCameraGroup);
        EXPECT_EQ(dialog.Result().Data.ObjectDUID, kGroup);
        EXPECT_EQ(dialog.Result().Data.ObjectName, QStringLiteral("Entrance"));
    }

    TF_ScreenObjectSelectionRepository dialog(nullptr, Sample(), odsNameDescription);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Result().OK);
}

TEST_F(ScreenObjectSelectionRepository, DoubleClickReportsAnObjectAndStaysOpen) {
    TF_ScreenObjectSelectionRepository dialog(nullptr, Sample(), odsNameDescription);
    std::vector<TScreenObjectSelectionObjectData> picked;
    dialog.OnObjectSelected = [&picked](TF_ScreenObjectSelectionRepository*,
                                        const TScreenObjectSelectionObjectData& Obj) {
        picked.push_back(Obj);
    };
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Run(10);
    TScreenObjectsTreeView& tree = *dialog.frmScreenObjects->tvObjects;
    // The first text is a map and the second is the folder above it, so two double-clicks must
    // leave exactly one report.
    for (const QString& text : {QStringLiteral("Plant (Floor)"), QStringLiteral("Mapas")}) {
        const QPoint at = tree.visualRect(tree.IndexOfNode(FindChildNode(tree.RootNode(), text))).center();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, at);
    }
    ASSERT_EQ(picked.size(), 1u) << "a folder reports nothing";
    EXPECT_EQ(picked[0].ObjectType, soMap);
    EXPECT_EQ(picked[0].ObjectDUID, Id(50));
    EXPECT_TRUE(dialog.isVisible());
    // A reported double-click does not count as confirmation: cancelling afterwards still answers
    // not OK.
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Result().OK);
}

TEST_F(ScreenObjectSelectionRepository, OpensInsideTheWorkAreaNearItsCorner) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // With the pointer 3 pixels from the corner, a 344 by 519 dialog centred on it would stick out
    // to the right and below. The expected position is therefore pushed back until both
    // bottom-right corners coincide.
    QCursor::setPos(work.bottomRight() - QPoint(3, 3));
    TF_ScreenObjectSelectionRepository dialog(nullptr, Sample(), odsNameDescription);
    EXPECT_EQ(dialog.geometry().bottomRight(), work.bottomRight());
    EXPECT_EQ(dialog.size(), QSize(344, 519));
    EXPECT_TRUE(work.contains(dialog.geometry()));
}

} // namespace
