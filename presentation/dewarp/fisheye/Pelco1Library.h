// The entry points of the Pelco dewarp library, as our fisheye library fills them.
//
// Units: pan -1..1 is -180..180° (turning right as it grows, taken round the turn), tilt 0..1 is
// 0..90° from the lens axis to the horizon (upwards as it grows, kept inside), zoom 0..1 a field
// of view of 120° to 20° across. View types: 0 a single view, 1 a panorama of the whole turn from the
// horizon down to the lens axis. The lens is taken as a ceiling lens on the default circle of the
// picture: the dewarp-information text is kept, not interpreted.
//
// Contract:
//  1. Pictures are 32 bits a pixel, top row first, rows of width * 4 bytes.
//  2. A handle is used by one thread at a time; handles share nothing.
//  3. "Dewarp" answers 1 when it drew the view and 0 (nothing drawn) for a handle of 0, missing
//     pixels, an input smaller than its size says, or an empty size.
#pragma once

#include <cstdint>

using TPelco1Handle = std::intptr_t;

struct TPelco1EntryPoints {
    TPelco1Handle (*CreateInstance)() = nullptr;
    void (*ReleaseInstance)(TPelco1Handle Handle) = nullptr;
    void (*SetDewarpConfig)(TPelco1Handle Handle, const char16_t* Text) = nullptr;
    void (*SetOptimizedMode)(TPelco1Handle Handle, int Mode) = nullptr;
    void (*SetViewType)(TPelco1Handle Handle, int ViewType) = nullptr;
    void (*SetPTZValues)(TPelco1Handle Handle, float Pan, float Tilt, float Zoom) = nullptr;
    void (*GetPTZPosition)(TPelco1Handle Handle, float* Pan, float* Tilt, float* Zoom) = nullptr;
    int (*Dewarp)(TPelco1Handle Handle, const std::uint8_t* Input, int InputSize, int InputWidth,
                  int InputHeight, std::uint8_t* Output, int OutputWidth, int OutputHeight) = nullptr;
};

// Our library's entry points.
const TPelco1EntryPoints& FisheyePelco1EntryPoints();
