// Fuzz target: the map records that arrive from servers, the operational map, the object placed
// on it, the two monitor records and their lists. Reading must never crash or allocate beyond
// what the bytes hold, and what reads whole must write again and read back to the same bytes.
#include "foundation/params/FuzzRoundTrip.h"
#include "ui/maps/Maps.h"
#include "ui/maps/OperationalMaps.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template <typename List>
void ReadList(const QByteArray& bytes) {
    List list;
    list.Deserialize(bytes);
    List again;
    again.Deserialize(list.Serialize());
    if (again.Count() != list.Count())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FuzzReadAndWriteBack<TOperationalMapData>(bytes);
    FuzzReadAndWriteBack<TOperationalMapObjectData>(bytes);
    FuzzReadAndWriteBack<TMapMetadataMonitorSubscribe>(bytes);
    FuzzReadAndWriteBack<TMapMetadataObjectStatus>(bytes);
    ReadList<TOperationalMapObjectDataList>(bytes);
    ReadList<TMapMetadataMonitorSubscribeList>(bytes);
    ReadList<TMapMetadataObjectStatusList>(bytes);
    return 0;
}
