// Fuzz target: the listing cache file loader. Any bytes must be refused or read without a crash
// and without allocating beyond their own size; entries that load must save to bytes that load
// back to the same entries.
// Seeds: tests/fixtures/fs
#include "foundation/fs/DFSFilesCache.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<TFindRecord> entries;
    if (!TDFSFilesCache::Decode(bytes, entries))
        return 0;
    std::vector<TFindRecord> again;
    if (!TDFSFilesCache::Decode(TDFSFilesCache::Encode(entries), again) || again.size() != entries.size())
        std::abort();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (again[i].Name != entries[i].Name || again[i].Attr != entries[i].Attr ||
            again[i].Size != entries[i].Size)
            std::abort();
    }
    return 0;
}
