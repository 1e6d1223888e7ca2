/*
 * Runs one whole start and stop and checks what each leaves behind: the message limit in force,
 * the pool's presence and then its absence, and the order in which the registered procedures ran.
 */
#include "foundation/startup/LibraryStart.h"

#include "foundation/config/Config.h"
#include "foundation/threads/DeferredExecute.h"
#include "foundation/threads/SharedHandle.h"
#include "foundation/util/LibraryProcs.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// The registered procedures are free functions, so they leave their trace in a namespace variable
// instead of a captured local.
std::vector<int> calls;
void First() {
    calls.push_back(1);
}
void Second() {
    calls.push_back(2);
}
void Stop() {
    calls.push_back(-1);
}

TEST(LibraryStart, AppliesTheMessageSettingRunsTheListsAndReleasesTheSystemPool) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    TScopedSettingsStores stores;
    WriteRegistryInteger(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Kestrova\\Global\\Handles"),
                         QStringLiteral("MaxMsgPerHandle"), 4);
    RegisterLibraryInitProc(&First);
    RegisterLibraryInitProc(&Second);
    RegisterLibraryFinalizeProc(&Stop);

    StartLibrary();
    // A value below the minimum is raised to 10.
    EXPECT_EQ(MaxMsgPerHandle(), 10);
    EXPECT_NE(SystemThreadScheduler(), nullptr);
    StopLibrary();

    // The -1 at the end shows that the finalisation procedure waited for StopLibrary.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, -1}));
    EXPECT_EQ(SystemThreadScheduler(), nullptr);
}

} // namespace
