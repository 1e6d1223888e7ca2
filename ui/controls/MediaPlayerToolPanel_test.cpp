/*
 * Checks the tool panel frame at its first size and after a resize, its animator, the greying of
 * its controls, and the lookup of built-in texts through a class chain. The frame tests run on the
 * fake clock of FakeTimeTest, so the slide needs no real waiting.
 */
#include "ui/controls/MediaPlayerToolPanel.h"

#include "ui/controls/AnimationLibrary.h"
#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/PanelImage.h"

#include <QPushButton>

namespace {

class MediaPlayerToolPanel : public FakeTimeTest {};

TEST_F(MediaPlayerToolPanel, BackgroundPanelFillsTheFrameWithTheToolPanelPictures) {
    TF_MediaPlayerToolPanel frame;
    EXPECT_EQ(frame.size(), QSize(630, 140));
    EXPECT_EQ(frame.minimumHeight(), 140);
    EXPECT_EQ(frame.pnlBackground->geometry(), frame.rect());
    EXPECT_TRUE(frame.pnlBackground->Stretch());
    EXPECT_TRUE(frame.pnlBackground->StretchBorderPictures());
    for (TPanelPicture picture : {ppCenter, ppLeftBorder, ppRightBorder})
        EXPECT_FALSE(frame.pnlBackground->Picture(picture).isNull()) << picture;
    // A hidden widget learns of its new size when it is shown.
    frame.show();
    frame.resize(800, 200);
    EXPECT_EQ(frame.pnlBackground->geometry(), QRect(0, 0, 800, 200));

    // The painted panel: the borders along the sides, the centre between them.
    frame.pnlBackground->RenderBuffer();
    const QImage& buffer = frame.pnlBackground->Buffer();
    const int border = frame.pnlBackground->Picture(ppLeftBorder).width();
    // The centre is stretched, so the top row at mid-width must show the colour of the picture's
    // own top row.
    EXPECT_EQ(Colour(buffer, 400, 0), Colour(frame.pnlBackground->Picture(ppCenter), 0, 0));
    // Row 199 is the last of 200 and must show the border picture's last row, 139, which proves
    // the stretch over the full height.
    EXPECT_EQ(Colour(buffer, 0, 199), Colour(frame.pnlBackground->Picture(ppLeftBorder), 0, 139));
    // Column `border` is the first one right of the left border, so it must already show the
    // centre picture.
    EXPECT_NE(Colour(buffer, border, 100), Colour(buffer, 0, 100));
}

TEST_F(MediaPlayerToolPanel, SlidesWithItsAnimatorAndGreysItsControls) {
    QWidget window;
    window.resize(800, 600);
    TF_MediaPlayerToolPanel* frame = new TF_MediaPlayerToolPanel(&window);
    EXPECT_EQ(frame->Animator().Duration(), 400);
    EXPECT_EQ(frame->Animator().Control(), frame);
    frame->Animator().AnimatedMove(QRect(0, 460, 630, 140));
    // Lets the animator's whole duration pass; the end position 460 is the window's height 600
    // less the panel's 140.
    Run(400);
    EXPECT_EQ(frame->geometry(), QRect(0, 460, 630, 140));

    // Created after the frame was built: SetControlsEnabled looks its controls up at the time of
    // the call.
    QPushButton* button = new QPushButton(frame->pnlBackground);
    EXPECT_TRUE(frame->ControlsEnabled());
    frame->SetControlsEnabled(false);
    EXPECT_FALSE(frame->ControlsEnabled());
    EXPECT_FALSE(button->isEnabled());
    frame->SetControlsEnabled(true);
    EXPECT_TRUE(button->isEnabled());
}

TEST(FormTexts, GivesTheBuiltInTextsOfTheFormAndItsBases) {
    const TFormTexts texts(
        {QStringLiteral("TF_MediaPlayerToolPanelTimeline"), QStringLiteral("TF_MediaPlayerToolPanel")});
    EXPECT_EQ(texts.Text(QStringLiteral("IDS_0")), QStringLiteral("Criar bookmark"));
    // The lower-case key must find its text too, so the lookup ignores case.
    EXPECT_EQ(texts.Text(QStringLiteral("ids_2")), QStringLiteral("Pular para o bookmark anterior"));
    EXPECT_TRUE(texts.Text(QStringLiteral("IDS_999")).isEmpty());
    const TFormTexts base({QStringLiteral("TF_MediaPlayerToolPanel")});
    // The text belongs to the descendant's table, so a chain with the base class alone must not
    // find it.
    EXPECT_TRUE(base.Text(QStringLiteral("IDS_0")).isEmpty());
}

} // namespace
