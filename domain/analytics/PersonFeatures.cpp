/*
 * Translates person features to and from their key texts, one at a time or as a comma-separated
 * set. A single table indexed by feature value serves both directions: names and picture names are
 * read from it, and parsing searches it, so they stay in step. Values passed in are range-checked
 * before they index the table.
 */
#include "domain/analytics/PersonFeatures.h"

#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"

#include <QStringList>

namespace {

constexpr int kFeatureCount = 16;

// Entry n is the key of the feature with value n, so the order must follow the enum; a swapped
// pair would rename both features in texts and picture names alike.
constexpr QStringView kFeatureKeys[kFeatureCount] = {
    u"GENDER_MALE", u"GENDER_FEMALE", u"NEUTRAL",    u"HAPPY",    u"SADNESS",   u"ANGER",
    u"SMILE",       u"LAUGH",         u"SURPRISED",  u"FEAR",     u"DISGUSTED", u"CONFUSED",
    u"SCREAMING",   u"GLASSES",       u"SUNGLASSES", u"OCCLUDED",
};

} // namespace

QString GetPersonFeatureName(TAnalyticsObjectPropertyPersonFeatureType feature) {
    if (!IsValidPersonFeatureType(feature))
        return {};
    return kFeatureKeys[feature].toString();
}

// On failure the output argument is left as it was, so a caller may read it only after true.
bool PersonFeatureFromName(const QString& name, TAnalyticsObjectPropertyPersonFeatureType& feature) {
    for (int i = 0; i < kFeatureCount; ++i) {
        if (SameTextAscii(name, kFeatureKeys[i])) {
            feature = TAnalyticsObjectPropertyPersonFeatureType(i);
            return true;
        }
    }
    return false;
}

bool IsValidPersonFeatureType(int value) {
    return value >= 0 && value < kFeatureCount;
}

QString GetPersonFeatureEmojiResourceName(TAnalyticsObjectPropertyPersonFeatureType feature) {
    if (!IsValidPersonFeatureType(feature))
        return {};
    return QStringLiteral("ANALYTICS_EMOJI_") + kFeatureKeys[feature].toString();
}

QString PersonFeaturesToText(const TAnalyticsObjectPropertyPersonFeatureTypes& features) {
    QStringList keys;
    for (int i = 0; i < kFeatureCount; ++i) {
        if (features.Contains(TAnalyticsObjectPropertyPersonFeatureType(i)))
            keys.append(kFeatureKeys[i].toString());
    }
    return keys.join(u',');
}

TAnalyticsObjectPropertyPersonFeatureTypes PersonFeaturesFromText(const QString& text) {
    TAnalyticsObjectPropertyPersonFeatureTypes features;
    QStringList parts;
    SplitDelimitedString(text, parts, u',');
    for (const QString& part : parts) {
        TAnalyticsObjectPropertyPersonFeatureType feature;
        if (PersonFeatureFromName(part, feature))
            features.Include(feature);
    }
    return features;
}
