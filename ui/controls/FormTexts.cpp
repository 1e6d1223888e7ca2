/*
 * Builds one form's text table from the built-in texts of its class chain, then puts the texts on
 * its controls. The constructor fills the table before it links the dispatcher. ApplyCaptions
 * makes a key from each named child and asks Caption, which tries the captions before the general
 * texts.
 */
#include "ui/controls/FormTexts.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/l10n/LocalizationResources.h"
#include "foundation/l10n/TranslationMisses.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

TFormTexts::TFormTexts(const QStringList& ClassChain, TTranslationDispatcher* Dispatcher)
    : lang_(ClassChain) {
    // For a chain of form, base, the base is merged first and the form last. LanguageNames is
    // overwritten at each level, so the form's own remain.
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
    // An empty function wrapped in the lambda below would look set and throw
    // std::bad_function_call when run.
    if (!OnApply) {
        lang_.OnApply = nullptr;
        return;
    }
    lang_.OnApply = [apply = std::move(OnApply)](const TTranslations&) { apply(); };
}

QString TFormTexts::Caption(const QString& Key) const {
    const QString caption = lang_.GetText(tlCaptions, Key);
    return caption.isEmpty() ? Text(Key) : caption;
}

TTranslationDispatcher* ProgramTranslationDispatcher() {
    TD_Traducao* module = D_Traducao();
    return module ? &module->LgDispatcher : nullptr;
}

void ApplyCaptions(const TFormTexts& Texts, QWidget& Form) {
    // Every named control is asked for; one whose key the table lacks is left as it is.
    const TTranslationProbe probe;
    for (QWidget* control : Form.findChildren<QWidget*>()) {
        const QString name = control->objectName();
        if (name.isEmpty())
            continue;
        // A group box is asked for its title only, not for a ".text" key.
        if (auto* group = qobject_cast<QGroupBox*>(control)) {
            if (const QString title = Texts.Caption(name + QStringLiteral(".title")); !title.isEmpty())
                group->setTitle(title);
            continue;
        }
        const QString text = Texts.Caption(name + QStringLiteral(".text"));
        if (text.isEmpty())
            continue;
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(text);
    }
}
