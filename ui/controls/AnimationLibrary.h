// Short fixed-time animations: easing functions, an animated integer and an animated widget
// position.
//
// Contract:
//  1. TTimeInterpolator is pure and may run anywhere.
//  2. TIntegerAnimator and TControlPositionAnimator belong to the thread that created them (the
//     main thread), are driven by a shared timer (one step per timer-engine tick, about 10 ms) and
//     measure time on the shared timers' clock, so a test that moves that clock moves them.
//  3. An animation lasts `Duration` ms whatever the number of steps; the last step sets the exact
//     target. A new Animate or AnimatedMove during a run starts from the current value or bounds.
//  4. TControlPositionAnimator does not own its widget; it must not outlive it. Its constructor
//     raises Exception "Control not provided" for no widget.
#pragma once

#include "foundation/threads/Clock.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"

#include <QRect>

#include <cstdint>

class QWidget;
class TSharedTimer;

enum TAnimationType { atIn, atOut };

class TTimeInterpolator {
public:
    static float InterpolateLinear(double DeltaT, double MaxT);
    static float InterpolateExpo(double DeltaT, double MaxT, TAnimationType AType);
    static float InterpolateSingle(float Start, float Stop, float DeltaT);
};

// The state both animators share: duration, easing and the timer that steps them.
class TAnimatorBase : public TObject {
public:
    TAnimatorBase();
    ~TAnimatorBase() override;
    TAnimatorBase(const TAnimatorBase&) = delete;
    TAnimatorBase& operator=(const TAnimatorBase&) = delete;

    int Duration() const { return duration_; }
    // Values below 1 ms become 1.
    void SetDuration(int Value);
    bool Running() const;

    TAnimationType AnimationType = atOut;
    bool Exponential = true;

protected:
    // Restarts the timer and the start tick.
    void Restart();
    // The progress fraction now (1 once Duration has passed); stops the timer at 1.
    float StepFraction();
    virtual void Step() = 0;

private:
    void TimerEvent(TObject*);

    int duration_ = 300;
    TSharedTimer* timer_;
    TClockTime start_{};
};

class TIntegerAnimator final : public TAnimatorBase {
public:
    void Animate(int Value);
    int Value() const { return value_; }
    // Sets the current value without animating (the start of the next Animate); a running
    // animation goes on from its own start.
    void SetValue(int Value) { value_ = Value; }
    TNotifyEvent OnChange;

private:
    void Step() override;

    int value_ = 0;
    int startValue_ = 0;
    int targetValue_ = 0;
};

class TControlPositionAnimator final : public TAnimatorBase {
public:
    explicit TControlPositionAnimator(QWidget* AControl);

    void AnimatedMove(const QRect& Dest);
    QWidget* Control() const { return control_; }
    bool AnimateSize = true;

private:
    void Step() override;

    QWidget* control_;
    QRect startBounds_;
    QRect targetBounds_;
};
