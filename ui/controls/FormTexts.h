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

class QWidget;

// The program's translation dispatcher, which follows the chosen language and pack; nullptr before
// the translation module exists.
TTranslationDispatcher* ProgramTranslationDispatcher();

class TFormTexts {
public:
    explicit TFormTexts(const QStringList& ClassChain, TTranslationDispatcher* Dispatcher = nullptr);
    ~TFormTexts();
    TFormTexts(const TFormTexts&) = delete;
    TFormTexts& operator=(const TFormTexts&) = delete;

    QString Text(const QString& Key) const { return lang_.GetTextOrDefault(Key); }
    // The text of a control's property, keyed "<control>.<property>" ("lblTitle.text"): a
    // language pack carries it among its captions, the built-in table among the form's texts.
    QString Caption(const QString& Key) const;
    void SetOnApply(std::function<void()> OnApply);
    TTranslations& Translations() { return lang_; }

private:
    TTranslations lang_;
};

// Puts a form's texts on its controls: each child whose object name is "<control>" takes
// Caption("<control>.text") when it is a label or a button and Caption("<control>.title") when it
// is a group box. A key without a text leaves the control as it is.
void ApplyCaptions(const TFormTexts& Texts, QWidget& Form);
