/*
 * Drives a style strip in a test window by adding miniatures, sending mouse events to its buttons
 * and moving the clock with Run, then checks offsets, miniature positions, selection and grabbed
 * pixels. The shared fixture gives each test a 500 x 80 window, a strip as its child and a counter
 * that OnSelect raises. The strip scrolls by animation, so a test must let time pass after a press
 * before it reads the final offset. Expected positions follow from miniatures 48 pixels wide: a
 * step is 52, and miniature i rests at 24 + i * 52 before any scroll.
 */
#include "ui/screens/ScreenStyleSelection.h"

#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/FadeButton.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// Delivers the event synchronously, so its effects can be checked on the next line. A release
// names the left button as its cause but reports no button still held, as Qt does for real input.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos) {
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

class ScreenStyleSelection : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(500, 80);
        strip = new TScreenStyleSelection(window.get());
        strip->OnSelect = [this](TScreenStyleSelection*) { ++selections; };
        // A shown window delivers resizes at once, and with them the right button's anchoring.
        window->show();
    }
    void TearDown() override {
        // The window owns the strip as its child, so this destroys both while the base fixture is
        // still set up; strip dangles from here on.
        window.reset();
        FakeTimeTest::TearDown();
    }

    // IDs start at 2 because 0 and 1 make the automatic and timer miniatures. With only these
    // added, index i holds ID i + 2.
    void AddStyles(int count) {
        for (int id = 2; id < 2 + count; ++id)
            strip->Add(id, QStringLiteral("1,1"));
    }
    // Returns right after the release, when the last step may still be animating; callers Run a
    // little longer before reading the final offset.
    void Hold(TFadeButton* button, int ms) {
        SendMouse(button, QEvent::MouseButtonPress, QPoint(5, 5));
        Run(ms);
        SendMouse(button, QEvent::MouseButtonRelease, QPoint(5, 5));
    }
    int X(int index) const { return strip->Miniatures().GetItem(index)->x(); }

    std::unique_ptr<QWidget> window;
    TScreenStyleSelection* strip = nullptr;
    int selections = 0;
};

TEST_F(ScreenStyleSelection, ScrollingStopsWhereTheLastMiniatureMeetsTheRightButton) {
    struct Case {
        int count;
        int width;
        int lowest; // the offset that holding the right button ends at
    };
    const Case cases[] = {
        {10, 400, -140}, // step 52, content 544: 24 + (380 - 544)
        {6, 400, 24},    // content 336 fits before the button at 380
        {10, 92, 24},    // too narrow to scroll at all
        {10, 93, -447},  // 24 + (73 - 544)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Assigning the new window destroys the old one and the strip in it, so strip must be
        // replaced at once. The new strip has no OnSelect handler; this test counts no selections.
        window = std::make_unique<QWidget>();
        strip = new TScreenStyleSelection(window.get());
        window->show();
        strip->resize(c.width, 55);
        AddStyles(c.count);
        ASSERT_EQ(strip->Miniatures().GetItem(0)->width(), 48);
        EXPECT_EQ(strip->ScrollRightButton()->x(), c.width - 20);
        EXPECT_EQ(strip->ScrollOffset(), 24);
        // 6000 ms allow about 30 steps at one per 200 ms. The longest way here, from 24 to -447,
        // is 471 pixels and needs 10, so the hold ends at the limit and not on the way to it.
        Hold(strip->ScrollRightButton(), 6000);
        Run(200);
        EXPECT_EQ(strip->ScrollOffset(), c.lowest);
        EXPECT_EQ(X(0), c.lowest);
        // Checking the last miniature as well as the first shows that the whole row moved together
        // with its 52-pixel spacing kept.
        EXPECT_EQ(X(c.count - 1), c.lowest + (c.count - 1) * 52);
        Hold(strip->ScrollLeftButton(), 6000);
        Run(200);
        EXPECT_EQ(strip->ScrollOffset(), 24);
    }
    // The last miniature of ten in 400 pixels ends 4 pixels before the right button.
    strip->resize(400, 55);
    // The strip is still the ten-miniature one of the last case, now widened from 93 to 400
    // pixels, so its limit is -140 again: the last miniature stands at -140 + 9 * 52 = 328 and
    // ends at 328 + 48 = 376.
    Hold(strip->ScrollRightButton(), 6000);
    Run(200);
    EXPECT_EQ(X(9), 328);
    EXPECT_EQ(X(9) + strip->Miniatures().GetItem(9)->width(), 376);
}

TEST_F(ScreenStyleSelection, HoldingAButtonScrollsOnceAtOnceAndOnceEvery200Milliseconds) {
    strip->resize(400, 55);
    AddStyles(10);
    SendMouse(strip->ScrollRightButton(), QEvent::MouseButtonPress, QPoint(5, 5));
    // The press only starts the animation; the offset changes once the clock moves.
    EXPECT_EQ(strip->ScrollOffset(), 24);
    Run(50);
    EXPECT_LT(strip->ScrollOffset(), 24); // slow start: a step is under way
    EXPECT_GT(strip->ScrollOffset(), -28);
    Run(50);
    EXPECT_EQ(strip->ScrollOffset(), -28); // one step in 100 ms
    // At 200 ms after the press the second step is just starting, so the offset has not moved yet.
    Run(100);
    EXPECT_EQ(strip->ScrollOffset(), -28);
    Run(100);
    EXPECT_EQ(strip->ScrollOffset(), -80); // the repeat at 200 ms, animated again for 100 ms
    SendMouse(strip->ScrollRightButton(), QEvent::MouseButtonRelease, QPoint(5, 5));
    // Three more repeats would fall into these 600 ms if the release had not stopped them. The
    // limit of -140 is not reached at -80, so a further step would show.
    Run(600);
    EXPECT_EQ(strip->ScrollOffset(), -80);
    // Any button of the mouse scrolls; the left button scrolls back.
    SendMouse(strip->ScrollLeftButton(), QEvent::MouseButtonPress, QPoint(5, 5));
    SendMouse(strip->ScrollLeftButton(), QEvent::MouseButtonRelease, QPoint(5, 5));
    Run(300);
    EXPECT_EQ(strip->ScrollOffset(), -28);
}

