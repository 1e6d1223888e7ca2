// TFakePlaybackCommDriver: a playback driver over frames held in memory, for the pipeline's tests
// and benchmarks. Its answers are raised like a real driver's (delivered later, on the owner
// thread), either at once or only when the caller releases them, in any order, so tests can
// script late, reordered and failing answers.
//
// Contract: owner thread only, like every driver; nothing raises.
#pragma once

#include "playback/drivers/PlaybackCommDriver.h"

#include <QByteArray>
#include <cstdint>
#include <map>
#include <vector>

class TFakePlaybackCommDriver final : public TPlaybackCommDriver {
public:
    struct TFrame {
        QByteArray Data;
        std::int32_t FrameType = 0;
        bool KeyFrame = false;
    };
    enum TRequestKind { rkFrame, rkFrameMetadata, rkKeyFrameIndex, rkSnapshot, rkFrameIndex };
    struct TRequest {
        TRequestKind Kind = rkFrame;
        std::int32_t RequestID = -1;
        std::int64_t Index = -1;
        TDateTime Timestamp = 0;
        TPlaybackRecordLocateMethod Method = rlmPrior;
        bool KeyFrameOnly = false;
    };

    ~TFakePlaybackCommDriver() override;

    // Connect answers LoginOK; Disconnect answers Closed (with a session open) and Disconnect;
    // OpenPlaybackSession describes Frames (RecordCount, media kind) and answers Opened, or with
    // FailOpen an error message only; ExtendPlaybackSession describes them again and answers
    // Updated; ClosePlaybackSession answers Closed.
    void Connect() override;
    void Disconnect() override;
    void OpenPlaybackSession(const TPlaybackSessionData& Data) override;
    void ExtendPlaybackSession(bool ExtendToMax, TDateTime FinalTimestamp) override;
    void ClosePlaybackSession() override;
    void GetFrame(std::int32_t RequestID, std::int64_t Index) override;
    void GetFrameMetadata(std::int32_t RequestID, std::int64_t Index) override;
    // The key frame at or before Index (rlmPrior) or at or after it (rlmNext); -1 when none.
    void GetNextKeyFrameIndex(std::int32_t RequestID, std::int64_t Index,
                              TPlaybackRecordLocateMethod Method) override;
    // The last frame at or before Timestamp (rlmPrior) or the first at or after it (rlmNext),
    // only key frames with KeyFrameOnly; peErrorReadingFrame when none.
    void GetFrameIndexMetadata(std::int32_t RequestID, TDateTime Timestamp,
                               TPlaybackRecordLocateMethod Method, bool KeyFrameOnly) override;
    void GetSnapshot(std::int32_t RequestID, TDateTime Timestamp, std::int32_t Width,
                     std::int32_t Height) override;

    // Raises the answer to the held request at Position and forgets it.
    void Answer(std::size_t Position);
    // Raises the answers to every held request, oldest first.
    void AnswerAll();
    // Positions in Held of the requests for frame Index.
    std::vector<std::size_t> HeldFor(TRequestKind Kind, std::int64_t Index) const;
    // The frame numbers of the frame requests in Log, in order.
    std::vector<std::int64_t> RequestedFrames() const;

    // The recordings, in recorded order. A frame's time is FirstTime plus its position divided by
    // FramesPerSecond in seconds (the FPS it reports); each passes its watermark check and names its
    // neighbours' times. A session holds them all, or, opened over a period of dates and times, as
    // a vault does, those from the first key frame at or after its start to the last frame at or
    // before its end; its frame numbers count from the first it holds.
    std::vector<TFrame> Frames;
    std::int32_t FramesPerSecond = 1;
    TDateTime FirstTime = 0;
    // When not empty, each frame's own time instead (gaps, frames of one time, a clock set back).
    // A time sought then finds what the media vault finds: past the last frame the last one,
    // before the first frame the first one.
    std::vector<TDateTime> Times;
    bool FailOpen = false;
    TMediaKind MediaKind = mkVideo;
    // Answers wait in Held until the test releases them.
    bool HoldAnswers = false;
    // Frames answered with an error, and key-frame lookups answered with a fixed index, by the
    // session's frame numbers.
    std::map<std::int64_t, TPlaybackErrorCode> FrameErrors;
    std::map<std::int64_t, std::int64_t> KeyFrameAnswers;
    std::vector<TRequest> Log;
    std::vector<TRequest> Held;

private:
    // The session's frame Index as recorded.
    const TFrame& Record(std::int64_t Index) const { return Frames[std::size_t(first_ + Index)]; }
    std::int64_t Count() const { return count_; }
    // Which of Frames the session holds (see Frames).
    void Hold(const TPlaybackTimePeriod& Period);
    void Receive(const TRequest& Request);
    void Raise(const TRequest& Request);
    void Describe();
    TPlaybackMetadata MetadataOf(std::int64_t Index) const;
    // The time of the recordings' frame Recorded, and of the session's frame Index.
    TDateTime RecordedTime(std::int64_t Recorded) const;
    TDateTime TimeOf(std::int64_t Index) const;
    std::int64_t LocateKeyFrame(std::int64_t Index, TPlaybackRecordLocateMethod Method) const;
    std::int64_t LocateTime(TDateTime Timestamp, TPlaybackRecordLocateMethod Method, bool KeyFrameOnly) const;

    std::int64_t first_ = 0;
    std::int64_t count_ = 0;
};
