/*
 * Examines the records of a period one by one and turns the engine's results into items of
 * per-second motion levels. Search holds a record without motion in pending_ until either motion
 * follows within GroupSeconds, which gives it to the group with its index, or it grows too old and
 * is added without one. Both ways end in AddToSegment, which extends segment_ second by second,
 * and EmitSegment hands it to the handler and starts afresh. The gate and the terminate flag are
 * checked before each record.
 */
#include "playback/search/PlaybackMotionSearchThread.h"

#include "foundation/threads/Clock.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/WholeSeconds.h"
#include "playback/vault/MediaVault.h"

#include <cstdlib>

namespace {

// Interval in ms after which progress is reported again, and after which an item being built is
// reported even though it could still grow.
constexpr std::int64_t ReportInterval = 1000;
// Records within this many seconds (rounded) of motion belong to its group.
constexpr std::int64_t GroupSeconds = 4;

// The distance between two moments in seconds, rounded to the nearest whole number (halves to the
// even neighbour).
std::int64_t RoundedSecondsBetween(TDateTime A, TDateTime B) {
    const std::int64_t Ms = std::llabs(DateTimeToMilliseconds(A) - DateTimeToMilliseconds(B));
    std::int64_t Seconds = Ms / 1000;
    const std::int64_t Rest = Ms % 1000;
    // Halves go to the even neighbour: 2500 ms gives 2 and 3500 ms gives 4. With GroupSeconds at
    // 4, a record therefore stays near motion up to 3499 ms away and is outside from 3500 ms on.
    if (Rest > 500 || (Rest == 500 && Seconds % 2 != 0))
        ++Seconds;
    return Seconds;
}

// The negative start time is the mark SegmentEmpty looks for, so a segment counts as begun only
// once StartSegment has stored a real time.
TPlaybackMotionSearchData EmptySegment() {
    TPlaybackMotionSearchData Segment;
    Segment.StartTime = -1.0;
    Segment.EndTime = -1.0;
    return Segment;
}

} // namespace

TPlaybackMotionSearchThread::TPlaybackMotionSearchThread(TMediaVault& MediaVault, const QString& Areas,
                                                         const TPlaybackMotionSearchConfigData& Data)
    : TPlaybackMotionSearchThread(MediaVault, Areas, Data, MonotonicClock()) {}

// Takes a sub-reader from the vault at once, so even a thread that is never started holds one
// until its destructor runs. The clock is kept by reference and must outlive the thread.
TPlaybackMotionSearchThread::TPlaybackMotionSearchThread(TMediaVault& MediaVault, const QString& Areas,
                                                         const TPlaybackMotionSearchConfigData& Data,
                                                         const TClock& Clock)
    : TSimpleThread(QStringLiteral("Playback Motion Search")), vault_(MediaVault),
      reader_(MediaVault.Reader().NewSubReader(-1, -1)), clock_(Clock), areas_(Areas), config_(Data),
      engine_(std::make_unique<TMotionDetectionEngine>()), segment_(EmptySegment()) {
    engine_->SetAreas(Areas);
    engine_->AreaMode = MotionAreaModeInside;
    engine_->Sensitivity = Data.Sensitivity;
    engine_->KeyFrameOnly = Data.KeyFrameOnly;
    emitTick_ = clock_.Now();
    ResumeSearch();
}

// Terminate comes before ResumeSearch so that a search woken at the gate finds the flag set and
// leaves. Only after WaitFor may the reader, the engine and the pending records be touched here,
// since until then the search thread uses them.
TPlaybackMotionSearchThread::~TPlaybackMotionSearchThread() {
    Terminate();
    ResumeSearch();
    WaitFor();
    ReleaseReader();
    engine_.reset();
    ClearPending();
}

void TPlaybackMotionSearchThread::ResumeSearch() {
    {
        // Changing the flag under the lock keeps a waiter from missing the notification between
        // testing its condition and going to sleep.
        std::lock_guard Guard(gateLock_);
        gateOpen_ = true;
    }
    gateChanged_.notify_all();
}

bool TPlaybackMotionSearchThread::WaitForGate() {
    std::unique_lock Guard(gateLock_);
    gateChanged_.wait(Guard, [this] { return gateOpen_ || Terminated(); });
    // Termination wins over an open gate: the caller must stop on false even though nothing holds
    // the search.
    return !Terminated();
}

