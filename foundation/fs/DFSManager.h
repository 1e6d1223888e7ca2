// TDFSManager: an in-memory model of directory trees behind the manager-aware DFS... functions
// (FileSystem.h), so that listings, existence tests and size queries on large recording folders
// need not touch the disk. The player creates none: its calls pass no manager.
//
// Contract:
//  1. Roots: there are no drives, so one root, "/", stands for every absolute path; it appears
//     with the first synchronisation. A relative path lies outside every root: every operation on
//     one answers false or nothing and touches nothing on disk.
//  2. Only synchronised folders are in the model (`SyncDirectory`, or `ForceDirectories`, which
//     makes them). Existence, size and listing answers come from the model alone; a file made on
//     disk by someone else after its folder was listed is not seen (see DFSDirectory.h).
//  3. `CreateFile` and `DeleteFile` act on disk only for a path whose folder is in the model
//     (else false, and the disk is untouched); the disk operation runs outside the manager's
//     lock, the change of the model under it. `CreateFile` of a cached file truncates it and the
//     model follows: the entry's size and its folder's total become the truncated size.
//  4. Threads: every operation may be called from any thread; one lock, the manager's, serialises
//     them all. Handles opened through the manager belong to their callers and may be used on any
//     thread (DFSFileHandle.h); destroying the manager closes those still open.
//  5. `SyncDirectoryThreaded` runs the synchronisation as one job on the pool installed with
//     `SetDFSSyncScheduler`, or at once on the caller when none is installed (the program installs
//     none). The destructor waits for the manager's jobs still queued or running, so whoever
//     installs a pool keeps it running while managers live.
//  6. The destructor notifies the destroy subscribers under the lock (the manager as sender), then
//     frees every folder, each of which saves its listing cache file (DFSFilesCache.h).
//  7. Nothing here raises; an exception of a destroy subscriber is dropped (the subscribers after
//     it are not called).
#pragma once

#include "foundation/fs/DFSDirectory.h"
#include "foundation/fs/FileSystem.h"
#include "foundation/util/Delegate.h"
#include "platform/base/Object.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TDFSFileHandle;
class TWorkerThreadsScheduler;

class TDFSManager : public TObject {
public:
    explicit TDFSManager(TDFSFilesCacheUse useFilesCache);
    ~TDFSManager() override;
    TDFSManager(const TDFSManager&) = delete;
    TDFSManager& operator=(const TDFSManager&) = delete;

    void SyncDirectory(const QString& fullPath, TDFSSubdirectorySync sync);
    void SyncDirectoryThreaded(const QString& fullPath, TDFSSubdirectorySync sync);
    bool ForceDirectories(const QString& path, TDFSSubdirectorySync sync);
    bool CreateFile(const QString& path);
    bool DeleteFile(const QString& path);
    void FindFiles(const QString& directory, const QString& mask, int depth, TDFSFileList& list);
    std::unique_ptr<TDFSFileHandle> OpenFile(const QString& path, std::uint32_t flags);
    bool GetFileSize(const QString& path, std::int64_t& size);
    bool FileExists(const QString& path);
    // True when a root holds the path.
    bool IsManagedPath(const QString& path);

    // The root holding the path, or nullptr; `GetRootForPath` creates it when the path is
    // absolute. The folders stay the manager's: a caller reads them only while no other thread
    // uses the manager, or inside `WithLock`.
    TDFSDirectory* FindRootForPath(const QString& path);
    TDFSDirectory* GetRootForPath(const QString& path);
    // Runs `work` under the manager's lock.
    template <typename Work>
    auto WithLock(Work work) {
        const std::lock_guard<std::recursive_mutex> guard(lock_);
        return work();
    }

    void SubscribeDestroy(const TNotifyEvent& handler);
    void UnsubscribeDestroy(const TNotifyEvent& handler);

private:
    TDFSDirectory* FindRoot(const QString& path) const;
    TDFSDirectory* GetRoot(const QString& path);
    // True when the folder holding the path's last name is in the model.
    bool HasParentInModel(const QString& path);
    void FinishJob();

    // The following fields are protected by lock_ (re-entrant: a destroy subscriber may ask the
    // manager while it is notified).
    std::recursive_mutex lock_;
    std::vector<std::unique_ptr<TDFSDirectory>> roots_;
    TNotifyEvents destroySubscribers_;
    const TDFSFilesCacheUse useFilesCache_;

    // The following field is protected by jobsLock_.
    std::mutex jobsLock_;
    std::condition_variable jobsDone_;
    int jobs_ = 0;
};

// Installs (or, with nullptr, removes) the pool that runs threaded synchronisations.
void SetDFSSyncScheduler(TWorkerThreadsScheduler* scheduler);
// Threaded synchronisations queued or running, over every manager.
int DFSPendingSyncJobs();
