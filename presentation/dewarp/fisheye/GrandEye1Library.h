// The entry points of the GrandEye dewarp library, as our fisheye library fills them.
//
// Units: pan 0..360 turns the view right as it grows: on a ceiling in degrees all round, on a wall
// across what the lens sees (0 looks 90° left, 180 straight ahead, 360 90° right); tilt 0..180
// looks up as it grows (on a wall 90 looks straight ahead and 180 straight up; on a ceiling 0
// looks down the lens axis and 180 at the horizon); zoom 20..170 = the field of view in degrees.
// "ViewRelativePTZ" pans the lens's own way, which is the other way round: a positive pan turns
// the view left. View types: 1 a single view, 5 a half panorama (a 180° band), 4 a full panorama
// (the whole turn; 180° on a wall), 2 a double panorama (two 180° bands, the second half a turn
// on, one above the other; on a wall the left and the right half of what the lens sees). A wall angle of 45°
// or less from straight down is a ceiling, more a wall; a negative angle turns the relative pan of the
// single views round, so that it turns them right as it grows (their pictures are never mirrored). The
// views of an instance spread out from the first, in the order they joined it: the n-th (from 0) looks n
// quarter turns right of where its pan says on a ceiling, n times 45° on a wall, where its pan then stops as
// its centre reaches the edge of what the lens sees; so four views set to one position look four ways.
// Quality 0 samples the nearest pixel, 1 and 2 blend the four nearest. The lens is the default
// circle of the input picture.
//
// Contract:
//  1. Pictures are top-down, rows padded to 4 bytes; the depth (24 or 32 bits) follows from the
//     input's byte size, and the output has the input's depth.
//  2. An instance and its views are used by one thread at a time. "ViewRenderFrame" answers 0
//     when it drew, -1 (nothing drawn) for a view of 0, missing pixels or sizes that do not add up.
#pragma once

#include <array>
#include <cstdint>

using TGrandEyeInstance = std::intptr_t;
using TGrandEyeView = std::intptr_t;

struct TGrandEye1EntryPoints {
    TGrandEyeInstance (*APICreate)() = nullptr;
    void (*APIFree)(TGrandEyeInstance Instance) = nullptr;
    void (*APIAddView)(TGrandEyeInstance Instance, TGrandEyeView View) = nullptr;
    void (*APIRemoveView)(TGrandEyeInstance Instance, TGrandEyeView View) = nullptr;
    void (*APISetWallAngle)(TGrandEyeInstance Instance, int Angle) = nullptr;
    void (*APISetQuality)(TGrandEyeInstance Instance, int Quality) = nullptr;
    TGrandEyeView (*ViewCreate)() = nullptr;
    void (*ViewFree)(TGrandEyeView View) = nullptr;
    void (*ViewSetViewType)(TGrandEyeView View, int ViewType) = nullptr;
    void (*ViewAbsolutePTZ)(TGrandEyeView View, float Pan, float Tilt, float Zoom) = nullptr;
    void (*ViewRelativePTZ)(TGrandEyeView View, float Pan, float Tilt, float Zoom) = nullptr;
    void (*ViewGetPTZ)(TGrandEyeView View, float* Pan, float* Tilt, float* Zoom) = nullptr;
    int (*ViewRenderFrame)(TGrandEyeView View, const std::uint8_t* Input, int InputSize, int InputWidth,
                           int InputHeight, int Reserved, std::uint8_t* Output, int OutputWidth,
                           int OutputHeight, int Quality) = nullptr;
    // The 31 entry points the library must have and the player never calls ("APIReturnBuffer" to
    // "ViewPaint").
    std::array<void (*)(), 31> Required{};

    bool Complete() const {
        for (const auto entry : Required)
            if (!entry)
                return false;
        return APICreate && APIFree && APIAddView && APIRemoveView && APISetWallAngle && APISetQuality &&
               ViewCreate && ViewFree && ViewSetViewType && ViewAbsolutePTZ && ViewRelativePTZ &&
               ViewGetPTZ && ViewRenderFrame;
    }
};

const TGrandEye1EntryPoints& FisheyeGrandEye1EntryPoints();
