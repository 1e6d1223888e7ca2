/*
 * Holds the latest confirmed settings of the AVI, JPEG and MP4 exports, starting from defaults,
 * and passes them through the chosen format's dialog before an export.
 */
#include "player/exportpanel/PlaybackExportOptions.h"

#include "player/exportpanel/MediaPlayerExportAVIOptions.h"
#include "player/exportpanel/MediaPlayerExportJPEGOptions.h"
#include "player/exportpanel/MediaPlayerExportMP4Options.h"

TPlaybackExportOptions::TPlaybackExportOptions(QWidget* AOwner) : owner_(AOwner) {
    AVIOptions.SetDefaults();
    JPEGOptions.SetDefaults();
    MP4Options.SetDefaults();
}

namespace {

// Keeps the dialog's options only when it was confirmed.
template <typename TResult, typename TOptions>
bool Keep(const TResult& Result, TOptions& Kept) {
    // Returning before the assignment leaves Kept untouched, so the next dialog opens with the
    // earlier settings.
    if (!Result.OK)
        return false;
    Kept = Result.Options;
    return true;
}

} // namespace

bool TPlaybackExportOptions::QueryExportOptions(TPlaybackExportFormat Format) {
    switch (Format) {
    case efNative:
        return true;
    case efMP4:
        return Keep(ShowExportMP4Options(owner_, MP4Options), MP4Options);
    case efAvi:
        return Keep(ShowExportAVIOptions(owner_, AVIOptions), AVIOptions);
    case efJPEG:
        return Keep(ShowExportJPEGOptions(owner_, JPEGOptions), JPEGOptions);
    }
    // Reached only by a value outside the four formats, which counts as a refusal.
    return false;
}
