/*
 * Groups a reader's recorded frames into time ranges for a timeline, on a pool shared by all such
 * scans. Opening the reader starts the scan, which walks the records in order and extends an open
 * range until a gap, a type change or the passing of time closes it. A pass stops once it has
 * delivered a range, and the receiver calls ResumeSearch for the next one. Position and open range
 * live in members, so each pass continues where the previous one stopped. Once every record is
 * examined, progress 100 and the end are signalled.
 */
#include "playback/drivers/PlaybackTimelineDataThread.h"

#include "foundation/config/Config.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/LibraryProcs.h"
#include "playback/vault/MediaVault.h"

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<TWorkerThreadsScheduler> gTimelineScheduler;
// Lets other threads fetch the pool without touching the owning pointer; null before creation and
// after release.
std::atomic<TWorkerThreadsScheduler*> gTimelineSchedulerPtr{nullptr};

const bool kPlaybackTimelineDataThreadRegistered = [] {
    RegisterLibraryInitProc(&CreateTimelineScheduler);
    RegisterLibraryFinalizeProc(&FreeTimelineScheduler);
    return true;
}();

// E x 100 / Count rounded to the nearest integer, halves to even, in integers.
std::int32_t Percentage(std::int64_t Examined, std::int64_t Count) {
    if (Count <= 0)
        return 100;
    // 3 of 8 gives 37 remainder 4, a tie on an odd quotient, so 38; 1 of 8 gives 12 remainder 4
    // and stays 12.
    const std::int64_t Scaled = Examined * 100;
    std::int64_t Quotient = Scaled / Count;
    const std::int64_t Twice = 2 * (Scaled % Count);
    if (Twice > Count || (Twice == Count && Quotient % 2 != 0))
        ++Quotient;
    return std::int32_t(std::min<std::int64_t>(Quotient, 100));
}

} // namespace

int ClampTimelineThreads(std::int32_t Count) {
    return std::clamp(Count, 1, 64);
}

void CreateTimelineScheduler() {
    if (gTimelineScheduler)
        return;
    const int Threads = ClampTimelineThreads(ReadRegistryInteger(
        QString::fromLatin1(PlaybackTimelineRegistryKey), QStringLiteral("PlaybackTimelineThreadCount"), 3));
    gTimelineScheduler = std::make_unique<TWorkerThreadsScheduler>(
        Threads, tpLowest, QStringLiteral("Playback Timeline Scheduler"));
    gTimelineSchedulerPtr = gTimelineScheduler.get();
}

void FreeTimelineScheduler() {
    // Cleared before the pool is destroyed, so that later callers get null instead of a dying
    // pool.
    gTimelineSchedulerPtr = nullptr;
    gTimelineScheduler.reset();
}

TWorkerThreadsScheduler* TimelineScheduler() {
    return gTimelineSchedulerPtr;
}

TPlaybackTimelineDataThread::TPlaybackTimelineDataThread(TMediaVaultReader* MediaVaultReader,
                                                         bool IdentifyFrameType,
                                                         TWorkerThreadsScheduler* Scheduler, TClock& Clock)
    : TWorkerThread(Scheduler), reader_(MediaVaultReader), identifyFrameType_(IdentifyFrameType),
      clock_(Clock), lastEmitTick_(Clock.Now()) {
    reader_->OnOpen.Subscribe(TNotifyEvent::Of<&TPlaybackTimelineDataThread::ReaderOpened>(this));
}

TPlaybackTimelineDataThread::~TPlaybackTimelineDataThread() {
    // The reader must outlive this object. Unsubscribing comes first, so that an opening no longer
    // queues a pass while the thread is being ended.
    reader_->OnOpen.Unsubscribe(TNotifyEvent::Of<&TPlaybackTimelineDataThread::ReaderOpened>(this));
    Terminate();
}

void TPlaybackTimelineDataThread::ResumeSearch() {
    if (searching_)
        Work(0);
}

void TPlaybackTimelineDataThread::ReaderOpened(TObject*) {
    std::lock_guard guard(stateLock_);
    ++openings_;
    // A scan under way is not queued twice; the raised opening count tells it to go on.
    if (searching_.exchange(true))
        return;
    ResumeSearch();
}

