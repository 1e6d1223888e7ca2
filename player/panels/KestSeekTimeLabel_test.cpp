#include "player/panels/KestSeekTimeLabel.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

void SendMouse(QWidget* Widget, QEvent::Type Type, int X, Qt::MouseButton Button) {
    const Qt::MouseButtons buttons = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(Type, QPointF(X, 5), QPointF(Widget->mapToGlobal(QPoint(X, 5))), Button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(Widget, &event);
}

// Presses the left button at x = 100, moves to each of the offsets in turn and answers the value
// after each move; the button is released at the end.
std::vector<int> Drag(TKestSeekTimeLabel& Label, const std::vector<int>& Offsets) {
    std::vector<int> values;
    SendMouse(&Label, QEvent::MouseButtonPress, 100, Qt::LeftButton);
    for (int dx : Offsets) {
        SendMouse(&Label, QEvent::MouseMove, 100 + dx, Qt::NoButton);
        values.push_back(Label.SeekTime());
    }
    SendMouse(&Label, QEvent::MouseButtonRelease, 100 + (Offsets.empty() ? 0 : Offsets.back()),
              Qt::LeftButton);
    return values;
}

TEST(KestSeekTimeLabel, ShowsSecondsBelowAMinuteAndWholeMinutesFromOne) {
    const struct {
        TSeekMode Mode;
        int SeekTime;
        const char* Text;
    } cases[] = {
        {smTime, 1, "1 Segundo(s)"},  {smTime, 59, "59 Segundo(s)"},  {smTime, 60, "1 Minuto(s)"},
        {smTime, 119, "1 Minuto(s)"}, {smTime, 3600, "60 Minuto(s)"}, {smFrame, 30, "Frame a frame"},
        {smBookmark, 30, "Bookmark"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeekTimeLabelText(c.Mode, c.SeekTime).toStdString(), c.Text) << c.SeekTime;
}

// Three pixels make one step; the class of units is fixed when the button goes down, except from
// exactly a minute, where the first move decides.
TEST(KestSeekTimeLabel, DragStepsThreePixelsInTheUnitOfTheStartValue) {
    constexpr int kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        int Start;
        std::vector<int> Offsets;
        std::vector<int> Values;
    } cases[] = {
        {5, {2, 14}, {5, 9}},                    // 14 pixels right: four steps
        {5, {-2, -3, -30}, {5, 4, 1}},           // truncated toward zero, never below one second
        {5, {600}, {60}},                        // seconds stop at a minute
        {60, {0, 3, 6, -3}, {60, 120, 180, 60}}, // right first: minutes, never below one minute
        {60, {-3, -6, 3}, {59, 58, 60}},         // left first: seconds, never above one minute
        {120, {-9}, {60}},                       // minutes stop at one minute
        {kMax - 100, {3, 6}, {kMax - 40, kMax}}, // and at the largest 32-bit value
    };
    for (const auto& c : cases) {
        TKestSeekTimeLabel label;
        label.SetSeekTime(c.Start);
        EXPECT_EQ(Drag(label, c.Offsets), c.Values) << c.Start;
    }
}

TEST(KestSeekTimeLabel, DraggingFarRightFromSecondsShowsOneMinute) {
    TKestSeekTimeLabel label;
    int changes = 0;
    label.OnChange = [&](TKestSeekTimeLabel* Sender) {
        EXPECT_EQ(Sender, &label);
        ++changes;
    };
    label.SetSeekTime(5);
    EXPECT_EQ(changes, 1);
    label.SetSeekTime(5);
    EXPECT_EQ(changes, 1);
    Drag(label, {1000});
    EXPECT_EQ(label.SeekTime(), 60);
    EXPECT_EQ(label.Text(), QStringLiteral("1 Minuto(s)"));
    EXPECT_EQ(changes, 2);
    // A move after the release changes nothing.
    SendMouse(&label, QEvent::MouseMove, 10, Qt::NoButton);
    EXPECT_EQ(label.SeekTime(), 60);
}

TEST(KestSeekTimeLabel, MenuChoosesTheModeAndOnlyTimeSteps) {
    TKestSeekTimeLabel label;
    EXPECT_EQ(label.SeekTime(), 0);
    EXPECT_EQ(label.SeekMode(), smTime);
    EXPECT_TRUE(label.MenuItem(smTime)->isChecked());
    EXPECT_EQ(label.cursor().shape(), Qt::SplitHCursor);
    ASSERT_EQ(label.PopupMenu()->actions().size(), 3);
    EXPECT_EQ(label.PopupMenu()->actions().at(0)->text(), QStringLiteral("Tempo"));
    EXPECT_EQ(label.PopupMenu()->actions().at(1)->text(), QStringLiteral("Frame a frame"));
    EXPECT_EQ(label.PopupMenu()->actions().at(2)->text(), QStringLiteral("Bookmark"));
    label.SetSeekTime(10);
    int changes = 0;
    label.OnChange = [&](TKestSeekTimeLabel*) { ++changes; };

    for (TSeekMode mode : {smFrame, smBookmark}) {
        label.MenuItem(mode)->trigger();
        EXPECT_EQ(label.SeekMode(), mode);
        EXPECT_TRUE(label.MenuItem(mode)->isChecked());
        EXPECT_FALSE(label.MenuItem(smTime)->isChecked());
        EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(label.Text(), SeekTimeLabelText(mode, 10));
        Drag(label, {30});
        EXPECT_EQ(label.SeekTime(), 10);
    }
    label.MenuItem(smTime)->trigger();
    EXPECT_EQ(label.Text(), QStringLiteral("10 Segundo(s)"));
    EXPECT_EQ(label.cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(changes, 0);
}

} // namespace
