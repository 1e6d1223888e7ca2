/*
 * Tests the pane selection's toggling and layout, and the loading and clearing of the busy
 * animations. The toggle test is driven by a table: each case clicks a sequence of buttons on a
 * new widget, then compares the reported panes and the final pressed states. The animation test
 * works on one label throughout, so its steps depend on their order.
 */
#include "player/panes/PlayerPaneSelection.h"

#include "player/panes/Preloaders.h"
#include "ui/controls/FadeButton.h"

#include <QMovie>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Clicks holds cpPTZ or cpAudio to name the button to click; Reported holds one pane per click,
// with cpNone where the click released a button.
struct TClickCase {
    const char* Name;
    std::vector<TPlayerPaneType> Clicks;
    std::vector<TPlayerPaneType> Reported;
    bool PTZPressed;
    bool AudioPressed;
};

// Lets GoogleTest show the case's name in a failure message in place of the raw bytes.
void PrintTo(const TClickCase& c, std::ostream* os) {
    *os << c.Name;
}

class PaneSelection : public testing::TestWithParam<TClickCase> {};

TEST_P(PaneSelection, ShowsAtMostOnePane) {
    TPlayerPaneSelection selection;
    std::vector<TPlayerPaneType> reported;
    selection.OnChangeSelection = [&reported](TPlayerPaneSelection*, TPlayerPaneType pane) {
        reported.push_back(pane);
    };
    for (TPlayerPaneType click : GetParam().Clicks)
        (click == cpPTZ ? selection.PTZButton() : selection.AudioButton())->Click();
    EXPECT_EQ(reported, GetParam().Reported);
    EXPECT_EQ(selection.PTZButton()->Pressed(), GetParam().PTZPressed);
    EXPECT_EQ(selection.AudioButton()->Pressed(), GetParam().AudioPressed);
}

// The cases cover a single press, a switch, a release, and a switch followed by a release. In the
// last, audio then PTZ twice reports cpAudio, cpPTZ, cpNone and leaves nothing pressed.
INSTANTIATE_TEST_SUITE_P(
    Clicks, PaneSelection,
    testing::Values(TClickCase{"PTZ", {cpPTZ}, {cpPTZ}, true, false},
                    TClickCase{"PTZThenAudio", {cpPTZ, cpAudio}, {cpPTZ, cpAudio}, false, true},
                    TClickCase{"AudioTwice", {cpAudio, cpAudio}, {cpAudio, cpNone}, false, false},
                    TClickCase{
                        "AudioPTZPTZ", {cpAudio, cpPTZ, cpPTZ}, {cpAudio, cpPTZ, cpNone}, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PaneSelectionLayout, ButtonsStandSideBySideWithTheirHints) {
    TPlayerPaneSelection selection;
    const TFadeButton* ptz = selection.PTZButton();
    const TFadeButton* audio = selection.AudioButton();
    ASSERT_FALSE(ptz->Buttons().isNull()) << "the picture loads";
    EXPECT_EQ(ptz->pos(), QPoint(0, 0));
    EXPECT_EQ(audio->pos(), QPoint(ptz->width(), 0));
    // The widget takes the larger of the two heights, so this also requires that the audio button
    // is no taller than the PTZ one.
    EXPECT_EQ(selection.size(), QSize(ptz->width() + audio->width(), ptz->height()));
    // The hints are localized texts, so these checks need Portuguese to be the language in force.
    EXPECT_EQ(ptz->toolTip(), QStringLiteral("Controles de PTZ"));
    EXPECT_EQ(audio->toolTip(), QStringLiteral("Controles de áudio"));
    EXPECT_EQ(audio->focusPolicy(), Qt::NoFocus);
}

TEST(Preloaders, LoadAnAnimationCentredAndClearIt) {
    TPreloaderImage image;
    // The second pass loads over a running animation and so goes through the replacement of the
    // previous movie.
    for (TPreloaderType type : {plBlack, plWhite}) {
        image.LoadPreloader(type);
        QMovie* movie = image.movie();
        ASSERT_NE(movie, nullptr);
        EXPECT_TRUE(movie->isValid());
        EXPECT_EQ(movie->state(), QMovie::Running);
        EXPECT_GT(movie->frameCount(), 1) << "animated";
        EXPECT_EQ(movie->currentImage().size(), QSize(32, 32));
        EXPECT_EQ(image.alignment(), Qt::AlignCenter);
        EXPECT_FALSE(image.hasScaledContents());
    }
    // The black one shows dark ground, the white one light ground.
    image.LoadPreloader(plBlack);
    // The mask drops the alpha byte and compares only the colour of the corner pixel.
    EXPECT_EQ(image.movie()->currentImage().pixel(0, 0) & 0xFFFFFF, 0x000000u);

    // QPointer turns null when the movie is deleted, which lets the last check see that the clear
    // really freed it.
    QPointer<QMovie> shown = image.movie();
    TPreloaderAnim::LoadPreloader(&image, TPreloaderType(7));
    EXPECT_EQ(image.movie(), shown.data()) << "an animation that does not exist leaves the image as it was";
    image.ClearPreloader();
    EXPECT_EQ(image.movie(), nullptr);
    EXPECT_TRUE(shown.isNull()) << "freed with the clear";
}

} // namespace
