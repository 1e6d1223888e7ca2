/*
 * Eases elapsed time into a progress fraction and applies it to an integer or to a widget's
 * geometry. Starting an animation stores both ends and restarts the timer and the start time; a
 * timer event then calls the subclass's Step, which gets its fraction from StepFraction. Steps are
 * computed from the stored start, not from the previous step, so late ticks change how many steps
 * are seen but not where the run ends.
 */
#include "ui/controls/AnimationLibrary.h"

#include "foundation/threads/SharedTimer.h"
#include "platform/base/Exception.h"
#include "platform/base/Rounding.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

double Clamp(double DeltaT, double MaxT) {
    // The inner max keeps the bounds ordered, since std::clamp is undefined when the upper bound
    // is below the lower.
    return std::clamp(DeltaT, 0.0, std::max(MaxT, 0.0));
}

int RoundSide(float start, float stop, float f) {
    return int(Round(TTimeInterpolator::InterpolateSingle(start, stop, f)));
}

} // namespace

float TTimeInterpolator::InterpolateLinear(double DeltaT, double MaxT) {
    if (MaxT <= 0)
        return 1;
    return float(Clamp(DeltaT, MaxT) / MaxT);
}

float TTimeInterpolator::InterpolateExpo(double DeltaT, double MaxT, TAnimationType AType) {
    if (MaxT <= 0)
        return 1;
    const double t = Clamp(DeltaT, MaxT);
    switch (AType) {
    case atIn:
        return t == 0 ? 0.0f : float(std::exp2(10 * (t / MaxT - 1)));
    case atOut:
        // At t == MaxT the formula gives 1 - 1/1024, not 1. StepFraction stops the timer only at
        // 1, so without this case an ease-out run would never end.
        return t == MaxT ? 1.0f : float(1 - std::exp2(-10 * t / MaxT));
    }
    return 0;
}

float TTimeInterpolator::InterpolateSingle(float Start, float Stop, float DeltaT) {
    return Start + (Stop - Start) * DeltaT;
}

TAnimatorBase::TAnimatorBase() : timer_(NewSharedTimer()) {
    timer_->SetInterval(1);
    timer_->SetOnTimer(TNotifyEvent::Of<&TAnimatorBase::TimerEvent>(this));
}

TAnimatorBase::~TAnimatorBase() {
    ReleaseSharedTimer(timer_);
}

void TAnimatorBase::SetDuration(int Value) {
    duration_ = std::max(Value, 1);
}

bool TAnimatorBase::Running() const {
    return timer_->Enabled();
}

void TAnimatorBase::Restart() {
    timer_->Stop();
    timer_->Start();
    start_ = SharedTimerClock().Now();
}

float TAnimatorBase::StepFraction() {
    const double elapsed = double(std::min<std::int64_t>(SharedTimerClock().ElapsedMs(start_), duration_));
    const float f = Exponential ? TTimeInterpolator::InterpolateExpo(elapsed, duration_, AnimationType)
                                : TTimeInterpolator::InterpolateLinear(elapsed, duration_);
    // The timer stops before the caller applies the last value, so an OnChange handler may start a
    // new animation without having it stopped afterwards.
    if (f >= 1)
        timer_->Stop();
    return f;
}

void TAnimatorBase::TimerEvent(TObject*) {
    Step();
}

void TIntegerAnimator::Animate(int Value) {
    targetValue_ = Value;
    startValue_ = value_;
    Restart();
}

void TIntegerAnimator::Step() {
    const float f = StepFraction();
    value_ = RoundSide(float(startValue_), float(targetValue_), f);
    if (OnChange)
        OnChange(this);
}

TControlPositionAnimator::TControlPositionAnimator(QWidget* AControl) : control_(AControl) {
    // The base is already built here, so throwing still runs its destructor, which releases the
    // timer.
    if (!control_)
        throw Exception(QStringLiteral("Control not provided"));
}

void TControlPositionAnimator::AnimatedMove(const QRect& Dest) {
    targetBounds_ = Dest;
    // The resize must precede the capture of startBounds_: both ends then have the same size and
    // only the position is animated.
    if (!AnimateSize)
        control_->setGeometry(control_->x(), control_->y(), Dest.width(), Dest.height());
    startBounds_ = control_->geometry();
    Restart();
}

void TControlPositionAnimator::Step() {
    const float f = StepFraction();
    // Sides as exclusive right and bottom edges, the way the bounds rectangle counts them.
    const int left = RoundSide(float(startBounds_.left()), float(targetBounds_.left()), f);
    const int top = RoundSide(float(startBounds_.top()), float(targetBounds_.top()), f);
    const int right = RoundSide(float(startBounds_.left() + startBounds_.width()),
                                float(targetBounds_.left() + targetBounds_.width()), f);
    const int bottom = RoundSide(float(startBounds_.top() + startBounds_.height()),
                                 float(targetBounds_.top() + targetBounds_.height()), f);
    control_->setGeometry(left, top, right - left, bottom - top);
}
