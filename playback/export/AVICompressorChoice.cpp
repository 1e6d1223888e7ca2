/*
 * Filters a fixed list of compressors down to those whose encoders libavcodec can find, and keeps
 * the one choice that an export's cameras share. The list is filtered once, on first use, and
 * lookups and the preset read that result. A query starts from the preset, lets the installed
 * chooser change it, checks the resulting code against the list and only then stores it. The
 * stored choice and the chooser are copied or replaced whole, under one lock.
 */
#include "playback/export/AVICompressorChoice.h"

#include <algorithm>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

const std::vector<TAVICompressorEntry>& Offered() {
    static const std::vector<TAVICompressorEntry> offered = [] {
        const std::vector<TAVICompressorEntry> all = {
            {"X264", "libx264", QStringLiteral("H.264 (x264)")},
            {"XVID", "mpeg4", QStringLiteral("MPEG-4 Part 2 (XviD)")},
            {"FMP4", "mpeg4", QStringLiteral("MPEG-4 Part 2 (FFmpeg)")},
            {"MJPG", "mjpeg", QStringLiteral("Motion JPEG")},
            {"DIB ", {}, QStringLiteral("Full frames (uncompressed)")},
        };
        std::vector<TAVICompressorEntry> present;
        for (const TAVICompressorEntry& entry : all)
            if (entry.Encoder.isEmpty() || avcodec_find_encoder_by_name(entry.Encoder.constData()))
                present.push_back(entry);
        return present;
    }();
    return offered;
}

struct TGlobalChoice {
    std::mutex Lock;
    TAVICompressorChoice Choice;
    TAVICompressorChooser Chooser;
};

TGlobalChoice& Global() {
    static TGlobalChoice global;
    return global;
}

} // namespace

std::vector<TAVICompressorEntry> AvailableAVICompressors() {
    return Offered();
}

// The pointer leads into the filtered list, which is not changed once built, so it stays valid
// while the program runs.
const TAVICompressorEntry* FindAVICompressor(const QByteArray& Handler) {
    const auto& offered = Offered();
    const auto found = std::find_if(offered.begin(), offered.end(), [&](const TAVICompressorEntry& entry) {
        return entry.Handler == Handler;
    });
    return found == offered.end() ? nullptr : &*found;
}

std::int32_t GetAVIFrameRate(const TPlaybackExportAVIOptions& AVIOptions) {
    if (!AVIOptions.TimeSynchronizer.Disable)
        return 30;
    return std::clamp(AVIOptions.TimeSynchronizer.VideoFrameRate, 1, 60);
}

TAVICompressorChoice PresetAVICompressorChoice(const TPlaybackExportAVIOptions& AVIOptions) {
    TAVICompressorChoice choice;
    choice.Handler = "X264";
    choice.KeyFrameInterval = GetAVIFrameRate(AVIOptions);
    choice.DataRate = 64;
    choice.Quality = 5000;
    const std::vector<TAVICompressorEntry>& offered = Offered();
    // Without libx264 but with the mpeg4 encoder this gives "XVID"; with no encoder at all it
    // gives "DIB ", which needs none.
    if (!FindAVICompressor(choice.Handler) && !offered.empty())
        choice.Handler = offered.front().Handler;
    return choice;
}

bool TGlobalAVIVideoOptions::QueryOptions(const TPlaybackExportAVIOptions& AVIOptions) {
    TAVICompressorChoice choice = PresetAVICompressorChoice(AVIOptions);
    const std::vector<TAVICompressorEntry> offered = AvailableAVICompressors();
    // The chooser is copied and then called with the lock released: a dialog may stay open for
    // long, and one that itself asks for `Choice` would deadlock on the mutex.
    TAVICompressorChooser chooser;
    {
        std::lock_guard lock(Global().Lock);
        chooser = Global().Chooser;
    }
    if (chooser && !chooser(offered, choice))
        return false;
    if (!FindAVICompressor(choice.Handler))
        return false;
    std::lock_guard lock(Global().Lock);
    Global().Choice = choice;
    return true;
}

TAVICompressorChoice TGlobalAVIVideoOptions::Choice() {
    std::lock_guard lock(Global().Lock);
    return Global().Choice;
}

TAVICompressorChooser TGlobalAVIVideoOptions::SetChooser(TAVICompressorChooser Chooser) {
    std::lock_guard lock(Global().Lock);
    std::swap(Global().Chooser, Chooser);
    return Chooser;
}
