/*
 * Drives a real tool box with synthetic mouse, wheel and focus events and checks the selection
 * callbacks, row geometry and scroll limits. A fixture builds a fresh box for each test, records
 * both callbacks in one log so that their order can be compared, and runs the scroll timer on
 * simulated time through its base class. Expected positions are computed from the loaded pictures'
 * sizes instead of being written as fixed numbers. The last tests check the caption plate on its
 * own, down to single pixels.
 */
#include "player/toolbox/MediaPlayerToolBox.h"

#include "player/toolbox/MediaPlayerToolBoxButtonInfo.h"
#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/PanelImage.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// `button` is the one that changed and `buttons` those still down after the event, so a release
// passes NoButton for the second. The point (3, 3) lies inside the target, as the caption's click
// test requires.
void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF pos(3, 3);
    QMouseEvent event(type, pos, QPointF(w->mapToGlobal(QPoint(3, 3))), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// The delta goes in as the angle, which is what the tool box reads; the pixel delta stays empty.
void Wheel(QWidget* w, int delta) {
    QWheelEvent event(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
}

// Allows one step of rounding per channel and ignores alpha.
bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
           std::abs(qBlue(a) - qBlue(b)) <= 1;
}

class ToolBox : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        box = std::make_unique<TMediaPlayerToolBox>();
        box->resize(220, 700);
        // Shown, so that resizing lays the column out at once.
        box->show();
        box->OnButtonSelected = [this](TMediaPlayerToolBox*, int i) {
            log.push_back("sel:" + std::to_string(i));
        };
        box->OnButtonUnselected = [this](TMediaPlayerToolBox*, int i) {
            log.push_back("unsel:" + std::to_string(i));
        };
    }
    void TearDown() override {
        // The box gives back its shared timer when destroyed, so it goes before the base fixture
        // is torn down.
        box.reset();
        FakeTimeTest::TearDown();
    }
    // Asks the buttons themselves and not SelectedButton, so two tools left pressed at once would
    // show.
    std::vector<int> Pressed() const {
        std::vector<int> pressed;
        for (int i = 1; i <= ToolBoxButtonCount; ++i)
            if (box->Button(i)->Pressed())
                pressed.push_back(i);
        return pressed;
    }
    // Stands for the height of all rows. Limit matches the tool box's own clamp only while the
    // buttons are equally tall and no caption is taller than its button.
    int RowHeight() const { return box->Button(1)->height(); }
    // The visible height minus the height of n rows.
    int Limit(int rows) const { return box->ScrollArea()->height() - rows * RowHeight(); }

    std::unique_ptr<TMediaPlayerToolBox> box;
    Log log;
};

// A list of indexes to select in turn, with the exact callback log and the pressed buttons
// expected at the end.
struct TSelectCase {
    const char* Name;
    std::vector<int> Selections;
    Log Events;
    std::vector<int> Pressed;
};

void PrintTo(const TSelectCase& c, std::ostream* os) {
    *os << c.Name;
}

class ToolSelection : public ToolBox, public testing::WithParamInterface<TSelectCase> {};

TEST_P(ToolSelection, KeepsOneToolPressed) {
    for (int index : GetParam().Selections)
        box->SelectButton(index);
    EXPECT_EQ(log, GetParam().Events);
    EXPECT_EQ(Pressed(), GetParam().Pressed);
    EXPECT_EQ(box->SelectedButton(), GetParam().Pressed.empty() ? 0 : GetParam().Pressed.front());
}

