/*
 * Answers text and reading direction lookups through two replaceable function pointers, with a
 * small built-in Portuguese table behind them.
 */
#include "foundation/util/UtilTexts.h"

namespace {

TUtilLocalization utilLocalization;

// Linear search by exact key; the texts are UTF-8, hence fromUtf8 for their accented letters.
QString BuiltInText(const QString& key) {
    static const struct {
        const char* key;
        const char* text;
    } texts[] = {
        {"IDS_11000", "%d Hora(s), %d Minuto(s) e %d Segundo(s)"},
        {"IDS_11029", "%d Hora(s)"},
        {"IDS_11030", "%d Minuto(s)"},
        {"IDS_11031", "%d Segundo(s)"},
        {"IDS_80000", "Selecione o diretório"},
        {"IDS_80001", "Atenção"},
        {"IDS_80002", "Erro"},
        {"IDS_80003", "Informação"},
        {"IDS_80004", "Confirmação"},
    };
    for (const auto& entry : texts)
        if (key == QLatin1String(entry.key))
            return QString::fromUtf8(entry.text);
    return QString();
}

} // namespace

void SetUtilLocalization(const TUtilLocalization& localization) {
    utilLocalization = localization;
}

// A wired function's answer is final: an empty result from it does not fall back to the table.
QString UtilText(const QString& key) {
    return utilLocalization.Text ? utilLocalization.Text(key) : BuiltInText(key);
}

// Tested separately from Text, so either pointer may be wired alone.
bool UtilIsRightToLeft() {
    return utilLocalization.RightToLeft && utilLocalization.RightToLeft();
}
