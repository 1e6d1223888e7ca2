/*
 * Stores a crop rectangle with the picture size it refers to, scales it to another picture size
 * and cuts it out of a bitmap. ApplyCropArea runs the whole path: blob to area, area to scaled
 * rectangle, rectangle clipped to the picture, rows copied to a separate bitmap and from there
 * back into the caller's. The functions share no state.
 */
#include "foundation/graphics/CropArea.h"

#include "foundation/graphics/RectFields.h"
#include "foundation/params/CommParams.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Stored edges may be any number: the scaled edge is kept inside the int range.
int ScaleEdge(int edge, int size, int reference) {
    // The product is taken in 64 bits before dividing, so it cannot overflow: edge 160 of
    // reference 640 on a picture 1280 wide gives 1280 * 160 / 640 = 320. The caller must rule out
    // a zero reference.
    const long long scaled = static_cast<long long>(size) * edge / reference;
    return int(std::clamp<long long>(scaled, INT_MIN, INT_MAX));
}

} // namespace

QByteArray SerializeCropArea(const TCropAreaData& area) {
    try {
        TCommParams params;
        params.CreateIntegerParam(QStringLiteral("RWI"), area.ReferenceWidth);
        params.CreateIntegerParam(QStringLiteral("RHE"), area.ReferenceHeight);
        params.CreateBytesParam(QStringLiteral("RCT"), TRecordSerialization::Serialize(area.Rect));
        return params.Serialize();
    } catch (const std::exception&) {
        return QByteArray();
    }
}

bool DeserializeCropArea(TCropAreaData& area, const QByteArray& data) {
    ClearCropArea(area);
    try {
        TCommParams params;
        params.Deserialize(data);
        area.ReferenceWidth = params.ReadIntegerParam(u"RWI", rmUseDefaultOnException, 0);
        area.ReferenceHeight = params.ReadIntegerParam(u"RHE", rmUseDefaultOnException, 0);
        if (!params.FindParam(u"RCT"))
            return false;
        // Reading into a local keeps the area's rectangle empty when its blob fails, though the
        // reference sizes read above stay set.
        TRect rect;
        if (!TRecordSerialization::Deserialize(rect,
                                               params.ReadBytesParam(u"RCT", rmUseDefaultOnException, {})))
            return false;
        area.Rect = rect;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ClearCropArea(TCropAreaData& area) {
    area = TCropAreaData{};
}

bool IsCropAreaValid(const TCropAreaData& area) {
    return area.ReferenceWidth >= 1 && area.ReferenceHeight >= 1;
}

TRect ScaleCropArea(const TCropAreaData& area, int width, int height) {
    // This check also guards the divisions in ScaleEdge against a zero reference.
    if (!IsCropAreaValid(area))
        return TRect{};
    return TRect{ScaleEdge(area.Rect.Left, width, area.ReferenceWidth),
                 ScaleEdge(area.Rect.Top, height, area.ReferenceHeight),
                 ScaleEdge(area.Rect.Right, width, area.ReferenceWidth),
                 ScaleEdge(area.Rect.Bottom, height, area.ReferenceHeight)};
}

void CropDIB(TFastDIB& dib, const TCropAreaData& area, TResampleMode smooth, TCropMode mode) {
    if (mode != cmStretchBack && mode != cmCutOnly)
        return;
    TRect cut = ScaleCropArea(area, dib.Width(), dib.AbsHeight());
    // Clipping keeps the row copies below inside the bitmap: edges -20, 90, 30, 400 on a 100 by
    // 100 picture become 0, 90, 30, 100. A rectangle wholly outside ends with crossed edges and
    // counts as empty.
    cut.Left = std::max(cut.Left, 0);
    cut.Top = std::max(cut.Top, 0);
    cut.Right = std::min(cut.Right, dib.Width());
    cut.Bottom = std::min(cut.Bottom, dib.AbsHeight());
    if (cut.IsEmpty())
        return;
    // The cut needs its own memory because dib is the target of the final step. The sign of the
    // height carries the orientation over, and the palette is copied because 8-bit pixels are only
    // indexes into it.
    TFastDIB piece(cut.Width(), dib.IsTopDown() ? -cut.Height() : cut.Height(), dib.Bpp());
    piece.Palette() = dib.Palette();
    const int bytes = dib.BytesPerPixel();
    for (int y = 0; y < cut.Height(); ++y)
        std::memcpy(piece.Line(y), dib.Line(cut.Top + y) + std::size_t(cut.Left) * std::size_t(bytes),
                    std::size_t(cut.Width()) * std::size_t(bytes));
    if (mode == cmStretchBack)
        ResizeDIB(piece, dib, smooth);
    else
        CopyDIB(piece, dib);
}

void ApplyCropArea(TFastDIB& dib, const QByteArray& data, TResampleMode smooth, TCropMode mode) {
    TCropAreaData area;
    if (DeserializeCropArea(area, data))
        CropDIB(dib, area, smooth, mode);
}
