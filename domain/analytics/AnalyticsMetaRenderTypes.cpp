/*
 * Ties each overlay option to a menu text, a stored key and the user's saved choice in the
 * registry. The option's number drives all of it: it indexes the key table, is added to the text
 * id base and bounds the loops. Reading starts from the full set and takes out what is stored as
 * false, so options are shown until the user turns them off. Writing changes one option's value
 * per call.
 */
#include "domain/analytics/AnalyticsMetaRenderTypes.h"

#include "foundation/config/Config.h"
#include "foundation/l10n/DTraducao.h"

namespace {

constexpr int kOptionCount = 11;

// Indexed by the option's value, so the order must match the enumeration. Renaming an entry would
// orphan the choices already saved under it.
constexpr QStringView kOptionKeys[kOptionCount] = {
    u"MetaRenderOptionZones",        u"MetaRenderOptionLines",
    u"MetaRenderOptionCounters",     u"MetaRenderOptionObjectBox",
    u"MetaRenderOptionObjectTrail",  u"MetaRenderOptionObjectClassification",
    u"MetaRenderOptionObjectArea",   u"MetaRenderOptionObjectSpeed",
    u"MetaRenderOptionObjectHeight", u"MetaRenderOptionNonAlarmedObjects",
    u"MetaRenderOptionFaceBio",
};

const QString kSettingsKey = QStringLiteral("Software\\Kestrova\\Playback\\MetaRender");

bool IsOption(int value) {
    return value >= 0 && value < kOptionCount;
}

QString ValueName(TAnalyticsMetaRenderOptionType option) {
    return QStringLiteral("Analytics_") + GetMetaRenderOptionKey(option);
}

} // namespace

QString GetMetaRenderOptionDisplayName(TAnalyticsMetaRenderOptionType option) {
    if (!IsOption(option))
        return {};
    // mroObjectFaceBio has value 10, so its text id is IDS_240010.
    return GetLocalizedText(QStringLiteral("IDS_%1").arg(240000 + int(option)));
}

QString GetMetaRenderOptionKey(TAnalyticsMetaRenderOptionType option) {
    if (!IsOption(option))
        return {};
    return kOptionKeys[option].toString();
}

TAnalyticsMetaRenderOptionTypes GetAllMetaRenderOptions() {
    TAnalyticsMetaRenderOptionTypes all;
    for (int i = 0; i < kOptionCount; ++i)
        all.Include(TAnalyticsMetaRenderOptionType(i));
    return all;
}

TAnalyticsMetaRenderOptionTypes ReadMetaRenderOptions() {
    TAnalyticsMetaRenderOptionTypes shown = GetAllMetaRenderOptions();
    TConfig config(ctRegistry);
    config.SetRootKey(HKEY_CURRENT_USER);
    if (!config.Open(kSettingsKey, TConfigCreation::ccOpenExisting))
        return shown;
    for (int i = 0; i < kOptionCount; ++i) {
        const auto option = TAnalyticsMetaRenderOptionType(i);
        if (!config.ReadBoolean(ValueName(option), true))
            shown.Exclude(option);
    }
    return shown;
}

void WriteMetaRenderOption(TAnalyticsMetaRenderOptionType option, bool shown) {
    // Without this check a value such as 11 would get an empty key and be stored under the bare
    // name "Analytics_".
    if (!IsOption(option))
        return;
    TConfig config(ctRegistry);
    config.SetRootKey(HKEY_CURRENT_USER);
    if (config.Open(kSettingsKey, TConfigCreation::ccCreate))
        config.WriteBoolean(ValueName(option), shown);
}
