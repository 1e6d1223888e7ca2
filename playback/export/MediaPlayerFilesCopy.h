// The player's own files for a native export: which of them lie in the player's folder, their
// size, and their copy into each part folder of the export.
//
// Contract:
//  1. The exporting control owns the object and calls it from its own (main) thread. The
//     constructor starts gathering the candidate names on a background thread and returns at
//     once; `SetPlayerDir` starts a listing of the player's folder on another background thread
//     and returns at once. The destructor waits for both, so no thread outlives the object.
//  2. `GetFileCount`, `GetTotalSize`, `GetFiles` and `CopyFiles` wait (on a condition, never a
//     polling loop) until the gathering and every listing started so far have finished, so a
//     reader never sees a half-built list or a byte count in place of mebibytes.
//  3. Listings run one after the other in the order of their `SetPlayerDir` calls. Each recounts
//     `TotalSize` for its folder (whole mebibytes, rounded up, at most INT32_MAX) while `Files`
//     keeps the names found before and adds the new ones, each once (compared trimmed and
//     without regard to case). A name that two groups deliver is listed once and counted twice.
//  4. Candidate names are fixed by the program, written with "\" or "/" between folders; a name
//     that is empty, absolute or holds a ".." component is skipped, so that neither the listing
//     nor the copy reaches outside the player's folder or the destination. `Files` holds the
//     names with "/".
//  5. Nothing raises. A candidate that is missing or whose size cannot be read is neither listed
//     nor counted. `CopyFiles` reports every file through its status procedure, on the caller's
//     thread, with the success flag false for a failed copy, and goes on with the next file; an
//     existing target is replaced and keeps the source's permission bits (the player stays
//     executable).
#pragma once

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The candidate names, relative to the player's folder, by group.
struct TPlayerFileGroups {
    QStringList ModuleFiles;
    QStringList VideoDecoderFiles;
    QStringList AudioDecoderFiles;
    QStringList DewarpFiles;
};

// The groups of this program: the maker's libraries that were loaded at start-up, the library
// files of the usable decoders (creates a decoder of every usable variant to ask), and none for
// dewarping, whose engines are built into the program. Callable from any thread.
TPlayerFileGroups GatherPlayerFileGroups();

// Called once per copied file, in list order: Position counts from 1 up to Count.
using TStatusProc = std::function<void(bool Success, const QString& Source, const QString& Destination,
                                       std::int32_t Position, std::int32_t Count)>;

class TMediaPlayerFilesCopy {
public:
    using TGatherProc = std::function<TPlayerFileGroups()>;

    // `gather` runs once on the gathering thread; tests give their own groups.
    explicit TMediaPlayerFilesCopy(TGatherProc gather = GatherPlayerFileGroups);
    ~TMediaPlayerFilesCopy();
    TMediaPlayerFilesCopy(const TMediaPlayerFilesCopy&) = delete;
    TMediaPlayerFilesCopy& operator=(const TMediaPlayerFilesCopy&) = delete;

    // With an empty `Dir` nothing happens.
    void SetPlayerDir(const QString& Dir);
    // With a trailing "/"; empty until `SetPlayerDir`. Does not wait.
    QString GetPlayerDir() const;

    std::int32_t GetFileCount();
    std::int32_t GetTotalSize();
    QStringList GetFiles();
    // KeepGoing, when given, is asked before each block of each file (CopyFileDirect): a file
    // whose copy it stops fails and nothing of it is written.
    void CopyFiles(const QString& DestinationDir, const TStatusProc& Status,
                   const std::function<bool()>& KeepGoing = {});

private:
    void Gather(const TGatherProc& gather);
    void List(std::uint64_t ticket, const QString& dir);
    // Waits until the gathering and all listings started so far are done; returns the lock held.
    std::unique_lock<std::mutex> WaitSettled();

    // The following fields are guarded by mutex_; changed_ signals each change of them.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QString playerDir_;
    bool gathering_ = true;
    TPlayerFileGroups groups_;
    QStringList files_;
    std::int32_t totalSize_ = 0;
    std::uint64_t listingsStarted_ = 0;
    std::uint64_t listingsFinished_ = 0;

    // Touched only by the owner thread.
    std::vector<std::thread> threads_;
};
