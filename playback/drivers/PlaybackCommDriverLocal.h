// TPlaybackCommDriverLocal: the playback driver of a camera folder on disk, the normal case of the
// exported player. One driver per camera and media kind reads the media vault of that folder;
// ConnectionData.Address is the camera folder.
//
// Contract:
//  1. Threads: the driver belongs to its owner (main) thread, where requests are called and
//     events delivered (see TPlaybackCommDriver). Every request that touches the vault runs on
//     the driver's own I/O thread, one at a time, in request order, and raises its answer there;
//     so answers reach the layers in request order and the owner thread never waits on disk.
//     Timeline passes run on the shared timeline pool, snapshots on the driver's snapshot pool.
//  2. Session state on the I/O thread is the vault: requests run after an open see the session,
//     requests after a close do not. SessionInfo (RecordCount, first and last time) is updated on
//     the owner thread before the Opened or Updated event that announces it is delivered.
//  3. Every OpenPlaybackSession ends with PlaybackSessionOpenedEvent (after the Closed event of a
//     session that was open); ExtendPlaybackSession ends with PlaybackSessionUpdatedEvent.
//     RecordCount is the session's record count, clamped to 2147483647.
//  4. Failures: OpenPlaybackSession before LoginOKEvent was delivered raises Exception "Not
//     connected". Everything else answers: frame, metadata and key-frame requests with one
//     answer event each (peSessionNotOpened without a session, peInternalDatabaseError for an
//     unreadable record, peDecryptionError when no password deciphers it, peErrorReadingFrame
//     for anything unexpected); snapshots without a session with srError. A missing or
//     unreadable bookmark file raises nothing.
//  5. Protected recordings: when a frame cannot be deciphered, the driver asks the owner thread
//     for the password (TLocalPlaybackDecryptionControl) and waits; a wrong password asks again,
//     a cancel answers peDecryptionError and silences the prompt for every local driver.
//  6. Destruction (owner thread): handlers are cleared first; a prompt the I/O thread waits for is
//     abandoned (the frame answers peDecryptionError, never delivered); requests not yet run are
//     dropped; timeline, motion search and snapshots end before the vault goes.
#pragma once

#include "playback/drivers/PlaybackCommDriver.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TMediaVault;
class TPlaybackSessionSnapshot;
class TPlaybackTimelineDataThread;
class TWorkerExecuteThread;
class TWorkerThreadsScheduler;

// What a running motion search reports; each may be called on the search's own thread.
struct TPlaybackMotionSearchHandlers {
    std::function<void(const TPlaybackMotionSearchData& Data)> OnData;
    std::function<void(const TPlaybackMotionSearchProgress& Progress)> OnProgress;
    // 1 read error, 2 decryption error.
    std::function<void(std::uint8_t Code)> OnError;
    std::function<void()> OnEnded;
};

// A motion search over the vault of a local session. Destroying it stops the search and waits
// for its thread; it never outlives the vault it was given.
class TPlaybackLocalMotionSearch {
public:
    virtual ~TPlaybackLocalMotionSearch() = default;
    virtual void Start() = 0;
};

// The motion search lives in a component of its own, above this one, which registers its creator
// at start-up; without one, StartMotionSearch does nothing. Called on the driver's I/O thread.
using TPlaybackLocalMotionSearchCreator = std::function<std::unique_ptr<TPlaybackLocalMotionSearch>(
    TMediaVault& Vault, const QString& Areas, const TPlaybackMotionSearchConfigData& Data,
    TPlaybackMotionSearchHandlers Handlers)>;
void RegisterPlaybackLocalMotionSearchCreator(TPlaybackLocalMotionSearchCreator Creator);

// The record count a session reports: the vault's count kept within 0..2147483647, never wrapped.
std::int32_t SessionRecordCount(std::int64_t Count);

class TPlaybackCommDriverLocal final : public TPlaybackCommDriver {
public:
    TPlaybackCommDriverLocal();
    ~TPlaybackCommDriverLocal() override;

    void SetEncryptionKey(const QString& Key) override;
    KESTROVA_PLAYBACK_COMM_DRIVER_REQUESTS()

private:
    struct TPromptWait;

    // Runs Proc on the I/O thread after every request queued before it.
    void Queue(std::function<void()> Proc);

    // I/O thread.
    void DoSetEncryptionKey(const QString& Key);
    void DoOpen(const TPlaybackSessionData& Data, const QString& Root, const QString& OpeningText);
    void DoClose();
    // Opening announces Opened, otherwise Updated.
    void RefreshSession(bool Opening);
    void DoGetFrame(std::int32_t RequestID, std::int64_t Index);
    // Asks the owner thread for a password after Key failed; true with a password to try.
    bool AskPassword(const QString& FailedKey, QString& Password);
    void FreeSessionWorkers();

    std::unique_ptr<TWorkerThreadsScheduler> ioScheduler_;
    std::unique_ptr<TWorkerExecuteThread> io_;
    std::shared_ptr<TPromptWait> prompt_;

    // I/O thread only.
    std::unique_ptr<TMediaVault> Vault;
    QString VaultPath;
    QString ioKey_;
    TPlaybackSessionData ioSessionData_;
    std::unique_ptr<TPlaybackTimelineDataThread> TimelineJob;
    std::unique_ptr<TPlaybackSessionSnapshot> SnapshotService;
    std::unique_ptr<TPlaybackLocalMotionSearch> MotionSearch;
};
