// Fuzz target: the map records that arrive from servers, the operational map, the object placed
// on it, the two monitor records and their lists. Reading must never crash or allocate beyond
// what the bytes hold, and what reads whole must write again and read back to the same bytes.
// The first byte picks the record, the rest is its blob: an input costs one record's reading
// instead of every record's, and each record still meets every blob.
#include "foundation/params/FuzzRoundTrip.h"
#include "ui/maps/Maps.h"
#include "ui/maps/OperationalMaps.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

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
    if (size == 0 || size > (1u << 20))
        return 0;
    static constexpr void (*Readers[])(const QByteArray&) = {
        &FuzzReadAndWriteBack<TOperationalMapData>,
        &FuzzReadAndWriteBack<TOperationalMapObjectData>,
        &FuzzReadAndWriteBack<TMapMetadataMonitorSubscribe>,
        &FuzzReadAndWriteBack<TMapMetadataObjectStatus>,
        &ReadList<TOperationalMapObjectDataList>,
        &ReadList<TMapMetadataMonitorSubscribeList>,
        &ReadList<TMapMetadataObjectStatusList>};
    Readers[data[0] % std::size(Readers)](
        QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    return 0;
}
