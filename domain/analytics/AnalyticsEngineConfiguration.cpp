/*
 * Maps an engine type to its configuration object, moves the frame size and depth to and from
 * params, and keeps the process-wide list of VCA identifiers. The engine classes handle their own
 * rule set first and then call the base SaveParams or LoadParams here. Static initialisation only
 * registers the create and free procedures, so the global pointer stays null until the create
 * procedure has run.
 */
#include "domain/analytics/AnalyticsEngineConfiguration.h"

#include "domain/analytics/AnalyticsEdgeServers.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/util/LibraryProcs.h"

TAnalyticsEngineVCAIDList* GlobalVCAIDList = nullptr;

namespace {

// The lambda runs for its registrations alone; the bool exists so that a namespace-scope variable
// has something to initialise.
[[maybe_unused]] const bool kAnalyticsEngineConfigurationRegistered = [] {
    RegisterLibraryInitProc(&CreateGlobalVCAIDList);
    RegisterLibraryFinalizeProc(&FreeGlobalVCAIDList);
    RegisterLibraryInitProc(&CreateGlobalAnalyticsEdgeServerModelsManager);
    RegisterLibraryFinalizeProc(&FreeGlobalAnalyticsEdgeServerModelsManager);
    return true;
}();

} // namespace

KESTROVA_CLASS_FIELDS(TAnalyticsEngineConfigurationData);
KESTROVA_CLASS_FIELDS(TAnalyticsEngineConfigurationDataKestrova);
KESTROVA_CLASS_FIELDS(TAnalyticsEngineConfigurationDataVCA);

bool TAnalyticsEngineConfigurationData::SaveParams(TCommParams& params) {
    params.CreateIntegerParam(QStringLiteral("WID"), Width);
    params.CreateIntegerParam(QStringLiteral("HEI"), Height);
    params.CreateIntegerParam(QStringLiteral("BPP"), BitsPerPixel);
    return true;
}

bool TAnalyticsEngineConfigurationData::LoadParams(TCommParams& params) {
    // Fields are assigned as they are read and not rolled back: with "BPP" missing the load
    // reports false, but Width and Height already hold the new values.
    return GuardedLoad([&] {
        Width = params.ReadIntegerParam(u"WID", rmStrict, 0);
        Height = params.ReadIntegerParam(u"HEI", rmStrict, 0);
        BitsPerPixel = params.ReadIntegerParam(u"BPP", rmStrict, 0);
        return true;
    });
}

void TAnalyticsEngineConfigurationData::Assign(const TAnalyticsEngineConfigurationData& source) {
    Width = source.Width;
    Height = source.Height;
}

std::unique_ptr<TAnalyticsEngineConfigurationData>
CreateAnalyticsEngineConfigurationData(int32_t engineType) {
    switch (engineType) {
    case atKestrova:
        return std::make_unique<TAnalyticsEngineConfigurationDataKestrova>();
    case atVCA:
        return std::make_unique<TAnalyticsEngineConfigurationDataVCA>();
    default:
        return nullptr;
    }
}

int TAnalyticsEngineVCAIDList::Add(const int32_t& identifier) {
    // The lock spans both the search and the append, so two threads adding the same identifier
    // cannot both find it absent. The mutex is recursive, so a thread already holding Lock can
    // still call Add.
    std::lock_guard guard(lock_);
    if (Locate(identifier) >= 0)
        return -1;
    return TSimpleDataList::Add(identifier);
}

int TAnalyticsEngineVCAIDList::Locate(int32_t identifier) const {
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i) == identifier)
            return i;
    }
    return -1;
}

void CreateGlobalVCAIDList() {
    GlobalVCAIDList = new TAnalyticsEngineVCAIDList();
}

void FreeGlobalVCAIDList() {
    delete GlobalVCAIDList;
    // Cleared so that a repeated call deletes null, which does nothing.
    GlobalVCAIDList = nullptr;
}
