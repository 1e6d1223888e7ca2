#include "media/codecs/YCbCr420Converter.h"

extern "C" {
#include <libswscale/swscale.h>
}

TYCbCr420Converter::~TYCbCr420Converter() {
    sws_freeContext(context_);
}

bool TYCbCr420Converter::Convert(const uint8_t* luma, int32_t lumaPitch, const uint8_t* chroma,
                                 int32_t chromaPitch, uint8_t* destination, int32_t destinationStride,
                                 int32_t width, int32_t height) {
    if (!luma || !chroma || !destination || width <= 0 || height <= 0)
        return false;
    if (!context_ || width != width_ || height != height_) {
        sws_freeContext(context_);
        context_ = sws_getContext(width, height, AV_PIX_FMT_NV12, width, height, AV_PIX_FMT_BGR24,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
        width_ = width;
        height_ = height;
        if (!context_)
            return false;
    }
    const uint8_t* const planes[4] = {luma, chroma, nullptr, nullptr};
    const int pitches[4] = {lumaPitch, chromaPitch, 0, 0};
    uint8_t* const rows[4] = {destination, nullptr, nullptr, nullptr};
    const int strides[4] = {destinationStride, 0, 0, 0};
    return sws_scale(context_, planes, pitches, 0, height, rows, strides) == height;
}
