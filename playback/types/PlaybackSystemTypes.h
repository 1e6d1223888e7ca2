// TPlaybackSpeed: the playing speeds of a playback pipeline.
//
// Contract: plain data, usable from any thread. The ordinals are sent to peers and stored in
// settings, so they never change.
#pragma once

#include <cstdint>

// The slow speeds (psS...) play n times slower, the fast speeds (psF...) n times faster than
// recorded, ps1x at the recorded speed.
enum TPlaybackSpeed : std::uint8_t {
    psS512x = 0,
    psS256x,
    psS128x,
    psS64x,
    psS32x,
    psS16x,
    psS8x,
    psS4x,
    psS2x,
    ps1x = 9,
    psF2x,
    psF4x,
    psF8x,
    psF16x,
    psF32x,
    psF64x,
    psF128x,
    psF256x,
    psF512x = 18,
};
