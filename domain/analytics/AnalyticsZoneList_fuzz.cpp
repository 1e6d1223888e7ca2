// Fuzz target: the zone lists of recorded analytics metadata. Reading must never crash, leak or
// make more zones or zone points than the blob has bytes for.
#include "domain/analytics/AnalyticsTypes.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TAnalyticsZoneList list;
    list.Deserialize(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (size_t(list.Count()) > size)
        std::abort();
    for (TAnalyticsZone* zone : list) {
        if (zone->Position.size() > size)
            std::abort();
    }
    list.Serialize();
    return 0;
}
