/*
 * Exercises the engine configurations (factory, blob layout, strict loading, copying), the global
 * VCA identifier list and the sorting of edge server models. The tests of global objects call the
 * create and free procedures themselves, so each sets up its own object and checks that the
 * pointer is null at the end. Blobs that must fail are built by hand or by taking named params out
 * of good ones.
 */
#include "domain/analytics/AnalyticsEdgeServers.h"
#include "domain/analytics/AnalyticsEngineConfiguration.h"

#include "domain/base/TestParams.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(AnalyticsEngineConfiguration, TheFactoryMakesOneClassPerEngine) {
    EXPECT_EQ(CreateAnalyticsEngineConfigurationData(atNone), nullptr);
    // The factory takes a plain integer, so values that name no engine can reach it; they fall to
    // the default branch.
    EXPECT_EQ(CreateAnalyticsEngineConfigurationData(3), nullptr);
    EXPECT_EQ(CreateAnalyticsEngineConfigurationData(-1), nullptr);
    const auto own = CreateAnalyticsEngineConfigurationData(atKestrova);
    ASSERT_NE(dynamic_cast<TAnalyticsEngineConfigurationDataKestrova*>(own.get()), nullptr);
    EXPECT_EQ(own->EngineType(), atKestrova);
    const auto vca = CreateAnalyticsEngineConfigurationData(atVCA);
    ASSERT_NE(dynamic_cast<TAnalyticsEngineConfigurationDataVCA*>(vca.get()), nullptr);
    EXPECT_EQ(vca->EngineType(), atVCA);
    EXPECT_EQ(TAnalyticsEngineConfigurationData().EngineType(), atNone);
}

TEST(AnalyticsEngineConfiguration, WritesTheRuleSetBeforeTheFrameFormatAndReadsItBack) {
    TAnalyticsEngineConfigurationDataVCA vca;
    vca.Width = 640;
    vca.Height = 480;
    vca.BitsPerPixel = 24;
    vca.Data.Tamper.Active = true;
    const QByteArray blob = vca.Serialize();
    // The order matters as well as the names: "Data" comes first because the engine class writes
    // its rule set before calling the base SaveParams.
    EXPECT_EQ(BlobLayout(blob), (QStringList{"Data:9", "WID:1", "HEI:1", "BPP:1"}));
    TAnalyticsEngineConfigurationDataVCA back;
    ASSERT_TRUE(back.Deserialize(blob));
    EXPECT_EQ(back.Width, 640);
    EXPECT_EQ(back.BitsPerPixel, 24);
    EXPECT_EQ(back.Data, vca.Data);

    // A rule set that does not read fails the load before the frame format is read.
    TCommParams failing;
    // The broken rule set is built from the inside out. A size object lacking "MAX" goes into
    // "OSZ", that into "FOJ", then "RLS", then the single zone "ZN0" (count "CO" 1), then "ZNS",
    // and the whole into "Data". The failure therefore has to travel up through every level to
    // reach the configuration's own load.
    TKestrovaAnalyticsSizeObjects size;
    failing.CreateBytesParam(QStringLiteral("Data"), [&] {
        TCommParams rule, rules, zone, zones, own;
        rule.CreateBytesParam(QStringLiteral("OSZ"), BlobWithout(size.Serialize(), {"MAX"}));
        rules.CreateBytesParam(QStringLiteral("FOJ"), rule.Serialize());
        zone.CreateBytesParam(QStringLiteral("RLS"), rules.Serialize());
        zones.CreateIntegerParam(QStringLiteral("CO"), 1);
        zones.CreateBytesParam(QStringLiteral("ZN0"), zone.Serialize());
        own.CreateBytesParam(QStringLiteral("ZNS"), zones.Serialize());
        return own.Serialize();
    }());
    failing.CreateIntegerParam(QStringLiteral("WID"), 320);
    failing.CreateIntegerParam(QStringLiteral("HEI"), 240);
    failing.CreateIntegerParam(QStringLiteral("BPP"), 32);
    TAnalyticsEngineConfigurationDataKestrova own;
    EXPECT_FALSE(own.Deserialize(failing.Serialize()));
    // The blob does carry a "WID" of 320, but the failed rule set short-circuits the && in
    // LoadParams, so the base load never runs and Width keeps its initial 0.
    EXPECT_EQ(own.Width, 0);
    // Without "Data" the rule set is at its defaults and the frame format is required.
    EXPECT_TRUE(own.Deserialize(BlobWithout(failing.Serialize(), {"Data"})));
    EXPECT_EQ(own.Width, 320);
    // A missing "Data" is tolerated, so it is the strict read of "BPP" that makes this load fail.
    EXPECT_FALSE(own.Deserialize(BlobWithout(failing.Serialize(), {"Data", "BPP"})));
}

