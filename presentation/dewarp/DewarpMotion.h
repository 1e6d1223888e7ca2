// TDewarpMotion: the animated digital-PTZ move of a dewarp engine and its joystick drift, each
// paced by a 10 ms shared timer.
//
// Contract:
//  1. Created, driven and destroyed on the main thread (which runs the shared timers); the
//     callbacks run there too. Each timer is made when a move or a drift first starts (most
//     views are never moved, and their engines then cost no timer) and given back in the
//     destructor.
//  2. A move goes from the current position (read through `ReadPosition`) to a target in a given
//     number of milliseconds, measured on the shared timer clock. Each tick applies
//     start + (target - start) * progress / 100 with progress = elapsed * 100 div duration, capped
//     at 100; the tick that reaches 100 applies the target itself and stops. A duration of 0 or
//     less jumps to the target at once.
//  3. The drift applies its steps once when set (any step not 0) and again at every tick, through
//     `ApplyStep`; all steps 0 stop it.
//  4. A move (a move to a target or a series of steps) and the drift exclude each other: starting
//     a move stops the drift and any other move, and a drift with any step not 0 stops a move.
//  5. `Changed` runs after every position the motion applies.
//  6. Nothing here raises; exceptions of the callbacks run inside timer ticks are dropped by the
//     timer (see SharedTimer.h).
#pragma once

#include "foundation/threads/Clock.h"
#include "platform/base/Object.h"

#include <functional>

class TSharedTimer;

// A view position: pan, tilt and zoom in the units of the engine that keeps it.
struct TDewarpPosition {
    double Pan = 0;
    double Tilt = 0;
    double Zoom = 0;
    friend bool operator==(const TDewarpPosition&, const TDewarpPosition&) = default;
};

class TDewarpMotion final : public TObject {
public:
    using TReadPosition = std::function<TDewarpPosition()>;
    using TApplyPosition = std::function<void(const TDewarpPosition&)>;
    using TChanged = std::function<void()>;

    // The pace of moves and drifts: the interval of both timers, in milliseconds.
    static constexpr int TickMs = 10;

    TDewarpMotion(TReadPosition readPosition, TApplyPosition applyPosition, TApplyPosition applyStep,
                  TChanged changed);
    ~TDewarpMotion() override;
    TDewarpMotion(const TDewarpMotion&) = delete;
    TDewarpMotion& operator=(const TDewarpMotion&) = delete;

    // Moves to `target` in `durationMs` milliseconds (see contract point 2).
    void StartMove(const TDewarpPosition& target, int durationMs);
    // A relative request: each axis whose change is not 0 moves by that change. A request without
    // any change starts nothing.
    void StartRelativeMove(const TDewarpPosition& change, int durationMs);
    // An absolute request: each axis whose value is not 0 moves to that value, the others keep
    // theirs. A request without any value starts nothing.
    void StartAbsoluteMove(const TDewarpPosition& values, int durationMs);
    // A move of `count` equal steps: `step` (a change) is taken at once and at every tick after,
    // each from the position read back then, `count` times in all. Nothing for a step without any
    // change or a count below 1.
    void StartSteps(const TDewarpPosition& step, int count);
    void StopMove();
    bool Moving() const;

    void SetDriftSteps(const TDewarpPosition& steps);
    bool Drifting() const;
    const TDewarpPosition& DriftSteps() const { return steps_; }

private:
    // The timers, made on first use.
    TSharedTimer& MoveTimer();
    TSharedTimer& DriftTimer();
    void MoveTick(TObject* sender);
    void DriftTick(TObject* sender);
    void Apply(const TDewarpPosition& position);
    void TakeStep();
    // The position read back (all 0 without a reader), and that position moved by `change`.
    TDewarpPosition Current() const;
    TDewarpPosition MovedBy(const TDewarpPosition& change) const;
    // Stops the drift and any move before a move starts.
    void StopAll();

    TReadPosition readPosition_;
    TApplyPosition applyPosition_;
    TApplyPosition applyStep_;
    TChanged changed_;
    TSharedTimer* moveTimer_ = nullptr;
    TSharedTimer* driftTimer_ = nullptr;
    TDewarpPosition start_;
    TDewarpPosition target_;
    int duration_ = 0;
    TClockTime startTick_{};
    TDewarpPosition steps_;
    TDewarpPosition step_; // of a move in steps
    int stepsLeft_ = 0;    // 0 unless a move in steps runs
};
