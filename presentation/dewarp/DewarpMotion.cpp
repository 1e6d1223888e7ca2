/*
 * Moves a view over time through callbacks that read the position, set it, or add a step to it. A
 * timed move interpolates from the position read at its start, a stepped move adds to the position
 * read back at every tick, and both share the move timer, with stepsLeft_ telling them apart. A
 * drift has a timer of its own and repeats one step until it is given zeros. Starting a move stops
 * the drift and starting a drift stops the move, so the two timers do not run together.
 */
#include "presentation/dewarp/DewarpMotion.h"

#include "foundation/threads/SharedTimer.h"

#include <algorithm>
#include <cstdint>

namespace {

// Zeros on all axes mean "nothing asked" to the callers; the comparison is exact, so even a tiny
// step counts as movement.
bool IsZero(const TDewarpPosition& p) {
    return p.Pan == 0 && p.Tilt == 0 && p.Zoom == 0;
}

// A stopped timer of the motion's pace that calls `onTimer`.
TSharedTimer* NewTickTimer(const TNotifyEvent& onTimer) {
    TSharedTimer* timer = NewSharedTimer();
    timer->SetInterval(TDewarpMotion::TickMs);
    timer->SetOnTimer(onTimer);
    return timer;
}

// Timers are made on first use, so a motion that never moved or drifted has none to stop.
void StopTimer(TSharedTimer* timer) {
    if (timer)
        timer->Stop();
}

bool TimerRuns(const TSharedTimer* timer) {
    return timer && timer->Enabled();
}

} // namespace

TDewarpMotion::TDewarpMotion(TReadPosition readPosition, TApplyPosition applyPosition,
                             TApplyPosition applyStep, TChanged changed)
    : readPosition_(std::move(readPosition)), applyPosition_(std::move(applyPosition)),
      applyStep_(std::move(applyStep)), changed_(std::move(changed)) {}

// The timers' callbacks are bound to this object, so it gives them up before it goes.
TDewarpMotion::~TDewarpMotion() {
    ReleaseSharedTimer(driftTimer_);
    ReleaseSharedTimer(moveTimer_);
}

TSharedTimer& TDewarpMotion::MoveTimer() {
    if (!moveTimer_)
        moveTimer_ = NewTickTimer(TNotifyEvent::Of<&TDewarpMotion::MoveTick>(this));
    return *moveTimer_;
}

TSharedTimer& TDewarpMotion::DriftTimer() {
    if (!driftTimer_)
        driftTimer_ = NewTickTimer(TNotifyEvent::Of<&TDewarpMotion::DriftTick>(this));
    return *driftTimer_;
}

// The position is set before the change is reported, so a listener that reads it back sees the new
// one.
void TDewarpMotion::Apply(const TDewarpPosition& position) {
    if (applyPosition_)
        applyPosition_(position);
    if (changed_)
        changed_();
}

TDewarpPosition TDewarpMotion::Current() const {
    return readPosition_ ? readPosition_() : TDewarpPosition{};
}

TDewarpPosition TDewarpMotion::MovedBy(const TDewarpPosition& change) const {
    const TDewarpPosition current = Current();
    return {current.Pan + change.Pan, current.Tilt + change.Tilt, current.Zoom + change.Zoom};
}

// Clears stepsLeft_ as well, since MoveTick looks at it first and would take a timed move for a
// stepped one. Zero drift steps only stop the drift and report no change.
void TDewarpMotion::StopAll() {
    SetDriftSteps({});
    StopTimer(moveTimer_);
    stepsLeft_ = 0;
}

