// Fuzz target: point arrays of recorded analytics metadata (trails, zone outlines). Reading must
// never crash or make more points than the blob has bytes for, and the overlay's geometry must
// stay defined on whatever was read.
#include "domain/analytics/PointArrays.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TPointArray points;
    DeserializePointArray(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), points);
    if (points.size() > size)
        std::abort();
    const TRect bounds = GetPointArrayBounds(points);
    ScalePointArray(OffsetPointArray(points, bounds.Left, bounds.Bottom), 640, 480, 1920, 1080);
    return 0;
}
