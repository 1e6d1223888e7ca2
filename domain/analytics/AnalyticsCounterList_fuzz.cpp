// Fuzz target: the counter lists of recorded analytics metadata. Reading must never crash, leak or
// make more counters than the blob has bytes for; a copy holds the same counters.
#include "domain/analytics/AnalyticsTypes.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TAnalyticsCounterList list;
    list.Deserialize(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (size_t(list.Count()) > size)
        std::abort();
    TAnalyticsCounterList copy;
    copy.Assign(list);
    if (copy.Count() != list.Count() || copy.Serialize() != list.Serialize())
        std::abort();
    return 0;
}
