// UtilText: the translated texts that the dialogs and duration texts of this folder show.
//
// Contract:
//  1. `UtilText` gives the text of an "IDS_" key in the current language. This folder sits below
//     the translation layer (foundation/l10n links it), so it cannot call that layer: until the
//     start-up wires the lookup (`SetUtilTextLookup`), the built-in texts of the default language
//     stand in, and an unknown key gives the empty text.
//  2. Set the lookup once at start-up, before other threads read texts; it is then read without a
//     lock.
#pragma once

#include <QString>

using TUtilTextLookup = QString (*)(const QString& key);

void SetUtilTextLookup(TUtilTextLookup lookup);
QString UtilText(const QString& key);
