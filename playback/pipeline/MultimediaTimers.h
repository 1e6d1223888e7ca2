// Multimedia timers: the shared timers that pace playback. Every pipeline's control stage paces
// its frame requests with one, and the synchronisation manager runs its clock on one, so they tick
// every millisecond and still run on the thread that owns the paced object.
//
// Contract:
//  1. A TMMSharedTimer is a shared timer (SharedTimer.h) of its own family: created by
//     NewMMSharedTimer on its owner thread (which runs a Qt event loop), switched and handled
//     there, given back with ReleaseMMSharedTimer there, never deleted directly. OnTimer runs on
//     the owner thread; exceptions it raises are swallowed.
//  2. One engine, on the program's timer thread (CLOCK_MONOTONIC), checks the enabled timers every
//     millisecond while any timer is registered and every 100 ms while none is. It is made by the
//     first switch-on of a timer (or earlier by CreateMMSharedTimerEngine, which tests call with a
//     fake clock and edCaller) and freed at library stop.
//  3. A timer is due once at least Interval ms (1000 at creation) have passed since its previous
//     tick was handed over; Interval 0 or below: due at every engine tick. It never has more than
//     one tick waiting, so it is not made due again until its handler has run, and a tick waiting
//     when it is switched off or released does nothing. All due timers of one owner thread are
//     handed over in one wake-up per engine tick.
//  4. The stopwatch starts with the first switch-on and restarts only when a tick is handed over:
//     switching a timer off and on again keeps it, so the first tick after a pause may come at
//     once. Interval changes take effect at the next check.
#pragma once

#include "foundation/threads/SharedTimer.h"

using TMMSharedTimer = TSharedTimer;

TMMSharedTimer* NewMMSharedTimer();
// Nothing for null; otherwise the timer is detached at once and freed by the engine (see
// SharedTimer.h), also from its own OnTimer.
void ReleaseMMSharedTimer(TMMSharedTimer* timer);

// The engine, made with the real clock on its own thread when none exists.
TSharedTimerEngine* GetMMSharedTimerEngine();
// Makes the engine on `clock`, driven by `drive`, unless one exists.
void CreateMMSharedTimerEngine(TClock& clock, TEngineDrive drive);
// Frees the engine (the library stop does); timers switched on afterwards make a new one.
void FreeMMSharedTimerEngine();
