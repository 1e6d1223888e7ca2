/*
 * Drives TVisualPTZControls under the fake clock of FakeTimeTest and checks its geometry, hit
 * testing, mouse events and fades. The fixture shows one joystick per test and turns each of its
 * callbacks into a time and text pair, so a test presses, lets the clock run and compares the
 * whole log. That comparison catches extra, missing and misordered events as well as wrong times.
 * Picture checks render the joystick's buffer and read single pixels from it.
 */
#include "presentation/ptz/VisualPTZControls.h"

#include "ui/controls/ControlsTestSupport.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using J = TVisualPTZControls;

// One logged callback. Equality lets whole vectors be compared, and the stream operator lets gtest
// print readable entries such as "500 up 2" when they differ.
struct TJoystickEvent {
    std::int64_t AtMs;
    QString What;
    friend bool operator==(const TJoystickEvent&, const TJoystickEvent&) = default;
    friend std::ostream& operator<<(std::ostream& out, const TJoystickEvent& e) {
        return out << e.AtMs << " " << e.What.toStdString();
    }
};

// Points of the joystick, each inside one part's picture.
const QPoint kBall(57, 58), kUp(57, 20), kRight(96, 58), kDown(57, 96), kLeft(18, 58), kZoomIn(120, 42),
    kZoomOut(120, 72);

class VisualPTZControls : public FakeTimeTest {
protected:
    void SetUp() override {
        // The base goes first here and last in TearDown, so the joystick lives entirely within the
        // base fixture's set-up.
        FakeTimeTest::SetUp();
        joystick = std::make_unique<TVisualPTZControls>();
        // Shown, so that fades advance with their repaints as the clock moves.
        joystick->show();
        // The handlers write into the fixture, which outlives the joystick, so the log can still
        // be read after a test has destroyed the widget.
        joystick->OnButtonDown = [this](TVisualPTZControls*, int Command) { Record("down", Command); };
        joystick->OnButtonUp = [this](TVisualPTZControls*, int Command) { Record("up", Command); };
        joystick->OnButtonClick = [this](TVisualPTZControls*, int Command) { Record("click", Command); };
    }
    void TearDown() override {
        joystick.reset();
        FakeTimeTest::TearDown();
    }
    void Record(const char* what, int command) {
        // Stamps the entry with fake time: a down on command 7 after 700 ms becomes {700, "down
        // 7"}.
        events.push_back({Elapsed(), QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(command)});
    }
    std::int64_t Elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start).count();
    }
    // A move of the pointer without a button held.
    void Hover(QPoint at) {
        // Sent straight to the widget, so the pointer's real position plays no part in the result.
        QMouseEvent event(QEvent::MouseMove, at, joystick->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(joystick.get(), &event);
    }
    QRgb Shown(QPoint at) {
        // Renders first, so the pixel reflects the present states and fade levels and not an
        // earlier repaint.
        joystick->RenderBuffer();
        return Colour(joystick->Buffer(), at.x(), at.y());
    }

    std::unique_ptr<TVisualPTZControls> joystick;
    std::vector<TJoystickEvent> events;
    // Taken when the fixture is built, after its base and before SetUp, so logged times count from
    // zero in each test.
    TClockTime start = clock.Now();
};

} // namespace

TEST_F(VisualPTZControls, PartsSitWhereTheirPicturesPlaceThem) {
    EXPECT_EQ(joystick->size(), QSize(131, 116));
    // The ring starts one pixel left of the widget: from -1 with a width of 116 its centre is at x
    // 57, the same as the ball's, 29 + 28.
    EXPECT_EQ(joystick->PartRect(J::piRing), QRect(-1, 0, 116, 116));
    EXPECT_EQ(joystick->PartRect(J::piBall), QRect(29, 30, 56, 56));
    EXPECT_EQ(joystick->PartRect(J::piUp), QRect(20, 6, 74, 33));
    EXPECT_EQ(joystick->PartRect(J::piRight), QRect(76, 21, 33, 74));
    EXPECT_EQ(joystick->PartRect(J::piDown), QRect(20, 77, 74, 33));
    EXPECT_EQ(joystick->PartRect(J::piLeft), QRect(5, 21, 33, 74));
    // The zoom pictures reach x 132 while the widget ends at 130, so their last two columns lie
    // outside it. Vertically they meet without overlap: 28 + 30 = 58, where zoom out begins.
    EXPECT_EQ(joystick->PartRect(J::piZoomIn), QRect(107, 28, 26, 30));
    EXPECT_EQ(joystick->PartRect(J::piZoomOut), QRect(107, 58, 26, 29));
}

