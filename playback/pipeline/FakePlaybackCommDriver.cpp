/*
 * Answers playback requests from the frames in memory. Opening or extending a session runs
 * Describe, which has Hold choose the window first_ and count_ over Frames; session frame numbers
 * are relative to that window. Each Get call packs its arguments into a TRequest for Receive,
 * which logs it and either parks it in Held or passes it to Raise. Raise works out the answer when
 * it is released, not when it was asked, so session state, Frames and scripted errors changed in
 * between show in it.
 */
#include "playback/pipeline/FakePlaybackCommDriver.h"

#include "platform/base/Rounding.h"

#include <algorithm>
#include <cmath>

TFakePlaybackCommDriver::~TFakePlaybackCommDriver() {
    ClearEvents();
}

void TFakePlaybackCommDriver::Connect() {
    LoginOKEvent();
}

void TFakePlaybackCommDriver::Disconnect() {
    if (SessionOpen())
        PlaybackSessionClosedEvent();
    DisconnectEvent();
}

// Starts from the whole recording and narrows it only for a period with both dates set and no
// SecondsAgo. With a frame a second, key frames every 10 and a period from second 5 to 25.5,
// first_ becomes 10 and count_ 16 (frames 10 to 25).
void TFakePlaybackCommDriver::Hold(const TPlaybackTimePeriod& Period) {
    first_ = 0;
    count_ = std::int64_t(Frames.size());
    if (Period.SecondsAgo > 0 || Period.InitialDate <= 0 || Period.FinalDate <= 0)
        return;
    // The day comes from InitialDate and the time of day from InitialTime; a time of zero or below
    // means midnight.
    const TDateTime initial =
        std::trunc(Period.InitialDate) + (Period.InitialTime > 0 ? Frac(Period.InitialTime) : 0);
    const TDateTime final = Period.FinalTimestamp();
    const std::int64_t all = std::int64_t(Frames.size());
    first_ = 0;
    while (first_ < all && !(Frames[std::size_t(first_)].KeyFrame && RecordedTime(first_) >= initial))
        ++first_;
    // Counting stops at the first frame past the end, so with a clock set back later frames are
    // left out even if their times fit. Without a suitable key frame first_ equals all and the
    // window is empty.
    count_ = 0;
    while (first_ + count_ < all && RecordedTime(first_ + count_) <= final)
        ++count_;
}

void TFakePlaybackCommDriver::Describe() {
    TPlaybackSessionInfo& info = MutableSessionInfo();
    // Must come first: Count and TimeOf below read the window it sets.
    Hold(info.Data.TimePeriod);
    info.Data.MediaKind = MediaKind;
    info.RecordCount = std::int32_t(Count());
    info.FirstTimestamp = Count() == 0 ? 0 : TimeOf(0);
    info.LastTimestamp = Count() == 0 ? 0 : TimeOf(Count() - 1);
}

void TFakePlaybackCommDriver::OpenPlaybackSession(const TPlaybackSessionData& Data) {
    // Returns before the session info is touched, so an earlier description and window stay as
    // they were.
    if (FailOpen) {
        PlaybackMsgEvent(pmError, QStringLiteral("The recordings cannot be opened"));
        return;
    }
    // Stored before Describe, which takes the period from it.
    MutableSessionInfo().Data = Data;
    Describe();
    PlaybackSessionOpenedEvent();
}

void TFakePlaybackCommDriver::ExtendPlaybackSession(bool, TDateTime) {
    // The arguments are ignored; the window is recomputed from Frames and the stored period, so a
    // test lengthens a recording by appending frames before this call.
    Describe();
    PlaybackSessionUpdatedEvent();
}

void TFakePlaybackCommDriver::ClosePlaybackSession() {
    PlaybackSessionClosedEvent();
}

void TFakePlaybackCommDriver::GetFrame(std::int32_t RequestID, std::int64_t Index) {
    Receive({rkFrame, RequestID, Index, 0});
}

void TFakePlaybackCommDriver::GetFrameMetadata(std::int32_t RequestID, std::int64_t Index) {
    Receive({rkFrameMetadata, RequestID, Index, 0});
}