void TPlaybackMotionSearchThread::ReleaseReader() {
    // Both Execute and the destructor come here; the null pointer left by the first call makes the
    // second do nothing.
    if (reader_ == nullptr)
        return;
    vault_.Reader().ReleaseSubReader(reader_);
    reader_ = nullptr;
}

void TPlaybackMotionSearchThread::Execute() {
    ApplyCurrentThreadPriority(tpLowest);
    try {
        Search();
    } catch (...) {
        // A handler that raised ends the search; the thread itself must not end the process.
    }
    engine_->FreePictures();
    // Released before OnEnded, so a handler told of the end already finds the sub-reader given
    // back.
    ReleaseReader();
    if (!Terminated() && OnEnded)
        OnEnded(this);
}

bool TPlaybackMotionSearchThread::PeriodHasRecords(std::int64_t First, std::int64_t Last) {
    // First lies after Last when the period falls inside a gap or its start is later than its end.
    if (First < 0 || Last < 0 || First > Last)
        return false;
    // Two different indexes need no look at the times; a single one may be the result of clamping
    // and is checked below.
    if (First != Last)
        return true;
    // Locating clamps to the first or the last record of the session, so a period that lies
    // wholly before or after the recording finds one record outside it.
    TMediaVaultRecord Record;
    if (reader_->RetrieveRecord(First, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo, Record,
                                rmRecordOnly) != rrOK)
        return true; // the search itself reports the record it cannot read
    const std::int64_t At = DateTimeToMilliseconds(Record.Timestamp);
    if (At < DateTimeToMilliseconds(config_.InitialTime))
        return false;
    // The end is also compared by whole second, so a record at 10:00:05.400 still belongs to a
    // period ending at 10:00:05.000.
    return At <= DateTimeToMilliseconds(config_.FinalTime) ||
           SameDateTimeToSecond(Record.Timestamp, config_.FinalTime);
}

void TPlaybackMotionSearchThread::Search() {
    const std::int64_t First = reader_->LocateRecord(config_.InitialTime, rlmNext);
    const std::int64_t Last = reader_->LocateRecord(config_.FinalTime, rlmPrior);
    if (!PeriodHasRecords(First, Last))
        return;
    const std::int64_t Total = Last - First + 1;

    bool InGroup = false;
    TDateTime LastMotionTime = 0;
    std::int64_t Count = 0;
    auto ProgressTick = clock_.Now();
    TMediaVaultRecord Record;
    for (std::int64_t i = First; i <= Last && !Terminated(); ++i) {
        if (!WaitForGate())
            return;
        switch (reader_->RetrieveRecord(i, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo,
                                        Record, rmRecordAndData)) {
        case rrOK:
            break;
        case rrErrorReading:
            if (OnError)
                OnError(this, MotionSearchReadError);
            return;
        case rrErrorDecrypting:
            if (OnError)
                OnError(this, MotionSearchDecryptionError);
            return;
        }
        const TDateTime T = Record.Timestamp;
        // Queued before detection with level 0; the real level is filled in through
        // pending_.back() below. This way the record is already among the pending ones if it turns
        // out to show motion.
        if (!InGroup)
            AddPending(0, T, i);

        TVideoFrame Frame;
        // Points into Record's own buffer, so the frame may be used only until the next
        // RetrieveRecord refills it.
        Frame.Data = reinterpret_cast<const std::uint8_t*>(Record.DataStream.constData());
        Frame.Len = std::int32_t(Record.DataStream.size());
        Frame.FrameType = Record.VideoFrameType();
        Frame.Timestamp = T;
        const TMotionDetectionResult Result = engine_->DetectMotion(Frame);
        if (!InGroup)
            pending_.back().Amount = Result.AmountMotion;

        if (!InGroup) {
            if (Result.HasMotion()) {
                InGroup = true;
                LastMotionTime = T;
                // Adds the waiting records and the current one, which was queued above, so it must
                // not be added again here.
                FlushAllPending();
            }
        } else if (Result.HasMotion() || RoundedSecondsBetween(LastMotionTime, T) < GroupSeconds) {
            AddToSegment(true, Result.AmountMotion, T, i);
            if (Result.HasMotion())
                LastMotionTime = T;
        } else {
            // The first record too far from the last motion ends the group and waits like any
            // other, since new motion may still follow it. It was not queued above because the
            // group was still open then, hence its level is passed directly.
            InGroup = false;
            AddPending(Result.AmountMotion, T, i);
        }

        ++Count;
        if (clock_.ElapsedMs(ProgressTick) > ReportInterval) {
            if (OnProgress)
                OnProgress(this, {Count, Total});
            ProgressTick = clock_.Now();
        }
    }
    // Also reached when the loop condition sees the terminate flag; Count is then below Total, and
    // the item built so far is still reported.
    if (OnProgress)
        OnProgress(this, {Count, Total});
    EmitSegment();
}

