// The Screen panel on its own, over lookups the test fills: what the strip offers, what a chosen
// style and a chosen object raise, how the view list follows the styles, and the folder dialog
// driven through its widgets.
#include "player/screenpanel/MediaPlayerToolPanelScreen.h"

#include "player/screenpanel/ScreenPanelTestSupport.h"
#include "ui/controls/FadeButton.h"
#include "ui/screens/ScreenObjectSelection.h"
#include "ui/screens/ScreenStyleSelection.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kIDS1 = QStringLiteral("Você deve selecionar um diretório");

// Tests call Make once SetUp has filled the lookups, then act on the panel and compare the lines
// its events left in log_. A test that needs only the events of one step clears log_ just before
// that step.
class ScreenPanelTest : public testing::Test {
protected:
    // The three styles cover the three rules: 1 must be filtered out, 4 is an ordinary style and
    // 1399 shows one camera at a time. The views are added out of order (Yard before Lobby, Hall
    // of style 1399 last), so the lists expected below also prove that the chooser sorts them.
    void SetUp() override {
        for (int id : {1, 4, 1399})
            lists_.AddStyle(id);
        lists_.AddCamera(QStringLiteral("Cam1"), QStringLiteral("S1"));
        lists_.AddCamera(QStringLiteral("Cam2"), QStringLiteral("S1"));
        lists_.AddCamera(QStringLiteral("Cam3"), QStringLiteral("S1"));
        lists_.AddView(QStringLiteral("Yard"), 4);
        lists_.AddView(QStringLiteral("Lobby"), 4, {QStringLiteral("a"), QStringLiteral("b")});
        lists_.AddView(QStringLiteral("Hall"), 1399, {QStringLiteral("a")});
    }

    // The panel, shown, with select-list-on-style-change and views-of-style-only as given.
    TF_MediaPlayerToolPanelScreen& Make(bool SelectList, bool ViewsOfStyleOnly) {
        // The styles are read in the constructor, so lists_ must hold them by now. Cameras and
        // views are read at a style change, which lets a test alter them after Make.
        panel_ = std::make_unique<TF_MediaPlayerToolPanelScreen>(lists_.Lists());
        // Both settings take effect at the next style change, so they must be in place before the
        // first click on a miniature.
        panel_->SelectListOnStyleChange = SelectList;
        panel_->ViewsFromStyleOnly = ViewsOfStyleOnly;
        LogScreenPanelEvents(*panel_, log_);
        panel_->resize(630, 140);
        panel_->show();
        return *panel_;
    }