void TFakePlaybackCommDriver::GetNextKeyFrameIndex(std::int32_t RequestID, std::int64_t Index,
                                                   TPlaybackRecordLocateMethod Method) {
    Receive({rkKeyFrameIndex, RequestID, Index, 0, Method});
}

void TFakePlaybackCommDriver::GetFrameIndexMetadata(std::int32_t RequestID, TDateTime Timestamp,
                                                    TPlaybackRecordLocateMethod Method, bool KeyFrameOnly) {
    Receive({rkFrameIndex, RequestID, -1, Timestamp, Method, KeyFrameOnly});
}

void TFakePlaybackCommDriver::GetSnapshot(std::int32_t RequestID, TDateTime Timestamp, std::int32_t,
                                          std::int32_t) {
    Receive({rkSnapshot, RequestID, -1, Timestamp});
}

void TFakePlaybackCommDriver::Receive(const TRequest& Request) {
    Log.push_back(Request);
    if (HoldAnswers)
        Held.push_back(Request);
    else
        Raise(Request);
}

void TFakePlaybackCommDriver::Answer(std::size_t Position) {
    if (Position >= Held.size())
        return;
    // A copy, because erasing destroys or overwrites the element a reference would point to.
    const TRequest request = Held[Position];
    Held.erase(Held.begin() + std::ptrdiff_t(Position));
    Raise(request);
}

void TFakePlaybackCommDriver::AnswerAll() {
    while (!Held.empty())
        Answer(0);
}

// Positions are ascending and hold until the next Answer, which moves later ones down: of 1 and 3,
// the second is at 2 once 1 is answered.
std::vector<std::size_t> TFakePlaybackCommDriver::HeldFor(TRequestKind Kind, std::int64_t Index) const {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < Held.size(); ++i) {
        if (Held[i].Kind == Kind && Held[i].Index == Index)
            positions.push_back(i);
    }
    return positions;
}

std::vector<std::int64_t> TFakePlaybackCommDriver::RequestedFrames() const {
    std::vector<std::int64_t> frames;
    for (const TRequest& request : Log) {
        if (request.Kind == rkFrame)
            frames.push_back(request.Index);
    }
    return frames;
}

TDateTime TFakePlaybackCommDriver::RecordedTime(std::int64_t Recorded) const {
    // Times needs an entry for each of Frames; the index is not checked.
    if (!Times.empty())
        return Times[std::size_t(Recorded)];
    // TDateTime counts days, hence 86400 seconds: at 25 frames per second, frame 50 lies 2 seconds
    // after FirstTime. The max keeps a rate of zero from dividing.
    return FirstTime + double(Recorded) / std::max(1, FramesPerSecond) / 86400.0;
}

TDateTime TFakePlaybackCommDriver::TimeOf(std::int64_t Index) const {
    return RecordedTime(first_ + Index);
}

TPlaybackMetadata TFakePlaybackCommDriver::MetadataOf(std::int64_t Index) const {
    TPlaybackMetadata metadata;
    metadata.Clear();
    metadata.FrameNum = Index;
    // Outside the window only the frame number is filled in, and Record is not reached.
    if (Index < 0 || Index >= Count())
        return metadata;
    metadata.FrameType = Record(Index).FrameType;
    metadata.Timestamp = TimeOf(Index);
    metadata.FPS = FramesPerSecond;
    // A frame of memory passes its watermark check; its neighbours' times are known.
    metadata.Watermark = true;
    // Neighbours are looked up within the window, so its first frame gets no prior time even when
    // an earlier frame was recorded.
    if (Index > 0)
        metadata.PriorTimestamp = TimeOf(Index - 1);
    if (Index + 1 < Count())
        metadata.NextTimestamp = TimeOf(Index + 1);
    return metadata;
}

std::int64_t TFakePlaybackCommDriver::LocateKeyFrame(std::int64_t Index,
                                                     TPlaybackRecordLocateMethod Method) const {
    const std::int64_t way = Method == rlmNext ? 1 : -1;
    // The walk starts at Index itself, so a key frame finds itself. With key frames 0 and 10,
    // Index 7 gives 10 for rlmNext and 0 otherwise.
    for (std::int64_t key = Index; key >= 0 && key < Count(); key += way) {
        if (Record(key).KeyFrame)
            return key;
    }
    return -1;
}

