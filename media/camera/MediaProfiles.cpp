/*
 * Builds the packed text of media profiles, and the names and intervals of the frame-rate units.
 * Each profile is packed as its own list and becomes one item of the outer list, with the video
 * parameter text nested a level deeper. The default list goes through that same path once and is
 * then kept in a string shared by all threads, which every access locks.
 */
#include "media/camera/MediaProfiles.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/LibraryProcs.h"
#include "foundation/util/PackedStrings.h"

#include <mutex>

namespace {

std::mutex defaultProfilesLock;
QString defaultProfilesText; // guarded by defaultProfilesLock

// The constant is there for its initializer, which runs during static initialization and has the
// kept text cleared at the library stop.
const bool kMediaProfilesRegistered = [] {
    RegisterLibraryFinalizeProc(&ForgetDefaultMediaProfilesText);
    return true;
}();

TMediaProfileData DefaultProfile(const QString& name, const char* descriptionId, int32_t quality) {
    TMediaProfileData profile;
    profile.Name = name;
    profile.Description = GetLocalizedText(QString::fromLatin1(descriptionId));
    profile.Video.Profile = BuildVideoProfileText(QString(), quality, 0);
    return profile;
}

} // namespace

QString PackMediaProfilesText(const QList<TMediaProfileData>& profiles, TMediaProfilesTextForm form) {
    QStringList items{QStringLiteral("CO:") + QString::number(profiles.size())};
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        const TMediaProfileData& profile = profiles[i];
        const QString packed = PackStringList({
            QStringLiteral("NO:") + profile.Name,
            QStringLiteral("DE:") + profile.Description,
            QStringLiteral("CV:") + QString::number(int(profile.Video.Compression)),
            QStringLiteral("PV:") + profile.Video.Profile,
            QStringLiteral("AA:") + (profile.Audio.Activate ? u'1' : u'0'),
        });
        // Items are numbered from 1 while the list is indexed from 0: profiles[0] becomes "AC1:".
        items.append(QStringLiteral("AC") + QString::number(i + 1) + u':' + packed);
    }
    const QString text = PackStringList(items);
    return form == mpCompressedBase64 ? CompressTextToBase64(text) : text;
}

void ForgetDefaultMediaProfilesText() {
    const std::lock_guard<std::mutex> lock(defaultProfilesLock);
    defaultProfilesText.clear();
}

// The mutex is not recursive and stays held during the build, so nothing the build calls may come
// back here or to ForgetDefaultMediaProfilesText.
QString GetDefaultMediaProfilesText() {
    const std::lock_guard<std::mutex> lock(defaultProfilesLock);
    // Empty means not built: a packed list holds at least its "CO:" item, so a finished text
    // cannot be mistaken for a missing one.
    if (defaultProfilesText.isEmpty()) {
        defaultProfilesText =
            PackMediaProfilesText({DefaultProfile(DefaultRecordingProfileName, "IDS_33001", 4),
                                   DefaultProfile(DefaultViewingProfileName, "IDS_33003", 7)},
                                  mpPlain);
    }
    // The returned copy is made before the lock is released, so a clear on another thread cannot
    // disturb it.
    return defaultProfilesText;
}

QString BuildVideoProfileText(const QString& resolution, int32_t a, uint8_t b) {
    return PackStringList({QStringLiteral("RES:") + resolution, QStringLiteral("TXQ:") + QString::number(a),
                           QStringLiteral("TQM:") + QString::number(b)});
}

QString GetFrameRateMetricName(TFrameRateMetric metric) {
    switch (metric) {
    case frmSecond:
        return GetLocalizedText(QStringLiteral("IDS_33004"));
    case frmMinute:
        return GetLocalizedText(QStringLiteral("IDS_33005"));
    case frmHour:
        return GetLocalizedText(QStringLiteral("IDS_33006"));
    case frmDay:
        return GetLocalizedText(QStringLiteral("IDS_33007"));
    }
    return QString();
}

void FillFrameRateMetricNames(QStringList& names) {
    names.clear();
    for (TFrameRateMetric metric : {frmSecond, frmMinute, frmHour, frmDay})
        names.append(GetFrameRateMetricName(metric));
}

int32_t GetFrameRateInterval(int32_t rate, TFrameRateMetric metric) {
    // Raising the rate to at least 1 prevents a division by zero. A minute at rate 7 gives 60000 /
    // 7 = 8571.
    return int32_t(FrameRateUnitMilliseconds(metric) / std::max(rate, 1));
}

int64_t GetFrameRateIntervalMicroseconds(int32_t rate, TFrameRateMetric metric) {
    // A day is 86,400,000,000 microseconds, more than 32 bits hold, so the product needs a 64-bit
    // unit value.
    return int64_t(double(FrameRateUnitMilliseconds(metric) * 1000) / double(std::max(rate, 1)));
}
