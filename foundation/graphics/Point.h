// TPoint and TPointArray: a point in picture coordinates and a polyline of them, in drawing
// order (an analytics trail or zone, a privacy-mask outline).
//
// Contract: plain values, copyable and usable from any thread.
#pragma once

#include <cstdint>
#include <vector>

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};
using TPointArray = std::vector<TPoint>;
