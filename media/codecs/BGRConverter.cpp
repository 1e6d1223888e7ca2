#include "media/codecs/BGRConverter.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// FFmpeg's picture pools align a packed row by widening the picture to a multiple of 64 pixels,
// which leaves room for every block the fast paths write; the padding after the last row is
// one more such row, more than any block reaches.
constexpr int32_t WorkAlignment = 64;

int32_t WorkStride(int32_t width) {
    return ((width + WorkAlignment - 1) / WorkAlignment) * WorkAlignment * 3;
}

// The matrix the stream signals, read as FFmpeg's scaler reads it: values outside the table it
// knows (RGB, YCgCo and the matrices after BT.2020) are BT.601, and so are unspecified and
// reserved, which the table maps to its default.
const int* MatrixCoefficients(int32_t space) {
    if (space < AVCOL_SPC_BT709 || space > AVCOL_SPC_BT2020_CL || space == AVCOL_SPC_YCGCO)
        space = AVCOL_SPC_BT470BG;
    return sws_getCoefficients(space);
}

} // namespace

bool IsBT601LimitedYUV420(int32_t format, TPictureColours colours) {
    // The "J" format and a stream that says "JPEG" range are full range; the matrices compare by
    // value, since BT.470 BG and SMPTE 170M are the same table.
    if (format != AV_PIX_FMT_YUV420P || colours.Range == AVCOL_RANGE_JPEG)
        return false;
    const int* matrix = MatrixCoefficients(colours.Space);
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    return std::equal(matrix, matrix + 4, bt601);
}

void TBGRConverter::TFreeWork::operator()(uint8_t* p) const {
    av_free(p);
}

TBGRConverter::TBGRConverter() = default;

TBGRConverter::~TBGRConverter() {
    sws_freeContext(context_);
}

bool TBGRConverter::Prepare(int32_t format, int32_t width, int32_t height, TPictureColours colours) {
    if (context_ && format == format_ && width == width_ && height == height_ && colours == colours_)
        return true;
    sws_freeContext(context_);
    context_ = nullptr;
    format_ = format;
    width_ = width;
    height_ = height;
    colours_ = colours;
    const int64_t stride = WorkStride(width);
    const int64_t bytes = stride * (int64_t(height) + 1);
    if (bytes > INT32_MAX)
        return false;
    work_.reset(static_cast<uint8_t*>(av_malloc(size_t(bytes))));
    workStride_ = int32_t(stride);
    if (!work_)
        return false;
    context_ = sws_getContext(width, height, static_cast<AVPixelFormat>(format), width, height,
                              AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!context_)
        return false;
    // The range: the stream's own when it gives one, otherwise what the pixel format implies.
    int* sourceTable = nullptr;
    int* destinationTable = nullptr;
    int sourceFull = 0;
    int destinationFull = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    sws_getColorspaceDetails(context_, &sourceTable, &sourceFull, &destinationTable, &destinationFull,
                             &brightness, &contrast, &saturation);
    if (colours.Range != AVCOL_RANGE_UNSPECIFIED)
        sourceFull = colours.Range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(context_, MatrixCoefficients(colours.Space), sourceFull, destinationTable,
                             destinationFull, brightness, contrast, saturation);
    return true;
}

bool TBGRConverter::Convert(int32_t format, const uint8_t* const planes[], const int pitches[],
                            uint8_t* destination, int32_t destinationStride, int32_t width, int32_t height,
                            TPictureColours colours) {
    if (!destination || width <= 0 || height <= 0 || !Prepare(format, width, height, colours))
        return false;
    uint8_t* const rows[4] = {work_.get(), nullptr, nullptr, nullptr};
    const int strides[4] = {workStride_, 0, 0, 0};
    if (sws_scale(context_, planes, pitches, 0, height, rows, strides) != height)
        return false;
    const size_t rowBytes = size_t(width) * 3;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(destination + ptrdiff_t(y) * destinationStride, work_.get() + ptrdiff_t(y) * workStride_,
                    rowBytes);
    return true;
}
