// TPlaybackTimelineDataThread: the timeline scan of one playback session. It reads the session's
// records once, in order, and reports the stretches of continuous recording with progress.
//
// Contract:
//  1. Ownership and threads: the job is created and destroyed by its driver's I/O thread; its
//     passes run on the process-wide "Playback Timeline Scheduler" pool (or the pool given). Each
//     pass emits at most one range and ends, so jobs of many sessions share the pool; the
//     receiver of OnData queues the next pass with ResumeSearch.
//  2. A range is cut at every gap of a whole second or more between records, at an unreadable
//     record (which is skipped), with IdentifyFrameType at every change of frame type or media
//     kind, and after at most one second of scanning (measured on the job's clock), so the
//     timeline fills while the scan runs. Progress is reported only when it changes, never above
//     100; the end of the session gives the last range, then OnProgress (100) and OnEnded.
//  3. The job reads through the session's own reader (sharing its lock with frame requests) and
//     subscribes to its OnOpen notification: when the session is extended, an ended job searches
//     again from the first new record.
//  4. Handlers fire on pool threads; OnData's range is valid for the call only. The destructor
//     unsubscribes and waits out a running pass. Nothing here raises.
#pragma once

#include "foundation/threads/Clock.h"
#include "foundation/threads/WorkerThreadsScheduler.h"
#include "platform/base/DateTime.h"
#include "playback/types/PlaybackLibrary.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class TMediaVaultReader;

inline constexpr const char* PlaybackTimelineRegistryKey = "Software\\Kestrova\\Playback";

// The pool size of a "PlaybackTimelineThreadCount" value: 0 or less gives 1, more than 64 gives 64.
int ClampTimelineThreads(std::int32_t Count);
// The process-wide timeline pool, created by the library start (CreateTimelineScheduler reads the
// setting, default 3) and freed by its stop; null outside that time.
void CreateTimelineScheduler();
void FreeTimelineScheduler();
TWorkerThreadsScheduler* TimelineScheduler();

class TPlaybackTimelineDataThread final : public TWorkerThread {
public:
    // Raises EArgumentError "Scheduler not supplied" without a pool (no library start).
    TPlaybackTimelineDataThread(TMediaVaultReader* MediaVaultReader, bool IdentifyFrameType,
                                TWorkerThreadsScheduler* Scheduler = TimelineScheduler(),
                                TClock& Clock = MonotonicClock());
    ~TPlaybackTimelineDataThread() override;

    // Queues the next pass while the scan is not over.
    void ResumeSearch();
    bool Searching() const { return searching_; }
    std::int64_t Position() const { return position_; }

    std::function<void(const TPlaybackTimelineRecordingData& Data)> OnData;
    std::function<void(std::int32_t Progress)> OnProgress;
    std::function<void()> OnEnded;

protected:
    void Execute() override;

private:
    void ReaderOpened(TObject* Sender);
    void Scan();
    void EmitRange();
    void ExtendRange(TMediaKind MediaKind, std::int32_t FrameType, TDateTime T);

    TMediaVaultReader* reader_;
    bool identifyFrameType_;
    TClock& clock_;
    // The end of a scan and a re-opening of the reader decide under stateLock_ whether the scan
    // goes on, so that records added while a pass ends are never left unscanned.
    std::mutex stateLock_;
    std::int64_t openings_ = 0; // guarded by stateLock_
    std::atomic<bool> searching_{true};
    std::atomic<std::int64_t> position_{0};
    // Pass state: touched by one pass at a time only.
    bool emitted_ = false;
    std::int64_t recordCount_ = 0;
    TDateTime lastTimestamp_ = -1.0;
    TMediaKind rangeMediaKind_ = mkVideo;
    std::int32_t rangeFrameType_ = -1;
    TDateTime rangeStart_ = -1.0;
    TDateTime rangeEnd_ = -1.0;
    TClockTime lastEmitTick_;
    std::int32_t lastProgress_ = 0;
};
