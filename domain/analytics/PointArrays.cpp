/*
 * Stores point arrays as parameter blobs and reads them back, and computes their bounds and
 * shifted or scaled copies. Writing and reading share one naming scheme, a count under CO and one
 * record per point from PT1 on. Shifting and scaling run in 64 bits and are clamped back to 32.
 */
#include "domain/analytics/PointArrays.h"

#include "foundation/graphics/RectFields.h"
#include "foundation/params/ParamName.h"

#include <algorithm>
#include <climits>

namespace {

// "PT" and the point's position, put together on the stack.
TParamName PointName(int position) {
    return TParamName(u"PT", position);
}

std::int32_t Clamp32(std::int64_t value) {
    return std::int32_t(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

} // namespace

QByteArray SerializePointArray(const TPointArray& points) {
    TRtti scope;
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("CO"), std::int32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        params.CreateBytesParam(PointName(int(i) + 1).View(),
                                TRecordSerialization::SerializeRecord(points[i]));
    return params.Serialize();
}

// A blob without a usable count returns true and leaves the points as they were. A point that
// fails to load returns false, with the array already resized and the points before it
// overwritten.
bool DeserializePointArray(const QByteArray& data, TPointArray& points) {
    TCommParams params;
    if (!params.Deserialize(data))
        return true;
    const TCommParam* count = params.FindParam(u"CO");
    if (count == nullptr || count->ParamType() != ptInteger)
        return true;
    const std::int32_t declared = static_cast<const TCommParamInteger*>(count)->Value;
    if (declared < 0)
        return true;
    // A count beyond the parameters present cannot be honoured by the data: each point needs one.
    points.resize(size_t(std::min(declared, params.Count())));
    TRtti scope;
    for (size_t i = 0; i < points.size(); ++i) {
        const QByteArray point = params.ReadBytesParam(PointName(int(i) + 1), rmUseDefaultOnException, {});
        if (!TRecordSerialization::DeserializeRecord(points[i], point))
            return false;
    }
    return true;
}

TRect GetPointArrayBounds(const TPointArray& points) {
    if (points.size() < 2)
        return TRect{};
    // Starting from the first point rather than from zeros keeps the origin out: (60, 120), (62,
    // 118), (65, 115) give 60, 115, 65, 120.
    TRect bounds{points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (const TPoint& point : points) {
        bounds.Left = std::min(bounds.Left, point.X);
        bounds.Top = std::min(bounds.Top, point.Y);
        bounds.Right = std::max(bounds.Right, point.X);
        bounds.Bottom = std::max(bounds.Bottom, point.Y);
    }
    return bounds;
}

TPointArray OffsetPointArray(const TPointArray& points, std::int32_t DX, std::int32_t DY) {
    TPointArray moved(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        moved[i] = TPoint{Clamp32(std::int64_t(points[i].X) + DX), Clamp32(std::int64_t(points[i].Y) + DY)};
    return moved;
}

TPointArray ScalePointArray(const TPointArray& points, std::int32_t sourceWidth, std::int32_t sourceHeight,
                            std::int32_t targetWidth, std::int32_t targetHeight) {
    // Guards the divisions below; the result is then empty, not a copy.
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return {};
    TPointArray scaled(points.size());
    // Multiplying before dividing loses only the final fraction, cut toward zero: x = 100 from
    // width 1920 to 640 gives 64000 / 1920 = 33. The 64-bit product of two 32-bit values cannot
    // overflow.
    for (size_t i = 0; i < points.size(); ++i)
        scaled[i] = TPoint{Clamp32(std::int64_t(points[i].X) * targetWidth / sourceWidth),
                           Clamp32(std::int64_t(points[i].Y) * targetHeight / sourceHeight)};
    return scaled;
}
