// Fuzz target: the own engine's configuration blob. Reading must never crash, leak or make more
// zones or points than the blob has bytes for; writing it again must work.
#include "domain/analytics/AnalyticsConfiguration.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TAnalyticsConfigurationDataKestrova own;
    own.Deserialize(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (own.Zones.Zones.size() > size)
        std::abort();
    for (const TAnalyticsKestrovaZone& zone : own.Zones.Zones) {
        if (zone.Points.size() > size)
            std::abort();
    }
    own.Serialize();
    return 0;
}
