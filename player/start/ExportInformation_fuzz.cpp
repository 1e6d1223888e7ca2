// Feeds arbitrary bytes to the export information reader: as the tail of a program file (the
// resource table, then the record it holds) and as a record on its own, since a fuzzer seldom
// forges a table with a valid checksum.
#include "player/start/ExportInformation.h"

#include "platform/resources/AppendedResources.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<TAppendedResource> resources;
    ParseAppendedResources(file, resources);
    for (const TAppendedResource& resource : resources) {
        TMediaPlayerExportInformation info;
        if (info.Load(resource.Data))
            info.Save();
    }
    TMediaPlayerExportInformation info;
    if (info.Load(file.toByteArray()))
        info.Save();
    return 0;
}
