// The entry points of the Dynacolor dewarp library, as our fisheye library fills them.
//
// Views: "Dewarp" (a camera looking down or up) and "FWallDewarp" (a wall) draw an 800 x 600
// view of 90° (looking 45° below the horizon, or straight ahead on a wall); "F360Standard" draws
// an 800 x H band of the whole turn, from the horizon down to the lens axis, and
// "FWall180Panorama" a 180° band 90° high; "F360StandardGetOutImgH" answers H = 200 for 800 wide.
// The lens is the circle "SetParameters" gives when it lies inside the frame, else the default
// circle of the frame.
//
// Contract:
//  1. Pixels are read as the bitmap header describes them (24 or 32 bits, rows padded to 4
//     bytes, a positive height for rows stored bottom-up) and written as 24-bit rows of 2400
//     bytes in the same row order.
//  2. Object numbers are 0 or more; any thread may make and free them, an object is used by one
//     thread at a time. Calls with an unknown object, missing pixels or another depth answer -1
//     and draw nothing; a drawing call that answers 0 has written every pixel of its output.
#pragma once

#include "presentation/dewarp/fisheye/BitmapHeader.h"

#include <cstdint>

using TDynacolorBitmapHeader = TBitmapInfoHeader;

struct TDynacolor1EntryPoints {
    int (*NewObj)() = nullptr;
    void (*Free)(int Object) = nullptr;
    void (*SetParameters)(int Object, int Width, int Height, float CenterX, float CenterY, float Diameter,
                          float FocalLength, int A, int B, const TDynacolorBitmapHeader* Header) = nullptr;
    int (*Dewarp)(int Object, int A, int Height, int Width, std::uint8_t* Output, std::uint8_t* Result,
                  const std::uint8_t* Pixels, const TDynacolorBitmapHeader* Header, float Scale,
                  int B) = nullptr;
    int (*FWallDewarp)(int Object, int A, int Height, int Width, std::uint8_t* Output, std::uint8_t* Result,
                       const std::uint8_t* Pixels, const TDynacolorBitmapHeader* Header, float Scale,
                       int B) = nullptr;
    int (*F360StandardGetOutImgH)(int Object, int Degrees, int* Height, int Width, int A, int B) = nullptr;
    int (*F360Standard)(int Object, int A, int Height, int Width, std::uint8_t* Output, std::uint8_t* Result,
                        const std::uint8_t* Pixels, const TDynacolorBitmapHeader* Header, int B, int C, int D,
                        int Degrees) = nullptr;
    int (*FWall180Panorama)(int Object, const TDynacolorBitmapHeader* Header, int Height, int Width,
                            std::uint8_t* Output, std::uint8_t* Result, const std::uint8_t* Pixels) = nullptr;
    int (*GetPTFromOutImg)(int Object, int X, int Y, float* Pan, float* Tilt) = nullptr;
    int (*GetPTValue)(int Object, float* Pan, float* Tilt) = nullptr;
    int (*F360StandardGetOutImgW)(int Object, int Degrees, int* Width, int Height, int A, int B) = nullptr;

    bool Complete() const {
        return NewObj && Free && SetParameters && Dewarp && FWallDewarp && F360StandardGetOutImgH &&
               F360Standard && FWall180Panorama && GetPTFromOutImg && GetPTValue && F360StandardGetOutImgW;
    }
};

const TDynacolor1EntryPoints& FisheyeDynacolor1EntryPoints();
