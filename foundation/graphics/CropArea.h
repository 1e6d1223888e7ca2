// The camera's crop area: a rectangle kept relative to the size of the picture it was drawn on,
// and cutting it out of decoded frames.
//
// Contract:
//  1. The stored form is a parameter blob of Integer "RWI" (ReferenceWidth), Integer "RHE"
//     (ReferenceHeight) and Bytes "RCT" (the rectangle's own blob, RectFields.h: its edges and
//     corners; a blob of the edges alone reads too). `SerializeCropArea` gives it (empty bytes
//     if it cannot be made); `DeserializeCropArea` clears the area, reads what is there (missing
//     numbers stay 0) and returns whether the rectangle was read. Neither raises.
//  2. An area is valid when both reference sides are at least 1; `ScaleCropArea` of an invalid
//     area is the empty rectangle.
//  3. The rectangle comes from stored settings: `CropDIB` cuts only the part of the scaled
//     rectangle that lies inside the picture, and does nothing when no part does.
//  4. Stateless: any thread may call these on bitmaps it may touch. Bitmap sizes raise as
//     TFastDIB::SetSize says.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/graphics/Rect.h"

#include <QByteArray>
#include <cstdint>

struct TCropAreaData {
    std::int32_t ReferenceWidth = 0;
    std::int32_t ReferenceHeight = 0;
    TRect Rect;
};

// What CropDIB does with the cut, with the values the camera settings store.
enum TCropMode : std::uint8_t {
    cmStretchBack = 0, // the cut is stretched back over the whole picture, which keeps its size
    cmCutOnly = 1,     // the picture becomes the cut, taking its size
};

QByteArray SerializeCropArea(const TCropAreaData& area);
bool DeserializeCropArea(TCropAreaData& area, const QByteArray& data);
void ClearCropArea(TCropAreaData& area);
bool IsCropAreaValid(const TCropAreaData& area);
TRect ScaleCropArea(const TCropAreaData& area, int width, int height);
// A mode other than the two above cuts nothing.
void CropDIB(TFastDIB& dib, const TCropAreaData& area, TResampleMode smooth, TCropMode mode);
// DeserializeCropArea of Data, then CropDIB when it succeeded.
void ApplyCropArea(TFastDIB& dib, const QByteArray& data, TResampleMode smooth, TCropMode mode);
