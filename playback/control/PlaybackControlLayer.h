// TPlaybackControlLayer: the stage that plays one pipeline. It turns play, pause, stop, step and
// seek into frame requests to the decoding stage, paces them with a multimedia timer according to
// the speed and the recorded frame rate, jumps from key frame to key frame when the speed is above
// what can be shown, and hands each decoded frame up for presentation (DoPlaybackFrameDataReceived,
// which the synchronisation stage overrides to hold the frame until its time has come).
//
// Contract:
//  1. Main thread only, like every stage (see TPlaybackTransportLayer): driver answers, pace-timer
//     ticks and decoded results all arrive on the owner thread. Nothing is locked. Create the
//     layer, and every stage derived from it, with NewSharedWndObject<T>().
//  2. States: stopped (after creation, Stop, and whenever the session opens or closes), playing
//     (Play) and paused (Pause, NextFrame/PriorFrame reaching either end). DoPlaybackStateChanged
//     fires on every change. Seeking is a flag of its own, possible in any state but stopped; it
//     blocks pace-timer steps and the read-ahead window until the first frame result or a failed
//     locate ends it (DoSeekEnded; unsuccessful when the frame found could not be read). Stop
//     ends an outstanding seek unsuccessfully, since it cancels the seek's answer.
//  3. One frame at a time: after a frame was handed up (WaitingPresentation) no further request is
//     made until FrameReleased is called; without a stage above that holds frames the base
//     implementation releases it at once. While a request is outstanding (RequestPending) the pace
//     timer does nothing; Play asks at once only when neither holds, otherwise the pace timer asks
//     as soon as they clear, so a held picture is never overwritten before it was shown.
//  4. Pacing: at ps1x the pace timer ticks every millisecond and the clock of synchronisation sets
//     the real pace. At any other speed the interval is the recorded frame interval scaled by the
//     speed; below 10 ms the layer keeps 10 ms and skips frames, landing only on key frames, and
//     stretches the interval by the length of each jump (1..1000 ms). A skip that would pass the
//     first or last frame lands on it instead, so play at every speed reaches both ends. Backward
//     at such a speed even the first step from a frame shown goes to a key frame, the one a skip
//     reaches: the frame just before would first be decoded with its whole group of pictures.
//  5. MotionFrames, when set, restricts playing, stepping and seeking to the listed frame indexes;
//     Position is then a position in that list. The owner keeps the list alive while it is set.
//  6. Failures: Play raises Exception "Playback session not opened" without an open session.
//     Results without a frame (session not open, read or database error) are handed up as errors
//     and playing goes on past them; a seek or a frame step whose frame cannot be read goes on to
//     the next frame that can, the way it goes (at most MaxPassedFrames of them); a failed seek
//     locate ends the seek unsuccessfully and keeps the current frame. A failed look-up of the next key frame
//     or of its time still shows the decoded frame, as the last one known. Answers to cancelled requests are
//     dropped.
//  7. Direction() is the direction of the last Play; it hides the read-ahead window's direction of
//     the buffering stage, which stays reachable as TPlaybackBufferingLayer::Direction().
#pragma once

#include "playback/pipeline/MultimediaTimers.h"
#include "playback/pipeline/PlaybackDecodingLayer.h"
#include "playback/types/Int64List.h"
#include "playback/types/PlaybackSystemTypes.h"

#include <cstdint>

class TPlaybackControlManager;

// The play state of a layer and of the control manager; the ordinals are those of the recorded
// playback scripts.
enum TPlaybackState : std::uint8_t { stPlaying = 0, stPaused = 1, stStopped = 2 };

// How often the pace timer ticks and how many frames each tick advances.
struct TPlaybackPace {
    std::int32_t Step = 1;
    std::int32_t Interval = 1; // ms
};
// The pace of a frame recorded at FPS frames per second (below 1 counts as 1) played at Speed.
TPlaybackPace PlaybackPaceOf(TPlaybackSpeed Speed, std::int32_t FPS);

using TPlaybackFrameDataReceivedEvent = TMethod<void(TObject* Sender, TPlaybackErrorCode ErrorCode)>;
using TPlaybackSeekEndedEvent = TMethod<void(TObject* Sender, bool Success)>;

class TPlaybackControlLayer : public TPlaybackDecodingLayer {
public:
    TPlaybackControlLayer();
    ~TPlaybackControlLayer() override;

