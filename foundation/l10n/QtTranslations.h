// Qt's own texts (the buttons of message boxes, the texts of the standard dialogs) in the
// program's current language, from the translations Qt installs beside itself.
//
// Contract:
//  1. `FollowLanguageWithQtTranslations` installs Qt's translation of the current language at once
//     (the built-in Portuguese (Brazil) while no language is chosen or the pack names none) and
//     again on every language change. `StopQtTranslations` removes it and stops following.
//     The library start and stop lists run both.
//  2. Qt's translation is found by the language ID ("pt-BR" reads "qtbase_pt_BR.qm", falling back
//     to "qtbase_pt.qm"); a language Qt has no translation for leaves Qt's English texts.
//  3. Main thread only, with a QCoreApplication; without one nothing is installed.
#pragma once

#include <QString>

void FollowLanguageWithQtTranslations();
void StopQtTranslations();
// The locale name Qt's translation of a language ID is looked up by ("pt-BR" -> "pt_BR").
QString QtTranslationLocaleName(const QString& languageID);
