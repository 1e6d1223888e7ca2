// The main window's two timer engines (the shared timers and the multimedia timers) for tests that
// drive the window on a fake clock, ticked by the test itself.
//
// Contract: main thread; a test creates the engines in its SetUp, before the window, and frees them
// in its TearDown, after the window and what it left for deferred deletion are gone.
#pragma once

#include "foundation/threads/FakeClock.h"
#include "foundation/threads/SharedTimer.h"
#include "playback/pipeline/MultimediaTimers.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <thread>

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

// Moves the fake clock by one millisecond: the multimedia timers tick every millisecond and the
// shared timers every tenth (Elapsed counts the milliseconds run), and the window's events run,
// a closed window's deferred deletion among them.
inline void StepWindowTimers(TFakeClock& Clock, std::int64_t& Elapsed) {
    using namespace std::chrono_literals;
    Clock.Advance(1ms);
    ++Elapsed;
    GetMMSharedTimerEngine()->Tick();
    if (Elapsed % 10 == 0)
        SharedTimerEngine()->Tick();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Moves the fake clock by Ms, one millisecond at a time (StepWindowTimers), while the disk and the
// decoders do their work meanwhile; then the compositions on their pool may land.
inline void RunWindowTimers(TFakeClock& Clock, std::int64_t& Elapsed, int Ms) {
    using namespace std::chrono_literals;
    for (int i = 0; i < Ms; ++i)
        StepWindowTimers(Clock, Elapsed);
    std::this_thread::sleep_for(2ms);
    QCoreApplication::processEvents();
}
