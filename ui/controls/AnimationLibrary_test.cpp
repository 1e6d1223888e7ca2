/*
 * Checks the easing functions at points with known values, then runs both animators on a fake
 * clock. Run advances that clock in 10 ms ticks and processes events after each, so the results do
 * not depend on real time. Runs meant to finish are given more time than the duration, to leave
 * room for the tick grid.
 */
#include "ui/controls/AnimationLibrary.h"

#include "ui/controls/ControlsTestSupport.h"

#include "platform/base/Exception.h"

#include <QWidget>

namespace {

TEST(TimeInterpolator, EasesAndClampsTime) {
    struct Case {
        double DeltaT;
        TAnimationType Type;
        float Expected;
    };
    // With MaxT 300, ease-out at 30 is 1 - 2^-1 = 0.5 and at 150 is 1 - 2^-5 = 0.96875; ease-in at
    // 270 is 2^-1 = 0.5. The times 450 and -5 lie outside the range and must clamp to its ends.
    const Case expo[] = {
        {0, atOut, 0.0f}, {300, atOut, 1.0f}, {450, atOut, 1.0f}, {30, atOut, 0.5f},      {-5, atOut, 0.0f},
        {0, atIn, 0.0f},  {300, atIn, 1.0f},  {270, atIn, 0.5f},  {150, atOut, 0.96875f},
    };
    for (const Case& c : expo)
        EXPECT_FLOAT_EQ(TTimeInterpolator::InterpolateExpo(c.DeltaT, 300, c.Type), c.Expected)
            << c.DeltaT << " " << c.Type;
    // Only an exact zero gives 0 for ease-in; just after it the curve starts near 2^-10, about
    // 0.000977.
    EXPECT_NEAR(TTimeInterpolator::InterpolateExpo(0.001, 300, atIn), 0.000977f, 1e-5f);
    EXPECT_FLOAT_EQ(TTimeInterpolator::InterpolateLinear(75, 300), 0.25f);
    EXPECT_FLOAT_EQ(TTimeInterpolator::InterpolateLinear(400, 300), 1.0f);
    EXPECT_FLOAT_EQ(TTimeInterpolator::InterpolateLinear(-1, 300), 0.0f);
    EXPECT_FLOAT_EQ(TTimeInterpolator::InterpolateSingle(10, 30, 0.25f), 15.0f);
}

class Animators : public FakeTimeTest {
public:
    void Changed(TObject*) { values.append(animator.Value()); }

protected:
    // As a fixture member it is built before SetUp creates the timer engine and destroyed after
    // TearDown frees it.
    TIntegerAnimator animator;
    QList<int> values;
};

TEST_F(Animators, IntegerAnimatorEndsExactlyOnItsTargetAndStops) {
    animator.OnChange = TNotifyEvent::Of<&Animators::Changed>(this);
    animator.Animate(100);
    // The engine takes a newly enabled timer in at one tick and fires it from the next.
    Run(30);
    ASSERT_FALSE(values.isEmpty());
    // Ease-out: after a tenth of the time half of the way is done.
    EXPECT_EQ(values.last(), 50);
    Run(300);
    EXPECT_EQ(values.last(), 100);
    EXPECT_FALSE(animator.Running());
    // An unchanged count after another 100 ms shows that no step fires once the target is reached.
    const qsizetype events = values.size();
    Run(100);
    EXPECT_EQ(values.size(), events);
    for (qsizetype i = 1; i < values.size(); ++i)
        EXPECT_GE(values[i], values[i - 1]);

    // A new target during a run starts from the current value.
    animator.Exponential = false;
    animator.SetDuration(0);
    EXPECT_EQ(animator.Duration(), 1);
    animator.Animate(-20);
    Run(20);
    EXPECT_EQ(animator.Value(), -20);
}

TEST_F(Animators, PositionAnimatorMovesTheControlAndCanResizeAtOnce) {
    QWidget control;
    control.setGeometry(0, 0, 100, 50);
    TControlPositionAnimator mover(&control);
    mover.Exponential = false;
    mover.SetDuration(100);
    mover.AnimatedMove(QRect(100, 200, 100, 50));
    // Half of 100 ms gives 0.5: left goes 0 to 50, top 0 to 100, and the right edge 100 to 150, so
    // the width stays 100.
    Run(50);
    EXPECT_EQ(control.geometry(), QRect(50, 100, 100, 50));
    Run(60);
    EXPECT_EQ(control.geometry(), QRect(100, 200, 100, 50));
    EXPECT_FALSE(mover.Running());

    // Without AnimateSize the size changes at once; only the position moves.
    mover.AnimateSize = false;
    mover.AnimatedMove(QRect(0, 0, 40, 30));
    EXPECT_EQ(control.geometry(), QRect(100, 200, 40, 30));
    Run(50);
    EXPECT_EQ(control.geometry(), QRect(50, 100, 40, 30));
    Run(60);
    EXPECT_EQ(control.geometry(), QRect(0, 0, 40, 30));

    try {
        TControlPositionAnimator none(nullptr);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Control not provided"));
    }
}

} // namespace
