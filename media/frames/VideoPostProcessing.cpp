/*
 * Turns the items of a frame's metadata into a filter set and weaves the picture's rows in place
 * when that set asks for it. The bitmap overloads describe the bitmap as plain rows, so both
 * picture forms end in the same copy through `work_`.
 */
#include "media/frames/VideoPostProcessing.h"

#include "foundation/graphics/FastDIB.h"

#include <cstring>

TVideoPostProcessingFilters PostProcessingFiltersOf(const TVideoFrameMetadataList& list) {
    TVideoPostProcessingFilters filters;
    if (list.Contains(fmFrameInterlace))
        filters.Include(pfFrameInterlace);
    return filters;
}

void TFrameInterlacing::Interlace(const TPictureRows& picture) {
    if (!picture.Bits || picture.Height <= 0 || picture.RowBytes <= 0)
        return;
    const size_t rowBytes = static_cast<size_t>(picture.RowBytes);
    work_.resize(rowBytes * static_cast<size_t>(picture.Height));
    const int half = picture.Height / 2;
    for (int r = 0; r < picture.Height; ++r) {
        // With Height 6, half is 3 and output rows 0 to 5 take source rows 0, 3, 1, 4, 2, 5.
        const int source = r % 2 == 0 ? r / 2 : half + (r - 1) / 2;
        // Gathered in `work_` first: written in place, output row 1 would overwrite source row 1
        // before output row 2 reads it.
        std::memcpy(work_.data() + rowBytes * static_cast<size_t>(r),
                    picture.Bits + static_cast<ptrdiff_t>(source) * picture.Stride, rowBytes);
    }
    // Copies back RowBytes per row, so alignment bytes keep their values.
    for (int r = 0; r < picture.Height; ++r)
        std::memcpy(picture.Bits + static_cast<ptrdiff_t>(r) * picture.Stride,
                    work_.data() + rowBytes * static_cast<size_t>(r), rowBytes);
}

void TFrameInterlacing::Interlace(TFastDIB& bitmap) {
    Interlace(TPictureRows{bitmap.Bits(), bitmap.BytesPerLine(), bitmap.Width() * bitmap.BytesPerPixel(),
                           bitmap.AbsHeight()});
}

void TVideoPostProcessing::ApplyPostProcessing(TFastDIB& bitmap, TVideoPostProcessingFilters filters) {
    if (filters.Contains(pfFrameInterlace))
        interlacing_.Interlace(bitmap);
}

void TVideoPostProcessing::ApplyPostProcessing(const TPictureRows& picture,
                                               TVideoPostProcessingFilters filters) {
    if (filters.Contains(pfFrameInterlace))
        interlacing_.Interlace(picture);
}
