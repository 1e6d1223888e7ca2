#include "playback/control/PlaybackControlLayer.h"

#include "platform/base/DateTime.h"
#include "playback/control/PlaybackControlManager.h"

#include <algorithm>
#include <cmath>

namespace {

// The shortest pace-timer interval when frames must be skipped; shorter ones would only load the
// owner thread.
constexpr float kMinSkipInterval = 10.0f;

bool IsNoFrame(TPlaybackErrorCode ErrorCode) {
    return ClassifyPlaybackErrorCode(ErrorCode) == 1;
}

} // namespace

TPlaybackPace PlaybackPaceOf(TPlaybackSpeed Speed, std::int32_t FPS) {
    if (Speed == ps1x)
        return {1, 1};
    // Single precision, as the recorded intervals have always been computed.
    float interval = 1000.0f / float(std::max<std::int32_t>(1, FPS));
    const int distance = int(Speed) - int(ps1x);
    const float factor = float(1 << std::abs(distance));
    interval = distance < 0 ? interval * factor : interval / factor;
    float timerValue = interval;
    std::int32_t step = 1;
    if (!(interval >= kMinSkipInterval)) {
        step = std::max(1, int(std::ceil(kMinSkipInterval / interval)));
        timerValue = kMinSkipInterval;
    }
    return {step, std::max<std::int32_t>(1, std::int32_t(std::floor(timerValue)))};
}

TPlaybackControlLayer::TPlaybackControlLayer() {
    paceTimer_ = NewMMSharedTimer();
    paceTimer_->SetOnTimer(TNotifyEvent::Of<&TPlaybackControlLayer::PaceTimerTick>(this));
    UpdateBufferingSwitch();
}

TPlaybackControlLayer::~TPlaybackControlLayer() {
    if (manager_)
        manager_->RemoveControlLayer(this);
    ReleaseMMSharedTimer(paceTimer_);
}

void TPlaybackControlLayer::SetSpeed(TPlaybackSpeed Speed) {
    if (Speed == speed_)
        return;
    speed_ = Speed;
    UpdateBufferingSwitch();
    paceTimer_->SetInterval(1);
    // At a speed that shows every frame, the next step is the next frame, whatever skip the frame
    // shown was read with.
    if (PlaybackPaceOf(Speed, currentFrame_.FPS).Step <= 1)
        step_ = 1;
}

void TPlaybackControlLayer::UpdateBufferingSwitch() {
    // Reading ahead pays only when every frame is shown in order.
    BufferingEnabled = speed_ == ps1x && !seeking_;
}

void TPlaybackControlLayer::Play(TPlaybackDirection Direction) {
    if (!IsSessionOpened())
        throw Exception(QStringLiteral("Playback session not opened"));
    // A new run: the end the last one reached no longer holds, even before the first step.
    endReached_ = false;
    step_ = 1;
    direction_ = Direction;
    paceTimer_->SetInterval(1);
    paceTimer_->SetEnabled(true);
    SetState(stPlaying);
    // A frame still held above keeps the output picture; the pace timer asks for the next one as
    // soon as it is let go.
    if (!waitingPresentation_ && !requestPending_)
        RequestNextStep();
}

void TPlaybackControlLayer::Pause() {
    paceTimer_->SetEnabled(false);
    SetState(stPaused);
    // Backward play from the picture paused on then starts from the picture cache.
    StandStill();
}

void TPlaybackControlLayer::Stop() {
    CancelAllRequests();
    paceTimer_->SetEnabled(false);
    waitingPresentation_ = false;
    position_ = -1;
    // Stopped, the layer stands nowhere: no end is reached.
    endReached_ = false;
    // The seek's answer was cancelled with the rest: end it, or the layer (and every manager
    // waiting for it) would wait for that answer forever.
    if (seeking_)
        SeekEnded(false);
    SetState(stStopped);
}

void TPlaybackControlLayer::NextFrame() {
    StepBy(1);
}

void TPlaybackControlLayer::PriorFrame() {
    StepBy(-1);
}

