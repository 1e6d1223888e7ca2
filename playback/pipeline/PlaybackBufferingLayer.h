// TPlaybackBufferingLayer: the stage that reads ahead during normal-speed playback. It keeps a
// window of answered frames, ordered by record number, around the frame last asked for; it
// answers frame requests from that window at once and after every answer asks the driver for the
// frames that follow in the direction of play until the window holds BufferSize frames.
//
// Contract:
//  1. Main thread only, like every stage (see TPlaybackTransportLayer).
//  2. A request for a buffered frame is answered before GetFrame returns, through the most
//     derived DoPlaybackFrameReceived, and its ID is no longer pending at the driver. Any other
//     request is answered later, when its frame arrives; callers waiting for the same frame are
//     answered by its one arrival, the later one first, with errors too.
//  3. Answers without a frame (session not open, read or database error) go to the waiting callers
//     and are never stored.
//  4. Opening or closing a session empties the window, the frames in flight and the waiting
//     requests and cancels the read-ahead requests, since record numbers of another session would
//     match old frames; an extended session keeps them. Switching buffering off keeps them too.
#pragma once

#include "playback/pipeline/PlaybackBookmarkLayer.h"
#include "playback/types/Int64List.h"

// The frames the read-ahead window may hold, the current one included (1..1000, 100 by default).
std::int32_t BufferSize();
void SetBufferSize(std::int32_t Size);
// Reads the user setting "BufferSize" under "Software\Kestrova\Playback"; the library start runs
// it.
void ReadBufferSize();

// Answered frames sorted by frame number.
class TPlaybackDataBuffer : public TSimpleDataList<TPlaybackData> {
public:
    TPlaybackDataBuffer() { SetSorted(true); }
    int Compare(const TPlaybackData& A, const TPlaybackData& B) const override;
    using TSimpleDataList::Add;
    int Add(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata, const QByteArray& Data);
    // The position of frame Index, or -1.
    int Locate(std::int64_t Index) const;
};

class TPlaybackBufferingLayer : public TPlaybackSnapshotLayer {
public:
    void GetFrame(std::int32_t RequestID, std::int64_t Index) override;
    void GetFrameMetadata(std::int32_t RequestID, std::int64_t Index) override;

    bool BufferingEnabled = true;
    std::int64_t CurrentIndex() const { return currentIndex_; }
    TPlaybackDirection Direction() const { return direction_; }
    const TPlaybackDataBuffer& Buffer() const { return buffer_; }

protected:
    void DoPlaybackFrameReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                 const TPlaybackMetadata& Metadata, const QByteArray& Data) override;
    void DoPlaybackSessionOpened() override;
    void DoPlaybackSessionClosed() override;

private:
    void RequestReadAhead(std::int64_t Index);
    void StoreFrame(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata, const QByteArray& Data);
    void FillBuffer();
    void ResetWindow();

    TPlaybackDataBuffer buffer_;
    TPlaybackRequestList readAheadRequests_;
    TInt64List requestedFrames_;
    TPlaybackRequestDataList waitingRequests_;
    std::int64_t currentIndex_ = -1;
    TPlaybackDirection direction_ = pdForward;
};