// In the last case 0 equals the initial selection and returns at once, while -1 passes that test
// but finds no button to release or press.
INSTANTIATE_TEST_SUITE_P(
    Rules, ToolSelection,
    testing::Values(TSelectCase{"SelectsATool", {3}, {"sel:3"}, {3}},
                    TSelectCase{"SelectingItAgainDoesNothing", {3, 3}, {"sel:3"}, {3}},
                    TSelectCase{"AnotherReleasesTheFirst", {3, 9}, {"sel:3", "unsel:3", "sel:9"}, {9}},
                    TSelectCase{"NoToolReleasesOnly", {1, 0}, {"sel:1", "unsel:1"}, {}},
                    TSelectCase{"AnIndexWithoutButtonReleasesOnly", {4, 10}, {"sel:4", "unsel:4"}, {}},
                    TSelectCase{"NoToolAtStartDoesNothing", {0, -1}, {}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ToolBox, ClickOnAButtonOrItsCaptionSelectsTheTool) {
    // The button goes through its own click callback, the caption below through the event filter;
    // both must end in the same selection.
    box->Button(6)->Click();
    EXPECT_EQ(box->SelectedButton(), 6);
    SendMouse(box->ButtonInfo(2), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    SendMouse(box->ButtonInfo(2), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(box->SelectedButton(), 2);
    // A right-button release on a caption must not select, so tool 5 is missing from the log.
    SendMouse(box->ButtonInfo(5), QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(box->SelectedButton(), 2);
    EXPECT_EQ(log, (Log{"sel:6", "unsel:6", "sel:2"}));
}

TEST_F(ToolBox, CaptionsComeFromTheTranslationTable) {
    EXPECT_EQ(box->ButtonInfo(1)->Text(), QStringLiteral("Seleção de horário"));
    EXPECT_EQ(box->ButtonInfo(5)->Text(), QStringLiteral("Miniaturas"));
    EXPECT_EQ(box->ButtonInfo(9)->Text(), QStringLiteral("Filtros de imagem"));
}

TEST_F(ToolBox, RowsStackWithoutGapsForHiddenTools) {
    box->SetButtonVisible(2, false);
    box->SetButtonVisible(7, false);
    // There is no tool 12: the call must leave the rows as they are.
    box->SetButtonVisible(12, false);
    EXPECT_FALSE(box->IsButtonVisible(2));
    EXPECT_FALSE(box->ButtonInfo(7)->isVisibleTo(box.get()));
    EXPECT_TRUE(box->IsButtonVisible(3));
    EXPECT_FALSE(box->IsButtonVisible(0));
    int y = 0;
    // The visible tools only, so that y grows by the rows that take room.
    for (int i : {1, 3, 4, 5, 6, 8, 9}) {
        TFadeButton* button = box->Button(i);
        EXPECT_EQ(button->pos(), QPoint(30 - button->width() / 2, y)) << "tool " << i;
        TMediaPlayerToolBoxButtonInfo* info = box->ButtonInfo(i);
        EXPECT_EQ(info->geometry(),
                  QRect(60, y + button->height() / 2 - info->height() / 2, 220 - 68, info->height()));
        y += button->height();
    }
    box->ScrollBy(1, 500);
    EXPECT_EQ(box->ScrollOffset(), 0) << "everything fits: no scrolling";
}

TEST_F(ToolBox, HeldArrowsScrollTenPixelsATickWithinTheContent) {
    // A low box makes the nine rows overflow the area, without which each offset below would be
    // clamped to 0.
    box->resize(220, 300);
    ASSERT_LT(Limit(9), 0) << "the content must be taller than the area";
    SendMouse(box->BottomDownArrow(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(box->Scrolling());
    // The engine takes the timer on at its next tick; from then on every tick scrolls.
    Run(20);
    // How many ticks have passed by now depends on when the engine took the timer on, so later
    // checks are relative to this offset.
    const int started = box->ScrollOffset();
    EXPECT_LT(started, 0);
    EXPECT_EQ(started % 10, 0);
    Run(30);
    // Three ticks of 10 pixels, and the first row moves by the same amount as the offset.
    EXPECT_EQ(box->ScrollOffset(), started - 30);
    EXPECT_EQ(box->Button(1)->y(), started - 30);
    SendMouse(box->BottomDownArrow(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    Run(50);
    EXPECT_EQ(box->ScrollOffset(), started - 30) << "stops on release";

    SendMouse(box->TopDownArrow(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    // Long enough to run far past the end, so the result shows the clamp and not the distance
    // scrolled.
    Run(2000);
    EXPECT_EQ(box->ScrollOffset(), Limit(9)) << "never below the content's end";
    SendMouse(box->TopDownArrow(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);

    SendMouse(box->TopUpArrow(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    Run(2000);
    // The press was on the top arrow and the release goes to the bottom one, to show that the
    // timer is not tied to the arrow that started it.
    SendMouse(box->BottomUpArrow(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(box->ScrollOffset(), 0) << "never above 0";
    EXPECT_FALSE(box->Scrolling()) << "any arrow's release stops it";
}

TEST_F(ToolBox, WheelStepsFortyPixels) {
    box->resize(220, 300);
    // Negative turns move the content up: the offset goes to -40, then -80, then back to -40.
    Wheel(box.get(), -120);
    EXPECT_EQ(box->ScrollOffset(), -40);
    Wheel(box.get(), -120);
    Wheel(box.get(), 120);
    EXPECT_EQ(box->ScrollOffset(), -40);
    box->ScrollBy(7, 100);
    EXPECT_EQ(box->ScrollOffset(), -40) << "an unknown direction does nothing";
}

TEST_F(ToolBox, HidingRowsWhileScrolledPullsTheContentBackToTheArea) {
    box->resize(220, 300);
    box->ScrollBy(1, 10000);
    ASSERT_EQ(box->ScrollOffset(), Limit(9));
    for (int i : {7, 8, 9})
        box->SetButtonVisible(i, false);
    // If the six rows left would fit the area, Limit(6) is positive and the expected offset is 0.
    EXPECT_EQ(box->ScrollOffset(), std::min(0, Limit(6))) << "no empty space below the last visible row";
    const int lastBottom = box->Button(6)->y() + box->Button(6)->height();
    EXPECT_GE(lastBottom, box->ScrollArea()->height());
}

TEST_F(ToolBox, AFocusedToolIsScrolledIntoView) {
    box->resize(220, 300);
    // Sent straight to the button, so the test does not depend on the window being active.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(box->Button(9), &focusIn);
    const TMediaPlayerToolBoxButtonInfo* info = box->ButtonInfo(9);
    EXPECT_EQ(info->y() + info->height(), box->ScrollArea()->height())
        << "its caption's bottom at the area's";
    // After the jump to tool 9 the first row lies above the area, so this takes the upward branch
    // and ends at offset 0.
    QCoreApplication::sendEvent(box->Button(1), &focusIn);
    EXPECT_EQ(box->Button(1)->y(), 0);
    EXPECT_EQ(box->ScrollOffset(), 0);
}

TEST_F(ToolBox, CaptionPlateResizesOnlyForANewText) {
    TMediaPlayerToolBoxButtonInfo info;
    const int half = info.PanelPicture().height() / 2;
    ASSERT_GT(half, 0);
    // The size from the constructor, before a text has set the height from the picture.
    EXPECT_EQ(info.size(), QSize(40, 20));
    info.SetText(QStringLiteral("Linha de tempo"));
    EXPECT_EQ(info.height(), half);
    // A height set from outside survives the same text, because SetText returns before its resize;
    // a new text then brings the half height back.
    info.resize(152, 50);
    info.SetText(QStringLiteral("Linha de tempo"));
    EXPECT_EQ(info.height(), 50) << "the same text changes nothing";
    info.SetText(QStringLiteral("Impressão"));
    EXPECT_EQ(info.height(), half);
}

TEST_F(ToolBox, CaptionPlateKeepsItsEndsAndStretchesItsMiddle) {
    QWidget parent;
    parent.setPalette(QPalette(QColor(0x12, 0x34, 0x56)));
    auto* info = new TMediaPlayerToolBoxButtonInfo(&parent);
    // A space differs from the initial text, so the height is set, yet it draws nothing over the
    // sampled pixels.
    info->SetText(QStringLiteral(" "));
    info->resize(152, info->height());
    // Fills the buffer directly, since the parent is never shown.
    info->RenderBuffer();
    const QImage& picture = info->PanelPicture();
    const int half = picture.height() / 2;
    const QImage& buffer = info->Buffer();
    // Halfway down the plate, away from the masked corners.
    const int row = half / 2;
    // The plate's corner is masked out: the parent's colour shows (a white mask keeps 255/256 of it).
    EXPECT_TRUE(Near(Colour(buffer, 0, 0), 0x123456u)) << std::hex << Colour(buffer, 0, 0);
    EXPECT_TRUE(Near(Colour(buffer, 151, 0), 0x123456u)) << std::hex << Colour(buffer, 151, 0);
    // Inside, the left and right ends are the picture's own columns, the middle its middle column.
    EXPECT_EQ(Colour(buffer, 3, row), Colour(picture, 3, row));
    // The right end is aligned to the right edge, so column 148 of 152 matches the picture's
    // column at the same distance of 3 from its own edge.
    EXPECT_EQ(Colour(buffer, 151 - 3, row), Colour(picture, picture.width() - 1 - 3, row));
    // Column 76 lies in the stretched gap when the picture is narrower than the plate, and the gap
    // repeats the picture's column at half its width.
    EXPECT_EQ(Colour(buffer, 76, row), Colour(picture, picture.width() / 2, row));
}

} // namespace