void TPlaybackControlLayer::StepBy(std::int64_t Sign) {
    endReached_ = false;
    const std::int64_t size = state_ == stPlaying ? step_ : 1;
    const std::int64_t next = position_ + Sign * size;
    // A frame step passes over frames that cannot be read to the next one that can; play goes on
    // past them by itself, but a skip that lands on the first or last frame and cannot read it
    // takes the nearest one it can, back from that end, so that every speed reaches both ends.
    const bool endOfSkip = state_ == stPlaying && size > 1 && (next == 0 || next == StepCount() - 1);
    PassOver(state_ != stPlaying ? int(Sign) : endOfSkip ? int(-Sign) : 0);
    // Back from an end it goes no further than where the skip came from.
    if (endOfSkip)
        passStop_ = position_;
    if (next >= 0 && next < StepCount()) {
        // Playing backward at a speed that shows key frames only, the first step from a frame
        // shown goes to the key frame a skip would reach rather than to the frame just before,
        // which would first be decoded with its whole group of pictures.
        const std::int32_t skip = PlaybackPaceOf(speed_, currentFrame_.FPS).Step;
        if (Sign < 0 && state_ == stPlaying && step_ == 1 && skip > 1 && !motionFrames_ &&
            currentFrame_.FrameNum == position_) {
            CancelAllRequests();
            startingSkip_ = true;
            LookUpSkipKeyFrame(std::max<std::int64_t>(0, position_ - skip), rlmPrior);
            return;
        }
        RequestFrameAt(motionFrames_ ? motionFrames_->GetItem(next) : next);
        return;
    }
    endReached_ = true;
    Pause();
    DoPlaybackEndReached();
    if (manager_)
        manager_->LayerEndReached(this);
}

std::int64_t TPlaybackControlLayer::StepCount() {
    if (motionFrames_)
        return motionFrames_->GetCount();
    return GetPlaybackSessionInfo().RecordCount;
}

void TPlaybackControlLayer::PaceTimerTick(TObject*) {
    if (!waitingPresentation_ && !requestPending_)
        RequestNextStep();
}

void TPlaybackControlLayer::RequestNextStep() {
    if (seeking_)
        return;
    StepBy(direction_ == pdForward ? 1 : -1);
}

void TPlaybackControlLayer::RequestFrameAt(std::int64_t Index) {
    CancelAllRequests();
    // The frame asked for lies inside the recording: synchronisation must wait for it and let it
    // go again, which it does not for a layer whose end was reached.
    endReached_ = false;
    requestPending_ = true;
    requestedIndex_ = Index;
    RequestFrame(direction_, Index);
}

void TPlaybackControlLayer::CancelAllRequests() {
    startingSkip_ = false;
    metadataRequests_.CancelRequests();
    keyFrameRequests_.CancelRequests();
    seekRequests_.CancelRequests();
    ClearPendingRequest();
    // Nothing is outstanding any more; a pending flag left set would hold the pace timer back
    // for good.
    requestPending_ = false;
}

std::int32_t TPlaybackControlLayer::NewRequest(TPlaybackRequestList& List) {
    List.CancelRequests();
    const std::int32_t id = GetNewRequestID();
    List.AddRequest(id);
    return id;
}

std::int32_t TPlaybackControlLayer::NewMetadataRequest() {
    return NewRequest(metadataRequests_);
}

std::int32_t TPlaybackControlLayer::NewKeyFrameRequest() {
    return NewRequest(keyFrameRequests_);
}

std::int32_t TPlaybackControlLayer::NewSeekRequest() {
    return NewRequest(seekRequests_);
}

void TPlaybackControlLayer::Seek(TPlaybackRecordLocateMethod Method, bool KeyFrameOnly, TDateTime Datetime) {
    if (state_ == stStopped)
        return;
    CancelAllRequests();
    seekMethod_ = Method;
    SeekStarted();
    GetFrameIndexMetadata(NewSeekRequest(), Datetime, Method, KeyFrameOnly);
}

void TPlaybackControlLayer::SeekStarted() {
    seeking_ = true;
    UpdateBufferingSwitch();
    if (manager_)
        manager_->LayerSeekStarted(this);
    DoSeekStarted();
}

void TPlaybackControlLayer::SeekEnded(bool Success) {
    seeking_ = false;
    UpdateBufferingSwitch();
    if (manager_)
        manager_->LayerSeekEnded(this, Success);
    DoSeekEnded(Success);
}

void TPlaybackControlLayer::OpenPlaybackSession(const QString& ID, const TPlaybackTimePeriod& Period,
                                                TPlaybackSourceStorage SourceStorage) {
    TPlaybackSessionData data;
    data.ID = ID;
    data.Camera = Camera;
    data.MediaKind = MediaKind;
    data.TimePeriod = Period;
    data.SourceStorage = SourceStorage;
    sessionOpening_ = true;
    TPlaybackDecodingLayer::OpenPlaybackSession(data);
}

void TPlaybackControlLayer::ClosePlaybackSession() {
    Stop();
    TPlaybackDecodingLayer::ClosePlaybackSession();
}

void TPlaybackControlLayer::SetState(TPlaybackState State) {
    if (State == state_)
        return;
    state_ = State;
    DoPlaybackStateChanged();
}

