// TDFSFileHandle: an open file with 64-bit positions; TDFSFileCachedReader: a one-window read
// cache in front of such a handle.
//
// Contract:
//  1. A handle opens an existing file (it never creates one) with open-mode flags: the low two
//     bits are the access (0 read, 1 write, 2 read and write), the next the sharing (0x00 and 0x10
//     none, 0x20 others may read, 0x30 others may write, 0x40 others may read and write). Access 3
//     or sharing above 0x40 makes the open fail. The constructor raises EFileOpenError
//     "Error while opening the file <path>" when the open fails.
//  2. Sharing is kept among the program's own handles, in this and other processes, by advisory
//     locks: a handle opened without sharing holds an exclusive lock and fails to open while any
//     other handle has the file open, and no handle opens while one without sharing holds it.
//     The partial sharings 0x20 and 0x30 are kept as full sharing (the system cannot express
//     "others may read but not write" with advisory locks). Other programs are not bound by it.
//  3. Read and Write return the count transferred, or -1 on failure; a short transfer raises
//     EReadError "Stream read error" / EWriteError "Stream write error" only when the caller asks
//     for it (stRaise). Write of 0 bytes or fewer returns -1 and writes nothing.
//  4. The reader raises EProgrammerError "File handle not assigned" when it has no handle; its
//     reads are served either wholly from its window or wholly from the file.
//  5. ReadAt and WriteAt transfer at a given offset without using or moving the handle's position
//     (positional reads and writes), with the results of Read and Write; a negative offset fails
//     like a failed transfer. The reader fills its window and reads past it this way, so a read
//     through it never moves the position either. Interrupted system calls are repeated.
//  6. A handle and a reader belong to one thread at a time; a handle without a cached entry locks
//     nothing.
//  7. A handle opened on an entry of the cached directory model (DFSFile.h) reports its size as
//     the entry's cached size and makes the entry grow when a write ends beyond that size, from
//     any thread, under the entry's locks. When the entry goes, it closes the handle: the
//     handle's owner keeps a valid object whose reads, writes and seeks fail from then on. Such a
//     handle locks itself around each operation so that the entry can close it at any time.
#pragma once

#include "platform/base/Exception.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

KESTROVA_DECLARE_EXCEPTION(EFileOpenError, Exception);
KESTROVA_DECLARE_EXCEPTION(EReadError, Exception);
KESTROVA_DECLARE_EXCEPTION(EWriteError, Exception);

enum TDFSFileHandleOrigin { foBegin = 0, foCurrent = 1, foEnd = 2 };

// What a read or write does when it transfers fewer bytes than asked.
enum class TShortTransfer { stReturnCount, stRaise };

// The open-mode flags in use.
inline constexpr std::uint32_t fmOpenRead = 0x00;
inline constexpr std::uint32_t fmOpenWrite = 0x01;
inline constexpr std::uint32_t fmOpenReadWrite = 0x02;
inline constexpr std::uint32_t fmShareExclusive = 0x10;
inline constexpr std::uint32_t fmShareDenyWrite = 0x20;
inline constexpr std::uint32_t fmShareDenyRead = 0x30;
inline constexpr std::uint32_t fmShareDenyNone = 0x40;

class TDFSFile;
struct TDFSFileHandleLink;

class TDFSFileHandle {
public:
    TDFSFileHandle(const QString& fileFullPath, std::uint32_t flags);
    // Opens the entry's file and joins the entry's handles; raises EProgrammerError
    // "Invalid owner" without an entry and EFileOpenError when the open fails.
    TDFSFileHandle(TDFSFile* owner, std::uint32_t flags);
    ~TDFSFileHandle();
    TDFSFileHandle(const TDFSFileHandle&) = delete;
    TDFSFileHandle& operator=(const TDFSFileHandle&) = delete;

    QString GetFileName() const { return fileName_; }
    QString GetFullPath() const { return fullPath_; }
    // The size, measured without moving the position (the entry's cached size for a handle of
    // the model); -1 on failure.
    std::int64_t GetSize();
    // The new position, negative on failure.
    std::int64_t Seek(std::int64_t offset, TDFSFileHandleOrigin origin);
    std::int64_t Pos();
    std::int32_t Write(const void* buf, std::int32_t count, TShortTransfer onShort);
    std::int32_t Read(void* buf, std::int32_t count, TShortTransfer onShort);
    std::int32_t WriteAt(const void* buf, std::int64_t offset, std::int32_t count, TShortTransfer onShort);
    std::int32_t ReadAt(void* buf, std::int64_t offset, std::int32_t count, TShortTransfer onShort);

private:
    friend class TDFSFile;

    // Locks the handle when it belongs to an entry; an empty lock otherwise.
    std::unique_lock<std::mutex> LockIfOwned();
    // Called by the entry under its handles lock: closes the file and forgets the entry.
    void CloseForOwner();
    // Tells the entry that the file now reaches `end` bytes (at least). Under the handle's lock.
    void ReportEnd(std::int64_t end);

    int fd_ = -1;
    QString fileName_;
    QString fullPath_;
    // The entry and its shared handle list; both empty for a handle without an entry. owner_
    // and fd_ are protected by lock_ when link_ is set.
    std::shared_ptr<TDFSFileHandleLink> link_;
    TDFSFile* owner_ = nullptr;
    std::mutex lock_;
};

// The window's buffer is never larger than the window size nor than what the file held from the
// window's start when it was last filled; it is kept when the reader moves to another handle.
class TDFSFileCachedReader {
public:
    // The backward share is clamped to 0..90 per cent.
    TDFSFileCachedReader(std::int32_t maxCacheSize, std::int32_t backwardCachePercentage);

    // Takes `handle` (not owned) and empties the cache when it is another handle.
    void SetFileHandle(TDFSFileHandle* handle);
    void ClearCache();
    std::int32_t CachedRead(void* buf, std::int64_t offset, std::int32_t count, TShortTransfer onShort);

    std::int64_t WindowStart() const { return windowStart_; }
    std::int32_t CachedCount() const { return cachedCount_; }

private:
    bool InWindow(std::int64_t offset, std::int32_t count) const;
    std::int32_t DirectRead(void* buf, std::int64_t offset, std::int32_t count, TShortTransfer onShort);
    void FillCache(std::int64_t start, std::int32_t count);

    TDFSFileHandle* handle_ = nullptr;
    std::int32_t maxCacheSize_;
    std::int32_t backwardPercentage_;
    QByteArray cache_;
    std::int64_t windowStart_ = 0;
    // Valid bytes in the window; -1 after a failed fill, so nothing is served until one succeeds.
    std::int32_t cachedCount_ = 0;
};
