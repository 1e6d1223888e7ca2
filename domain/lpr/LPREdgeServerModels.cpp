/*
 * Holds the one manager of edge-server models and, during static initialisation, hands the
 * procedures that create and free it to the library's lists.
 */
#include "domain/lpr/LPREdgeServerModels.h"

#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/LibraryProcs.h"

namespace {

std::unique_ptr<TLPREdgeServerModelsManager>& GlobalManager() {
    // A function-local static is made at its first use, so it is ready whatever order the files'
    // static initialisers run in.
    static std::unique_ptr<TLPREdgeServerModelsManager> manager;
    return manager;
}

[[maybe_unused]] const bool kLPREdgeServerModelsRegistered = [] {
    RegisterLibraryInitProc(&CreateLPREdgeServerModelsManager);
    RegisterLibraryFinalizeProc(&FreeLPREdgeServerModelsManager);
    return true;
}();

} // namespace

int TLPREdgeServerModelList::Compare(TLPREdgeServerModel* const& a, TLPREdgeServerModel* const& b) const {
    return CompareTextNoCase(a->Name, b->Name);
}

TLPREdgeServerModelsManager* LPREdgeServerModelsManager() {
    return GlobalManager().get();
}

void CreateLPREdgeServerModelsManager() {
    GlobalManager() = std::make_unique<TLPREdgeServerModelsManager>();
}

void FreeLPREdgeServerModelsManager() {
    GlobalManager().reset();
}
