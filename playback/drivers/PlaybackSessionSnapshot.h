// TPlaybackSessionSnapshot: the snapshot service of one local playback driver. A snapshot job
// finds the recorded picture at a requested time, decodes it from the key frame before it and
// answers a JPEG picture.
//
// Contract:
//  1. Ownership and threads: the service is used by one thread at a time (its driver creates and
//     destroys it on the owner thread and uses it on its I/O thread). It owns a pool of its own, "Playback
//     Session Snapshot Thread", with "SystemThreads" threads (under
//     "Software\Kestrova\Global\PlaybackSnapshot", default 2, kept within 1..16), read once at creation. Jobs
//     run on that pool, independently, and answer in any order; the pool frees each job after its run.
//  2. Each job reads through a sub-reader of its own, taken from the vault's reader when the job
//     is created and given back when the job is freed, so that no job keeps files open after it
//     ended. The vault must outlive the jobs: ClearPendingSnapshots before the vault goes.
//  3. OnSnapshot fires on a pool thread, once per job that was not stopped: srNone with the JPEG
//     bytes and the located record's time; srSnapshotNotFound (no record at or after the time,
//     or the first one more than 2 whole seconds away) and srError (an unreadable record, no key
//     frame before it, a failed decode or encode, a record whose own picture the decoder does not
//     give) without data. The picture is always the located record's own, also where the
//     decoder shows pictures in another order than the records are stored (B-frames).
//  4. ClearPendingSnapshots stops every job (queued ones end without running) and blocks until
//     all have been freed; a job blocks on nothing of the caller, so the wait always ends. The
//     destructor clears first.
//  5. A snapshot job raises Exception "Media vault not provided" when created without a vault.
#pragma once

#include "foundation/threads/WorkerThreadsScheduler.h"
#include "media/camera/CameraFiltersEngine.h"
#include "platform/base/DateTime.h"
#include "playback/types/PlaybackLibrary.h"

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TMediaVault;
class TMediaVaultReader;

using TPlaybackSnapshotResultProc =
    std::function<void(TPlaybackSessionSnapshotErrorCode ErrorCode, std::int32_t ID, TDateTime Timestamp,
                       const QByteArray& Data)>;

inline constexpr const char* PlaybackSnapshotRegistryKey = "Software\\Kestrova\\Global\\PlaybackSnapshot";
inline constexpr int SnapshotJpegQuality = 70;

// The pool size of a "SystemThreads" value: 0 or less gives 1, more than 16 gives 16.
int ClampSnapshotThreads(std::int32_t SystemThreads);

class TPlaybackSessionSnapshotThread final : public TWorkerThread {
public:
    TPlaybackSessionSnapshotThread(TWorkerThreadsScheduler* Scheduler, TMediaVault* AMediaVault,
                                   std::int32_t AID, TDateTime ATimestamp, std::int32_t AWidth,
                                   std::int32_t AHeight);
    // Fires OnDone (on the freeing thread), then gives the sub-reader back.
    ~TPlaybackSessionSnapshotThread() override;

    // The job ends at its next check, without a result.
    void StopProcess() { Stopped = true; }
    TCameraFiltersEngine& FiltersEngine() { return filtersEngine_; }

    TPlaybackSnapshotResultProc OnResult;
    std::function<void(TPlaybackSessionSnapshotThread* Job)> OnDone;

protected:
    void Execute() override;

private:
    void TakeSnapshot();
    void Answer(TPlaybackSessionSnapshotErrorCode ErrorCode, TDateTime Time, const QByteArray& Data = {});

    TMediaVaultReader* parentReader_;
    TMediaVaultReader* Reader;
    std::int32_t ID;
    TDateTime Timestamp;
    std::int32_t Width;
    std::int32_t Height;
    TCameraFiltersEngine filtersEngine_;
    std::atomic<bool> Stopped{false};
};

class TPlaybackSessionSnapshot {
public:
    TPlaybackSessionSnapshot();
    ~TPlaybackSessionSnapshot();
    TPlaybackSessionSnapshot(const TPlaybackSessionSnapshot&) = delete;
    TPlaybackSessionSnapshot& operator=(const TPlaybackSessionSnapshot&) = delete;

    // A Timestamp that is not at least 0 (negative or not a number) clears the pending snapshots
    // and does nothing else.
    void GetSnapshot(TMediaVault* MediaVault, std::int32_t ID, TDateTime Timestamp, std::int32_t Width,
                     std::int32_t Height);
    void ClearPendingSnapshots();
    int PendingJobCount();
    int ThreadCount() const { return scheduler_->ThreadCount(); }

    // Empty unless the owner loads filters into it; each job takes its settings when queued.
    TCameraFiltersEngine FiltersEngine;
    // Pool thread (see contract 3).
    TPlaybackSnapshotResultProc OnSnapshot;

private:
    void JobDone(TPlaybackSessionSnapshotThread* Job);

    std::unique_ptr<TWorkerThreadsScheduler> scheduler_;
    // The following fields are protected by jobsLock_.
    std::mutex jobsLock_;
    std::condition_variable jobsEnded_;
    std::vector<TPlaybackSessionSnapshotThread*> Jobs;
};