bool TPlaybackControlLayer::PlaysPictures() const {
    // Asked at every synchronisation tick: the session's description is read in place.
    const TPlaybackCommDriver* driver = Driver();
    return MediaKind == mkVideo && IsSessionOpened() && driver && driver->SessionInfo().RecordCount > 0;
}

bool TPlaybackControlLayer::WantsNextFrame() const {
    return state_ == stPlaying && direction_ == pdForward && step_ == 1 && !seeking_ && !motionFrames_;
}

void TPlaybackControlLayer::FrameReleased(bool DiscardFrame) {
    if (!waitingPresentation_)
        return;
    waitingPresentation_ = false;
    if (manager_ && !DiscardFrame)
        manager_->LayerFramePresented(this, currentFrame_);
}

void TPlaybackControlLayer::StandOn(std::int64_t Position, const TPlaybackMetadata& Frame) {
    // A seek's request is the seek itself: it is never given up here (Stop ends it).
    if (!seeking_)
        CancelAllRequests();
    waitingPresentation_ = false;
    position_ = Position;
    currentFrame_ = Frame;
    if (Position < 0)
        currentFrame_.Clear();
    // The skip planned from a frame given up goes with it: the next step starts from this frame at
    // the pace of the speed then (a skip backward first looks up its key frame, StepBy).
    step_ = 1;
}

bool TPlaybackControlLayer::RequestFrameBefore() {
    waitingPresentation_ = false;
    if (position_ > 0) {
        // Frames before that cannot be read are passed over back to one that can.
        PassOver(-1);
        RequestFrameAt(motionFrames_ ? motionFrames_->GetItem(position_ - 1) : position_ - 1);
        return true;
    }
    StandNowhere(true);
    return false;
}

void TPlaybackControlLayer::StandNowhere(bool EndReached) {
    waitingPresentation_ = false;
    position_ = -1;
    currentFrame_.Clear();
    endReached_ = EndReached;
}

void TPlaybackControlLayer::PresentFrame(TPlaybackErrorCode ErrorCode, bool NoMore) {
    if (NoMore) {
        // No frame follows: synchronisation must not wait for one.
        if (direction_ == pdForward)
            currentFrame_.NextTimestamp = -1.0;
        else
            currentFrame_.PriorTimestamp = -1.0;
    }
    waitingPresentation_ = true;
    DoPlaybackFrameDataReceived(ErrorCode);
}

std::int64_t TPlaybackControlLayer::NearestListedPosition(std::int64_t Index) {
    const std::int64_t count = motionFrames_->GetCount();
    if (count == 0)
        return -1;
    const std::int64_t prior = motionFrames_->Localizar(Index, ltPrior);
    const std::int64_t next = motionFrames_->Localizar(Index, ltNext);
    if (prior < 0)
        return next;
    if (next < 0)
        return prior;
    return Index - motionFrames_->GetItem(prior) <= motionFrames_->GetItem(next) - Index ? prior : next;
}

void TPlaybackControlLayer::PassOver(int Way, bool Turn) {
    passWay_ = Way;
    passTurn_ = Turn;
    passFrom_ = -1;
    passStop_ = -1;
    passed_ = 0;
}

std::int64_t TPlaybackControlLayer::NeighbourOf(std::int64_t Index, int Way) {
    std::int64_t next = Index + Way;
    if (motionFrames_) {
        const std::int64_t listed = motionFrames_->Localizar(Index, Way > 0 ? ltNext : ltPrior);
        const std::int64_t at =
            listed < 0 ? -1 : listed + (motionFrames_->GetItem(listed) == Index ? Way : 0);
        if (at < 0 || at >= motionFrames_->GetCount())
            return -1;
        next = motionFrames_->GetItem(at);
    }
    return next >= 0 && next < GetPlaybackSessionInfo().RecordCount ? next : -1;
}

bool TPlaybackControlLayer::PassUnreadable(TPlaybackErrorCode ErrorCode) {
    if (passWay_ == 0 || ErrorCode == peSessionNotOpened || requestedIndex_ < 0 || passed_ >= MaxPassedFrames)
        return false;
    if (passFrom_ < 0)
        passFrom_ = requestedIndex_;
    std::int64_t next = NeighbourOf(requestedIndex_, passWay_);
    // A seek that finds nothing readable its way turns round: the nearest frame the other way.
    if (next < 0 && passTurn_) {
        passTurn_ = false;
        passWay_ = -passWay_;
        next = NeighbourOf(passFrom_, passWay_);
    }
    if (next < 0 || next == passStop_)
        return false;
    ++passed_;
    RequestFrameAt(next);
    return true;
}

