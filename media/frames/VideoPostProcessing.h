// Post-processing that the metadata block of a frame asks for after a successful decode.
//
// Contract:
//  1. An object belongs to the decoder that owns it and is used by that decoder's thread only.
//  2. `ApplyPostProcessing` and `Interlace` work in place on the picture's rows and never fail;
//     the work rows are kept from frame to frame so a stream of equal pictures allocates once.
#pragma once

#include "media/frames/MediaFrame.h"
#include "media/frames/VideoFrameMetadata.h"

#include <cstdint>
#include <vector>

class TFastDIB;

enum TVideoPostProcessingFilter : uint8_t { pfNone, pfFrameInterlace };

using TVideoPostProcessingFilters = TEnumSet<TVideoPostProcessingFilter>;

// The filters the items of a parsed block ask for.
TVideoPostProcessingFilters PostProcessingFiltersOf(const TVideoFrameMetadataList& list);

// The rows of a picture as they lie in memory: `RowBytes` pixel bytes per row (without the
// alignment bytes at the row's end), `Stride` bytes from one row to the next.
struct TPictureRows {
    uint8_t* Bits = nullptr;
    int Stride = 0;
    int RowBytes = 0;
    int Height = 0;
};

// Weaves a picture whose first field fills the upper half of the rows and whose second field
// fills the lower half: output row r is source row r / 2 for even r and Height / 2 + (r - 1) / 2
// for odd r, rows taken in memory order.
class TFrameInterlacing {
public:
    void Interlace(const TPictureRows& picture);
    // The bitmap's rows in memory order: top-down for the pictures the decoders produce.
    void Interlace(TFastDIB& bitmap);

private:
    std::vector<uint8_t> work_;
};

class TVideoPostProcessing {
public:
    void ApplyPostProcessing(const TPictureRows& picture, TVideoPostProcessingFilters filters);
    void ApplyPostProcessing(TFastDIB& bitmap, TVideoPostProcessingFilters filters);

private:
    TFrameInterlacing interlacing_;
};
