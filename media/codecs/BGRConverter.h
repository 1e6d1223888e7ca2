// TBGRConverter: turns a picture of any FFmpeg pixel format into 24-bit BGR rows of the same size,
// the conversion shared by the codec library's pictures and the hardware decoders' surfaces.
//
// Contract:
//  1. Owned by one codec or decoder and used by its one thread; it keeps its conversion context
//     (and its working picture, when it needs one) while the pixel format, the picture size and
//     the colour description stay the same. When it lets them go (another picture, its
//     destruction) they go to a small process-wide store, locked, from which the next converter
//     for the same pictures takes them instead of setting up a context of its own; the store
//     keeps the newest few (at most 16 MiB of working pictures) and frees the others.
//  2. The conversion writes the `height` destination rows and nothing outside them. The
//     converter's fast paths write whole blocks of 16 pixels, past the last pixel of a row, and
//     leave the last columns of a row out when the row has no room for a whole block. So where
//     the rows lie far enough apart to hold `width` rounded up to 16 pixels (the bitmaps of the
//     common picture widths), the conversion writes straight into them, and a row's padding after
//     its last pixel may change; elsewhere it writes into a working picture of its own, aligned
//     and padded as FFmpeg allocates its pictures, and copies exactly `width` x 3 bytes of each
//     row from it into the destination.
//  3. The colour matrix and range are those the stream signals, as FFmpeg's own scaler reads them:
//     an unspecified or unknown matrix is BT.601, and the range is full for "JPEG" range (and for
//     the "J" pixel formats), limited otherwise.
//  4. `Convert` answers false when no conversion context can be made for the format and size, when
//     the working picture cannot be allocated, or when the conversion writes fewer rows than
//     asked; it never raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct SwsContext;

// How the stream describes its colours: an AVColorSpace and an AVColorRange (0, unspecified, for
// both when the source does not say).
struct TPictureColours {
    int32_t Space = 0;
    int32_t Range = 0;

    bool operator==(const TPictureColours&) const = default;
};

// True for an 8-bit 4:2:0 picture (`format`, an AVPixelFormat) that, read as this converter reads
// its colours, has limited range and the BT.601 matrix: the samples the video encoders make from
// BGR, which they can therefore take without a conversion.
bool IsBT601LimitedYUV420(int32_t format, TPictureColours colours);

class TBGRConverter {
public:
    TBGRConverter();
    ~TBGRConverter();
    TBGRConverter(const TBGRConverter&) = delete;
    TBGRConverter& operator=(const TBGRConverter&) = delete;

    // Converts the planes of a `format` (an AVPixelFormat) picture, each `pitches` bytes a row,
    // into `height` rows of `width` BGR pixels from `destination`, `destinationStride` bytes apart
    // (negative for rows stored bottom-up).
    bool Convert(int32_t format, const uint8_t* const planes[], const int pitches[], uint8_t* destination,
                 int32_t destinationStride, int32_t width, int32_t height, TPictureColours colours = {});

private:
    bool Prepare(int32_t format, int32_t width, int32_t height, TPictureColours colours);
    // Makes the working picture for the prepared size when there is none yet; false when it
    // cannot be allocated.
    bool PrepareWork();
    void Release();

    SwsContext* context_ = nullptr;
    int32_t format_ = -1;
    int32_t width_ = 0;
    int32_t height_ = 0;
    TPictureColours colours_;
    // The working picture, made only for destinations whose rows cannot take the fast paths'
    // blocks: `workStride_` bytes a row, padded after the last row.
    struct TFreeWork {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, TFreeWork> work_;
    int32_t workStride_ = 0;
};
