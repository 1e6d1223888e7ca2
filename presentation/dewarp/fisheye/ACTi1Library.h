// The entry points of the first-generation ACTi dewarp library, as our fisheye library fills
// them, and the blocks they take.
//
// Units: pan 65536 = one turn; tilt 16384 = 90° off the lens axis on a ceiling or desk (0 looks
// along it) and 90° above the horizon on a wall; zoom 32..1024 = a field of view from 22.5° to the
// lens's widest, 170°, that grows with every unit (`FisheyeACTi1FieldOfView`). Modes: 0, 2 and 5
// single views, 1, 3 and 6 half panoramas (a 180° band 90° high), 4 and 7 double panoramas (each
// part a 180° band: view block 0 the upper one, centred at the pan of the block's first part at
// offset 72, view block 1 the lower one, centred at the pan of its second part at offset 128), 8
// and 9 quads; modes 2 to 4 and 9 are a ceiling, 5 to 8 a desk, 0 and 1 a wall. The quarters of a
// quad view (view blocks 1 to 4 transformed in mode 2 or 5) spread out from one position: block n
// looks n - 1 quarter turns on from it, and its tilt 0..16384 runs from 45° off the lens axis to
// the horizon, so that four quarters at the engine's first position show four sides of the room.
// The lens is the default circle of the input picture.
//
// Contract:
//  1. Pictures are passed top-down, rows padded to a multiple of 4 bytes, 24 or 32 bits a pixel.
//     `Transform` only reads the input picture and writes only its part of the output.
//  2. A handle is used by one thread at a time; handles share nothing.
//  3. `Transform` draws the view block's part of the output and answers 0; it answers -1 and
//     draws nothing for a handle of 0, missing pixels, a depth other than 24 or 32, or a part
//     outside the output.
#pragma once

#include <cstdint>
#include <cstring>

using TACTi1Handle = std::intptr_t;

// The pictures of one transform. The library's own layout holds each address in a 32-bit word;
// here the two addresses take the width of a pointer, followed by the six words.
struct TACTi1ImageBlock {
    void* Input = nullptr;
    void* Output = nullptr;
    std::int32_t InputWidth = 0;
    std::int32_t InputHeight = 0;
    std::int32_t OutputWidth = 0;
    std::int32_t OutputHeight = 0;
    std::int32_t BitsPerPixel = 0;
    std::int32_t Reserved = 0;
};

// The 176-byte view block, read and written at its byte offsets.
struct TACTi1ViewBlock {
    std::uint8_t Bytes[176] = {};

    std::int32_t Integer(int Offset) const {
        std::int32_t value;
        std::memcpy(&value, Bytes + Offset, sizeof value);
        return value;
    }
    double Float(int Offset) const {
        double value;
        std::memcpy(&value, Bytes + Offset, sizeof value);
        return value;
    }
    void SetInteger(int Offset, std::int32_t Value) { std::memcpy(Bytes + Offset, &Value, sizeof Value); }
    void SetFloat(int Offset, double Value) { std::memcpy(Bytes + Offset, &Value, sizeof Value); }
};
static_assert(sizeof(TACTi1ViewBlock) == 176);

// The work block: three words left 0, two work buffers of 10,800 bytes and the number 2000.
struct TACTi1WorkBlock {
    std::int32_t Reserved[3] = {};
    void* Buffer1 = nullptr;
    void* Buffer2 = nullptr;
    std::int32_t Count = 0;
};

struct TACTi1EntryPoints {
    TACTi1Handle (*OpenInterface)() = nullptr;
    int (*Initial)(TACTi1Handle Handle, int A, int B) = nullptr;
    int (*Transform)(TACTi1Handle Handle, int Mode, TACTi1ImageBlock Image, TACTi1ViewBlock View,
                     TACTi1WorkBlock* Work) = nullptr;
    int (*Release)(TACTi1Handle Handle) = nullptr;
    void (*CloseInterface)(TACTi1Handle Handle) = nullptr;
    int (*GetCoordinate)(TACTi1Handle Handle, int X, int Y, int* Pan, int* Tilt) = nullptr;
    int (*GetCircle)(TACTi1Handle Handle, int* X, int* Y, int* Radius) = nullptr;
    int (*UserSetCircle)(TACTi1Handle Handle, int X, int Y, int Radius) = nullptr;

    // True when every entry point is present (a library missing one is not used).
    bool Complete() const {
        return OpenInterface && Initial && Transform && Release && CloseInterface && GetCoordinate &&
               GetCircle && UserSetCircle;
    }
};

// Our library's entry points.
const TACTi1EntryPoints& FisheyeACTi1EntryPoints();

// The horizontal field of view, in degrees, of a zoom: 22.5 at 32, 90 at the engine's first zoom
// of 128 and 170 at 1024 (values beyond the range count as its ends), growing with every unit.
double FisheyeACTi1FieldOfView(std::int32_t Zoom);
