// TDFSFilesCache: the listing cache file "FilesCache.dfc" of one folder of the cached directory
// model, which lets a later run load the folder's listing instead of reading the folder.
//
// File layout (little-endian, no padding):
//   offset 0   1 byte    version, always 1
//   offset 1   4 bytes   count of entries (signed; 0 or less means none)
//   offset 5   85 bytes  per entry, in the folder's name order:
//                          1 byte   length of the UTF-8 name (1 to 64)
//                          64 bytes the UTF-8 name, zero-filled after it
//                          4 bytes  attribute bits (signed)
//                          8 bytes  size (signed)
//                          8 bytes  last write as a date-time (IEEE double)
//   then       16 bytes  MD5 of every byte before it
// A folder without files gives the 21-byte file 01 00 00 00 00 and the MD5 of those five bytes.
//
// Contract:
//  1. Ownership and threads: the cache belongs to its folder and runs under the model's lock.
//  2. Saving replaces the file: the old one is deleted first. A folder holding a name longer than
//     64 UTF-8 bytes writes no file (the format has no room for the name, and a cut name would
//     list a file that does not exist), so it is listed from disk next time. A save that fails
//     part-way deletes what it wrote.
//  3. Loading refuses (counts the file as absent) a file that is missing, cannot be opened for
//     reading and writing, is shorter than its count says, has another version, a length byte
//     above 64 or of 0, a name that is not valid UTF-8 or that no file can have ("/", NUL, "."
//     or ".."), a negative size or a wrong digest; nothing of a refused file stays in the
//     folder's listing, and the file stays on disk until the next save replaces it. The loader
//     allocates no more than the file's own size.
//  4. A good load consumes the file (deletes it): it is written again when the folder is
//     destroyed, so a run that ends without destroying its folders leaves no stale listing.
//  5. The constructor raises EProgrammerError "Invalid directory for cache file" without a folder.
#pragma once

#include "foundation/fs/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <vector>

class TDFSDirectory;

inline constexpr char kFilesCacheFileName[] = "FilesCache.dfc";

class TDFSFilesCache {
public:
    TDFSFilesCache(TDFSDirectory* directory, const QString& fileName);

    QString CacheFileFullPath() const;
    void InvalidateCacheFile();
    void SaveCacheFile();
    // Replaces the folder's cached files with the file's entries; false, with no files cached,
    // when the file is refused.
    bool LoadCacheFile();

    // The file's bytes for these entries, or nothing when a name cannot be stored.
    static QByteArray Encode(const std::vector<TFindRecord>& entries);
    // The entries of a file's bytes (bytes after the digest are not read); false when the loader
    // refuses them.
    static bool Decode(const QByteArray& bytes, std::vector<TFindRecord>& entries);

private:
    TDFSDirectory* directory_;
    QString fileName_;
};