    void SetSpeed(TPlaybackSpeed Speed);
    void Play(TPlaybackDirection Direction);
    void Pause();
    void Stop();
    void NextFrame();
    void PriorFrame();
    // Ignored while stopped. Ends through DoSeekEnded.
    void Seek(TPlaybackRecordLocateMethod Method, bool KeyFrameOnly, TDateTime Datetime);
    // Opens a session of this layer's camera and media kind.
    void OpenPlaybackSession(const QString& ID, const TPlaybackTimePeriod& Period,
                             TPlaybackSourceStorage SourceStorage);
    // A session asked for by OpenPlaybackSession has not opened yet: until it does, the session
    // the driver still reports open (the one before, closing) is not this one.
    bool SessionOpening() const { return sessionOpening_; }
    using TPlaybackDecodingLayer::OpenPlaybackSession;
    // Stops, then closes the session.
    void ClosePlaybackSession() override;
    // The stage above let the handed-up frame go (shown, or discarded unseen); the layer may ask
    // for its next frame, and a shown frame is reported to the manager. Nothing when no frame
    // waits (already released, or the layer stopped since).
    void FrameReleased(bool DiscardFrame);
    void CancelAllRequests();

    TPlaybackControlManager* Manager() const { return manager_; }
    TPlaybackState State() const { return state_; }
    TPlaybackSpeed Speed() const { return speed_; }
    TPlaybackDirection Direction() const { return direction_; }
    // The last step found no frame inside the recording; cleared by Play and by the next request.
    bool EndReached() const { return endReached_; }
    std::int64_t Position() const { return position_; }
    std::int32_t Step() const { return step_; }
    bool Seeking() const { return seeking_; }
    bool RequestPending() const { return requestPending_; }
    bool WaitingPresentation() const { return waitingPresentation_; }
    // The last frame result: its metadata, FrameNum -1 after a result without a frame.
    const TPlaybackMetadata& CurrentFrame() const { return currentFrame_; }
    // The last decoded frame result as the driver described it: its neighbours as recorded, where
    // CurrentFrame carries those a skip paces it by. FrameNum -1 after a result without a frame.
    const TPlaybackMetadata& RecordedFrame() const { return recordedFrame_; }
    // The stage above let the handed-up frame (or anything asked for since) go unseen because what
    // is shown changes course (a new direction, a step, a seek): the layer stands again on the
    // frame at Position it shows (Frame; -1 for none), so that its next step starts from there and
    // no frame is passed over. A seek's request is kept: the seek itself ends it.
    void StandOn(std::int64_t Position, const TPlaybackMetadata& Frame);
    // The frame found by a seek is not to be shown (it lies after the time shown): the layer asks
    // for the frame before it instead. False when there is none before it: the layer then stands
    // nowhere and has reached its end going back.
    bool RequestFrameBefore();
    // The layer shows nothing (the time went before its first frame): its next step forward asks
    // for its first frame again. EndReached: nothing lies further in the play direction either.
    void StandNowhere(bool EndReached);
    // The pace timer's interval in ms.
    std::int32_t PaceInterval() const { return paceTimer_->Interval(); }
    bool PaceTimerEnabled() const { return paceTimer_->Enabled(); }

    // Not owned; none by default.
    TInt64List* MotionFrames() const { return motionFrames_; }
    void SetMotionFrames(TInt64List* Frames) { motionFrames_ = Frames; }

    // Set by the owner before the session opens (video, audio or metadata).
    TMediaKind MediaKind = mkVideo;
    // Milliseconds this layer's frames are shown ahead of their time: sound is released that much
    // before its pictures, by the latency of the sound output, so that it is heard when they are
    // shown. The synchronisation applies it in the play direction (TPlaybackTimeShown). Set by the
    // owner; 0 by default.
    std::int32_t PresentationLead = 0;
    // The layer plays pictures: a video session with records. While any layer does, sound and
    // metadata follow the pictures' frame steps instead of being stepped themselves.
    bool PlaysPictures() const;

    TPlaybackFrameDataReceivedEvent OnPlaybackFrameDataReceived;
    TNotifyEvent OnPlaybackStateChanged;
    TNotifyEvent OnSeekStarted;
    TPlaybackSeekEndedEvent OnSeekEnded;
    TNotifyEvent OnPlaybackEndReached;

protected:
    // A frame result is ready to show (CurrentFrame). The base fires OnPlaybackFrameDataReceived
    // and releases the frame at once (FrameReleased (false)). A stage that holds frames overrides
    // it, calls the base when it shows the frame and FrameReleased (true) when it drops it.
    virtual void DoPlaybackFrameDataReceived(TPlaybackErrorCode ErrorCode);
    virtual void DoPlaybackStateChanged();
    virtual void DoSeekStarted();
    virtual void DoSeekEnded(bool Success);
    virtual void DoPlaybackEndReached();

