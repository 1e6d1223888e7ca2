// TLocalizationResources: the translation resource of one program module, fetched once from the
// language pack and handed to translation dispatchers and components.
//
// Contract:
//  1. The holder is created on the main thread and owned by the data module that created it; it
//     keeps the inflated, parsed resource in memory so that each form loads from memory when its
//     translation component links to the dispatcher.
//  2. Loading never raises. A resource that is missing, empty, fails to inflate or is malformed
//     leaves the holder not loaded; the built-in texts then stay in force, since
//     `LoadToDispatcher` and `LoadToLang` do nothing.
//  3. `LoadToLang` gives a form whose class derives from the program's own base forms the
//     translations of each class level, base classes first: an entry of a derived class replaces
//     the entry with the same key (compared without regard to ASCII case) of a base class, and
//     entries with new keys are appended.
#pragma once

#include "foundation/l10n/Localization.h"
#include "foundation/l10n/Translations.h"

// Fetches and inflates the module's resource; nothing when the pack does not deliver it.
std::optional<TTranslationResource> LoadLocalizationResource(TLocalizationModuleType Module);

// Each Source entry replaces the first Target entry with its key, or is appended to Target's list.
void MergeTranslations(const TTranslations& Source, TTranslations& Target);

class TLocalizationResources {
public:
    explicit TLocalizationResources(TLocalizationModuleType Module);

    TLocalizationModuleType Module() const { return module_; }
    bool Loaded() const { return resource_.has_value(); }

    // Every linked component loads the resource, then each is given its class-chain merge; the
    // dispatcher takes the default language and switches the use of it on.
    void LoadToDispatcher(TTranslationDispatcher& Dispatcher) const;
    void LoadToLang(TTranslations& Lang) const;

private:
    TLocalizationModuleType module_;
    std::optional<TTranslationResource> resource_;
};