std::int64_t TFakePlaybackCommDriver::LocateTime(TDateTime Timestamp, TPlaybackRecordLocateMethod Method,
                                                 bool KeyFrameOnly) const {
    std::int64_t found = -1;
    // The rlmPrior scan runs to the end because Times may step back: for times 1, 2, 3, 2 and a
    // sought 2 it gives frame 3, while rlmNext gives frame 1.
    for (std::int64_t i = 0; i < Count(); ++i) {
        if (KeyFrameOnly && !Record(i).KeyFrame)
            continue;
        if (Method == rlmNext && TimeOf(i) >= Timestamp)
            return i;
        if (Method == rlmPrior && TimeOf(i) <= Timestamp)
            found = i;
    }
    if (found >= 0 || Times.empty())
        return found;
    // Past the last frame, or before the first, the vault's nearest end.
    for (std::int64_t i = 0; i < Count(); ++i) {
        // rlmNext searches from the last frame backwards, rlmPrior from the first onwards, so
        // KeyFrameOnly gets the key frame closest to that end.
        const std::int64_t at = Method == rlmNext ? Count() - 1 - i : i;
        if (!KeyFrameOnly || Record(at).KeyFrame)
            return at;
    }
    return -1;
}

void TFakePlaybackCommDriver::Raise(const TRequest& Request) {
    const bool exists = Request.Index >= 0 && Request.Index < Count();
    const auto error = FrameErrors.find(Request.Index);
    // A closed session outranks a scripted error, which outranks the range check, so FrameErrors
    // also applies to frames outside the window.
    const TPlaybackErrorCode frameError =
        !SessionOpen()
            ? peSessionNotOpened
            : (error != FrameErrors.end() ? error->second : (exists ? peNone : peErrorReadingFrame));
    switch (Request.Kind) {
    case rkFrame: {
        // Errors without a frame carry a cleared metadata with the frame asked for.
        TPlaybackMetadata metadata = MetadataOf(Request.Index);
        QByteArray data;
        // Codes of other classes still deliver the metadata and, for an existing frame, its bytes.
        if (ClassifyPlaybackErrorCode(frameError) == 1) {
            metadata.Clear();
            metadata.FrameNum = Request.Index;
        } else if (exists) {
            data = Record(Request.Index).Data;
        }
        PlaybackFrameReceivedEvent(frameError, Request.RequestID, metadata, data);
        return;
    }
    case rkFrameMetadata:
        PlaybackFrameMetadataReceivedEvent(frameError, Request.RequestID, MetadataOf(Request.Index));
        return;
    case rkKeyFrameIndex: {
        // Scripted answers come before the session and range checks, so they are given even with
        // no session open.
        const auto fixed = KeyFrameAnswers.find(Request.Index);
        if (fixed != KeyFrameAnswers.end()) {
            PlaybackKeyFrameIndexReceivedEvent(peNone, Request.RequestID, fixed->second);
            return;
        }
        if (!SessionOpen() || !exists) {
            PlaybackKeyFrameIndexReceivedEvent(SessionOpen() ? peErrorReadingFrame : peSessionNotOpened,
                                               Request.RequestID, -1);
            return;
        }
        // Finding no key frame is not an error here: -1 goes out with peNone.
        PlaybackKeyFrameIndexReceivedEvent(peNone, Request.RequestID,
                                           LocateKeyFrame(Request.Index, Request.Method));
        return;
    }
    case rkFrameIndex: {
        const std::int64_t found =
            SessionOpen() ? LocateTime(Request.Timestamp, Request.Method, Request.KeyFrameOnly) : -1;
        TPlaybackMetadata metadata = MetadataOf(found);
        if (found < 0)
            metadata.Clear();
        PlaybackFrameIndexMetadataReceivedEvent(!SessionOpen() ? peSessionNotOpened
                                                               : (found < 0 ? peErrorReadingFrame : peNone),
                                                Request.RequestID, metadata);
        return;
    }
    case rkSnapshot:
        // Raised without a session check; the bytes are the request number as text, "12" for
        // request 12, so a test can match picture to request.
        PlaybackSnapshotReceivedEvent(srNone, Request.RequestID, Request.Timestamp,
                                      QByteArray::number(Request.RequestID));
        return;
    }
}
