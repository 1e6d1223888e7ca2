// TDFSDirectory: one folder of the cached directory model (DFSManager.h): its cached
// sub-folders and files, the running total of its files' sizes and its listing cache file.
//
// Contract:
//  1. Ownership: a directory owns its sub-folders, its files and its listing cache; the root
//     belongs to the manager, every other directory to its parent.
//  2. Threads: every operation except the size total runs under the manager's lock (the manager
//     takes it; code that builds a model of its own keeps to one thread at a time). The total has
//     a lock of its own, so that entries grown by handles on other threads add to it.
//  3. Names are told apart exactly, as the file system does; lists are kept in the model's name
//     order (DFSPaths.h). Paths given to the path operations are read below this directory:
//     leading and repeated "/" are skipped, and a path holding "." or ".." reaches nothing.
//  4. The path operations walk only cached folders, without touching the disk; a folder on the
//     way that is not cached ends the walk with false or nothing.
//  5. Synchronising fills only a folder with no cached files: from its listing cache file when
//     the cache is used and the file loads, else from the disk. The "FilesCache.dfc" file itself
//     is never listed. Synchronising sub-folders never enters a folder link.
//  6. A folder saves its listing cache file when destroyed, but only when it was listed (by a
//     synchronisation) in this run: a folder the model only walked through has no listing to
//     save, and an empty file there would hide its files from the next run.
//  7. The constructor raises EArgumentError "Invalid directory name" for an empty name, and
//     `GetFile` what a file entry's constructor raises. Nothing else here raises.
#pragma once

#include "foundation/fs/FileSystem.h"
#include "platform/base/DateTime.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TDFSFile;
class TDFSFileHandle;
class TDFSFilesCache;

enum TDFSDirectoryType { dtRoot = 0, dtDirectory = 1 };

// Whether folders keep their listings in a cache file between runs.
enum class TDFSFilesCacheUse { fcNotUsed, fcUsed };

class TDFSDirectory {
public:
    TDFSDirectory(TDFSDirectory* owner, const QString& name, TDFSDirectoryType dirType,
                  TDFSFilesCacheUse useFilesCache);
    ~TDFSDirectory();
    TDFSDirectory(const TDFSDirectory&) = delete;
    TDFSDirectory& operator=(const TDFSDirectory&) = delete;

    TDFSDirectory* Owner() const { return owner_; }
    const QString& Name() const { return name_; }
    TDFSDirectoryType DirType() const { return dirType_; }
    // The names of every ancestor and its own, joined by "/" ("/" for the root).
    QString GetFullPath() const;
    // The parent's full path with a trailing "/"; empty for the root.
    QString GetParentPath() const;
    std::int64_t TotalSize() const;
    // True once a synchronisation has listed the folder (from disk or from its cache file).
    bool Listed() const { return listed_; }

    // ---- One level ----
    TDFSDirectory* FindSubDirectory(const QString& name) const;
    TDFSFile* FindFile(const QString& name) const;
    bool SubDirectoryExists(const QString& name) const { return FindSubDirectory(name) != nullptr; }
    bool FileExists(const QString& name) const { return FindFile(name) != nullptr; }
    int SubDirectoryCount() const { return static_cast<int>(subDirectories_.size()); }
    int FileCount() const { return static_cast<int>(files_.size()); }
    // The file at an index of the name order; nullptr out of range.
    TDFSFile* FileAt(int index) const;
    // The cached sub-folder, or a new one with this folder's cache switch.
    TDFSDirectory* GetSubDirectory(const QString& name);
    // The cached file of that name unchanged, or a new entry added in order, the total growing by
    // its size. Raises what the entry's constructor raises (DFSFile.h).
    TDFSFile* GetFile(const QString& name, std::int32_t attr, TDateTime date, std::int64_t size);
    // Only positive amounts count; the total never falls below 0.
    void IncreaseSize(std::int64_t amount);
    void DecreaseSize(std::int64_t amount);
    // False for a bad or already cached name; caches the sub-folder when it exists on disk or
    // once it has been made there.
    bool CreateSubDirectory(const QString& name);
    // Caches the file (made empty on disk when absent) and true; a cached file takes the size it
    // now has on disk. False when it can be neither read nor made.
    bool CreateFile(const QString& name);
    // False when not cached; otherwise deletes the file on disk, when it is still there, and on
    // success drops the entry (closing its handles) and its size from the total.
    bool DeleteFile(const QString& name);
    // Appends the cached files matching the mask (the direct listing's mask rules) with Path =
    // full path + "/", then, for depth -1 or at least 1, those of every cached sub-folder.
    void FindFiles(const QString& mask, TDFSFileList& list, int depth) const;
    void CloseFileHandles();
    // Drops every file entry (closing their handles); the total becomes 0.
    void ClearFiles();
    void ClearSubDirectories();

    // ---- Paths below this folder ----
    // Walks to the folder (caching folders found on disk on the way) and fills it as contract 5
    // says; with ssSynchronise its sub-folders on disk too, each in the same way.
    void Sync(const QString& path, TDFSSubdirectorySync sync);
    // Walks the path, making every missing folder on disk; then synchronises the last one.
    // False when a folder is neither cached nor creatable.
    bool ForceDirectories(const QString& path, TDFSSubdirectorySync sync);
    // The cached folder the path names; nullptr when one on the way is not cached.
    TDFSDirectory* FindDirectoryAt(const QString& path) const;
    // The cached folder holding the path's last name, and that name; nullptr when there is none.
    TDFSDirectory* FindParentAt(const QString& path, QString& name) const;
    bool CreateFileAt(const QString& path);
    bool DeleteFileAt(const QString& path);
    void FindFilesAt(const QString& path, const QString& mask, int depth, TDFSFileList& list) const;
    std::unique_ptr<TDFSFileHandle> OpenFileAt(const QString& path, std::uint32_t flags);
    bool GetFileSizeAt(const QString& path, std::int64_t& size) const;
    bool FileExistsAt(const QString& path) const;

private:
    // Fills this folder as contract 5 says, then its sub-folders when asked.
    void SyncHere(TDFSSubdirectorySync sync);
    TDFSFile* FindFileAt(const QString& path) const;

    TDFSDirectory* const owner_;
    const QString name_;
    const TDFSDirectoryType dirType_;
    // The following field is protected by sizeLock_.
    mutable std::mutex sizeLock_;
    std::int64_t totalSize_ = 0;
    std::vector<std::unique_ptr<TDFSDirectory>> subDirectories_;
    std::vector<std::unique_ptr<TDFSFile>> files_;
    const TDFSFilesCacheUse useFilesCache_;
    bool listed_ = false;
    std::unique_ptr<TDFSFilesCache> filesCache_;
};
