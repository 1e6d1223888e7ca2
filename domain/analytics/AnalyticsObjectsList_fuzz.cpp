// Fuzz target: the object lists of recorded analytics metadata. Reading must never crash, leak or
// make more objects, trail points or properties than the blob has bytes for.
#include "domain/analytics/AnalyticsTypes.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TAnalyticsObjectsList list;
    list.Deserialize(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (size_t(list.Count()) > size)
        std::abort();
    for (TAnalyticsObject* object : list) {
        if (object->Trail.size() > size || size_t(object->Properties.Count()) > size)
            std::abort();
    }
    list.Serialize();
    return 0;
}