void TPlaybackControlLayer::DoFrameDecoded(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata) {
    requestPending_ = false;
    decodedErrorCode_ = ErrorCode;
    // A seek or a step whose frame cannot be read goes on to the next that can, the way it goes.
    if (IsNoFrame(ErrorCode) && PassUnreadable(ErrorCode)) {
        TPlaybackDecodingLayer::DoFrameDecoded(ErrorCode, Metadata);
        return;
    }
    PassOver(0);
    if (IsNoFrame(ErrorCode)) {
        currentFrame_.FrameNum = -1;
        recordedFrame_.FrameNum = -1;
        step_ = 1;
        // A record that cannot be read (or decoded towards) is passed over: the next step goes
        // beyond it instead of asking for it again forever. The error answers the request made
        // last, whichever frame on the way failed. Without a session there is nothing to pass.
        if (ErrorCode != peSessionNotOpened && requestedIndex_ >= 0)
            position_ = motionFrames_ ? NearestListedPosition(requestedIndex_) : requestedIndex_;
        PresentFrame(ErrorCode, false);
    } else {
        currentFrame_ = Metadata;
        recordedFrame_ = Metadata;
        position_ = motionFrames_ ? NearestListedPosition(Metadata.FrameNum) : Metadata.FrameNum;
        const TPlaybackPace pace = PlaybackPaceOf(speed_, Metadata.FPS);
        // Only playing skips frames: paused, the frame after this one is the next step's, and
        // synchronisation must expect that one, not a key frame far ahead (whose time would
        // leave the stepped frame behind the clock, to be dropped unseen).
        step_ = state_ == stPlaying ? pace.Step : 1;
        paceTimer_->SetInterval(pace.Interval);
        if (step_ == 1 || position_ < 0) {
            PresentFrame(ErrorCode, false);
        } else {
            const std::int64_t current =
                motionFrames_ ? motionFrames_->GetItem(position_) : Metadata.FrameNum;
            const std::int64_t target = direction_ == pdForward ? current + step_ : current - step_;
            if (target >= 0 && target < GetPlaybackSessionInfo().RecordCount) {
                LookUpSkipKeyFrame(target, direction_ == pdForward ? rlmNext : rlmPrior);
            } else {
                // The skip overshoots the recording: its last frame (forward) or its first
                // (backward) is the next one shown, so that every speed reaches both ends.
                JumpTo(direction_ == pdForward ? StepCount() - 1 : 0);
            }
        }
    }
    // A seek whose frame could not be read did not reach its time.
    if (seeking_)
        SeekEnded(!IsNoFrame(ErrorCode));
    TPlaybackDecodingLayer::DoFrameDecoded(ErrorCode, Metadata);
}

void TPlaybackControlLayer::DoPlaybackKeyFrameIndexReceived(TPlaybackErrorCode ErrorCode,
                                                            std::int32_t RequestID,
                                                            std::int64_t KeyFrameIndex) {
    TProcessRequestResult result = prOK;
    if (!keyFrameRequests_.ProcessRequest(RequestID, result)) {
        TPlaybackDecodingLayer::DoPlaybackKeyFrameIndexReceived(ErrorCode, RequestID, KeyFrameIndex);
        return;
    }
    if (result == prCancelled)
        return;
    requestPending_ = false;
    if (startingSkip_) {
        // The key frame the first backward skip goes to; the frame just before when there is none.
        // Landing on the first frame, it takes the nearest it can read back from there (StepBy).
        startingSkip_ = false;
        const std::int64_t target =
            KeyFrameIndex >= 0 && KeyFrameIndex < position_ ? KeyFrameIndex : position_ - 1;
        PassOver(target == 0 && position_ > 1 ? 1 : 0);
        passStop_ = position_;
        RequestFrameAt(target);
        return;
    }
    // The decoded frame is shown with its own result: a failed look-up only means that no frame
    // is known to follow it.
    if (IsNoFrame(ErrorCode)) {
        PresentFrame(decodedErrorCode_, true);
        return;
    }
    // No key frame lies beyond the step (the end of the recording is near): the frame the step
    // reaches comes next. Synchronisation then expects it, so that every camera shows it at once.
    const std::int64_t next = KeyFrameIndex < 0 ? skipTarget_ : KeyFrameIndex;
    const bool forward = direction_ == pdForward;
    std::int64_t target = next;
    if (motionFrames_) {
        target = motionFrames_->Localizar(next, forward ? ltNext : ltPrior);
        if (target < 0)
            target = forward ? motionFrames_->GetCount() - 1 : 0;
    }
    JumpTo(target);
}

