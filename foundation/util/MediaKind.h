// TMediaKind: the kind of media a frame, a playback pipeline or a vault carries.
//
// Contract:
//  1. The values and their ordinals (0, 1, 2) are those stored in files and sent to servers; a
//     stored byte may hold another value, so code that switches on a kind has a default branch.
//  2. Plain data: usable from any thread.
#pragma once

#include <cstdint>

enum TMediaKind : std::uint8_t {
    mkVideo = 0,
    mkAudio = 1,
    mkMetadata = 2,
};
