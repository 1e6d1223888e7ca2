// UtilText and UtilIsRightToLeft: the translated texts and the reading direction that the dialogs
// and duration texts of this folder use.
//
// Contract:
//  1. `UtilText` gives the text of an "IDS_" key in the current language and `UtilIsRightToLeft`
//     whether that language reads right to left. This folder sits below the translation layer
//     (foundation/l10n links it), so it cannot call that layer: until the start-up wires it in
//     with `SetUtilLocalization`, the built-in texts of the default language stand in (an unknown
//     key gives the empty text) and the direction is left to right.
//  2. Wire it once at start-up, before other threads read texts; it is then read without a lock.
#pragma once

#include <QString>

struct TUtilLocalization {
    QString (*Text)(const QString& key) = nullptr;
    bool (*RightToLeft)() = nullptr;
};

void SetUtilLocalization(const TUtilLocalization& localization);
QString UtilText(const QString& key);
bool UtilIsRightToLeft();
