/*
 * Answers file questions from a tree of folders in memory that hangs from a single root.
 * SyncDirectory and GetRootForPath make the root when it is missing; the other operations only
 * look for it, and without one they answer false or nothing. The tree is guarded by lock_, while a
 * separate jobsLock_ guards the count of background jobs, so the destructor can wait for jobs that
 * themselves need lock_. The scheduler and the pending counter are shared by all managers in the
 * process.
 */
#include "foundation/fs/DFSManager.h"

#include "foundation/fs/DFSFile.h"
#include "foundation/fs/DFSFileHandle.h"
#include "foundation/fs/DFSPaths.h"
#include "foundation/threads/WorkerThreadsScheduler.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<TWorkerThreadsScheduler*> syncScheduler{nullptr};
std::atomic<int> pendingSyncJobs{0};

} // namespace

void SetDFSSyncScheduler(TWorkerThreadsScheduler* scheduler) {
    syncScheduler.store(scheduler);
}

int DFSPendingSyncJobs() {
    return pendingSyncJobs.load();
}

TDFSManager::TDFSManager(TDFSFilesCacheUse useFilesCache) : useFilesCache_(useFilesCache) {}

TDFSManager::~TDFSManager() {
    {
        // The wait holds jobsLock_ alone, because a queued job still has to take lock_ in
        // SyncDirectory; taking lock_ first would leave both sides waiting for ever.
        std::unique_lock<std::mutex> jobs(jobsLock_);
        jobsDone_.wait(jobs, [this] { return jobs_ == 0; });
    }
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    try {
        destroySubscribers_.Notify(this);
    } catch (...) {
        // A subscriber cannot stop the manager from going.
    }
    // Lookups find no root once the vector is moved out. The local vector is declared after the
    // guard, so it is destroyed first and the folders are freed with lock_ still held.
    std::vector<std::unique_ptr<TDFSDirectory>> roots = std::move(roots_);
    roots_.clear();
}

TDFSDirectory* TDFSManager::FindRoot(const QString& path) const {
    if (!IsAbsoluteDFSPath(path))
        return nullptr;
    // The search compares with the root name and not with the path, so /a and /b/c get the same
    // root.
    const auto it =
        std::find_if(roots_.begin(), roots_.end(), [](const std::unique_ptr<TDFSDirectory>& root) {
            return root->Name() == DFSRootName();
        });
    return it == roots_.end() ? nullptr : it->get();
}

TDFSDirectory* TDFSManager::GetRoot(const QString& path) {
    if (TDFSDirectory* root = FindRoot(path))
        return root;
    // A null from FindRoot means either a relative path or no root yet, so the path is tested
    // again before a root is made.
    if (!IsAbsoluteDFSPath(path) || !DirectoryExistsDirect(DFSRootName()))
        return nullptr;
    auto root = std::make_unique<TDFSDirectory>(nullptr, DFSRootName(), dtRoot, useFilesCache_);
    // The insertion point keeps roots_ in CompareDFSNames order. Pointers handed out earlier
    // survive the insertion, since the vector moves only its unique_ptr elements.
    const auto it = std::lower_bound(roots_.begin(), roots_.end(), root->Name(),
                                     [](const std::unique_ptr<TDFSDirectory>& r, const QString& name) {
                                         return CompareDFSNames(r->Name(), name) < 0;
                                     });
    return roots_.insert(it, std::move(root))->get();
}

TDFSDirectory* TDFSManager::FindRootForPath(const QString& path) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    return FindRoot(path);
}

TDFSDirectory* TDFSManager::GetRootForPath(const QString& path) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    return GetRoot(path);
}

bool TDFSManager::IsManagedPath(const QString& path) {
    return FindRootForPath(path) != nullptr;
}

void TDFSManager::SyncDirectory(const QString& fullPath, TDFSSubdirectorySync sync) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    const QString path = fullPath.trimmed();
    if (TDFSDirectory* root = GetRoot(path))
        root->Sync(path, sync);
}

