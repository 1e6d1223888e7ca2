// Fuzz target: ".bkm" files that come with an export. The reader must never raise, crash or
// allocate beyond what the file holds, and never keep more bookmarks than the file has entries.
#include "playback/types/BookmarkLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    TBookmarkExportFile File;
    File.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Every entry takes at least its 23-byte header after the 16-byte file header.
    if (File.Bookmarks.Count() > 0 && size_t(File.Bookmarks.Count()) * 23 + 16 > size)
        __builtin_trap();
    return 0;
}
