#include "ui/controls/FormTexts.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/l10n/LocalizationResources.h"

TFormTexts::TFormTexts(const QStringList& ClassChain, TTranslationDispatcher* Dispatcher)
    : lang_(ClassChain) {
    for (auto it = ClassChain.crbegin(); it != ClassChain.crend(); ++it) {
        TTranslations level(ClassChain);
        LoadBuiltInTranslations(level, *it);
        MergeTranslations(level, lang_);
        lang_.LanguageNames = level.LanguageNames;
    }
    if (Dispatcher)
        lang_.SetDispatcher(Dispatcher);
}

TFormTexts::~TFormTexts() = default;

void TFormTexts::SetOnApply(std::function<void()> OnApply) {
    if (!OnApply) {
        lang_.OnApply = nullptr;
        return;
    }
    lang_.OnApply = [apply = std::move(OnApply)](const TTranslations&) { apply(); };
}
