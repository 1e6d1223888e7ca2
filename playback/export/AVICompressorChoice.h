// The compressor choice of an AVI export: the compressors this machine offers, each named by its
// four-character code, and the choice made once before an export for all its cameras
// (TGlobalAVIVideoOptions). The player puts its compressor dialog in place with `SetChooser`;
// without one (a headless run) the preset stands: H.264 ("X264"), a key frame every
// `GetAVIFrameRate` frames, 64 KB a second and quality 5000.
//
// Contract:
//  1. `QueryOptions` runs on the thread that starts the export (the main thread) before the
//     export's engines exist; the engines read `Choice` on their export threads. The choice and
//     the chooser are guarded by one lock, so either side may run on any thread.
//  2. Nothing raises. A chooser that cancels, or picks a code that is not offered, gives false:
//     no export takes place.
#pragma once

#include "playback/types/PlaybackLibrary.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

struct TAVICompressorEntry {
    QByteArray Handler;  // four characters
    QByteArray Encoder;  // the libavcodec encoder; empty for the uncompressed pictures
    QString Description; // what the dialog shows
};

// The fields of the choice that the export uses, with the dialog's scales.
struct TAVICompressorChoice {
    QByteArray Handler;
    std::int32_t KeyFrameInterval = 0;
    std::int32_t DataRate = 0; // KB a second
    std::int32_t Quality = 0;  // 0 to 10000
};

// Shows the offered compressors with the choice preset; true when the user confirmed the choice
// it leaves behind.
using TAVICompressorChooser =
    std::function<bool(const std::vector<TAVICompressorEntry>& Compressors, TAVICompressorChoice& Choice)>;

// The compressors whose encoders this machine has, in the order they are offered.
std::vector<TAVICompressorEntry> AvailableAVICompressors();
// The offered compressor of that code; none when it is not offered.
const TAVICompressorEntry* FindAVICompressor(const QByteArray& Handler);
// The choice before the user changes it: "X264" (or the first compressor offered when x264 is
// missing), a key frame every GetAVIFrameRate frames, 64 KB a second, quality 5000.
TAVICompressorChoice PresetAVICompressorChoice(const TPlaybackExportAVIOptions& AVIOptions);
// 30 with the time synchroniser on; otherwise its frame rate clamped to 1..60.
std::int32_t GetAVIFrameRate(const TPlaybackExportAVIOptions& AVIOptions);

class TGlobalAVIVideoOptions {
public:
    // Presets the choice and lets the chooser change it; false when the user cancelled.
    static bool QueryOptions(const TPlaybackExportAVIOptions& AVIOptions);
    // The last confirmed choice; the handler is empty while none was made.
    static TAVICompressorChoice Choice();
    // Puts the dialog in place (an empty chooser keeps the preset); returns the one replaced.
    static TAVICompressorChooser SetChooser(TAVICompressorChooser Chooser);
};
