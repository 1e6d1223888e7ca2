// TPlaybackMotionSearchThread: the "Playback Motion Search" thread of a local motion search. It
// reads every video record of a period through its own sub-reader of a media vault, hands each to a
// TMotionDetectionEngine and reports per-second motion levels over runs of recorded time, with the
// record indexes of the frames in and around motion.
//
// Contract:
//  1. Ownership and threads: the creator (the local playback driver, on its owner thread) creates
//     the thread suspended, sets the four handlers and calls `Start`; it frees the thread to stop a
//     search. The engine and the pending records belong to the search thread alone. The sub-reader
//     is made in the constructor and released back to the vault's reader when the search ends (or
//     in the destructor when the search never ran), so the vault must outlive the thread.
//  2. The handlers run on the search thread, in this order: any number of `OnMotionData` and
//     `OnProgress`, at most one `OnError`, then `OnEnded` unless the thread was told to terminate.
//     A handler that needs the owner thread posts itself there.
//  3. Periods: First is the first record at or after the start, Last the last one at or before
//     the end; the search examines Last - First + 1 records, and progress counts them. A period
//     without records (before the first, after the last, or inside a gap) reports no progress and
//     no data, and still ends with `OnEnded`.
//  4. Failures: a record that cannot be read (OnError 1) or deciphered (OnError 2) ends the search
//     without the closing progress and without the item being built. Frames that cannot be decoded
//     give no motion. Nothing raises to the creator.
//  5. Items (`OnMotionData`) come in time order; one item covers consecutive whole seconds (cut as
//     the timeline cuts them, WholeSeconds.h), so its `MotionData` holds exactly one level per second
//     from the second of `StartTime` to that of `EndTime`. A gap of two or more seconds in the
//     recording, or one second of wall time since the last item, ends an item, so two consecutive
//     items may both carry a level for the same second. Records without motion that wait to learn
//     whether motion follows (up to about 4 seconds of recorded time) are dropped at the end of the
//     search: consumers see nothing of them.
//  6. Timing: progress at most about once a second, items at least once a second while levels
//     accumulate, both measured on the clock given to the constructor (the monotonic clock unless a
//     test passes its own).
#pragma once

#include "foundation/threads/SimpleThread.h"
#include "platform/base/DateTime.h"
#include "platform/base/Method.h"
#include "playback/drivers/PlaybackCommDriver.h"
#include "playback/search/MotionDetectionEngine.h"
#include "playback/types/PlaybackLibrary.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class TClock;
class TMediaVault;
class TMediaVaultReader;

using TMotionSearchDataEvent = TMethod<void(TObject* Sender, const TPlaybackMotionSearchData& Data)>;
using TMotionSearchProgressEvent =
    TMethod<void(TObject* Sender, const TPlaybackMotionSearchProgress& Progress)>;
// Codes as the driver's (`MotionSearchReadError`, `MotionSearchDecryptionError`).
using TMotionSearchErrorEvent = TMethod<void(TObject* Sender, std::int32_t Code)>;

class TPlaybackMotionSearchThread : public TSimpleThread {
public:
    // Raises what the vault's reader raises when it cannot make a sub-reader (out of memory).
    TPlaybackMotionSearchThread(TMediaVault& MediaVault, const QString& Areas,
                                const TPlaybackMotionSearchConfigData& Data);
    TPlaybackMotionSearchThread(TMediaVault& MediaVault, const QString& Areas,
                                const TPlaybackMotionSearchConfigData& Data, const TClock& Clock);
    // Stops the search (it checks before each record), waits for it and frees what it holds.
    ~TPlaybackMotionSearchThread() override;

    // Lets a held search go on. The gate opens at creation, and nothing closes it.
    void ResumeSearch();

    const QString& Areas() const { return areas_; }
    const TPlaybackMotionSearchConfigData& Config() const { return config_; }
    // The engine, for its settings; it belongs to the search thread once the thread runs.
    TMotionDetectionEngine& Engine() { return *engine_; }

    TMotionSearchDataEvent OnMotionData;
    TMotionSearchProgressEvent OnProgress;
    TMotionSearchErrorEvent OnError;
    TNotifyEvent OnEnded;

protected:
    void Execute() override;

private:
    struct TPendingEntry {
        std::int64_t Index = 0;
        TDateTime Timestamp = 0;
        std::uint8_t Amount = 0;
    };

    void Search();
    bool WaitForGate();
    bool PeriodHasRecords(std::int64_t First, std::int64_t Last);
    void ReleaseReader();
    void AddPending(std::uint8_t Amount, TDateTime T, std::int64_t Index);
    void FlushPending(TDateTime T);
    void FlushAllPending();
    void ClearPending();
    void AddToSegment(bool WithIndex, std::uint8_t Amount, TDateTime T, std::int64_t Index);
    void StartSegment(bool WithIndex, std::uint8_t Amount, TDateTime T, std::int64_t Index);
    void EmitSegment();
    bool SegmentEmpty() const { return segment_.StartTime < 0; }

    TMediaVault& vault_;
    TMediaVaultReader* reader_;
    const TClock& clock_;
    QString areas_;
    TPlaybackMotionSearchConfigData config_;
    std::mutex gateLock_;
    std::condition_variable gateChanged_;
    bool gateOpen_ = false;
    std::deque<TPendingEntry> pending_;
    std::unique_ptr<TMotionDetectionEngine> engine_;
    TPlaybackMotionSearchData segment_;
    std::int64_t segmentEndSecond_ = 0;
    std::chrono::nanoseconds emitTick_{};
};
