/*
 * Creates the shared timer engine and the system pool before the registered initialisation
 * procedures run, and frees them after the finalisation procedures, so both lists run with these
 * services in place.
 */
#include "foundation/startup/LibraryStart.h"

#include "foundation/config/Config.h"
#include "foundation/threads/DeferredExecute.h"
#include "foundation/threads/SharedHandle.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/util/LibraryProcs.h"

namespace {

int ReadMaxMsgPerHandle() {
    return ReadRegistryInteger(QStringLiteral("Software\\Kestrova\\Global\\Handles"),
                               QStringLiteral("MaxMsgPerHandle"), 100);
}

void RunAll(const std::vector<TLibraryProc>& procs) {
    // Copied: a procedure may register further procedures while the list runs.
    const std::vector<TLibraryProc> snapshot = procs;
    for (TLibraryProc proc : snapshot)
        proc();
}

} // namespace

void StartLibrary() {
    CreateSharedTimerEngine();
    ApplyMaxMsgPerHandle(&ReadMaxMsgPerHandle);
    CreateSystemThreadScheduler();
    RunAll(GetLibraryInitList());
}

void StopLibrary() {
    RunAll(GetLibraryFinalizeList());
    // The frees mirror the creation order, so the pool goes while the timer engine still exists.
    FreeSystemThreadScheduler();
    FreeSharedTimerEngine();
}
