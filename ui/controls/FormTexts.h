// TFormTexts: the translation component of one form or frame: its own "IDS_0", "IDS_1", ... texts,
// built in (Portuguese (Brazil)) and replaced by a language pack's where the program's dispatcher
// has one.
//
// Contract:
//  1. Owned by its form and used on the main thread. The class chain names the form's own class
//     first, then its bases among the program's forms; built-in texts are read base classes
//     first, so a derived form's text replaces its base's text of the same key.
//  2. Linked to a dispatcher, the texts follow its language and pack; OnApply runs after every
//     change so the form can put the new texts on its controls. The dispatcher must outlive it.
//  3. Text never raises: an unknown key gives the empty text.
#pragma once

#include "foundation/l10n/Translations.h"

#include <QString>
#include <QStringList>

#include <functional>

class TFormTexts {
public:
    explicit TFormTexts(const QStringList& ClassChain, TTranslationDispatcher* Dispatcher = nullptr);
    ~TFormTexts();
    TFormTexts(const TFormTexts&) = delete;
    TFormTexts& operator=(const TFormTexts&) = delete;

    QString Text(const QString& Key) const { return lang_.GetTextOrDefault(Key); }
    void SetOnApply(std::function<void()> OnApply);
    TTranslations& Translations() { return lang_; }

private:
    TTranslations lang_;
};