void TPlaybackMotionSearchThread::AddPending(std::uint8_t Amount, TDateTime T, std::int64_t Index) {
    // Older records leave before the new one enters, which keeps the queue in recorded order and
    // what reaches the segment in time order.
    FlushPending(T);
    pending_.push_back({Index, T, Amount});
}

void TPlaybackMotionSearchThread::FlushPending(TDateTime T) {
    for (auto It = pending_.begin(); It != pending_.end();) {
        if (RoundedSecondsBetween(It->Timestamp, T) >= GroupSeconds) {
            // No motion came in time, so the record contributes its level but not its index.
            AddToSegment(false, It->Amount, It->Timestamp, It->Index);
            It = pending_.erase(It);
        } else {
            ++It;
        }
    }
}

void TPlaybackMotionSearchThread::FlushAllPending() {
    for (const TPendingEntry& Entry : pending_)
        AddToSegment(true, Entry.Amount, Entry.Timestamp, Entry.Index);
    ClearPending();
}

void TPlaybackMotionSearchThread::ClearPending() {
    pending_.clear();
}

void TPlaybackMotionSearchThread::StartSegment(bool WithIndex, std::uint8_t Amount, TDateTime T,
                                               std::int64_t Index) {
    // Begins with one level byte for the second of T. Each index is followed by a comma, the last
    // one too, as in "7,8,".
    segment_.StartTime = T;
    segment_.EndTime = T;
    segment_.MotionData = QByteArray(1, char(Amount));
    segment_.MotionFrames = WithIndex ? QString::number(Index) + u',' : QString();
    segmentEndSecond_ = WholeSecond(T);
}

void TPlaybackMotionSearchThread::AddToSegment(bool WithIndex, std::uint8_t Amount, TDateTime T,
                                               std::int64_t Index) {
    if (SegmentEmpty()) {
        StartSegment(WithIndex, Amount, T, Index);
        return;
    }
    const std::int64_t Second = WholeSecond(T);
    if (Second == segmentEndSecond_) {
        // One level stands for the whole second, the highest seen: 0 followed by 20 leaves 20. The
        // cast to unsigned matters because char may be signed, and a level above 127 would then
        // compare as negative.
        auto& LastLevel = segment_.MotionData.back();
        LastLevel = char(std::max(std::uint8_t(LastLevel), Amount));
        segment_.EndTime = T;
        if (WithIndex)
            segment_.MotionFrames += QString::number(Index) + u',';
    } else if (Second == segmentEndSecond_ + 1) {
        // Exactly one byte per new second keeps the length of MotionData equal to the seconds
        // covered.
        segment_.MotionData.append(char(Amount));
        segment_.EndTime = T;
        segmentEndSecond_ = Second;
        if (WithIndex)
            segment_.MotionFrames += QString::number(Index) + u',';
    } else {
        // A gap (or a step back) in recorded time: the item ends where the recording did.
        EmitSegment();
        StartSegment(WithIndex, Amount, T, Index);
    }
    // A record that opens an empty segment returned earlier, so this test waits for the next one;
    // a record that opens a segment after a gap does get here.
    if (clock_.ElapsedMs(emitTick_) > ReportInterval)
        EmitSegment();
}

void TPlaybackMotionSearchThread::EmitSegment() {
    if (SegmentEmpty())
        return;
    if (OnMotionData)
        OnMotionData(this, segment_);
    // Cleared only after the handler returns, as it receives a reference to this very segment; a
    // handler that needs the data later must copy it.
    segment_ = EmptySegment();
    emitTick_ = clock_.Now();
}
