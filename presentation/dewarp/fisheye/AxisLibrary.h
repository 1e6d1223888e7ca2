// The entry points of the two generations of Axis dewarp libraries, as our fisheye library fills
// them.
//
// Units: degrees. Pan turns right as it grows; tilt looks upwards as it grows: on a ceiling it is
// the angle from the lens axis (0 straight down, 90 the horizon), on a desk the elevation (0 the
// horizon, 90 the lens axis), on a wall the elevation either way of the horizon. The field of view
// is the view's width in degrees (10 to 170); the first generation sets and reads it as a zoom of
// 180 less the field of view (growing as the view narrows), while its relative changes are changes
// of the field of view itself. A new instance looks at pan 0, tilt 45 (0 on a wall) with 90°.
// Positions stay where the lens sees: on a wall pan and tilt -90..90, on a ceiling or desk tilt
// 0..90 and pan all round (-180..180).
// Tilt orientations: first generation 0 ceiling, 1 wall, 2 desk, 3 undefined (taken as a ceiling);
// second generation 0 undefined (a ceiling), 1 wall, 2 ceiling, 3 desk.
// Second-generation view types: 0 single view; 1 quad (four views from the position's pan a
// quarter turn apart, or on a wall 67.5° and 22.5° either side of it, the position then turning
// only 22.5° either way of ahead so that every quarter looks where the lens sees); 2 a panorama
// band (the whole turn, 180° on a wall); 3 two bands of half a turn one above the other (on a wall
// the left and the right half of what the lens sees); 4 the whole lens picture on the left half
// beside the single view.
// The lens is the default circle of the input picture.
//
// Contract:
//  1. First generation: "Dewarp" draws the view of 32-bit top-down pixels back into them.
//     Second generation: "Dewarp" reads the input as its width and signed height describe it (24
//     or 32 bits, from its byte size) and answers 32-bit pixels of its own, of the size
//     "AdjustOutputBuffer" gave (the input's until then), described by a bitmap header and valid
//     until the next call; rows keep the input's order.
//  2. An instance is used by one thread at a time. "Dewarp" answers 1 when it drew, 0 otherwise.
#pragma once

#include "presentation/dewarp/fisheye/BitmapHeader.h"

#include <cstdint>

using TAxisHandle = std::intptr_t;

struct TAxis1EntryPoints {
    TAxisHandle (*CreateInstance)() = nullptr;
    void (*ReleaseInstance)(TAxisHandle Handle) = nullptr;
    void (*SetAbsolutePosition)(TAxisHandle Handle, float Pan, float Tilt, float FieldOfView) = nullptr;
    void (*SetRelativePosition)(TAxisHandle Handle, float Pan, float Tilt, float FieldOfView) = nullptr;
    void (*GetPTZPosition)(TAxisHandle Handle, float* Pan, float* Tilt, float* FieldOfView) = nullptr;
    int (*Dewarp)(TAxisHandle Handle, std::uint8_t* Pixels, int ByteSize, int Width, int Height) = nullptr;
    void (*SetLensProfile)(TAxisHandle Handle, const float* Profile) = nullptr;
    void (*SetTiltOrientation)(TAxisHandle Handle, int Orientation) = nullptr;
    int (*GetTiltOrientation)(TAxisHandle Handle) = nullptr;

    bool Complete() const {
        return CreateInstance && ReleaseInstance && SetAbsolutePosition && SetRelativePosition &&
               GetPTZPosition && Dewarp && SetLensProfile && SetTiltOrientation && GetTiltOrientation;
    }
};

struct TAxis2EntryPoints {
    TAxisHandle (*CreateInstance)() = nullptr;
    void (*ReleaseInstance)(TAxisHandle Handle) = nullptr;
    void (*SetAbsolutePosition)(TAxisHandle Handle, double Pan, double Tilt, double FieldOfView) = nullptr;
    void (*SetRelativePosition)(TAxisHandle Handle, double Pan, double Tilt, double FieldOfView) = nullptr;
    void (*GetPTZPosition)(TAxisHandle Handle, double* Pan, double* Tilt, double* FieldOfView) = nullptr;
    int (*Dewarp)(TAxisHandle Handle, const std::uint8_t* Input, int ByteSize, int Width, int Height,
                  std::uint8_t** Output, int* OutputSize, TBitmapInfoHeader* OutputHeader) = nullptr;
    void (*SetTiltOrientation)(TAxisHandle Handle, int Orientation) = nullptr;
    int (*GetTiltOrientation)(TAxisHandle Handle) = nullptr;
    void (*SetViewType)(TAxisHandle Handle, int ViewType) = nullptr;
    int (*GetViewType)(TAxisHandle Handle) = nullptr;
    int (*CheckDewarpCapabilities)(TAxisHandle Handle) = nullptr;
    void (*AdjustOutputBuffer)(TAxisHandle Handle, int Width, int Height) = nullptr;

    bool Complete() const {
        return CreateInstance && ReleaseInstance && SetAbsolutePosition && SetRelativePosition &&
               GetPTZPosition && Dewarp && SetTiltOrientation && GetTiltOrientation && SetViewType &&
               GetViewType && CheckDewarpCapabilities && AdjustOutputBuffer;
    }
};

const TAxis1EntryPoints& FisheyeAxis1EntryPoints();
const TAxis2EntryPoints& FisheyeAxis2EntryPoints();
