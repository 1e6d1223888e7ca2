// The process-wide registry of LPR edge-server models: a manager made when the library starts and
// freed when it stops, owning a list of models kept in name order. Nothing in this program adds
// models, so the registry stays empty.
//
// Contract:
//  1. The manager and its list belong to the main thread, which runs the library lists; no lock.
//  2. The list owns its models and frees them when they are deleted or the list is cleared; the
//     manager frees the list with itself. Nothing here raises.
//  3. `LPREdgeServerModelsManager` is null before the library initialisation and after the
//     finalisation.
#pragma once

#include "foundation/params/SimpleDataList.h"

#include <QString>
#include <memory>

// The version information of an edge-server model.
class TLPREdgeServerVersionInfo {};

class TLPREdgeServerModel {
public:
    QString Name;
    std::unique_ptr<TLPREdgeServerVersionInfo> VersionInfo = std::make_unique<TLPREdgeServerVersionInfo>();
};

// Models compared by name without regard to case, as the user's locale orders texts.
class TLPREdgeServerModelList : public TSimpleObjectOwnerList<TLPREdgeServerModel> {
public:
    int Compare(TLPREdgeServerModel* const& a, TLPREdgeServerModel* const& b) const override;
};

class TLPREdgeServerModelsManager {
public:
    TLPREdgeServerModelsManager() = default;
    TLPREdgeServerModelsManager(const TLPREdgeServerModelsManager&) = delete;
    TLPREdgeServerModelsManager& operator=(const TLPREdgeServerModelsManager&) = delete;

    TLPREdgeServerModelList& Models() { return models_; }

private:
    TLPREdgeServerModelList models_;
};

// The global manager, or null outside the library's run.
TLPREdgeServerModelsManager* LPREdgeServerModelsManager();
// The procedures the library lists run: the first creates the manager, the second frees it.
void CreateLPREdgeServerModelsManager();
void FreeLPREdgeServerModelsManager();
