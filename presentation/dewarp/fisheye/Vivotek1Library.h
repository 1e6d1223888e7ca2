// The entry points of the Vivotek dewarp library, as our fisheye library fills them, and the
// option block each instance is set up with.
//
// Units: pan in degrees (turning right as it grows); tilt in degrees upwards: on a wall the
// elevation above the horizon, on a ceiling the angle from the lens axis (0 straight down, 90 the
// horizon), on a desk the elevation less 90 (0 the zenith, -90 the horizon); zoom a magnification,
// 1 showing 90° across (0.7 to 12). Mount types: 0 wall, 1 ceiling, 2 desk. Dewarp types: 0 single
// view, 1 panorama (the whole turn on a ceiling or desk, 180° on a wall), 2 double panorama (two
// halves of the turn stacked, 180° each; on a wall the left and the right half of what it sees), 4
// aerial view (a single view), 5 the single view of one quarter of the quad view. Filter type 0
// interpolates, any other value takes the nearest pixel. The lens is a 180° circle at the block's
// centre and radius.
//
// Contract:
//  1. Pictures are 32 bits a pixel, top row first, rows of the block's row length.
//  2. A handle is used by one thread at a time; handles share nothing.
//  3. "Initial" gives a handle only for the interface version "3200" (else 0). "SetOption" answers 0
//     when the block's mask applies and what it set is usable, -1 otherwise (nothing applied for a
//     handle of 0 or no block). "OneFrame" answers -1 and draws nothing without usable pictures.
//  4. Positions are kept inside the ranges of the mount type: zoom 0.7..12, tilt -90..90 on a wall,
//     0..90 on a ceiling, -90..0 on a desk; pan -90..90 on a wall, else taken modulo 360.
//  5. A handle starts on a wall at pan 0, tilt 0; set to a ceiling or desk it looks 45° off the lens
//     axis at a pan a quarter turn on from the handle made before it among those alive (0, 90,
//     180, 270, then 0 again), so that the four quarters of a quad view look four ways.
#pragma once

#include <cstdint>

using TVivotek1Handle = std::intptr_t;

// The option block: 25 words. The library's own layout has 32-bit words, one of which holds each
// picture's address; here every word takes the width of a pointer.
struct TVivotek1OptionBlock {
    enum : std::intptr_t { FullSetup = 8447, MountOnly = 64, DewarpOnly = 128 };
    std::intptr_t Words[25] = {};
};

struct TVivotek1EntryPoints {
    int (*Initial)(TVivotek1Handle* Handle, std::uint32_t Version) = nullptr;
    int (*Release)(TVivotek1Handle* Handle) = nullptr;
    int (*SetOption)(TVivotek1Handle Handle, const TVivotek1OptionBlock* Block) = nullptr;
    int (*OneFrame)(TVivotek1Handle Handle) = nullptr;
    int (*SetPanTiltZoom)(TVivotek1Handle Handle, int Relative, float Pan, float Tilt, float Zoom) = nullptr;
    int (*GetPanTiltZoom)(TVivotek1Handle Handle, float* Pan, float* Tilt, float* Zoom) = nullptr;
    int (*SetFilterType)(TVivotek1Handle Handle, int Filter) = nullptr;
};

// The interface version: the characters "3200", the first in the lowest byte.
inline constexpr std::uint32_t Vivotek1InterfaceVersion =
    '3' | '2' << 8 | '0' << 16 | std::uint32_t('0') << 24;

// Our library's entry points.
const TVivotek1EntryPoints& FisheyeVivotek1EntryPoints();
