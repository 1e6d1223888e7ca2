#include "media/codecs/BGRConverter.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// FFmpeg's picture pools align a packed row by widening the picture to a multiple of 64 pixels,
// which leaves room for every block the fast paths write; the padding after the last row is
// one more such row, more than any block reaches.
constexpr int32_t WorkAlignment = 64;

int32_t WorkStride(int32_t width) {
    return ((width + WorkAlignment - 1) / WorkAlignment) * WorkAlignment * 3;
}

// The widest block of BGR pixels that any of the scaler's paths writes at once: the 4:2:0 and
// 4:2:2 converters write 16 pixels (48 bytes) a step, the general scaler's packed output 8. A
// row that holds its width rounded up to this keeps every block to itself.
constexpr int64_t WidestBlock = 16;

// Whether rows `stride` bytes apart give every block of a `width`-pixel row room within the row,
// so that the conversion may write straight into them: then no block reaches into another row or
// past the last one, and no column is left out.
bool RowsHoldWholeBlocks(int32_t width, int32_t stride) {
    const int64_t blockPixels = (int64_t(width) + WidestBlock - 1) / WidestBlock * WidestBlock;
    return std::abs(int64_t(stride)) >= blockPixels * 3;
}

// The matrix the stream signals, read as FFmpeg's scaler reads it: values outside the table it
// knows (RGB, YCgCo and the matrices after BT.2020) are BT.601, and so are unspecified and
// reserved, which the table maps to its default.
const int* MatrixCoefficients(int32_t space) {
    if (space < AVCOL_SPC_BT709 || space > AVCOL_SPC_BT2020_CL || space == AVCOL_SPC_YCGCO)
        space = AVCOL_SPC_BT470BG;
    return sws_getCoefficients(space);
}

// A conversion context with its working picture, and the pictures it was made for.
struct TKeptConversion {
    SwsContext* Context = nullptr;
    uint8_t* Work = nullptr;
    int32_t WorkStride = 0;
    int64_t WorkBytes = 0;
    int32_t Format = -1;
    int32_t Width = 0;
    int32_t Height = 0;
    TPictureColours Colours;

    void Free() {
        sws_freeContext(Context);
        av_free(Work);
    }
};

// The conversions that converters let go, for the next converter of the same pictures: a context's
// set-up computes its filter tables in many allocations, and a decoder, with its converter, is
// made anew whenever a stream starts again (a camera shown, a jump, each file of an export). The
// newest are kept, at most `MaxKept` of them and `MaxKeptBytes` of working pictures; a context is
// used by one converter at a time, as it leaves the store when taken. Locked: converters live on
// many threads.
class TKeptConversions {
public:
    static constexpr int MaxKept = 4;
    static constexpr int64_t MaxKeptBytes = 16 * 1024 * 1024;

    // Takes a kept conversion for the pictures into `Taken`; false when there is none.
    bool Take(int32_t Format, int32_t Width, int32_t Height, TPictureColours Colours,
              TKeptConversion& Taken) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < count_; ++i) {
            const TKeptConversion& kept = kept_[i];
            if (kept.Format == Format && kept.Width == Width && kept.Height == Height &&
                kept.Colours == Colours) {
                Taken = kept;
                bytes_ -= kept.WorkBytes;
                std::copy(kept_ + i + 1, kept_ + count_, kept_ + i);
                --count_;
                return true;
            }
        }
        return false;
    }

    // Keeps the conversion as the newest, and frees the oldest beyond the limits.
    void Keep(const TKeptConversion& Conversion) {
        TKeptConversion dropped[MaxKept + 1];
        int drops = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            std::copy_backward(kept_, kept_ + count_, kept_ + count_ + 1);
            kept_[0] = Conversion;
            ++count_;
            bytes_ += Conversion.WorkBytes;
            while (count_ > 0 && (count_ > MaxKept || bytes_ > MaxKeptBytes)) {
                --count_;
                bytes_ -= kept_[count_].WorkBytes;
                dropped[drops++] = kept_[count_];
            }
        }
        for (int i = 0; i < drops; ++i)
            dropped[i].Free();
    }

private:
    std::mutex mutex_;
    // The newest first; one place more than kept, for the one coming in.
    TKeptConversion kept_[MaxKept + 1];
    int count_ = 0;
    int64_t bytes_ = 0;
};

// Never destroyed: converters of static objects may let their conversions go at exit.
TKeptConversions& KeptConversions() {
    static auto* kept = new TKeptConversions;
    return *kept;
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
    Release();
}

// Hands the conversion to the store of kept conversions.
void TBGRConverter::Release() {
    if (context_) {
        const int64_t bytes = work_ ? int64_t(workStride_) * (int64_t(height_) + 1) : 0;
        KeptConversions().Keep(
            {context_, work_.release(), workStride_, bytes, format_, width_, height_, colours_});
    }
    context_ = nullptr;
    work_.reset();
    workStride_ = 0;
}

bool TBGRConverter::Prepare(int32_t format, int32_t width, int32_t height, TPictureColours colours) {
    if (context_ && format == format_ && width == width_ && height == height_ && colours == colours_)
        return true;
    Release();
    format_ = format;
    width_ = width;
    height_ = height;
    colours_ = colours;
    TKeptConversion kept;
    if (KeptConversions().Take(format, width, height, colours, kept)) {
        context_ = kept.Context;
        work_.reset(kept.Work);
        workStride_ = kept.WorkStride;
        return true;
    }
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

bool TBGRConverter::PrepareWork() {
    if (work_)
        return true;
    const int64_t stride = WorkStride(width_);
    const int64_t bytes = stride * (int64_t(height_) + 1);
    if (bytes > INT32_MAX)
        return false;
    work_.reset(static_cast<uint8_t*>(av_malloc(size_t(bytes))));
    workStride_ = int32_t(stride);
    return work_ != nullptr;
}

bool TBGRConverter::Convert(int32_t format, const uint8_t* const planes[], const int pitches[],
                            uint8_t* destination, int32_t destinationStride, int32_t width, int32_t height,
                            TPictureColours colours) {
    if (!destination || width <= 0 || height <= 0 || !Prepare(format, width, height, colours))
        return false;
    if (RowsHoldWholeBlocks(width, destinationStride)) {
        uint8_t* const rows[4] = {destination, nullptr, nullptr, nullptr};
        const int strides[4] = {destinationStride, 0, 0, 0};
        return sws_scale(context_, planes, pitches, 0, height, rows, strides) == height;
    }
    if (!PrepareWork())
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
