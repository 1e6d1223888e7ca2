#include "media/codecs/BGRConverter.h"

extern "C" {
#include <libswscale/swscale.h>
}

TBGRConverter::~TBGRConverter() {
    sws_freeContext(context_);
}

bool TBGRConverter::Convert(int32_t format, const uint8_t* const planes[], const int pitches[],
                            uint8_t* destination, int32_t destinationStride, int32_t width, int32_t height) {
    if (!context_ || format != format_ || width != width_ || height != height_) {
        sws_freeContext(context_);
        context_ = sws_getContext(width, height, static_cast<AVPixelFormat>(format), width, height,
                                  AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        format_ = format;
        width_ = width;
        height_ = height;
        if (!context_)
            return false;
    }
    uint8_t* const rows[4] = {destination, nullptr, nullptr, nullptr};
    const int strides[4] = {destinationStride, 0, 0, 0};
    return sws_scale(context_, planes, pitches, 0, height, rows, strides) == height;
}