void TPlaybackControlLayer::LookUpSkipKeyFrame(std::int64_t Target, TPlaybackRecordLocateMethod Method) {
    requestPending_ = true;
    skipTarget_ = Target;
    GetNextKeyFrameIndex(NewKeyFrameRequest(), Target, Method);
}

void TPlaybackControlLayer::JumpTo(std::int64_t Target) {
    const std::int64_t jump = direction_ == pdForward ? Target - position_ : position_ - Target;
    if (jump <= 0) {
        // Nothing lies beyond the current frame: show it as the last one.
        step_ = 1;
        PresentFrame(decodedErrorCode_, true);
        return;
    }
    // Step frames were due every 10 ms; the jump is spread over the same time.
    paceTimer_->SetInterval(std::int32_t(std::clamp<std::int64_t>(jump * 10 / step_, 1, 1000)));
    step_ = std::int32_t(std::min<std::int64_t>(jump, INT32_MAX));
    requestPending_ = true;
    GetFrameMetadata(NewMetadataRequest(), motionFrames_ ? motionFrames_->GetItem(Target) : Target);
}

void TPlaybackControlLayer::DoPlaybackFrameMetadataReceived(TPlaybackErrorCode ErrorCode,
                                                            std::int32_t RequestID,
                                                            const TPlaybackMetadata& Metadata) {
    TProcessRequestResult result = prOK;
    if (!metadataRequests_.ProcessRequest(RequestID, result)) {
        TPlaybackDecodingLayer::DoPlaybackFrameMetadataReceived(ErrorCode, RequestID, Metadata);
        return;
    }
    if (result == prCancelled)
        return;
    const TDateTime following = IsNoFrame(ErrorCode) ? -1.0 : Metadata.Timestamp;
    if (direction_ == pdForward)
        currentFrame_.NextTimestamp = following;
    else
        currentFrame_.PriorTimestamp = following;
    requestPending_ = false;
    PresentFrame(decodedErrorCode_, false);
}

void TPlaybackControlLayer::DoPlaybackFrameIndexMetadataReceived(TPlaybackErrorCode ErrorCode,
                                                                 std::int32_t RequestID,
                                                                 const TPlaybackMetadata& Metadata) {
    TProcessRequestResult result = prOK;
    if (!seekRequests_.ProcessRequest(RequestID, result)) {
        TPlaybackDecodingLayer::DoPlaybackFrameIndexMetadataReceived(ErrorCode, RequestID, Metadata);
        return;
    }
    if (result == prCancelled)
        return;
    if (IsNoFrame(ErrorCode)) {
        SeekEnded(false);
        return;
    }
    PassOver(seekMethod_ == rlmNext ? 1 : -1, true);
    if (!motionFrames_) {
        RequestFrameAt(Metadata.FrameNum);
        return;
    }
    if (motionFrames_->GetCount() == 0) {
        SeekEnded(false);
        return;
    }
    const std::int64_t listed =
        std::max<std::int64_t>(0, motionFrames_->Localizar(Metadata.FrameNum, ltPrior));
    RequestFrameAt(motionFrames_->GetItem(listed));
}

void TPlaybackControlLayer::DoLoginOK() {
    TPlaybackDecodingLayer::DoLoginOK();
    if (manager_)
        manager_->LayerLoginOK(this);
}

void TPlaybackControlLayer::DoPlaybackSessionOpened() {
    sessionOpening_ = false;
    Stop();
    TPlaybackDecodingLayer::DoPlaybackSessionOpened();
    if (manager_)
        manager_->LayerSessionOpened(this);
}

void TPlaybackControlLayer::DoPlaybackSessionClosed() {
    Stop();
    TPlaybackDecodingLayer::DoPlaybackSessionClosed();
}

void TPlaybackControlLayer::DoPlaybackFrameDataReceived(TPlaybackErrorCode ErrorCode) {
    if (OnPlaybackFrameDataReceived)
        OnPlaybackFrameDataReceived(this, ErrorCode);
    FrameReleased(false);
}

void TPlaybackControlLayer::DoPlaybackStateChanged() {
    if (OnPlaybackStateChanged)
        OnPlaybackStateChanged(this);
}

void TPlaybackControlLayer::DoSeekStarted() {
    if (OnSeekStarted)
        OnSeekStarted(this);
}

void TPlaybackControlLayer::DoSeekEnded(bool Success) {
    if (OnSeekEnded)
        OnSeekEnded(this, Success);
}

void TPlaybackControlLayer::DoPlaybackEndReached() {
    if (OnPlaybackEndReached)
        OnPlaybackEndReached(this);
}
