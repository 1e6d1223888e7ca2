#include "foundation/util/LibraryProcs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_trace;

void ProcA() {
    g_trace += 'A';
}
void ProcB() {
    g_trace += 'B';
}

} // namespace

TEST(LibraryProcs, InitRunsInRegistrationOrderAndFinalizeInReverse) {
    const size_t initBefore = GetLibraryInitList().size();
    RegisterLibraryInitProc(ProcA);
    RegisterLibraryInitProc(ProcB);
    RegisterLibraryFinalizeProc(ProcA);
    RegisterLibraryFinalizeProc(ProcB);

    g_trace.clear();
    for (size_t i = initBefore; i < GetLibraryInitList().size(); ++i)
        GetLibraryInitList()[i]();
    for (size_t i = 0; i < 2; ++i)
        GetLibraryFinalizeList()[i]();
    EXPECT_EQ(g_trace, "ABBA");
}
