// The options of the analytics overlay: each kind of analytics drawing can be shown or hidden on
// its own. Each option has a menu text and a stable settings key; the player keeps the user's
// choice per option in the settings.
//
// Settings: a Boolean value "Analytics_" + the option's key (for mroZones
// "Analytics_MetaRenderOptionZones") under the current user's key
// "Software\Kestrova\Playback\MetaRender"; a missing value counts as on. The keys are stored
// names: that of mroObjectNonAlarmedObjects is "MetaRenderOptionNonAlarmedObjects" and that of
// mroObjectFaceBio "MetaRenderOptionFaceBio".
//
// Contract: the texts and keys are pure functions; the settings functions open the settings for
// each call and may run on any thread. Nothing raises: a value that cannot be read counts as on,
// a write that the store refuses does nothing.
#pragma once

#include "foundation/params/Rtti.h"

#include <QString>
#include <cstdint>

enum TAnalyticsMetaRenderOptionType : std::uint8_t {
    mroZones,
    mroLines,
    mroCounters,
    mroObjectBox,
    mroObjectTrail,
    mroObjectClassification,
    mroObjectArea,
    mroObjectSpeed,
    mroObjectHeight,
    mroObjectNonAlarmedObjects,
    mroObjectFaceBio,
};
KESTROVA_ENUM_NAMES(TAnalyticsMetaRenderOptionType, mroZones, mroLines, mroCounters, mroObjectBox,
                    mroObjectTrail, mroObjectClassification, mroObjectArea, mroObjectSpeed, mroObjectHeight,
                    mroObjectNonAlarmedObjects, mroObjectFaceBio);

// Held in 16 bits, bit n standing for the option of value n.
using TAnalyticsMetaRenderOptionTypes = TSet<TAnalyticsMetaRenderOptionType>;

// The option's menu text in the current language ("IDS_240000" .. "IDS_240010"); empty for a value
// outside 0..10.
QString GetMetaRenderOptionDisplayName(TAnalyticsMetaRenderOptionType option);
// The option's settings key; empty for a value outside 0..10.
QString GetMetaRenderOptionKey(TAnalyticsMetaRenderOptionType option);
TAnalyticsMetaRenderOptionTypes GetAllMetaRenderOptions();

// The options the user has on (every option whose value is missing counts as on).
TAnalyticsMetaRenderOptionTypes ReadMetaRenderOptions();
void WriteMetaRenderOption(TAnalyticsMetaRenderOptionType option, bool shown);
