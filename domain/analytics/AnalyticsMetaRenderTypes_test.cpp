/*
 * Checks the overlay options from two sides. The first test pins the fixed data: keys, Portuguese
 * menu texts, out-of-range results and the bit layout of the full set. The second writes choices
 * through the public functions, then reads them back both through those functions and straight
 * from the settings, so a change to the stored location or names shows up even if reading and
 * writing still agree with each other.
 */
#include "domain/analytics/AnalyticsMetaRenderTypes.h"

#include "foundation/config/Config.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <gtest/gtest.h>

namespace {

TEST(AnalyticsMetaRenderOptions, KeysTextsAndTheSetOfAll) {
    // Row n belongs to the option of value n, since the loop casts the row number to the option.
    const struct {
        const char* key;
        const char* text;
    } table[] = {
        {"MetaRenderOptionZones", "Exibir zonas"},
        {"MetaRenderOptionLines", "Exibir linhas"},
        {"MetaRenderOptionCounters", "Exibir contadores"},
        {"MetaRenderOptionObjectBox", "Exibir objetos"},
        {"MetaRenderOptionObjectTrail", "Exibir rastro de objetos"},
        {"MetaRenderOptionObjectClassification", "Exibir classificação de objetos"},
        {"MetaRenderOptionObjectArea", "Exibir área de objetos"},
        {"MetaRenderOptionObjectSpeed", "Exibir velocidade de objetos"},
        {"MetaRenderOptionObjectHeight", "Exibir altura de objetos"},
        {"MetaRenderOptionNonAlarmedObjects", "Exibir objetos não alarmados"},
        {"MetaRenderOptionFaceBio", "Exibir características por reconhecimento de face"},
    };
    for (int i = 0; i < 11; ++i) {
        const auto option = TAnalyticsMetaRenderOptionType(i);
        EXPECT_EQ(GetMetaRenderOptionKey(option), QLatin1String(table[i].key)) << i;
        EXPECT_EQ(GetMetaRenderOptionDisplayName(option), QString::fromUtf8(table[i].text)) << i;
    }
    // 11 is the first value past mroObjectFaceBio (10), so this tests the upper edge of the range
    // check.
    EXPECT_EQ(GetMetaRenderOptionKey(TAnalyticsMetaRenderOptionType(11)), QString());
    EXPECT_EQ(GetMetaRenderOptionDisplayName(TAnalyticsMetaRenderOptionType(11)), QString());

    const TAnalyticsMetaRenderOptionTypes all = GetAllMetaRenderOptions();
    ASSERT_EQ(TAnalyticsMetaRenderOptionTypes::kByteSize, 2u);
    // Eleven options fill bits 0 to 10: options 0 to 7 give 0xFF in the first byte, options 8 to
    // 10 give 0x07 in the second.
    EXPECT_EQ(all.Bytes()[0], 0xFF);
    EXPECT_EQ(all.Bytes()[1], 0x07);
}

TEST(AnalyticsMetaRenderOptions, TheUsersChoiceIsKeptPerOptionAndMissingMeansShown) {
    TScopedSettingsStores stores;
    // Expects that no choice is stored yet, so every option comes back as shown.
    EXPECT_EQ(ReadMetaRenderOptions(), GetAllMetaRenderOptions());

    WriteMetaRenderOption(mroZones, false);
    WriteMetaRenderOption(mroObjectFaceBio, false);
    WriteMetaRenderOption(mroLines, true);
    TAnalyticsMetaRenderOptionTypes expected = GetAllMetaRenderOptions();
    expected.Exclude(mroZones);
    expected.Exclude(mroObjectFaceBio);
    EXPECT_EQ(ReadMetaRenderOptions(), expected);

    // Stored under the current user with the historic value names.
    TConfig config(ctRegistry);
    config.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(config.Open(QStringLiteral("Software\\Kestrova\\Playback\\MetaRender"),
                            TConfigCreation::ccOpenExisting));
    // The default passed is the opposite of the expected result, so a value missing under this
    // name fails the check.
    EXPECT_FALSE(config.ReadBoolean(QStringLiteral("Analytics_MetaRenderOptionZones"), true));
    EXPECT_FALSE(config.ReadBoolean(QStringLiteral("Analytics_MetaRenderOptionFaceBio"), true));
    EXPECT_TRUE(config.ReadBoolean(QStringLiteral("Analytics_MetaRenderOptionLines"), false));
    // Counters was not written above, so the true comes from the default.
    EXPECT_TRUE(config.ReadBoolean(QStringLiteral("Analytics_MetaRenderOptionCounters"), true));
}

} // namespace