TEST(AnalyticsEngineConfiguration, ACopyTakesSizeAndRulesButNotTheDepth) {
    TAnalyticsEngineConfigurationDataVCA source;
    source.Width = 800;
    source.Height = 600;
    source.BitsPerPixel = 24;
    source.Data.CameraCalibration.Tilt = 12.5;
    const TAnalyticsEngineConfigurationDataVCA copy(source);
    EXPECT_EQ(copy.Width, 800);
    EXPECT_EQ(copy.Height, 600);
    // Assign copies only Width and Height from the base fields, so the copy's depth stays at its
    // initial 0 rather than the source's 24.
    EXPECT_EQ(copy.BitsPerPixel, 0);
    EXPECT_EQ(copy.Data, source.Data);

    TAnalyticsEngineConfigurationDataKestrova other;
    other.BitsPerPixel = 8;
    try {
        other.Assign(source);
        ADD_FAILURE() << "no exception";
    } catch (const EAnalyticsConfiguration& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid configuration data class"));
    }
    // The constructor taking the base class accepts any configuration at compile time; the class
    // check happens at run time in Assign, whose exception leaves the constructor.
    EXPECT_THROW(TAnalyticsEngineConfigurationDataKestrova{source}, EAnalyticsConfiguration);
    // Assign checks the class before it copies anything, so a refused source leaves the target as
    // it was: Width is still 0, not 800.
    EXPECT_EQ(other.Width, 0);
}

TEST(AnalyticsEngineConfiguration, TheVCAIdentifierListHoldsEachIdentifierOnce) {
    CreateGlobalVCAIDList();
    ASSERT_NE(GlobalVCAIDList, nullptr);
    EXPECT_EQ(GlobalVCAIDList->Add(7), 0);
    EXPECT_EQ(GlobalVCAIDList->Add(7), -1);
    // The rejected second 7 took no slot, so 9 lands at index 1.
    EXPECT_EQ(GlobalVCAIDList->Add(9), 1);
    EXPECT_EQ(GlobalVCAIDList->Locate(9), 1);
    EXPECT_EQ(GlobalVCAIDList->Locate(8), -1);

    // Adds from several threads never make a duplicate.
    std::vector<std::thread> threads;
    // All four threads add the same 200 identifiers, 100 to 299, so they compete for each one and
    // only one Add per identifier may succeed.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int id = 100; id < 300; ++id)
                GlobalVCAIDList->Add(id);
        });
    for (std::thread& thread : threads)
        thread.join();
    // Count takes no lock of its own, so the read is bracketed as the list asks of readers,
    // although the writers have already been joined here.
    GlobalVCAIDList->Lock();
    // The 200 identifiers from the threads plus the earlier 7 and 9 make 202; any duplicate would
    // raise the count.
    EXPECT_EQ(GlobalVCAIDList->Count(), 202);
    GlobalVCAIDList->Unlock();
    FreeGlobalVCAIDList();
    EXPECT_EQ(GlobalVCAIDList, nullptr);
}

TEST(AnalyticsEdgeServers, ModelsSortByNameWithoutRegardToCase) {
    CreateGlobalAnalyticsEdgeServerModelsManager();
    ASSERT_NE(GlobalAnalyticsEdgeServerModelsManager, nullptr);
    // This reference points into the manager and must not be used once the manager is freed below.
    TAnalyticsEdgeServerModelList& models = GlobalAnalyticsEdgeServerModelsManager->Models();
    EXPECT_EQ(models.Count(), 0);
    // "B" is added first and also precedes "a" by character code, so neither insertion order nor a
    // case-sensitive sort would put "a" at the front.
    for (const char* name : {"B", "a"}) {
        auto* model = new TAnalyticsEdgeServerModel();
        model->Model = QString::fromLatin1(name);
        model->VersionInfo = std::make_unique<TAnalyticsEdgeServerVersionInfo>();
        models.Add(model);
    }
    models.SetSorted(true);
    EXPECT_EQ(models.GetItem(0)->Model, QStringLiteral("a"));
    // Freeing the manager frees its models (the leak checker sees any left).
    FreeGlobalAnalyticsEdgeServerModelsManager();
    EXPECT_EQ(GlobalAnalyticsEdgeServerModelsManager, nullptr);
}
