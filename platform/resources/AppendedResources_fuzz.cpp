// Feeds arbitrary file tails to the resource-table reader.
#include "platform/resources/AppendedResources.h"

#include <cstddef>
#include <cstdint>

// Both calls parse the same input; the second also builds a new table unless the input's own is
// damaged. Their results are ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QList<TAppendedResource> resources;
    const QByteArrayView file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ParseAppendedResources(file, resources);
    WithAppendedResources(file, resources);
    return 0;
}
