/*
 * Fills a fixed array of messages with translated texts and shares it between threads as an
 * immutable snapshot. A build looks up every text into a fresh array, and Publish then exchanges
 * the shared pointer under tableLock, the lock readers also take to copy it. The language notifier
 * triggers the builds, from a subscription made during static initialisation and ended by the
 * library finalisation list.
 */
#include "media/codecs/MediaDriverMessages.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/l10n/Localization.h"
#include "foundation/util/LibraryProcs.h"
#include "platform/base/Exception.h"

#include <mutex>

namespace {

// The keys are not in numeric order: the resolution-only messages (17 to 19) use "IDS_10021" to
// "IDS_10023", and the keys between are spread over 20 to 29.
constexpr TMediaDriverMessageDefinition kDefinitions[] = {
    {midNotSupFrameRateResolutionImageQuality, cmtInfo, "IDS_10000"},
    {midConfigFrameRateResolutionImageQuality, cmtInfo, "IDS_10001"},
    {midObsFrameRateResolutionImageQuality, cmtInfo, "IDS_10002"},
    {midNotSupResolutionImageQuality, cmtInfo, "IDS_10003"},
    {midConfigResolutionImageQuality, cmtInfo, "IDS_10004"},
    {midObsResolutionImageQuality, cmtInfo, "IDS_10005"},
    {midNotSupHTTPPushFrameRateResolutionImageQuality, cmtInfo, "IDS_10006"},
    {midFrameRateLimiter, cmtAttention, "IDS_10007"},
    {midNotSupFrameRate, cmtInfo, "IDS_10008"},
    {midObsFrameRate, cmtInfo, "IDS_10009"},
    {midNotSupImageQuality, cmtInfo, "IDS_10010"},
    {midConfigImageQuality, cmtInfo, "IDS_10011"},
    {midObsImageQuality, cmtInfo, "IDS_10012"},
    {midNotSupFrameRateImageQuality, cmtInfo, "IDS_10013"},
    {midConfigFrameRateImageQuality, cmtInfo, "IDS_10014"},
    {midObsFrameRateImageQuality, cmtInfo, "IDS_10015"},
    {midNotSupResolution, cmtInfo, "IDS_10021"},
    {midConfigResolution, cmtInfo, "IDS_10022"},
    {midObsResolution, cmtInfo, "IDS_10023"},
    {midMPEG4Compliant, cmtAttention, "IDS_10016"},
    {midConfigMJPEG, cmtAttention, "IDS_10017"},
    {midConfigMPEG4, cmtAttention, "IDS_10018"},
    {midConfigH264, cmtAttention, "IDS_10024"},
    {midConfigH265, cmtAttention, "IDS_10028"},
    {midNotSupNativeMJPEG, cmtAttention, "IDS_10019"},
    {midStreamMethodTCP, cmtAttention, "IDS_10020"},
    {midDisableRTSP, cmtAttention, "IDS_10025"},
    {midEnableRTSP, cmtAttention, "IDS_10026"},
    {midDisableHTTPTransport, cmtAttention, "IDS_10027"},
};

std::mutex tableLock;
// The following field is protected by tableLock; the table it points to never changes.
std::shared_ptr<const TMediaDriverMessageTable> table = std::make_shared<const TMediaDriverMessageTable>();

// The swap leaves the previous table in the parameter, which is destroyed after the lock guard, so
// its strings are freed, if no reader still holds them, without keeping other threads waiting.
void Publish(std::shared_ptr<const TMediaDriverMessageTable> built) {
    const std::lock_guard<std::mutex> lock(tableLock);
    table.swap(built);
}

// Unsubscribing comes first, since a language change arriving after the empty table was published
// would fill it again.
void ReleaseMediaDriverMessageTable() {
    LanguageUpdateNotifier().Unsubscribe(&BuildMediaDriverMessageTable);
    Publish(std::make_shared<const TMediaDriverMessageTable>());
}

// Only the initialiser's side effects matter. It must stay below tableLock and table: they are
// initialised in order of definition, and subscribing may build and publish at once.
[[maybe_unused]] const bool kSubscribed = [] {
    LanguageUpdateNotifier().Subscribe(&BuildMediaDriverMessageTable, niYes);
    RegisterLibraryFinalizeProc(&ReleaseMediaDriverMessageTable);
    return true;
}();

} // namespace

std::span<const TMediaDriverMessageDefinition> MediaDriverMessageDefinitions() {
    return kDefinitions;
}

TMediaDriverMessageTable
MakeMediaDriverMessageTable(std::span<const TMediaDriverMessageDefinition> definitions) {
    TMediaDriverMessageTable built;
    std::size_t written = 0;
    for (const TMediaDriverMessageDefinition& definition : definitions) {
        // Surplus definitions are counted but not stored, so the check after the loop catches both
        // directions: 28 definitions leave written at 28, and 30 leave it at 30 with no write past
        // the array.
        if (written < built.size())
            built[written] = {definition.ID, definition.MsgType,
                              GetLocalizedText(QLatin1String(definition.Key))};
        ++written;
    }
    if (written != built.size())
        throw EProgrammerError(QStringLiteral("Media driver message table items error"));
    return built;
}

// The table is complete before Publish takes the lock; if building throws, the published table
// stays as it was.
void BuildMediaDriverMessageTable() {
    Publish(std::make_shared<const TMediaDriverMessageTable>(MakeMediaDriverMessageTable(kDefinitions)));
}

// The returned pointer keeps its table alive across later rebuilds. Take it once when reading
// several entries, as two calls may straddle a language change.
std::shared_ptr<const TMediaDriverMessageTable> MediaDriverMessages() {
    const std::lock_guard<std::mutex> lock(tableLock);
    return table;
}