TEST_F(VisualPTZControls, HitTestsReadThePictures) {
    // The rectangles overlap, so they cannot decide a hit alone. Point (5, 40) lies in the left
    // arrow's rectangle too, yet the ring must answer; (31, 32) lies in those of the ball, up
    // arrow, left arrow and ring, yet none may.
    const struct {
        QPoint At;
        int Part;
    } cases[] = {
        {kBall, J::piBall},
        {kUp, J::piUp},
        {kRight, J::piRight},
        {kDown, J::piDown},
        {kLeft, J::piLeft},
        {kZoomIn, J::piZoomIn},
        {kZoomOut, J::piZoomOut},
        // The ring's band answers for itself; its black inside lets the parts under it answer.
        {{57, 3}, J::piRing},
        {{5, 40}, J::piRing},
        // Inside the up arrow's rectangle but on its black surroundings, and outside every part.
        {{25, 8}, J::piNone},
        {{2, 2}, J::piNone},
        {{125, 110}, J::piNone},
        // The ball's picture is round: a corner of its rectangle belongs to no part.
        {{31, 32}, J::piNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joystick->HitTest(c.At.x(), c.At.y()), c.Part) << c.At.x() << "," << c.At.y();
}

TEST_F(VisualPTZControls, AShortClickStillMovesForHalfASecond) {
    QTest::mousePress(joystick.get(), Qt::LeftButton, Qt::NoModifier, kUp);
    Run(100);
    QTest::mouseRelease(joystick.get(), Qt::LeftButton, Qt::NoModifier, kUp);
    Run(600);
    // The release at 100 ms is held back until 500 ms after the press. The click is reported with
    // the press, not with the release.
    EXPECT_EQ(events, std::vector<TJoystickEvent>({{0, "down 2"}, {0, "click 2"}, {500, "up 2"}}));
}

TEST_F(VisualPTZControls, ALongPressEndsAtItsRelease) {
    QTest::mousePress(joystick.get(), Qt::LeftButton, Qt::NoModifier, kZoomOut);
    Run(700);
    QTest::mouseRelease(joystick.get(), Qt::LeftButton, Qt::NoModifier, kZoomOut);
    // The minimum of 500 ms has already passed at 700, so the up comes at once; the extra run
    // shows that no second one follows.
    Run(600);
    EXPECT_EQ(events, std::vector<TJoystickEvent>({{0, "down 7"}, {0, "click 7"}, {700, "up 7"}}));
}

TEST_F(VisualPTZControls, ANewPressDeliversThePendingReleaseFirst) {
    QTest::mouseClick(joystick.get(), Qt::LeftButton, Qt::NoModifier, kUp);
    Run(100);
    QTest::mousePress(joystick.get(), Qt::LeftButton, Qt::NoModifier, kLeft);
    Run(100);
    QTest::mouseRelease(joystick.get(), Qt::LeftButton, Qt::NoModifier, kLeft);
    Run(1000);
    // The second press cuts the first hold short at 100 instead of 500, and the up precedes the
    // new down. The left arrow then gets its own full hold, 100 + 500 = 600, although its button
    // was released at 200.
    EXPECT_EQ(events, std::vector<TJoystickEvent>({{0, "down 2"},
                                                   {0, "click 2"},
                                                   {100, "up 2"},
                                                   {100, "down 5"},
                                                   {100, "click 5"},
                                                   {600, "up 5"}}));
}

TEST_F(VisualPTZControls, ThePressedPartShowsItsPressedPicture) {
    const QRgb normal = Shown(kRight);
    QTest::mousePress(joystick.get(), Qt::LeftButton, Qt::NoModifier, kRight);
    // The clock does not run between the press and these checks, so the pressed picture has to
    // appear at once and not through a fade.
    EXPECT_EQ(joystick->PartToState(J::piRight), 2);
    EXPECT_NE(Shown(kRight), normal);
    EXPECT_EQ(Shown(kRight), 0x40A0F0u);
}

TEST_F(VisualPTZControls, TheBallLatchesAndUnlatches) {
    QTest::mouseClick(joystick.get(), Qt::LeftButton, Qt::NoModifier, kBall);
    EXPECT_TRUE(joystick->BallLatched());
    Run(300);
    QTest::mouseClick(joystick.get(), Qt::LeftButton, Qt::NoModifier, kBall);
    EXPECT_FALSE(joystick->BallLatched());
    Run(1000);
    // The ball reports clicks only, with no down or up, even after the clock has run well past the
    // hold time of an arrow.
    EXPECT_EQ(events, std::vector<TJoystickEvent>({{0, "click 1"}, {300, "click 1"}}));
    // Latching from code changes the state without reporting a click, so the log keeps its two
    // entries.
    joystick->SetBallLatched(true);
    EXPECT_TRUE(joystick->BallLatched());
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(VisualPTZControls, OnlyTheLeftButtonPresses) {
    QTest::mouseClick(joystick.get(), Qt::RightButton, Qt::NoModifier, kUp);
    // This press uses the right button but hits no part, the opposite case to the right click on
    // the up arrow above.
    QTest::mousePress(joystick.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseRelease(joystick.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    Run(600);
    EXPECT_TRUE(events.empty());
}

TEST_F(VisualPTZControls, HoverFadesTurnRoundFromTheLevelTheyReached) {
    const QRgb normal = Shown(kUp);
    Hover(kUp);
    Run(100);
    const QRgb halfway = Shown(kUp);
    EXPECT_NE(halfway, normal);
    // The pointer moves on to the right arrow: the up arrow fades back from where it stood.
    const int level = joystick->PartFadeLevel(J::piUp);
    Hover(kRight);
    EXPECT_EQ(joystick->PartFromState(J::piUp), 1);
    EXPECT_EQ(joystick->PartToState(J::piUp), 0);
    // Swapping the ends and mirroring the level keeps the blend: 100 of 255 from state 0 to 1
    // looks the same as 155 of 255 from 1 to 0.
    EXPECT_EQ(joystick->PartFadeLevel(J::piUp), 255 - level);
    const QRgb turned = Shown(kUp);
    // Compares blue, green and red separately; the tolerance of 2 absorbs rounding in the mirrored
    // blend.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int(turned >> shift & 0xFF), int(halfway >> shift & 0xFF), 2) << shift;
    Run(300);
    EXPECT_EQ(Shown(kUp), normal);
    EXPECT_EQ(Shown(kRight), 0xE0E8F0u);
}

TEST_F(VisualPTZControls, APendingReleaseDiesWithTheJoystick) {
    QTest::mouseClick(joystick.get(), Qt::LeftButton, Qt::NoModifier, kDown);
    // Destroyed while the up is still waiting for its 500 ms. The run that follows passes that
    // moment, and the log must not gain an "up 4".
    joystick.reset();
    Run(600);
    EXPECT_EQ(events, std::vector<TJoystickEvent>({{0, "down 4"}, {0, "click 4"}}));
}
