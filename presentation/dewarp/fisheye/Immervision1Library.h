// The entry points of the Immervision (panomorph) dewarp library, as our fisheye library fills
// them, the picture blocks they take and their result codes.
//
// Units: degrees. Pan turns the view to the right as it grows: on a wall -90..90 about the lens
// axis, on a ceiling or desk the whole turn (kept within -180..180). Tilt upwards as it grows: on a
// wall the elevation above the horizon (-90..90), on a ceiling the angle from the lens axis (0
// straight down, 90 the horizon), on a desk the elevation less 90 (0 the zenith, -90 the horizon).
// Zoom is the view's horizontal field of view, kept within the zoom limits (23..180 once the
// engine sets them; a perspective view shows at most 179 degrees). Camera positions: 0 wall, 1
// ceiling, 2 desk. View types: 0 a single view, 1 four views in the quarters of the output
// (views 1 to 4 from the top left, row by row, which spread out from their positions so that four
// views set to one position look four ways: a quarter turn apart on a ceiling or desk, 67.5° and
// 22.5° either side of it on a wall), 2 a panorama (the whole turn on a ceiling or desk,
// 180 degrees on a wall) centred on view 1's pan. Colour formats: 260 for 24-bit pixels, 261 for
// 32-bit ones (259, 16-bit pixels, and every other value are refused). Filter 0 takes the nearest
// pixel, 1 blends the four nearest, 2 blends them only while no position changed since the last
// update. Projection 0 draws perspective views; 1 ("scenic") draws each view as a cylindrical
// band of its field of view, whose verticals stay upright.
// Texts (the lens identifier, error texts) are UTF-8.
// A panomorph lens is drawn as a 180-degree equidistant fisheye filling the input's shorter side
// in its centre: the lens identifier is kept but not interpreted.
//
// Contract:
//  1. Pictures are top-down with rows padded to 4 bytes; the output has 24 bits a pixel.
//  2. A handle is used by one thread at a time; handles share nothing.
//  3. "SetVideoParams" and "Update" answer a TIMVErrorCode: ecNotInitialized for a handle of 0,
//     ecInputBufInvalid or ecOutputBufInvalid for a block without pixels or with an empty size,
//     ecColorInvalid, ecVTypeInvalid and ecCPosInvalid for a value outside those above; "Update"
//     before a successful "SetVideoParams" answers ecNoBuffer. A refused "SetVideoParams" leaves
//     the previous set-up in place.
//  4. The two position lookups answer 0 with the position shown at an output point (the middle of
//     that pixel) or at the middle of a four-cornered area (its zoom the angle between the middles
//     of its left and right sides), ecParamInvalid for a point outside the output, an area of
//     other than four corners, or before a set-up.
//  5. Views 1 to 4 each keep their own position as it was set, and read and draw it within the
//     ranges of the camera position (pan -90..90 on a wall; tilt -90..90 on a wall, 0..90 on a
//     ceiling, -90..0 on a desk) and the zoom limits, so that positions set before the camera
//     position hold for it; on a wall a view of the quad view also stops turning where its centre
//     reaches the edge of what the lens sees. A view index outside 1..4 is ignored. The position
//     lookups answer the position that shows the place in the view it lies in.
#pragma once

#include <cstdint>

using TIMVHandle = std::intptr_t;

enum TIMVErrorCode : std::uint8_t {
    ecOK,
    ecOutOfMemory,
    ecNoBuffer,
    ecVTypeInvalid,
    ecCPosInvalid,
    ecColorInvalid,
    ecInputBufInvalid,
    ecOutputBufInvalid,
    ecIndexInvalid,
    ecNotInitialized,
    ecNotPanomorph,
    ecParamInvalid,
    ecNotAllowed,
    ecVersionInvalid
};

// A picture block: width, height, 0, 0, width, height, address of the pixels. The library's own
// layout has 32-bit words, one of which holds the address; here every word takes the width of a
// pointer.
struct TIMVBlock {
    std::intptr_t Words[7] = {};
};

struct TImmervision1EntryPoints {
    TIMVHandle (*NewInterface)() = nullptr;
    void (*DeleteInterface)(TIMVHandle Handle) = nullptr;
    int (*SetVideoParams)(TIMVHandle Handle, const TIMVBlock* Input, const TIMVBlock* Output, int ColorFormat,
                          std::uint8_t ViewType, int CameraPosition) = nullptr;
    void (*SetViewType)(TIMVHandle Handle, std::uint8_t ViewType) = nullptr;
    void (*SetCameraPosition)(TIMVHandle Handle, int CameraPosition) = nullptr;
    void (*SetZoomLimits)(TIMVHandle Handle, float Minimum, float Maximum) = nullptr;
    void (*SetPosition)(TIMVHandle Handle, float* Pan, float* Tilt, float* Zoom, int Relative,
                        int ViewIndex) = nullptr;
    void (*GetPosition)(TIMVHandle Handle, float* Pan, float* Tilt, float* Zoom, int ViewIndex) = nullptr;
    int (*Update)(TIMVHandle Handle) = nullptr;
    void (*SetLens)(TIMVHandle Handle, const char* Lens) = nullptr;
    void (*SetFiltering)(TIMVHandle Handle, int Filter) = nullptr;
    void (*SetProjectionType)(TIMVHandle Handle, int Projection, const float* Value) = nullptr;
    const char* (*GetErrorString)(TIMVHandle Handle, int ErrorCode) = nullptr;
    int (*GetPositionFromOutputVideoPoint)(TIMVHandle Handle, int X, int Y, float* Pan,
                                           float* Tilt) = nullptr;
    int (*GetPositionFromOutputVideoPolygon_1)(TIMVHandle Handle, int Count, const int* X, const int* Y,
                                               float* Pan, float* Tilt, float* Zoom) = nullptr;
    // Resolved only: the player never calls them.
    int (*GetLensDescriptionCount)(TIMVHandle Handle) = nullptr;
    const char* (*GetLensDescription)(TIMVHandle Handle, int Index) = nullptr;
};

// Our library's entry points.
const TImmervision1EntryPoints& FisheyeImmervision1EntryPoints();
