// TD_Traducao: the shared translation data module that answers `GetLocalizedText`, and the
// built-in Portuguese (Brazil) texts of the shared table and of the forms.
//
// Contract:
//  1. One instance per process, created by `EnsureTranslationModule` (the library initialisation
//     list, or the first `GetLocalizedText`, whichever comes first) and freed by
//     `FreeTranslationModule` (the library finalisation list). Creation is serialised, so a first
//     lookup from a worker thread cannot create a second instance; after creation other threads
//     only read it.
//  2. The built-in table (one language, Portuguese (Brazil)) is compiled into the program. The
//     `lmLibrary` resource of the language pack, when it loads, replaces and extends it and adds
//     the pack's languages; the module follows every language change.
//  3. `GetLocalizedText` never raises: an unknown key gives the empty text. With a pack, the text
//     falls back from the current language to the default language, then to language 1; without
//     one, from the current language to language 1.
//  4. Texts are data: callers fill their placeholders with the type-safe formatter, never printf.
#pragma once

#include "foundation/l10n/LocalizationResources.h"
#include "foundation/l10n/Translations.h"

#include <QString>

#include <cstdint>
#include <memory>

// The name of the built-in language.
inline constexpr char16_t BuiltInLanguageName[] = u"Portuguese (Brazil)";

// Fills `lang` with the built-in texts of `ownerClass`: the shared table for "TD_Traducao", a
// form's own string table for a form class (nothing for a class without built-in texts).
void LoadBuiltInTranslations(TTranslations& lang, const QString& ownerClass);

class TD_Traducao {
public:
    TD_Traducao();
    ~TD_Traducao();
    TD_Traducao(const TD_Traducao&) = delete;
    TD_Traducao& operator=(const TD_Traducao&) = delete;

    QString GetTextOrDefault(const QString& TextID) const { return LgTraducao.GetTextOrDefault(TextID); }

    TTranslationDispatcher LgDispatcher;
    TTranslations LgTraducao;

    // Takes the current language. `SetCurrentLanguage` calls it before it notifies the language
    // subscribers, so that every one that asks for a text meanwhile gets the new language.
    void LanguageChanged();

private:
    void LgDispatcherLinkToDispatcher(TTranslations& ASiLang);

    std::unique_ptr<TLocalizationResources> resources_;
};

// The single instance, or nullptr before EnsureTranslationModule.
TD_Traducao* D_Traducao();
void EnsureTranslationModule();
void CreateTranslationModule();
void FreeTranslationModule();

QString GetLocalizedText(const QString& TextID);

// Changes whenever what GetLocalizedText answers may change: when the module is made or freed and
// at each language change, after the change. A cache of localised texts keeps the value it was
// filled at and fills again once the value differs. Any thread may read it; it is never 0.
std::uint64_t LocalizedTextsGeneration();
