// Analytics engine configurations: what an analytics session runs, one class per engine, each
// holding that engine's rule set (AnalyticsConfiguration.h) and the size and depth of the frames
// the engine will receive; made from an engine type by `CreateAnalyticsEngineConfigurationData`,
// so that a session request can carry the type next to the blob. Also the process-wide list of
// VCA identifiers.
//
// Blob: an engine class writes Bytes "Data" (its rule set's tagged blob), then Integer "WID"
// (`Width`), "HEI" (`Height`) and "BPP" (`BitsPerPixel`). Reading takes "Data" (missing: empty
// bytes, which gives the rule set's defaults) and, only when the rule set reads, the three
// Integers, all required.
//
// Contract:
//  1. Ownership: the creator owns a configuration; the factory hands it over. A configuration
//     belongs to the thread that uses it; no lock.
//  2. Loads never raise; they report false. `Assign` (and the copying constructors) raise
//     `EAnalyticsConfiguration` "Invalid configuration data class" for a source of another
//     engine class; they copy `Width`, `Height` and the rule set, never `BitsPerPixel`.
//  3. `GlobalVCAIDList` exists between the library's start and stop procedures (created by the
//     first, freed by the second); its `Add` is safe from any thread, its other operations take
//     no lock, so a reader beside writers brackets its reads with `Lock` and `Unlock`.
#pragma once

#include "domain/analytics/AnalyticsConfiguration.h"
#include "foundation/params/SimpleDataList.h"
#include "platform/base/Exception.h"

#include <cstdint>
#include <memory>
#include <mutex>

KESTROVA_DECLARE_EXCEPTION(EAnalyticsConfiguration, Exception);

class TAnalyticsEngineConfigurationData : public TSerializableObject {
    KESTROVA_CLASS(TAnalyticsEngineConfigurationData, TSerializableObject)
    TAnalyticsEngineConfigurationData() = default;
    TAnalyticsEngineConfigurationData(const TAnalyticsEngineConfigurationData&) = delete;
    TAnalyticsEngineConfigurationData& operator=(const TAnalyticsEngineConfigurationData&) = delete;

    // "WID", "HEI", "BPP"; true.
    bool SaveParams(TCommParams& params) override;
    // The three Integers, all required.
    bool LoadParams(TCommParams& params) override;
    // Copies Width and Height.
    virtual void Assign(const TAnalyticsEngineConfigurationData& source);
    virtual TAnalyticsEngineType EngineType() const { return atNone; }

    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPerPixel = 0;
};

// An engine's class: its rule set `Data` and its engine type.
template <typename Self, typename Record, TAnalyticsEngineType Type>
class TAnalyticsEngineConfigurationDataOf : public TAnalyticsEngineConfigurationData {
public:
    TAnalyticsEngineType EngineType() const override { return Type; }
    void Assign(const TAnalyticsEngineConfigurationData& source) override {
        const auto* same = dynamic_cast<const Self*>(&source);
        if (same == nullptr)
            throw EAnalyticsConfiguration(QStringLiteral("Invalid configuration data class"));
        Data = same->Data;
        TAnalyticsEngineConfigurationData::Assign(source);
    }
    bool SaveParams(TCommParams& params) override {
        params.CreateBytesParam(QStringLiteral("Data"), Data.Serialize());
        return TAnalyticsEngineConfigurationData::SaveParams(params);
    }
    bool LoadParams(TCommParams& params) override {
        return Data.Deserialize(params.ReadBytesParam(u"Data", rmUseDefaultOnException, {})) &&
               TAnalyticsEngineConfigurationData::LoadParams(params);
    }

    Record Data;
};

class TAnalyticsEngineConfigurationDataKestrova final
    : public TAnalyticsEngineConfigurationDataOf<TAnalyticsEngineConfigurationDataKestrova,
                                                 TAnalyticsConfigurationDataKestrova, atKestrova> {
    KESTROVA_CLASS(TAnalyticsEngineConfigurationDataKestrova, TAnalyticsEngineConfigurationData)
    TAnalyticsEngineConfigurationDataKestrova() = default;
    // A copy of `source` (Assign); raises for a source of another class.
    explicit TAnalyticsEngineConfigurationDataKestrova(const TAnalyticsEngineConfigurationData& source) {
        Assign(source);
    }
    TAnalyticsEngineConfigurationDataKestrova(const TAnalyticsEngineConfigurationDataKestrova& source)
        : TAnalyticsEngineConfigurationDataKestrova(
              static_cast<const TAnalyticsEngineConfigurationData&>(source)) {}
};

class TAnalyticsEngineConfigurationDataVCA final
    : public TAnalyticsEngineConfigurationDataOf<TAnalyticsEngineConfigurationDataVCA,
                                                 TAnalyticsConfigurationDataVCA, atVCA> {
    KESTROVA_CLASS(TAnalyticsEngineConfigurationDataVCA, TAnalyticsEngineConfigurationData)
    TAnalyticsEngineConfigurationDataVCA() = default;
    explicit TAnalyticsEngineConfigurationDataVCA(const TAnalyticsEngineConfigurationData& source) {
        Assign(source);
    }
    TAnalyticsEngineConfigurationDataVCA(const TAnalyticsEngineConfigurationDataVCA& source)
        : TAnalyticsEngineConfigurationDataVCA(
              static_cast<const TAnalyticsEngineConfigurationData&>(source)) {}
};

// A new configuration of the engine of that type (its ordinal, as a session request carries it),
// frame size and depth 0 and the rule set at its defaults; nullptr for atNone and any value
// that names no engine.
std::unique_ptr<TAnalyticsEngineConfigurationData> CreateAnalyticsEngineConfigurationData(int32_t engineType);

// VCA identifiers, each at most once, in the order they were added.
class TAnalyticsEngineVCAIDList final : public TSimpleDataList<int32_t> {
public:
    // Under the list's lock: appends the identifier unless it is there; its new index, or -1 when
    // it was already there.
    int Add(const int32_t& identifier) override;
    // The index of the identifier, or -1; takes no lock.
    int Locate(int32_t identifier) const;
    // Re-entrant for the thread that holds it.
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

private:
    std::recursive_mutex lock_;
};

// The process's list; nullptr outside the library's start and stop.
extern TAnalyticsEngineVCAIDList* GlobalVCAIDList;
// The library start and stop procedures that create and free it (on the library lists from
// static initialisation); tests call them directly.
void CreateGlobalVCAIDList();
void FreeGlobalVCAIDList();
