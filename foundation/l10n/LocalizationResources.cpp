/*
 * Fetches one module's translations from the language pack and lays them over the texts of forms.
 * LoadLocalizationResource opens the binding, inflates and parses once; the holder then serves
 * LoadToDispatcher and LoadToLang from memory. LoadToLang walks the owner's class chain and merges
 * one section per class before the owner's texts are applied.
 */
#include "foundation/l10n/LocalizationResources.h"

#include "foundation/util/GeneralFunctions.h"

std::optional<TTranslationResource> LoadLocalizationResource(TLocalizationModuleType Module) {
    const int32_t number = GetLocalizationModuleNumber(Module);
    const std::optional<TLocalizationLibraryEntryPoints> library = LoadLocalizationLibrary();
    if (!library)
        return std::nullopt;
    const int32_t size = library->GetLocalizationResourceSize(number);
    if (size <= 0)
        return std::nullopt;
    QByteArray compressed(size, '\0');
    if (!library->GetLocalizationResourceData(number, compressed))
        return std::nullopt;
    // A resource that does not inflate or parse counts as not loaded, so the built-in texts stay.
    const QByteArray inflated = DecompressBytes(compressed);
    TTranslationResource resource;
    if (inflated.isEmpty() || !resource.Parse(inflated))
        return std::nullopt;
    return resource;
}

void MergeTranslations(const TTranslations& Source, TTranslations& Target) {
    for (int kind = 0; kind < TranslationListKindCount; ++kind) {
        TTranslationList& target = Target.Lists[kind];
        for (const TTranslationEntry& entry : Source.Lists[kind]) {
            // The whole entry is replaced in place, so its position stays while the key takes the
            // source's spelling: "LBLTITLE.text" overwrites "lblTitle.text". Source entries run in
            // order, so of two with equal keys the later one wins.
            const auto match = std::find_if(target.begin(), target.end(), [&](const TTranslationEntry& t) {
                return SameTranslationKey(t.Key, entry.Key);
            });
            if (match != target.end())
                *match = entry;
            else
                target.append(entry);
        }
    }
}

TLocalizationResources::TLocalizationResources(TLocalizationModuleType Module)
    : module_(Module), resource_(LoadLocalizationResource(Module)) {}

void TLocalizationResources::LoadToDispatcher(TTranslationDispatcher& Dispatcher) const {
    if (!resource_)
        return;
    Dispatcher.LoadAll(*resource_);
    // The dispatcher's list may change while owners apply their texts.
    const QList<TTranslations*> components = Dispatcher.Components();
    for (TTranslations* component : components)
        LoadToLang(*component);
    // Reached only with a loaded resource; otherwise the dispatcher's default-language settings
    // stay untouched.
    Dispatcher.SetDefaultLanguage(GetDefaultLanguageIndex());
    Dispatcher.SetUseDefaultLanguage(true);
}

void TLocalizationResources::LoadToLang(TTranslations& Lang) const {
    if (!resource_ || !Lang.HasOwner())
        return;
    const QStringList& chain = Lang.OwnerClassChain();
    if (chain.size() == 1) {
        Lang.LoadAll(*resource_);
    } else {
        // Base classes first, so that each derived class overrides what its bases supplied.
        for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
            if (!resource_->Sections.contains(*it))
                continue;
            // The scratch object holds a single class's section, leaving MergeTranslations to
            // settle equal keys.
            TTranslations scratch(chain);
            scratch.LoadSection(*resource_, *it);
            MergeTranslations(scratch, Lang);
            Lang.LanguageNames = resource_->LanguageNames;
        }
    }
    // Applied once after all levels, so the owner never shows a half-merged state.
    Lang.ApplyToOwner();
}
