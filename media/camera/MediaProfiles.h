// Media profiles: the named stream set-ups of a camera (video compression with its raw parameter
// text, audio on or off), the packed list text a camera keeps them in, the default list a new
// camera gets, the text of a video profile, and the frame-rate units.
//
// Packed profile list: the packed string list (foundation/util/PackedStrings.h) of "CO:" + the
// number of profiles, then per profile, from 1, "AC" + i + ":" + the packed list of "NO:" + name,
// "DE:" + description, "CV:" + the compression's ordinal, "PV:" + the video profile text and
// "AA:" + "1" or "0". Optionally the whole text is compressed to Base64.
//
// Contract:
//  1. Free functions and plain values; nothing raises.
//  2. The default list is built once, at its first request, in the language then active, under a
//     lock, so threads that ask together get the same text; it is not rebuilt when the language
//     changes and is forgotten when the library stops.
#pragma once

#include "foundation/params/Serialization.h"
#include "media/frames/MediaFrame.h"
#include "media/frames/Types.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

KESTROVA_ENUM_NAMES(TVideoCompressionType, vcNone, vcJPEG, vcJPEG2000, vcMPEG4, vcH263, vcH264, vcH265,
                    vcMxPEG);

// The raw parameter text of a video profile, carried unchanged.
using TVideoProfileRawData = QString;

struct TMediaProfileVideoData {
    TVideoCompressionType Compression = vcNone;
    TVideoProfileRawData Profile;
    friend bool operator==(const TMediaProfileVideoData&, const TMediaProfileVideoData&) = default;
};
KESTROVA_RECORD_FIELDS(TMediaProfileVideoData, KFIELD(Compression), KFIELD(Profile));

struct TMediaProfileAudioData {
    bool Activate = false;
    friend bool operator==(const TMediaProfileAudioData&, const TMediaProfileAudioData&) = default;
};
KESTROVA_RECORD_FIELDS(TMediaProfileAudioData, KFIELD(Activate));

// Travels by field serialization: String "Name", String "Description", Bytes "Video" (String
// "Compression" holding the identifier such as "vcH264", String "Profile") and Bytes "Audio"
// (String "Activate").
struct TMediaProfileData {
    QString Name;
    QString Description;
    TMediaProfileVideoData Video;
    TMediaProfileAudioData Audio;

    // Empty texts, vcNone, audio off.
    void SetDefaults() { *this = TMediaProfileData(); }
    friend bool operator==(const TMediaProfileData&, const TMediaProfileData&) = default;
};
KESTROVA_RECORD_FIELDS(TMediaProfileData, KFIELD(Name), KFIELD(Description), KFIELD(Video), KFIELD(Audio));

struct TMediaProfilesList {
    QList<TMediaProfileData> Profiles;
};

enum TMediaProfilesTextForm {
    mpPlain,            // the packed list as it is
    mpCompressedBase64, // Base64 of the zlib-compressed UTF-8 text
};

QString PackMediaProfilesText(const QList<TMediaProfileData>& profiles, TMediaProfilesTextForm form);
// The packed list of the default recording and viewing profiles (see the contract).
QString GetDefaultMediaProfilesText();
// Forgets the built default list, as the library stop does; the next request builds it again.
void ForgetDefaultMediaProfilesText();
// The packed list "RES:" + resolution, "TXQ:" + a, "TQM:" + b.
QString BuildVideoProfileText(const QString& resolution, int32_t a, uint8_t b);

// The translated name of a unit ("IDS_33004" to "IDS_33007"); empty for another value.
QString GetFrameRateMetricName(TFrameRateMetric metric);
// Clears the list and adds the four names in the units' order.
void FillFrameRateMetricNames(QStringList& names);
// Milliseconds between frames at `rate` frames per unit (a rate below 1 counts as 1), the
// remainder dropped; 0 for another unit value.
int32_t GetFrameRateInterval(int32_t rate, TFrameRateMetric metric);
// The same in microseconds, divided in floating point and truncated.
int64_t GetFrameRateIntervalMicroseconds(int32_t rate, TFrameRateMetric metric);