TEST_F(ScreenStyleSelection, ShowsStylesByAscendingIDWithAutoAndTimerFirst) {
    // The IDs are added out of order so that the positions checked below can come only from
    // sorting.
    strip->Add(5, QStringLiteral("2,1,2,3,4"));
    strip->Add(0, QString());
    strip->Add(1, QString());
    strip->Add(3, QStringLiteral("1,1"));
    strip->Add(3, QStringLiteral("2,1,2,3,4")); // a known ID is ignored
    const TScreenStyleMiniatureList& miniatures = strip->Miniatures();
    ASSERT_EQ(miniatures.Count(), 4);
    const int ids[] = {0, 1, 3, 5};
    const TScreenStyleMiniatureKind kinds[] = {smkAutomatic, smkTimer, smkLayout, smkLayout};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(miniatures.GetItem(i)->ScreenStyleID, ids[i]);
        EXPECT_EQ(miniatures.GetItem(i)->Kind(), kinds[i]);
        EXPECT_EQ(X(i), 24 + i * 52);
        EXPECT_EQ(miniatures.GetItem(i)->y(), 6);
        EXPECT_FLOAT_EQ(miniatures.GetItem(i)->Scale(), 0.84f);
    }
    EXPECT_EQ(miniatures.GetItem(2)->LayoutData(), QStringLiteral("1,1"));
}

TEST_F(ScreenStyleSelection, SelectionMovesTheRedFrameAndAlwaysTellsTheOwner) {
    AddStyles(3); // IDs 2, 3, 4
    EXPECT_EQ(strip->Selected(), -1);
    const auto frames = [&] {
        // One colour per miniature in ID order, so each expected list reads as IDs 2, 3, 4; 255 is
        // the red frame and 0 the black one.
        QList<std::uint32_t> colours;
        for (TScreenStyleMiniature* miniature : strip->Miniatures())
            colours.append(miniature->FrameColor());
        return colours;
    };
    strip->SetSelected(3);
    EXPECT_EQ(strip->Selected(), 3);
    EXPECT_EQ(frames(), (QList<std::uint32_t>{0, 255, 0}));
    EXPECT_EQ(selections, 1);
    strip->SetSelected(3);
    EXPECT_EQ(frames(), (QList<std::uint32_t>{0, 255, 0}));
    EXPECT_EQ(selections, 2);
    // Without the event asked for, the frame moves to ID 4 while the counter stays at 2.
    strip->SelectScreenStyle(4, false);
    EXPECT_EQ(frames(), (QList<std::uint32_t>{0, 0, 255}));
    EXPECT_EQ(selections, 2);
    // No miniature has ID 99: the old frame is cleared and Selected falls back to -1, yet the
    // event still fires.
    strip->SetSelected(99);
    EXPECT_EQ(strip->Selected(), -1);
    EXPECT_EQ(frames(), (QList<std::uint32_t>{0, 0, 0}));
    EXPECT_EQ(selections, 3);
}

TEST_F(ScreenStyleSelection, ClicksOnAMiniatureAndTheScrollButtonsShowOnScreen) {
    strip->resize(400, 55);
    AddStyles(10);
    TScreenStyleMiniature* third = strip->Miniatures().GetItem(2); // ID 4 at 128
    SendMouse(third, QEvent::MouseButtonPress, QPoint(20, 15));
    SendMouse(third, QEvent::MouseButtonRelease, QPoint(20, 15));
    EXPECT_EQ(strip->Selected(), 4);
    EXPECT_EQ(selections, 1);

    const auto isRed = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
    const auto isDark = [](QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60; };
    QImage shown = strip->grab().toImage();
    // The third miniature stands at 24 + 2 * 52 = 128 with its top at 6, so this pixel is the
    // corner of its frame.
    EXPECT_TRUE(isRed(shown.pixel(128, 6)));
    EXPECT_TRUE(isDark(shown.pixel(76, 6))); // ID 3, not selected
    // The left scroll button covers the strip's left edge.
    EXPECT_EQ(Colour(shown, 10, 20), Colour(strip->ScrollLeftButton()->grab().toImage(), 10, 19));

    // The strip scrolls by its buttons only: a wheel turn over a miniature leaves it in place.
    QWheelEvent wheel(QPointF(20, 15), QPointF(third->mapToGlobal(QPoint(20, 15))), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(third, &wheel);
    // Longer than the 100 ms animation, so a scroll set off by the wheel would be visible in the
    // offset.
    Run(150);
    EXPECT_EQ(strip->ScrollOffset(), 24);

    // Press and release without time between them give a single step, because the first repeat is
    // due only after 200 ms.
    SendMouse(strip->ScrollRightButton(), QEvent::MouseButtonPress, QPoint(5, 5));
    SendMouse(strip->ScrollRightButton(), QEvent::MouseButtonRelease, QPoint(5, 5));
    Run(150);
    shown = strip->grab().toImage();
    // One step of 52 carries the red corner from 128 to 76; the unselected ID 5 moves from 180 to
    // 128, which is why that pixel is no longer red.
    EXPECT_TRUE(isRed(shown.pixel(128 - 52, 6)));
    EXPECT_FALSE(isRed(shown.pixel(128, 6)));
}

} // namespace
