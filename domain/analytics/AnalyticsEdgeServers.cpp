/*
 * Creates and frees the global manager of edge server models, and orders its list by model name
 * without regard to case.
 */
#include "domain/analytics/AnalyticsEdgeServers.h"

#include "foundation/util/GeneralFunctions.h"

TAnalyticsEdgeServerModelsManager* GlobalAnalyticsEdgeServerModelsManager = nullptr;

int TAnalyticsEdgeServerModelList::Compare(TAnalyticsEdgeServerModel* const& a,
                                           TAnalyticsEdgeServerModel* const& b) const {
    return CompareTextNoCase(a->Model, b->Model);
}

void CreateGlobalAnalyticsEdgeServerModelsManager() {
    GlobalAnalyticsEdgeServerModelsManager = new TAnalyticsEdgeServerModelsManager();
}

void FreeGlobalAnalyticsEdgeServerModelsManager() {
    delete GlobalAnalyticsEdgeServerModelsManager;
    // Cleared so that a repeated call deletes nullptr, which does nothing.
    GlobalAnalyticsEdgeServerModelsManager = nullptr;
}
