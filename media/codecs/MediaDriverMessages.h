// The media drivers' advisory messages about a media profile a device cannot fully honour (frame
// rate, resolution or image quality not settable per media session, a compression or transport
// the camera must be switched to), with their translated texts, in one process-wide table.
//
// Contract:
//  1. The table holds the 29 messages in ordinal order: entry i (from 0) is the message of
//     ordinal i + 1. Each entry's `Msg` is the text of its key ("IDS_10000" and on) in the
//     current language; identifiers and types never change.
//  2. The table is built when the unit starts (at once when a language is already chosen) and
//     rebuilt at every language change, through the language notifier; the library finalisation
//     list unsubscribes it and releases the texts (the table is empty afterwards).
//  3. Threads: the table is rebuilt on the thread that changes the language and swapped in whole;
//     `MediaDriverMessages` hands any thread a complete table, never one half rewritten.
//  4. Building from a list of definitions that does not hold exactly 29 raises EProgrammerError
//     "Media driver message table items error".
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

enum TMediaDriverMessageID : std::uint8_t {
    midNone,
    midNotSupFrameRateResolutionImageQuality,
    midConfigFrameRateResolutionImageQuality,
    midObsFrameRateResolutionImageQuality,
    midNotSupResolutionImageQuality,
    midConfigResolutionImageQuality,
    midObsResolutionImageQuality,
    midNotSupHTTPPushFrameRateResolutionImageQuality,
    midFrameRateLimiter,
    midNotSupFrameRate,
    midObsFrameRate,
    midNotSupImageQuality,
    midConfigImageQuality,
    midObsImageQuality,
    midNotSupFrameRateImageQuality,
    midConfigFrameRateImageQuality,
    midObsFrameRateImageQuality,
    midNotSupResolution,
    midConfigResolution,
    midObsResolution,
    midMPEG4Compliant,
    midConfigMJPEG,
    midConfigMPEG4,
    midConfigH264,
    midConfigH265,
    midNotSupNativeMJPEG,
    midStreamMethodTCP,
    midDisableRTSP,
    midEnableRTSP,
    midDisableHTTPTransport,
};

enum TMediaDriverMessageType : std::uint8_t { cmtInfo, cmtAttention };

struct TMediaDriverMessage {
    TMediaDriverMessageID ID = midNone;
    TMediaDriverMessageType MsgType = cmtInfo;
    QString Msg;
};

inline constexpr int MediaDriverMessageCount = 29;
using TMediaDriverMessageTable = std::array<TMediaDriverMessage, MediaDriverMessageCount>;

// One message as the table defines it: its identifier, its type and the key of its text.
struct TMediaDriverMessageDefinition {
    TMediaDriverMessageID ID;
    TMediaDriverMessageType MsgType;
    const char* Key;
};

// The 29 definitions in ordinal order.
std::span<const TMediaDriverMessageDefinition> MediaDriverMessageDefinitions();

// A table of the definitions with their texts in the current language; raises as contract 4 says.
TMediaDriverMessageTable
MakeMediaDriverMessageTable(std::span<const TMediaDriverMessageDefinition> definitions);
// Rebuilds the process-wide table (the language notifier calls it).
void BuildMediaDriverMessageTable();
// The current table: every entry empty (midNone) before the first build and after the stop.
std::shared_ptr<const TMediaDriverMessageTable> MediaDriverMessages();
