// The timeline's drag physics: the left-button drag of the time axis (the content follows the
// pointer: dragging to the left shows later times), the velocity sampled while dragging, and the
// optional glide after the release, decelerating uniformly at 981 pixels per second squared; and
// the option "MoveInstant" that switches the glide and the frequent move reports on.
//
// Contract:
//  1. Both belong to one timeline panel (TimelinePanel.h), on the main thread. The drag object's
//     glide timer is a shared timer (released with ReleaseSharedTimer); velocity samples, the
//     glide and its end read the shared timers' clock, so a test that moves that clock drives
//     them without sleeping.
//  2. A press stops a running glide and forgets the velocity of the drag before it.
//  3. The option lives under the current user's settings key
//     "Software\Kestrova\MediaPlayer\Timeline\Options"; errors there give the default (read) or
//     are ignored (write). The drag object's constructor raises "Timeline not provided" without
//     a panel; nothing else here raises.
#pragma once

#include "foundation/threads/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Object.h"

#include <functional>

class TSharedTimer;
class TTimelinePanel;

class TTimelineOptions {
public:
    // Reads the stored option (the default when missing or unreadable).
    TTimelineOptions();
    void SetDefaults();
    bool MoveInstant() const { return moveInstant_; }
    // Stores and saves when it differs.
    void SetMoveInstant(bool Value);

private:
    void Load();
    void Save() const;
    bool moveInstant_ = false;
};

// The left-button drag of the time axis, with its optional glide after the release.
class TTimelineMove final : public TObject {
public:
    // Raises Exception "Timeline not provided" without a panel.
    explicit TTimelineMove(TTimelinePanel* ATimeline);
    ~TTimelineMove() override;
    TTimelineMove(const TTimelineMove&) = delete;
    TTimelineMove& operator=(const TTimelineMove&) = delete;

    void MouseDown(int X, TDateTime Reference);
    void MouseMove(int X);
    void MouseUp(int X);
    bool Gliding() const;
    float Velocity() const { return velocity_; }

    std::function<void()> OnStartMoving;
    std::function<void(TDateTime)> OnMove;
    std::function<void()> OnEndMoving;

private:
    void Sample(int X);
    void TimerEvent(TObject*);

    TTimelinePanel* panel_;
    TSharedTimer* timer_;
    float velocity_ = 0;
    int downX_ = 0;
    TDateTime reference_ = 0;
    int sampleX_ = 0;
    TClockTime sampleTick_{};
    int releaseX_ = 0;
    TClockTime releaseTick_{};
};
