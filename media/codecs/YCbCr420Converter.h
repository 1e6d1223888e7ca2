// TYCbCr420Converter: turns an NV12 picture (a luma plane and one interleaved chroma plane of half
// the height) into 24-bit BGR rows, the conversion of the hardware decoders' surfaces.
//
// Contract:
//  1. Owned by one decoder and used by its one decoding thread; it keeps its conversion context
//     while the picture size stays the same (see BGRConverter.h).
//  2. `Convert` answers false, writing nothing, for a missing plane or destination or a size that
//     is not positive; it never raises.
#pragma once

#include "media/codecs/BGRConverter.h"

#include <cstdint>

class TYCbCr420Converter {
public:
    // Writes `height` rows of `width` BGR pixels from `destination`, `destinationStride` bytes
    // apart (negative for rows stored bottom-up).
    bool Convert(const uint8_t* luma, int32_t lumaPitch, const uint8_t* chroma, int32_t chromaPitch,
                 uint8_t* destination, int32_t destinationStride, int32_t width, int32_t height);

private:
    TBGRConverter converter_;
};