void TDewarpMotion::StartMove(const TDewarpPosition& target, int durationMs) {
    StopAll();
    start_ = Current();
    target_ = target;
    duration_ = durationMs;
    // A move without duration has nothing to animate (and would divide by zero): it jumps.
    if (duration_ <= 0) {
        Apply(target_);
        return;
    }
    startTick_ = SharedTimerClock().Now();
    // The first percent is applied at once, so the view reacts before the first tick: from 0 to
    // 217 it starts at 2.17.
    const auto at = [this](double from, double to) { return from + (to - from) * 1 / 100; };
    Apply({at(start_.Pan, target_.Pan), at(start_.Tilt, target_.Tilt), at(start_.Zoom, target_.Zoom)});
    MoveTimer().Start();
}

void TDewarpMotion::StartRelativeMove(const TDewarpPosition& change, int durationMs) {
    if (IsZero(change))
        return;
    StartMove(MovedBy(change), durationMs);
}

void TDewarpMotion::StartAbsoluteMove(const TDewarpPosition& values, int durationMs) {
    if (IsZero(values))
        return;
    const TDewarpPosition current = Current();
    StartMove({values.Pan != 0 ? values.Pan : current.Pan, values.Tilt != 0 ? values.Tilt : current.Tilt,
               values.Zoom != 0 ? values.Zoom : current.Zoom},
              durationMs);
}

// The first step is taken here and the timer takes the other count - 1, so a count of 1 never
// starts it.
void TDewarpMotion::StartSteps(const TDewarpPosition& step, int count) {
    if (IsZero(step) || count < 1)
        return;
    StopAll();
    step_ = step;
    stepsLeft_ = count;
    TakeStep();
    if (stepsLeft_ > 0)
        MoveTimer().Start();
}

void TDewarpMotion::TakeStep() {
    --stepsLeft_;
    Apply(MovedBy(step_));
}

// Leaves the view where it is, reports nothing and does not touch a drift. A leftover stepsLeft_
// does no harm, as both kinds of move go through StopAll before they start the timer again.
void TDewarpMotion::StopMove() {
    StopTimer(moveTimer_);
}

bool TDewarpMotion::Moving() const {
    return TimerRuns(moveTimer_);
}

void TDewarpMotion::MoveTick(TObject*) {
    if (!TimerRuns(moveTimer_))
        return;
    if (stepsLeft_ > 0) {
        TakeStep();
        if (stepsLeft_ == 0)
            moveTimer_->Stop();
        return;
    }
    const std::int64_t elapsed = SharedTimerClock().ElapsedMs(startTick_);
    // Whole percent of the time gone by, not of ticks counted, so late ticks do not lengthen the
    // move: 100 ms of 217 give 46. duration_ is above zero here, because StartMove jumps
    // otherwise.
    const std::int64_t progress = std::min<std::int64_t>(elapsed * 100 / duration_, 100);
    if (progress >= 100) {
        // The last tick lands exactly on the target, not one step short of it.
        moveTimer_->Stop();
        Apply(target_);
        return;
    }
    const auto at = [progress](double from, double to) {
        return from + (to - from) * double(progress) / 100;
    };
    Apply({at(start_.Pan, target_.Pan), at(start_.Tilt, target_.Tilt), at(start_.Zoom, target_.Zoom)});
}

// Every call with a step other than zero takes one at once, also when a drift is already running;
// the timer then repeats it. Zeros stop the drift without a last step.
void TDewarpMotion::SetDriftSteps(const TDewarpPosition& steps) {
    steps_ = steps;
    if (IsZero(steps_)) {
        StopTimer(driftTimer_);
        return;
    }
    StopTimer(moveTimer_);
    if (applyStep_)
        applyStep_(steps_);
    if (changed_)
        changed_();
    DriftTimer().Start();
}

bool TDewarpMotion::Drifting() const {
    return TimerRuns(driftTimer_);
}

void TDewarpMotion::DriftTick(TObject*) {
    if (!TimerRuns(driftTimer_) || IsZero(steps_))
        return;
    // Hands over the step, not a target: the callback decides how it changes the view, and no
    // position is read back here.
    if (applyStep_)
        applyStep_(steps_);
    if (changed_)
        changed_();
}