    void DoLoginOK() override;
    void DoPlaybackSessionOpened() override;
    void DoPlaybackSessionClosed() override;
    // Playing forward one frame at a time, the frame after the one answered is asked for next.
    bool WantsNextFrame() const override;
    void DoPlaybackFrameMetadataReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                         const TPlaybackMetadata& Metadata) override;
    void DoPlaybackFrameIndexMetadataReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                              const TPlaybackMetadata& Metadata) override;
    void DoPlaybackKeyFrameIndexReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                         std::int64_t KeyFrameIndex) override;
    void DoFrameDecoded(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata) override;

private:
    friend class TPlaybackControlManager;

    void SetState(TPlaybackState State);
    void UpdateBufferingSwitch();
    void PaceTimerTick(TObject* Sender);
    void RequestNextStep();
    void StepBy(std::int64_t Sign);
    void RequestFrameAt(std::int64_t Index);
    // Skipping frames: asks for the key frame a skip to the frame index Target lands on (by Method);
    // the answer comes to DoPlaybackKeyFrameIndexReceived.
    void LookUpSkipKeyFrame(std::int64_t Target, TPlaybackRecordLocateMethod Method);
    // Skipping frames: the frame at Target (a position, see Position) is shown next, and is
    // first asked for its time, which the frame decoded now is shown with.
    void JumpTo(std::int64_t Target);
    void PresentFrame(TPlaybackErrorCode ErrorCode, bool NoMore);
    // The frame asked for next may pass over frames that cannot be read, Way (1 or -1) at a time,
    // and with Turn the other way from it when there is none readable that way; 0: it may not.
    void PassOver(int Way, bool Turn = false);
    // The frame after Index Way (1 or -1) in the recording, or in MotionFrames; -1 when none.
    std::int64_t NeighbourOf(std::int64_t Index, int Way);
    // The frame asked for could not be read: asks for the next one the way it may pass over them;
    // false when it may not, or nothing lies that way.
    bool PassUnreadable(TPlaybackErrorCode ErrorCode);
    void SeekStarted();
    void SeekEnded(bool Success);
    std::int32_t NewMetadataRequest();
    std::int32_t NewKeyFrameRequest();
    std::int32_t NewSeekRequest();
    std::int32_t NewRequest(TPlaybackRequestList& List);
    // The number of frames a step walks: the list's entries, or the session's records.
    std::int64_t StepCount();
    // The position in MotionFrames of the listed index nearest to Index (the earlier one of two
    // equally near); -1 for an empty list.
    std::int64_t NearestListedPosition(std::int64_t Index);

    TPlaybackControlManager* manager_ = nullptr;
    TMMSharedTimer* paceTimer_ = nullptr;
    TPlaybackRequestList metadataRequests_;
    TPlaybackRequestList keyFrameRequests_;
    TPlaybackRequestList seekRequests_;
    TInt64List* motionFrames_ = nullptr;
    TPlaybackMetadata currentFrame_;
    TPlaybackMetadata recordedFrame_;
    // The error code of the frame result waiting for its key-frame and metadata look-ups.
    TPlaybackErrorCode decodedErrorCode_ = peNone;
    // The index last asked of the decoding stage.
    std::int64_t requestedIndex_ = -1;
    // The frame a skip reaches, whose next key frame is being looked up.
    std::int64_t skipTarget_ = -1;
    // The key frame looked up is the one the first step backward from a frame shown goes to.
    bool startingSkip_ = false;
    bool waitingPresentation_ = false;
    TPlaybackState state_ = stStopped;
    TPlaybackSpeed speed_ = ps1x;
    TPlaybackDirection direction_ = pdForward;
    bool endReached_ = false;
    std::int64_t position_ = -1;
    std::int32_t step_ = 1;
    bool seeking_ = false;
    bool requestPending_ = false;
    bool sessionOpening_ = false;
    TPlaybackRecordLocateMethod seekMethod_ = rlmNext;
    // At most this many frames that cannot be read in a row are passed over (a damaged stretch
    // longer than that ends the seek or the step where it is).
    static constexpr int MaxPassedFrames = 250;
    int passWay_ = 0;
    bool passTurn_ = false;
    std::int64_t passFrom_ = -1;
    int passed_ = 0;
};