void TPlaybackTimelineDataThread::Execute() {
    // A pass queued by the receiver of the last range finds the scan over: it has nothing to say.
    if (!searching_)
        return;
    Scan();
    if (!searching_ && !Terminated()) {
        if (OnProgress)
            OnProgress(100);
        if (OnEnded)
            OnEnded();
    }
}

void TPlaybackTimelineDataThread::Scan() {
    emitted_ = false;
    // Taken before the record count: an opening in between then costs at most one extra pass,
    // while the reverse order could miss its records.
    std::int64_t Openings;
    {
        std::lock_guard guard(stateLock_);
        Openings = openings_;
    }
    reader_->Lock();
    recordCount_ = reader_->RecordCount();
    reader_->Unlock();
    std::int64_t Position = position_;
    while (!emitted_ && !Terminated() && Position <= recordCount_ - 1) {
        TMediaVaultRecord Record;
        const TMediaVaultReadResult Result = reader_->RetrieveRecord(
            Position, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo, Record, rmRecordOnly);
        if (Result == rrErrorReading) {
            // An unreadable record ends the open range and is skipped on the next pass.
            if (rangeStart_ == -1.0)
                position_ = ++Position;
            else
                EmitRange();
            continue;
        }
        const TDateTime T = Record.Timestamp;
        if (lastTimestamp_ == -1.0)
            lastTimestamp_ = T;
        // After a record at 10:00:05, one at 10:00:06 continues the range; one at 10:00:07, or in
        // an earlier second, breaks it.
        const bool Continuous = SameDateTimeToSecond(T, lastTimestamp_) ||
                                SameDateTimeToSecond(T, IncMilliSecond(lastTimestamp_, 1000));
        // The one second limit makes a long unbroken recording arrive in pieces. With no range
        // open, EmitRange does nothing.
        if (!Continuous || clock_.ElapsedMs(lastEmitTick_) >= 1000 ||
            (identifyFrameType_ &&
             (Record.FrameType != rangeFrameType_ || Record.MediaKind != rangeMediaKind_)))
            EmitRange();
        // The record that closed a range opens the next one.
        ExtendRange(Record.MediaKind, Record.FrameType, T);
        lastTimestamp_ = T;
        position_ = ++Position;
    }
    // If the last record closed a range, this delivers the range it opened, so the final pass can
    // deliver two.
    if (Position >= recordCount_) {
        EmitRange();
        // A reader opened again during this pass may hold records past the count read above: the
        // scan goes on instead of ending, which ReaderOpened, seeing it still searching, left to us.
        std::lock_guard guard(stateLock_);
        // Under the lock ReaderOpened takes, an opening is either counted here or finds the search
        // over and queues a pass itself.
        if (openings_ == Openings)
            searching_ = false;
        else
            Work(0);
    }
}

void TPlaybackTimelineDataThread::ExtendRange(TMediaKind MediaKind, std::int32_t FrameType, TDateTime T) {
    rangeMediaKind_ = MediaKind;
    rangeFrameType_ = FrameType;
    // -1.0 marks an unset time. A range of one record has no end until EmitRange copies its start.
    if (rangeStart_ != -1.0)
        rangeEnd_ = T;
    else
        rangeStart_ = T;
}

void TPlaybackTimelineDataThread::EmitRange() {
    if (rangeStart_ == -1.0)
        return;
    if (rangeEnd_ == -1.0)
        rangeEnd_ = rangeStart_;
    TPlaybackTimelineRecordingData Range;
    Range.MediaKind = rangeMediaKind_;
    Range.FrameType = rangeFrameType_;
    Range.StartTime = rangeStart_;
    Range.EndTime = rangeEnd_;
    const std::int64_t Position = position_;
    // The record at position_ has already been read: closing at index 4 of 10 counts 5, or 50
    // percent. At the end position_ equals the count.
    const std::int64_t Examined = Position < recordCount_ ? Position + 1 : recordCount_;
    const std::int32_t Progress = Percentage(Examined, recordCount_);
    if (Progress != lastProgress_) {
        lastProgress_ = Progress;
        if (OnProgress)
            OnProgress(Progress);
    }
    emitted_ = true;
    rangeStart_ = -1.0;
    rangeEnd_ = -1.0;
    lastEmitTick_ = clock_.Now();
    // Last: the receiver may queue the next pass at once.
    if (OnData)
        OnData(Range);
}
