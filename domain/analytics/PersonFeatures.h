// The person-feature vocabulary of analytics objects: the sixteen features a face analysis
// reports, their key texts in blobs, the names of their emoji pictures, and the text form of a
// set of them.
//
// The key texts are wire values: "SURPRISED", "DISGUSTED" and "SCREAMING" differ from the
// identifiers of their features.
//
// Contract: pure functions of their arguments, callable from any thread; nothing raises.
#pragma once

#include "foundation/params/Rtti.h"

#include <QString>
#include <cstdint>

enum TAnalyticsObjectPropertyPersonFeatureType : std::uint8_t {
    apfGenderMale,
    apfGenderFemale,
    apfNeutral,
    apfHappy,
    apfSadness,
    apfAnger,
    apfSmile,
    apfLaugh,
    apfSurprise,
    apfFear,
    apfDisgust,
    apfConfused,
    apfScream,
    apfGlasses,
    apfSunGlasses,
    apfOccluded,
};
KESTROVA_ENUM_NAMES(TAnalyticsObjectPropertyPersonFeatureType, apfGenderMale, apfGenderFemale, apfNeutral,
                    apfHappy, apfSadness, apfAnger, apfSmile, apfLaugh, apfSurprise, apfFear, apfDisgust,
                    apfConfused, apfScream, apfGlasses, apfSunGlasses, apfOccluded);

// Held in 16 bits, bit n standing for the feature of value n.
using TAnalyticsObjectPropertyPersonFeatureTypes = TSet<TAnalyticsObjectPropertyPersonFeatureType>;

// The key text of a feature; empty for a value outside 0..15.
QString GetPersonFeatureName(TAnalyticsObjectPropertyPersonFeatureType feature);
// True, with the feature, when `name` equals a key text without regard to case.
bool PersonFeatureFromName(const QString& name, TAnalyticsObjectPropertyPersonFeatureType& feature);
bool IsValidPersonFeatureType(int value);
// The emoji picture's resource name ("ANALYTICS_EMOJI_" and the key text); empty for a value
// outside 0..15.
QString GetPersonFeatureEmojiResourceName(TAnalyticsObjectPropertyPersonFeatureType feature);

// The key texts of the members in ascending value order, separated by "," ("GENDER_MALE,GLASSES");
// empty for the empty set.
QString PersonFeaturesToText(const TAnalyticsObjectPropertyPersonFeatureTypes& features);
// The features named by the comma-separated parts of `text`, each trimmed; parts that name no
// feature are skipped.
TAnalyticsObjectPropertyPersonFeatureTypes PersonFeaturesFromText(const QString& text);
