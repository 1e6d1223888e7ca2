/*
 * Adapts separate luma and chroma pointers to the plane arrays of the shared BGR converter, which
 * does the conversion.
 */
#include "media/codecs/YCbCr420Converter.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

bool TYCbCr420Converter::Convert(const uint8_t* luma, int32_t lumaPitch, const uint8_t* chroma,
                                 int32_t chromaPitch, uint8_t* destination, int32_t destinationStride,
                                 int32_t width, int32_t height) {
    if (!luma || !chroma || !destination || width <= 0 || height <= 0)
        return false;
    // NV12 has two planes, so the last two of the four slots stay null with pitch 0.
    const uint8_t* const planes[4] = {luma, chroma, nullptr, nullptr};
    const int pitches[4] = {lumaPitch, chromaPitch, 0, 0};
    return converter_.Convert(AV_PIX_FMT_NV12, planes, pitches, destination, destinationStride, width,
                              height);
}