    // A click on the style's miniature in the strip.
    void ClickStyle(int ID) {
        // The miniature is found by its style and not by its position, as the strip leaves out
        // style 1. A missing style marks the test as failed but lets it run on.
        const TScreenStyleMiniatureList& miniatures = panel_->ScreenStyleSelection->Miniatures();
        for (int i = 0; i < miniatures.Count(); ++i)
            if (miniatures.GetItem(i)->ScreenStyleID == ID) {
                QTest::mouseClick(miniatures.GetItem(i), Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no miniature of style " << ID;
    }

    // Reads until GetView returns null and gives each view as its style and decoded name, such as
    // "4 Lobby".
    QStringList Views() const {
        QStringList names;
        for (int i = 0; TObjectListViewData* view = panel_->ScreenObjectSelection->GetView(i); ++i)
            names.append(QStringLiteral("%1 %2").arg(view->ScreenStyle).arg(ScreenViewIDToName(view->ID)));
        return names;
    }

    // Declared before panel_ and so destroyed after it: the panel keeps pointers to these lookups
    // and its event handlers write to log_ by reference.
    TTestModelLists lists_;
    QStringList log_;
    std::unique_ptr<TF_MediaPlayerToolPanelScreen> panel_;
};

TEST_F(ScreenPanelTest, TheStripOffersEveryStyleButTheTimerAndNothingIsSelectedAtFirst) {
    TF_MediaPlayerToolPanelScreen& panel = Make(true, true);
    const TScreenStyleMiniatureList& miniatures = panel.ScreenStyleSelection->Miniatures();
    ASSERT_EQ(miniatures.Count(), 2);
    EXPECT_EQ(miniatures.GetItem(0)->ScreenStyleID, 4);
    EXPECT_EQ(miniatures.GetItem(1)->ScreenStyleID, 1399);
    EXPECT_EQ(panel.GetSelectedStyle(), -1);
    EXPECT_FALSE(panel.btnAddLocal->isEnabled()) << "a folder needs a style to go on";
    EXPECT_TRUE(log_.isEmpty());
    EXPECT_EQ(panel.btnAddLocal->toolTip(),
              QStringLiteral("Adicionar um diretório para reprodução de vídeo local"));
}

TEST_F(ScreenPanelTest, UnderTheSingleCameraStyleEachChosenCameraReplacesTheScreen) {
    TF_MediaPlayerToolPanelScreen& panel = Make(true, true);
    ClickStyle(1399);
    // The first camera is shown at once.
    EXPECT_EQ(log_, (QStringList{"style 1399", "clear", "camera Cam1@S1"}));
    EXPECT_TRUE(panel.btnAddLocal->isEnabled());
    EXPECT_TRUE(panel.btnReload->isEnabled());
    EXPECT_FALSE(panel.ScreenObjectSelection->btnAdd->isEnabled()) << "choosing is adding here";

    log_.clear();
    // The arrow key moves the choice from Cam1 to Cam2 and counts as the user's choice. "clear"
    // has to come before "camera", or the new camera would be removed along with the old one.
    QTest::keyClick(panel.ScreenObjectSelection, Qt::Key_Down);
    EXPECT_EQ(log_, (QStringList{"clear", "camera Cam2@S1"}));
    log_.clear();
    QTest::mouseClick(panel.btnReload, Qt::LeftButton);
    EXPECT_EQ(log_, (QStringList{"clear", "camera Cam2@S1"}));
}

TEST_F(ScreenPanelTest, UnderOtherStylesACameraIsAddedOnlyByTheAddButton) {
    TF_MediaPlayerToolPanelScreen& panel = Make(false, true);
    ClickStyle(4);
    EXPECT_EQ(log_, QStringList{"style 4"}) << "nothing is chosen for the user";
    log_.clear();
    // Cam2 is chosen by code and the key then moves on to Cam3. Neither raises anything, and the
    // add button takes the camera chosen last.
    panel.ScreenObjectSelection->SetSelected(soCamera, 1);
    QTest::keyClick(panel.ScreenObjectSelection, Qt::Key_Down);
    EXPECT_TRUE(log_.isEmpty());
    EXPECT_FALSE(panel.btnReload->isEnabled()) << "a camera is reloaded only under the single-camera style";
    ASSERT_TRUE(panel.ScreenObjectSelection->btnAdd->isEnabled());
    QTest::mouseClick(panel.ScreenObjectSelection->btnAdd, Qt::LeftButton);
    EXPECT_EQ(log_, QStringList{"camera Cam3@S1"});
    log_.clear();
    QTest::mouseClick(panel.ScreenObjectSelection->btnClear, Qt::LeftButton);
    EXPECT_EQ(log_, QStringList{"clear"});
}

TEST_F(ScreenPanelTest, AStyleLoadsItsFirstViewAndListsOnlyItsOwnViews) {
    TF_MediaPlayerToolPanelScreen& panel = Make(true, true);
    ClickStyle(4);
    EXPECT_EQ(Views(), (QStringList{"4 Lobby", "4 Yard"}));
    EXPECT_EQ(log_, (QStringList{"style 4", "view 4 Lobby"}));
    // Lobby sorts first and was given two objects, "a" and "b", hence the 2 in its description.
    EXPECT_EQ(panel.ScreenObjectSelection->GetView(0)->Description, QStringLiteral("Mosaico de 2 objetos"));
    EXPECT_FALSE(panel.ScreenObjectSelection->btnAdd->isEnabled()) << "a view is loaded by choosing it";
    EXPECT_TRUE(panel.btnReload->isEnabled());

    // A style without views selects nothing.
    lists_.Views.Items.clear();
    log_.clear();
    // Clicking the style already selected still counts as a style change: the event is raised
    // again and the views are read anew, now none.
    ClickStyle(4);
    EXPECT_EQ(log_, QStringList{"style 4"});
    EXPECT_TRUE(Views().isEmpty());
    EXPECT_FALSE(panel.btnReload->isEnabled());
}

TEST_F(ScreenPanelTest, WithEveryViewListedTheListIsReadOnceAndAViewBringsItsOwnStyle) {
    TF_MediaPlayerToolPanelScreen& panel = Make(true, false);
    ClickStyle(4);
    // The first view of all is the single-camera style's: its style is selected silently (no
    // camera is chosen for it), then the view is loaded.
    EXPECT_EQ(Views(), (QStringList{"1399 Hall", "4 Lobby", "4 Yard"}));
    // Without the silent selection, style 1399 would also choose its first camera, and "clear" and
    // "camera Cam1@S1" would stand before the view.
    EXPECT_EQ(log_, (QStringList{"style 4", "style 1399", "view 1399 Hall"}));
    EXPECT_EQ(panel.GetSelectedStyle(), 1399);
    EXPECT_TRUE(panel.SelectListOnStyleChange);

    // A second style change keeps the list as it was.
    lists_.AddView(QStringLiteral("Annex"), 4);
    // Left on, the click on style 4 would load Hall again and so move the selection back to 1399.
    panel.SelectListOnStyleChange = false;
    ClickStyle(4);
    EXPECT_EQ(Views(), (QStringList{"1399 Hall", "4 Lobby", "4 Yard"}));

    // A view chosen by its identifier, as links to views do.
    log_.clear();
    // The name is given in lower case and still finds Lobby. "style 4" is logged although style 4
    // is selected already, because the view selects its own style each time.
    panel.SelectView(4, EncodeScreenViewID(QStringLiteral("lobby"), vkUserView));
    EXPECT_EQ(log_, (QStringList{"style 4", "view 4 Lobby"}));
    EXPECT_EQ(panel.ScreenObjectSelection->SelectedObjectType(), soUserScreenView);
    log_.clear();
    // The lookup holds Annex, but the chooser's list was read before it was added.
    panel.SelectView(4, EncodeScreenViewID(QStringLiteral("Annex"), vkUserView));
    EXPECT_TRUE(log_.isEmpty()) << "a view the list does not hold";
}

TEST_F(ScreenPanelTest, SelectingAStyleSilentlyRestoresTheSettingWhenAHandlerRaises) {
    TF_MediaPlayerToolPanelScreen& panel = Make(true, true);
    panel.OnScreenStyleChange = [](TF_MediaPlayerToolPanelScreen*) { throw std::runtime_error("refused"); };
    EXPECT_THROW(panel.SelectStyleSilently(4), std::runtime_error);
    // The setting is false while the handler runs. Were it left so after the exception, later
    // style changes would no longer choose a first view or camera.
    EXPECT_TRUE(panel.SelectListOnStyleChange);
}

// One run of the dialog: the texts typed in turn, the message boxes they should bring up and the
// events that should follow. When the texts run out with the dialog still open, it is cancelled.
struct TFolderCase {
    const char* Name;
    QStringList Attempts;
    QStringList Boxes;
    QStringList Log;
};

TEST_F(ScreenPanelTest, TheFolderDialogInsistsOnAFolderAndHandsItOnWithADelimiter) {
    const std::vector<TFolderCase> cases = {
        {"blanks, then cancel", {"   "}, {kIDS1}, {}},
        {"blanks, then a folder", {"  ", "/rec/Cam1"}, {kIDS1}, {"folder /rec/Cam1/"}},
        {"a folder with its delimiter and blanks around", {" /rec/Cam1/ "}, {}, {"folder /rec/Cam1/"}},
        {"cancel at once", {}, {}, {}},
    };
    TF_MediaPlayerToolPanelScreen& panel = Make(false, true);
    ClickStyle(4);
    for (const TFolderCase& c : cases) {
        SCOPED_TRACE(c.Name);
        log_.clear();
        // Must exist before the click, which returns only when the dialog has closed; the answers
        // are given from inside the dialog's event loop.
        TFolderDialogUser user(c.Attempts);
        QTest::mouseClick(panel.btnAddLocal, Qt::LeftButton);
        // A refused blank keeps the same dialog open, so the count stays at one.
        EXPECT_EQ(user.Dialogs, 1);
        EXPECT_EQ(user.Boxes, c.Boxes);
        EXPECT_EQ(log_, c.Log);
    }
}

TEST_F(ScreenPanelTest, DisablingThePanelGreysItsControlsAndEnablingRestoresTheButtonsRule) {
    TF_MediaPlayerToolPanelScreen& panel = Make(false, true);
    ClickStyle(4);
    // A camera under style 4 turns the add button on and leaves reload off, so the checks at the
    // end tell the buttons' rule apart from simply enabling everything.
    panel.ScreenObjectSelection->SetSelected(soCamera, 0);
    panel.SetEnabled(false);
    EXPECT_FALSE(panel.isEnabled());
    EXPECT_FALSE(panel.btnAddLocal->isEnabled());
    panel.SetEnabled(true);
    EXPECT_TRUE(panel.btnAddLocal->isEnabled());
    EXPECT_TRUE(panel.ScreenObjectSelection->btnAdd->isEnabled());
    EXPECT_FALSE(panel.btnReload->isEnabled());
}

} // namespace
