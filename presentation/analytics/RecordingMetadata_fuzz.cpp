// Reads arbitrary bytes as a metadata frame's payload and, so that the item parsers are reached
// without a valid zlib stream, as the inflated list blob too.
#include "presentation/analytics/RecordingMetadata.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TRecordingMetadata metadata;
    metadata.Deserialize(bytes);
    TRecordingMetadataTokenList list;
    list.Deserialize(bytes);
    for (int i = 0; i < list.Count(); ++i) {
        QByteArray again;
        list.GetItem(i)->Serialize(again);
    }
    return 0;
}
