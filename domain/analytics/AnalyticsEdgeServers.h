// The registry of edge analytics server models: a manager that owns a list of models kept in name
// order. The program creates the manager at the library's start and frees it at its stop; nothing
// in the player adds models, so the registry stays empty, and the manager starts no thread.
//
// Contract:
//  1. Ownership: the manager owns its list, the list its models, a model its version
//     information.
//  2. The list and the manager belong to the main thread, which creates and frees them; no lock.
//  3. `GlobalAnalyticsEdgeServerModelsManager` is nullptr outside the library's start and stop.
#pragma once

#include "foundation/params/SimpleDataList.h"
#include "platform/base/Object.h"

#include <QString>
#include <memory>

// The version information of an edge-server model; nothing reads it in this program.
class TAnalyticsEdgeServerVersionInfo : public TObject {};

class TAnalyticsEdgeServerModel {
public:
    QString Model;
    std::unique_ptr<TAnalyticsEdgeServerVersionInfo> VersionInfo;
};

// Ordered by model name, compared as text without regard to case in the user's locale.
class TAnalyticsEdgeServerModelList final : public TSimpleObjectOwnerList<TAnalyticsEdgeServerModel> {
public:
    int Compare(TAnalyticsEdgeServerModel* const& a, TAnalyticsEdgeServerModel* const& b) const override;
};

class TAnalyticsEdgeServerModelsManager {
public:
    TAnalyticsEdgeServerModelList& Models() { return models_; }

private:
    TAnalyticsEdgeServerModelList models_;
};

extern TAnalyticsEdgeServerModelsManager* GlobalAnalyticsEdgeServerModelsManager;
// The library start and stop procedures; the engine configurations' unit puts them on the
// library lists (AnalyticsEngineConfiguration.cpp), beside those of the VCA identifiers.
void CreateGlobalAnalyticsEdgeServerModelsManager();
void FreeGlobalAnalyticsEdgeServerModelsManager();
