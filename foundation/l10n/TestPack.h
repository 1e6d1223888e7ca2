// Test support: builds language packs in memory and installs them as the localization library,
// and resets the process-wide localization state between tests.
#pragma once

#include "foundation/l10n/DTraducao.h"
#include "foundation/l10n/LanguagePack.h"
#include "foundation/l10n/Localization.h"

#include <gtest/gtest.h>

// A pack with English (language 1) and Portuguese (Brazil) (language 2), English by default.
inline TLanguagePack TwoLanguagePack() {
    TLanguagePack pack;
    pack.DefaultLanguageID = QStringLiteral("en-US");
    pack.Languages = {
        {{QStringLiteral("en-US"), QStringLiteral("English"), 0, 1}, QByteArray("EN-FLAG")},
        {{QStringLiteral("pt-BR"), QStringLiteral("Portuguese (Brazil)"), 0, 2}, QByteArray("BR-FLAG")}};
    return pack;
}

inline TTranslationEntry Entry(const QString& key, const QStringList& texts) {
    return {key, texts};
}

inline void InstallPack(const TLanguagePack& pack,
                        const QString& systemLanguageID = QStringLiteral("pt-BR")) {
    SetLocalizationLibraryLoader(
        [pack, systemLanguageID]() -> std::optional<TLocalizationLibraryEntryPoints> {
            return LanguagePackEntryPoints(pack, systemLanguageID);
        });
    LoadLanguageList();
}

// Every test starts without a pack, without a current language and without the data module.
class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        FreeTranslationModule();
        ResetLocalization();
        SetLocalizationLibraryLoader([] { return std::optional<TLocalizationLibraryEntryPoints>(); });
        LoadLanguageList();
    }
};
