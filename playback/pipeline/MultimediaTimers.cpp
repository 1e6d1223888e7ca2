/*
 * Binds the shared timer functions to one timer family, a local static built on first use, so
 * timers made here and the engine calls work on the same family.
 */
#include "playback/pipeline/MultimediaTimers.h"

#include "foundation/util/LibraryProcs.h"

namespace {

TSharedTimerFamily& Family() {
    static TSharedTimerFamily family{std::chrono::milliseconds(1), std::chrono::milliseconds(100), true,
                                     true};
    return family;
}

// Initialising this constant registers the engine's release; the comma expression supplies its
// value.
const bool kFreedAtStop = (RegisterLibraryFinalizeProc(&FreeMMSharedTimerEngine), true);

} // namespace

TMMSharedTimer* NewMMSharedTimer() {
    return NewSharedTimer(Family());
}

void ReleaseMMSharedTimer(TMMSharedTimer* timer) {
    ReleaseSharedTimer(timer);
}

TSharedTimerEngine* GetMMSharedTimerEngine() {
    return SharedTimerEngine(Family());
}

void CreateMMSharedTimerEngine(TClock& clock, TEngineDrive drive) {
    CreateSharedTimerEngine(Family(), clock, drive);
}

void FreeMMSharedTimerEngine() {
    FreeSharedTimerEngine(Family());
}