// The process-wide count falls before jobs_, so once the destructor has finished waiting, its jobs
// are gone from DFSPendingSyncJobs too. Notifying under jobsLock_ keeps the destructor from
// freeing the condition variable during the call.
void TDFSManager::FinishJob() {
    pendingSyncJobs.fetch_sub(1);
    const std::lock_guard<std::mutex> jobs(jobsLock_);
    --jobs_;
    jobsDone_.notify_all();
}

void TDFSManager::SyncDirectoryThreaded(const QString& fullPath, TDFSSubdirectorySync sync) {
    TWorkerThreadsScheduler* scheduler = syncScheduler.load();
    if (!scheduler) {
        SyncDirectory(fullPath, sync);
        return;
    }
    // Both counts rise before the job is handed over; otherwise the destructor could see zero with
    // the job still queued.
    pendingSyncJobs.fetch_add(1);
    {
        const std::lock_guard<std::mutex> jobs(jobsLock_);
        ++jobs_;
    }
    // The lambda copies the path, as the caller's string may be gone when the job runs.
    TWorkerSingleExecuteThread::Create(scheduler, [this, fullPath, sync] {
        // The job counts as finished also when the synchronisation raises.
        struct TFinish {
            TDFSManager* manager;
            ~TFinish() { manager->FinishJob(); }
        } finish{this};
        SyncDirectory(fullPath, sync);
    });
}

bool TDFSManager::ForceDirectories(const QString& path, TDFSSubdirectorySync sync) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    const QString trimmed = path.trimmed();
    TDFSDirectory* root = FindRoot(trimmed);
    return root && root->ForceDirectories(trimmed, sync);
}

// Takes the path as given, so callers trim it first.
bool TDFSManager::HasParentInModel(const QString& path) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    const TDFSDirectory* root = FindRoot(path);
    QString name;
    return root && root->FindParentAt(path, name);
}

// The lock is let go during the disk call, so the root is looked up again afterwards. A failed
// disk call returns before the model is changed.
bool TDFSManager::CreateFile(const QString& path) {
    const QString trimmed = path.trimmed();
    if (!HasParentInModel(trimmed) || !CreateFileDirect(trimmed))
        return false;
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    TDFSDirectory* root = FindRoot(trimmed);
    return root && root->CreateFileAt(trimmed);
}

bool TDFSManager::DeleteFile(const QString& path) {
    const QString trimmed = path.trimmed();
    if (!HasParentInModel(trimmed))
        return false;
    DeleteFileDirect(trimmed);
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    TDFSDirectory* root = FindRoot(trimmed);
    return root && root->DeleteFileAt(trimmed);
}

void TDFSManager::FindFiles(const QString& directory, const QString& mask, int depth, TDFSFileList& list) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    const QString trimmed = directory.trimmed();
    if (const TDFSDirectory* root = FindRoot(trimmed))
        root->FindFilesAt(trimmed, mask, depth, list);
}

std::unique_ptr<TDFSFileHandle> TDFSManager::OpenFile(const QString& path, std::uint32_t flags) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    const QString trimmed = path.trimmed();
    TDFSDirectory* root = FindRoot(trimmed);
    return root ? root->OpenFileAt(trimmed, flags) : nullptr;
}

bool TDFSManager::GetFileSize(const QString& path, std::int64_t& size) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    const QString trimmed = path.trimmed();
    const TDFSDirectory* root = FindRoot(trimmed);
    return root && root->GetFileSizeAt(trimmed, size);
}

bool TDFSManager::FileExists(const QString& path) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    const QString trimmed = path.trimmed();
    const TDFSDirectory* root = FindRoot(trimmed);
    return root && root->FileExistsAt(trimmed);
}

void TDFSManager::SubscribeDestroy(const TNotifyEvent& handler) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    destroySubscribers_.Subscribe(handler);
}

void TDFSManager::UnsubscribeDestroy(const TNotifyEvent& handler) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    destroySubscribers_.Unsubscribe(handler);
}
