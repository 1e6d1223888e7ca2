// Qt's own texts (the buttons of message boxes, the texts of the standard dialogs) in the
// program's current language, from the translations Qt installs beside itself, and the program's
// locale, which Qt's widgets read dates and numbers by.
//
// Contract:
//  1. `FollowLanguageWithQtTranslations` installs Qt's translation of the current language at once
//     (the built-in Portuguese (Brazil) while no language is chosen or the pack names none) and
//     again on every language change. `StopQtTranslations` removes it and stops following.
//     The library start and stop lists run both.
//  2. Qt's translation is found by the language ID ("pt-BR" reads "qtbase_pt_BR.qm", falling back
//     to "qtbase_pt.qm"); a language Qt has no translation for leaves Qt's English texts.
//  3. The few texts of Qt's file dialogs that Qt's translations lack (the type of a folder and of
//     a drive) come from the program's table ("IDS_111026", "IDS_111027") while the translation is
//     followed; where Qt's translation has them, Qt's own texts win.
//  4. The default locale (QLocale()) is the current language's ("pt-BR": Portuguese, Brazil) while
//     the language is followed; `StopQtTranslations` gives back the default it found.
//  5. Main thread only. Without a QCoreApplication no translation is installed; the locale still
//     follows the language.
#pragma once

#include <QString>

void FollowLanguageWithQtTranslations();
void StopQtTranslations();
// The locale name Qt's translation of a language ID is looked up by ("pt-BR" -> "pt_BR").
QString QtTranslationLocaleName(const QString& languageID);
