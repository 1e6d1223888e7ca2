/*
 * Exercises the slider as a bare widget with no pane around it: the arithmetic between columns and
 * values, clamping and reporting, the mouse handling and the painted buffer. OnChange records the
 * value read back from the sender, so each recorded number is the value after clamping.
 */
#include "presentation/ptz/VisualPTZControlSlider.h"

#include "ui/controls/ControlsTestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Row 7 is the middle of the 14 pixel height. A release passes no held button, while a move given
// LeftButton counts as a drag.
void Mouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button, int x) {
    const QPointF at(x, 7);
    QMouseEvent event(type, at, widget.mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST(VisualPTZControlSliderTest, MapsColumnsToValuesAndValuesToTheFilledWidth) {
    TVisualPTZControlSlider slider;
    ASSERT_EQ(slider.size(), QSize(85, 14));
    EXPECT_EQ(slider.Value(), 80);
    EXPECT_EQ(slider.FilledWidth(), 68);
    const struct {
        int x;
        int value;
    } cases[] = {{42, 50}, {0, 0}, {-3, 0}, {85, 100}, {84, 100}, {1, 1}, {83, 99}};
    // The expected values fit a scale whose last column, 84, is the maximum: 42 * 100 / 84 = 50,
    // and 83 gives 98.8, rounded to 99. Columns -3 and 85 land on the ends.
    for (const auto& c : cases)
        EXPECT_EQ(slider.XToValue(c.x), c.value) << c.x;
}

TEST(VisualPTZControlSliderTest, SetValueClampsAndReportsEveryRequestedChange) {
    TVisualPTZControlSlider slider;
    std::vector<int> changes;
    slider.OnChange = [&](TVisualPTZControlSlider* sender) { changes.push_back(sender->Value()); };
    // 80 is already the value, so this call records nothing.
    slider.SetValue(80);
    slider.SetValue(150);
    slider.SetValue(120); // differs from 100 but clamps back to it: still reported
    slider.SetValue(-1);
    EXPECT_EQ(changes, (std::vector<int>{100, 100, 0}));
    slider.SetMax(50);
    EXPECT_EQ(slider.Value(), 0) << "the scale setters do not re-clamp";
}

TEST(VisualPTZControlSliderTest, LeftButtonDragsAndRightButtonReturnsToTheInitialValue) {
    TVisualPTZControlSlider slider;
    std::vector<int> changes;
    slider.OnChange = [&](TVisualPTZControlSlider* sender) { changes.push_back(sender->Value()); };
    Mouse(slider, QEvent::MouseButtonPress, Qt::LeftButton, 42);
    EXPECT_TRUE(slider.Dragging());
    Mouse(slider, QEvent::MouseMove, Qt::LeftButton, 21);
    Mouse(slider, QEvent::MouseButtonRelease, Qt::LeftButton, 21);
    EXPECT_FALSE(slider.Dragging());
    // No button is held, so the value stays 25. The right press then gives 80 whatever its column.
    Mouse(slider, QEvent::MouseMove, Qt::NoButton, 70);
    Mouse(slider, QEvent::MouseButtonPress, Qt::RightButton, 10);
    EXPECT_EQ(changes, (std::vector<int>{50, 25, 80}));
}

TEST(VisualPTZControlSliderTest, PaintsTheFullTrackUpToTheValueWithItsEdgeMarked) {
    TVisualPTZControlSlider slider;
    slider.SetValue(50);
    slider.RenderBuffer();
    const QImage& buffer = slider.Buffer();
    // 50 of 0..100 maps to 42.5 columns, rounded to the even 42.
    const int edge = slider.FilledWidth() - 1;
    EXPECT_EQ(slider.FilledWidth(), 42);
    EXPECT_EQ(Colour(buffer, edge, 7), qRgb(32, 128, 255) & 0xFFFFFFu);
    EXPECT_NE(Colour(buffer, edge - 1, 7), Colour(buffer, edge + 2, 7)) << "full and empty track differ";
}

} // namespace
