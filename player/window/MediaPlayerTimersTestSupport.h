// The main window's two timer engines (the shared timers and the multimedia timers) for tests that
// drive the window on a fake clock, ticked by the test itself.
//
// Contract: main thread; a test creates the engines in its SetUp, before the window, and frees them
// in its TearDown, after the window and what it left for deferred deletion are gone.
#pragma once

#include "foundation/threads/FakeClock.h"
#include "foundation/threads/SharedTimer.h"
#include "playback/pipeline/MultimediaTimers.h"

// An engine left by an earlier test of the program is freed first: only one may exist.
inline void CreateWindowTimerEngines(TFakeClock& Clock) {
    CreateSharedTimerEngine(Clock, edCaller);
    FreeMMSharedTimerEngine();
    CreateMMSharedTimerEngine(Clock, edCaller);
}

inline void FreeWindowTimerEngines() {
    FreeMMSharedTimerEngine();
    FreeSharedTimerEngine();
}
