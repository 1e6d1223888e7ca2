// TYUV420Picture: a decoded picture handed on as its 8-bit 4:2:0 planes, without the BGR
// conversion, to a video encoder that takes planes (the exports re-encode pictures they draw
// nothing on this way).
//
// Contract: the planes are the samples the video encoders themselves make from a BGR picture:
// limited range, BT.601 matrix. The picture does not own its planes: they belong to the decoder
// that gave them and stay valid until that decoder's next call or its destruction. The chroma
// planes are half the luma size, rounded up.
#pragma once

#include <cstdint>

struct TYUV420Picture {
    const uint8_t* Planes[3] = {nullptr, nullptr, nullptr};
    int32_t Pitches[3] = {0, 0, 0};
    int32_t Width = 0;
    int32_t Height = 0;

    bool IsEmpty() const { return Planes[0] == nullptr; }
    void Clear() { *this = TYUV420Picture(); }
};
