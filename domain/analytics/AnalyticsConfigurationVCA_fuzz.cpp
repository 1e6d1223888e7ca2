// Fuzz target: the VCA engine's configuration blob, as a server or a stored configuration sends
// it. Reading must never crash, leak or make more zones, counters, classes or points than the
// blob has bytes for; writing it again must work.
// Seeds: tests/fixtures/analytics/vca
#include "domain/analytics/AnalyticsConfiguration.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TAnalyticsConfigurationDataVCA vca;
    vca.Deserialize(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (vca.Zones.Zones.size() > size || vca.Counters.Counters.size() > size ||
        vca.ClassObjects.ClassObjects.size() > size + 3)
        std::abort();
    for (const TAnalyticsVCAZone& zone : vca.Zones.Zones) {
        if (zone.Points.size() > size || zone.ClassObject.TrackObjs.size() > size)
            std::abort();
    }
    vca.Serialize();
    return 0;
}
