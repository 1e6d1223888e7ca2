// The entry points of the Samsung dewarp library, as our fisheye library fills them, and the
// blocks they take.
//
// Units: pan 0..1 is one turn on a ceiling or ground mount and -90..90° on a wall (0.5 straight
// ahead), turning right as it grows; tilt 0..1 looks upwards as it grows on every mount: 0..90°
// from the lens axis to the horizon on a ceiling, from the horizon to the lens axis on the ground,
// and -45..45° about the horizon on a wall; zoom 1..10 is a magnification, 1 showing 90° across.
// Every sub-view starts at tilt 0.5 and zoom 1, the sub-views of one view spread out from pan 0.5:
// evenly round the lens on a ceiling or ground mount (a quarter turn apart in the quad view, a
// third in the three rectangles beside the circle), evenly across what the lens sees on a wall (the
// two rectangles under the panorama at pan 0.25 and 0.75). A new camera position that is another
// mount starts every sub-view there again. Camera positions: 0 ceiling, 1 ground, 2 wall. Views: 0
// the lens circle scaled to the output, 1 a panorama (the whole turn, 180° on a wall), 2 two
// half-turn panoramas stacked (on a wall the left and the right half of what the lens sees), 3 four
// sub-views in quarters, 4 one sub-view, 5 the circle in the top-left quarter and sub-views 0 to 2
// in the other quarters, 6 the panorama over sub-views 0 and 1 side by side. The lens is a 180°
// circle centred at the position record's centre whose radius is half the input's shorter side.
//
// Contract:
//  1. Pictures are of 3 or 4 bytes a pixel, top row first, rows padded to a multiple of 4 bytes.
//  2. A handle is used by one thread at a time; handles share nothing. Each view keeps the
//     positions of its own sub-views.
//  3. "SetInputParams", "SetOutputParams" and "Update" answer 1 on success and 0 for a handle of
//     0, missing pixels, another depth or an empty size.
#pragma once

#include <cstdint>

using TSamsung1Handle = std::intptr_t;

// Five words: pixels, width, height, bytes per pixel, 0. The library's own layout has 32-bit
// words, one of which holds the address; here every word takes the width of a pointer.
struct TSamsung1PictureParams {
    std::intptr_t Words[5] = {};
};

struct TSamsung1PositionRecord {
    double Pan = 0;
    double Tilt = 0;
    double Zoom = 0;
    std::int32_t CenterX = 0;
    std::int32_t CenterY = 0;
};

struct TSamsung1EntryPoints {
    TSamsung1Handle (*APICreate)() = nullptr;
    void (*Initialize)(TSamsung1Handle Handle) = nullptr;
    void (*Release)(TSamsung1Handle Handle) = nullptr;
    void (*APIFree)(TSamsung1Handle Handle) = nullptr;
    void (*SetCameraPosition)(TSamsung1Handle Handle, int Position) = nullptr;
    void (*SetViewType)(TSamsung1Handle Handle, int View) = nullptr;
    void (*SetViewQuality)(TSamsung1Handle Handle, int Quality) = nullptr;
    int (*SetInputParams)(TSamsung1Handle Handle, const TSamsung1PictureParams* Params) = nullptr;
    int (*SetOutputParams)(TSamsung1Handle Handle, const TSamsung1PictureParams* Params) = nullptr;
    int (*Update)(TSamsung1Handle Handle) = nullptr;
    void (*SetPtzPosition)(TSamsung1Handle Handle, int View, int SubView,
                           const TSamsung1PositionRecord* Position) = nullptr;
    void (*GetPtzPosition)(TSamsung1Handle Handle, int View, int SubView,
                           TSamsung1PositionRecord* Position) = nullptr;
};

// Our library's entry points.
const TSamsung1EntryPoints& FisheyeSamsung1EntryPoints();
