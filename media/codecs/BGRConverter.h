// TBGRConverter: turns a picture of any FFmpeg pixel format into 24-bit BGR rows of the same size,
// the conversion shared by the codec library's pictures and the hardware decoders' surfaces.
//
// Contract:
//  1. Owned by one codec or decoder and used by its one thread; it keeps its conversion context
//     while the pixel format and the picture size stay the same.
//  2. `Convert` answers false when no conversion context can be made for the format and size, or
//     when the conversion writes fewer rows than asked; it never raises.
#pragma once

#include <cstdint>

struct SwsContext;

class TBGRConverter {
public:
    TBGRConverter() = default;
    ~TBGRConverter();
    TBGRConverter(const TBGRConverter&) = delete;
    TBGRConverter& operator=(const TBGRConverter&) = delete;

    // Converts the planes of a `format` (an AVPixelFormat) picture, each `pitches` bytes a row,
    // into `height` rows of `width` BGR pixels from `destination`, `destinationStride` bytes apart
    // (negative for rows stored bottom-up).
    bool Convert(int32_t format, const uint8_t* const planes[], const int pitches[], uint8_t* destination,
                 int32_t destinationStride, int32_t width, int32_t height);

private:
    SwsContext* context_ = nullptr;
    int32_t format_ = -1;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
