// Point arrays of analytics records (an object's trail, a zone's line or polygon) in their blob
// form, and the operations with which the analytics overlay fits them into the picture.
//
// Point-array blob: Integer "CO" (the number of points), then per point, counting from 1, a Bytes
// parameter "PT" + the position in decimal holding the point's blob (Integer "X" and "Y",
// RectFields.h). Point arrays count from 1, unlike the "REC" entries of lists, which count from 0.
//
// Contract:
//  1. Blobs come from recordings made elsewhere and are not trusted: `DeserializePointArray`
//     never raises, and the array it leaves never has more points than the blob has parameters,
//     whatever "CO" says.
//  2. `DeserializePointArray` follows the stored form's reading rules: bytes that are no blob, a
//     blob without an Integer "CO" and a negative "CO" leave the array as it was and report
//     success; otherwise the array takes the count (points already there keep their values, new
//     ones are (0, 0)) and the points are read in order until the first that does not read, which
//     makes the result false and leaves the points after it as they were.
//  3. The geometry is integer arithmetic: `ScalePointArray` multiplies in 64 bits and truncates
//     the quotient toward zero; coordinates are kept inside the 32-bit range. A source side of 0
//     or less gives an empty array rather than a division by zero.
//  4. Pure functions of their arguments: any thread. The point blobs are written and read inside
//     one record-walk scope per array (Rtti.h).
#pragma once

#include "foundation/graphics/Point.h"
#include "foundation/graphics/Rect.h"

#include <QByteArray>
#include <cstdint>

QByteArray SerializePointArray(const TPointArray& points);
bool DeserializePointArray(const QByteArray& data, TPointArray& points);

// (0, 0, 0, 0) for fewer than two points; otherwise the smallest X and Y and the largest X and Y
// (the extremes themselves, not one past them).
TRect GetPointArrayBounds(const TPointArray& points);
// Every point moved by (DX, DY), same length and order.
TPointArray OffsetPointArray(const TPointArray& points, std::int32_t DX, std::int32_t DY);
// Every point as (X * targetWidth div sourceWidth, Y * targetHeight div sourceHeight).
TPointArray ScalePointArray(const TPointArray& points, std::int32_t sourceWidth, std::int32_t sourceHeight,
                            std::int32_t targetWidth, std::int32_t targetHeight);
