#include "playback/control/PlaybackSynchronization.h"

#include "platform/base/DateTime.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr std::uint8_t StatePlaying = 0;
constexpr std::uint8_t StateStopped = 2;
// The clock jumps over gaps to this far before the nearest frame.
constexpr std::int64_t GapLeadMs = 1000;
// Held frames this many whole seconds behind the clock are dropped unseen.
constexpr std::int64_t StaleSeconds = 3;

// True when `time` lies behind `clock` in the play direction (before it forward, after it
// backward); times less than a millisecond apart are equal.
bool IsBehind(TDateTime time, TDateTime clock, TPlaybackDirection direction) {
    const int order = CompareDateTime(time, clock);
    return direction == pdForward ? order < 0 : order > 0;
}

} // namespace

int TPlaybackSynchronizationList::Compare(const TPlaybackSynchronizationRecord& Left,
                                          const TPlaybackSynchronizationRecord& Right) const {
    if (Left.DateTime != Right.DateTime) {
        const bool leftFirst = Left.DateTime < Right.DateTime;
        return (leftFirst == (Direction == pdForward)) ? -1 : 1;
    }
    if (Left.RecFlag != Right.RecFlag)
        return Left.RecFlag == sfWaiting ? -1 : 1;
    return 0;
}

// ---- layer -------------------------------------------------------------------------------------

TPlaybackSynchronizationLayer::TPlaybackSynchronizationLayer() {
    Reset();
}

TPlaybackSynchronizationLayer::~TPlaybackSynchronizationLayer() {
    if (syncManager_)
        syncManager_->RemoveSyncLayer(this);
}

void TPlaybackSynchronizationLayer::Reset() {
    catchingUp_ = false;
    hasFrame_ = false;
    frameHeld_ = false;
    heldFrameReleased_ = false;
    heldFrame_.Clear();
    // The error of a frame from before the reset must not spare the layer from delivering a frame
    // of its own before the others are shown again.
    heldErrorCode_ = peNone;
}

const TPlaybackShownFrame& TPlaybackSynchronizationLayer::Shown() const {
    static const TPlaybackShownFrame nothing;
    return syncManager_ ? syncManager_->Shown().ShownBy(this) : nothing;
}

void TPlaybackSynchronizationLayer::SyncEventPlaybackFrameDataReceived(bool DiscardFrame,
                                                                       TPlaybackErrorCode ErrorCode) {
    const bool held = frameHeld_;
    frameHeld_ = false;
    if (syncManager_)
        heldFrameReleased_ = true;
    // What the layer shows changes before anything hears of the frame: its handlers ask. A camera
    // behind that brought a frame on time again shows the time shown with the others.
    if (!DiscardFrame && held && syncManager_ && heldFrame_.FrameNum >= 0 &&
        ClassifyPlaybackErrorCode(ErrorCode) != 1) {
        syncManager_->shown_.Shown(this, heldFrame_, heldRecordedPrior_, heldRecordedNext_, Position());
        if (catchingUp_)
            syncManager_->SetBehind(this, false);
    }
    // Only the frame that came on time ends the camera's lag.
    catchingUp_ = false;
    if (!DiscardFrame)
        TPlaybackControlLayer::DoPlaybackFrameDataReceived(ErrorCode);
    FrameReleased(DiscardFrame);
}

void TPlaybackSynchronizationLayer::SetSyncTime(TDateTime SyncTime) {
    if (OnSyncTime)
        OnSyncTime(this, SyncTime);
}

void TPlaybackSynchronizationLayer::DoPlaybackFrameDataReceived(TPlaybackErrorCode ErrorCode) {
    if (!syncManager_) {
        SyncEventPlaybackFrameDataReceived(false, ErrorCode);
        return;
    }
    hasFrame_ = true;
    frameHeld_ = true;
    heldFrameReleased_ = false;
    heldFrame_ = CurrentFrame();
    heldRecordedPrior_ = RecordedFrame().PriorTimestamp;
    heldRecordedNext_ = RecordedFrame().NextTimestamp;
    heldErrorCode_ = ErrorCode;
}

void TPlaybackSynchronizationLayer::DoPlaybackSessionOpened() {
    // A new session shows nothing of the one before, and is waited for afresh.
    Reset();
    if (syncManager_)
        syncManager_->SetBehind(this, false);
    if (syncManager_)
        syncManager_->shown_.ShowsNothing(this);
    TPlaybackControlLayer::DoPlaybackSessionOpened();
}

void TPlaybackSynchronizationLayer::DoPlaybackSessionClosed() {
    Reset();
    if (syncManager_)
        syncManager_->shown_.ShowsNothing(this);
    TPlaybackControlLayer::DoPlaybackSessionClosed();
}

// ---- manager ---------------------------------------------------------------------------------

TPlaybackSynchronizationManager::TPlaybackSynchronizationManager(TClock& Clock) : clock_(Clock) {
    syncTimer_ = NewMMSharedTimer();
    syncTimer_->SetInterval(1);
    syncTimer_->SetOnTimer(TNotifyEvent::Of<&TPlaybackSynchronizationManager::SyncTick>(this));
    syncTimer_->SetEnabled(true);
}

TPlaybackSynchronizationManager::~TPlaybackSynchronizationManager() {
    ClearSyncLayers();
    ReleaseMMSharedTimer(syncTimer_);
}

void TPlaybackSynchronizationManager::AddSyncLayer(TPlaybackSynchronizationLayer* SyncLayer) {
    if (!SyncLayer || SyncLayer->syncManager_)
        return;
    syncLayers_.Add(SyncLayer);
    SyncLayer->syncManager_ = this;
    shown_.Attach(SyncLayer);
}

void TPlaybackSynchronizationManager::RemoveSyncLayer(TPlaybackSynchronizationLayer* SyncLayer) {
    if (!SyncLayer || SyncLayer->syncManager_ != this)
        return;
    syncLayers_.Remove(SyncLayer);
    SyncLayer->syncManager_ = nullptr;
    shown_.Detach(SyncLayer);
}

void TPlaybackSynchronizationManager::ClearSyncLayers() {
    for (int i = 0; i < syncLayers_.Count(); ++i) {
        syncLayers_.GetItem(i)->syncManager_ = nullptr;
        shown_.Detach(syncLayers_.GetItem(i));
    }
    syncLayers_.Clear();
}

void TPlaybackSynchronizationManager::SetDirection(TPlaybackDirection Direction) {
    if (Direction == direction_)
        return;
    direction_ = Direction;
    shown_.SetDirection(Direction);
    DiscardAllFrames();
}

void TPlaybackSynchronizationManager::SeekStarted(TDateTime SeekTime, TPlaybackRecordLocateMethod Method,
                                                  bool Afresh) {
    DiscardAllFrames();
    SetSyncBase(SeekTime);
    soughtTime_ = SeekTime;
    seekForward_ = Method == rlmNext;
    // Each seek is waited for afresh (contract 11).
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        layer->joining_ = false;
        layer->holding_ = layer->holding_ && !Afresh;
    }
    landing_ = -1.0;
    shown_.SeekStarted(SeekTime);
    // The owner shows the time sought from now (TPlaybackControlManager::OnSeekStarted).
    toldTime_ = SeekTime;
    step_ = {};
    stepping_ = false;
}

void TPlaybackSynchronizationManager::ReturnToShown(TPlaybackSynchronizationLayer* SyncLayer, bool Requests) {
    const bool held = SyncLayer->frameHeld_ && !SyncLayer->heldFrameReleased_;
    const TPlaybackShownFrame& shown = shown_.ShownBy(SyncLayer);
    // Decoded ahead of what it shows, waiting for the look-up of a skip, or asking for its next
    // frame the way it played: what it asked for lies the other way.
    const bool ahead = !SyncLayer->Seeking() && !SyncLayer->WaitingPresentation() &&
                       (SyncLayer->Position() != shown.Position || SyncLayer->RequestPending());
    if (!held && !(Requests && ahead))
        return;
    // Not let go through the control stage: that would ask for the next frame at once, in a
    // direction that may be about to change.
    SyncLayer->frameHeld_ = false;
    SyncLayer->catchingUp_ = false;
    SyncLayer->settling_ = false;
    SyncLayer->StandOn(shown.Position, shown.Frame);
}

void TPlaybackSynchronizationManager::ForgetHeldFrames() {
    for (TPlaybackSynchronizationLayer* layer : LayersNow())
        if (Attached(layer))
            ReturnToShown(layer, false);
}

void TPlaybackSynchronizationManager::ReturnToShownFrames(TPlaybackDirection Direction) {
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (!Attached(layer) || !layer->IsSessionOpened() || layer->Direction() == Direction)
            continue;
        ReturnToShown(layer, true);
        // Turning backward before its first frame was shown, a camera whose recordings start at or
        // before the time shown (the clock, while no picture tells one) looks for its frame of it:
        // nothing lies before where it stands.
        const TDateTime time = shown_.Time() > 0 ? shown_.Time() : baseTime_ > 0 ? GetClockTime() : -1.0;
        const TPlaybackSessionInfo session = layer->GetPlaybackSessionInfo();
        if (Direction == pdBackward && time > 0 && !shown_.ShownBy(layer).Shows() && !layer->Seeking() &&
            session.RecordCount > 0 && CompareDateTime(session.FirstTimestamp, time) <= 0)
            layer->Seek(rlmPrior, false, time);
    }
}

void TPlaybackSynchronizationManager::Restart() {
    shown_.ForgetAll();
    baseTime_ = 0;
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        SetBehind(layer, false);
        layer->holding_ = false;
    }
}

void TPlaybackSynchronizationManager::SetBehind(TPlaybackSynchronizationLayer* SyncLayer, bool Behind) {
    if (Behind && !SyncLayer->behind_)
        SyncLayer->behindSince_ = clock_.Now();
    SyncLayer->behind_ = Behind;
    SyncLayer->catchingUp_ = false;
    shown_.SetBehind(SyncLayer, Behind);
}

bool TPlaybackSynchronizationManager::LayerBehind(const TPlaybackControlLayer* Layer) const {
    for (int i = 0; i < syncLayers_.Count(); ++i)
        if (syncLayers_.GetItem(i) == Layer)
            return syncLayers_.GetItem(i)->behind_;
    return false;
}

void TPlaybackSynchronizationManager::Hold(TPlaybackSynchronizationLayer* SyncLayer) {
    if (std::find(holding_.begin(), holding_.end(), SyncLayer) == holding_.end())
        holding_.push_back(SyncLayer);
}

bool TPlaybackSynchronizationManager::UpdateBehind() {
    bool changed = false;
    const TClockTime now = clock_.Now();
    // Runs no handler: the list itself is walked.
    for (int i = 0; i < syncLayers_.Count(); ++i) {
        TPlaybackSynchronizationLayer* layer = syncLayers_.GetItem(i);
        // The wait counts from when the layer began to hold the others, whatever it answered
        // since: a camera slower than the clock holds them on from answer to answer, letting go
        // only on the tick its late frame is shown. Two ticks without holding end it.
        if (std::find(holding_.begin(), holding_.end(), layer) == holding_.end()) {
            if (++layer->freeTicks_ >= 2)
                layer->holding_ = false;
            continue;
        }
        layer->freeTicks_ = 0;
        if (!layer->holding_) {
            layer->holding_ = true;
            layer->holdingSince_ = now;
            continue;
        }
        if (!layer->behind_ &&
            std::chrono::duration_cast<std::chrono::milliseconds>(now - layer->holdingSince_).count() >=
                LateBoundMs) {
            SetBehind(layer, true);
            layer->holding_ = false;
            changed = true;
        }
    }
    holding_.clear();
    return changed;
}

bool TPlaybackSynchronizationManager::TakeBackBehind(TPlaybackSynchronizationLayer* SyncLayer) {
    // Its seek's frame (joining again, paused) is the joining's to show.
    if (SyncLayer->joining_)
        return false;
    const TDateTime time = shown_.Time();
    // While no camera shows anything there is no time to go back to: its frame is a first one.
    if (time <= 0) {
        SetBehind(SyncLayer, false);
        return true;
    }
    const TDateTime frame = SyncLayer->heldFrame_.Timestamp;
    if (!Stepping) {
        // At or past the time shown the way play goes: on time again, due as a first frame is (the
        // frame the layer shows tells nothing) and no longer behind once shown.
        if (!IsBehind(frame, time, direction_)) {
            SyncLayer->catchingUp_ = true;
            return true;
        }
        // Forward, a frame a little late is shown as it comes (the camera still behind); backward it
        // would be later than the time shown.
        if (direction_ == pdForward && MilliSecondsBetween(frame, time) < LateBoundMs)
            return true;
    }
    // Too far behind (or paused): the layer seeks to where the time shown will be once it answers
    // (as long as it took this time, at most a few seconds ahead); paused, to the time shown, and
    // it shows its frame of it when found (ReleaseJoining).
    std::int64_t ahead = 0;
    if (!Stepping) {
        ahead = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now() - SyncLayer->behindSince_)
                    .count() +
                LateBoundMs;
        ahead = std::clamp<std::int64_t>(ahead, 0, 5000) * (direction_ == pdForward ? 1 : -1);
    }
    ReturnToShown(SyncLayer, false);
    SyncLayer->joining_ = Stepping;
    SyncLayer->Seek(rlmPrior, false, IncMilliSecond(time, ahead));
    return false;
}

void TPlaybackSynchronizationManager::ShowNothing(TPlaybackSynchronizationLayer* SyncLayer, bool EndReached) {
    shown_.ShowsNothing(SyncLayer);
    SyncLayer->StandNowhere(EndReached);
}

void TPlaybackSynchronizationManager::StepTo(const TPlaybackStepPlan& Plan) {
    step_ = Plan;
    stepping_ = true;
    // Each step is waited for afresh (contract 11).
    for (TPlaybackSynchronizationLayer* layer : LayersNow())
        layer->holding_ = false;
}

void TPlaybackSynchronizationManager::SetSyncBase(TDateTime Time) {
    baseTime_ = Time;
    commonTime_ = Time;
    baseDirection_ = direction_;
    baseCounter_ = clock_.Now();
}

TDateTime TPlaybackSynchronizationManager::GetClockTime() const {
    const std::int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now() - baseCounter_).count();
    return IncMilliSecond(baseTime_, direction_ == pdForward ? elapsed : -elapsed);
}

std::vector<TPlaybackSynchronizationLayer*> TPlaybackSynchronizationManager::LayersNow() const {
    std::vector<TPlaybackSynchronizationLayer*> layers;
    layers.reserve(std::size_t(syncLayers_.Count()));
    for (int i = 0; i < syncLayers_.Count(); ++i)
        layers.push_back(syncLayers_.GetItem(i));
    return layers;
}

bool TPlaybackSynchronizationManager::Attached(const TPlaybackSynchronizationLayer* SyncLayer) const {
    // Compares pointers only: a layer freed by a handler is no longer in the list.
    return syncLayers_.Contains(SyncLayer);
}

void TPlaybackSynchronizationManager::Release(TPlaybackSynchronizationLayer* SyncLayer, bool Discard) {
    SyncLayer->settling_ = false;
    SyncLayer->SyncEventPlaybackFrameDataReceived(Discard, Discard ? peNone : SyncLayer->heldErrorCode_);
}

void TPlaybackSynchronizationManager::DiscardAllFrames() {
    // A step or a seek on its way is still shown; only what was decoded ahead is given up.
    ForgetHeldFrames();
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (Attached(layer))
            layer->Reset();
    }
}

void TPlaybackSynchronizationManager::SyncTick(TObject*) {
    ReleaseHeldFrames();
    UpdatePicturesOver();
    if (UpdateBehind())
        BroadcastSyncTime();
    // Whatever changed the time shown (frames let go, a seek that found nothing, a camera left
    // showing nothing), the layers and the owner hear of it; a seek's time is told by its start.
    if (!shown_.SeekPending() && CompareDateTime(shown_.Time(), toldTime_) != 0)
        BroadcastSyncTime();
    if (OnTicked)
        OnTicked(this);
}

void TPlaybackSynchronizationManager::UpdatePicturesOver() {
    // Sound played on alone past the last pictures tells the time. (Going backward the pictures'
    // first frames keep telling it: the frames they show lie above what the sound plays.)
    bool pictures = false;
    bool over = Active;
    for (int i = 0; i < syncLayers_.Count() && over; ++i) {
        const TPlaybackSynchronizationLayer* layer = syncLayers_.GetItem(i);
        if (!layer->PlaysPictures() || layer->behind_)
            continue;
        pictures = true;
        over = layer->EndReached();
    }
    shown_.SetPicturesOver(over && pictures && direction_ == pdForward);
}

void TPlaybackSynchronizationManager::ReleaseHeldFrames() {
    if (!Active) {
        // What a seek or a step finds is shown as it comes, and the time shown is then its own.
        soughtTime_ = -1.0;
        landing_ = -1.0;
        shown_.SeekOver();
        stepping_ = false;
        bool any = false;
        for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
            if (!Attached(layer) || layer->State() == StateStopped || !layer->frameHeld_ ||
                layer->heldFrameReleased_)
                continue;
            layer->SyncEventPlaybackFrameDataReceived(false, layer->heldErrorCode_);
            any = true;
        }
        if (any)
            BroadcastSyncTime();
        return;
    }
    if (!CollectSyncRecords())
        return;
    if (soughtTime_ <= 0 && landing_ <= 0)
        ReleaseJoining();
    if (soughtTime_ > 0) {
        PlaceSoughtTime();
        return;
    }
    if (landing_ > 0) {
        ReleaseLanding();
        return;
    }
    if (stepping_) {
        ReleaseStep();
        return;
    }
    // Paused, the time shown moves only by steps and seeks: a frame held stays held, and the clock
    // stands at the time shown, from where play goes on.
    if (Stepping) {
        if (shown_.FramesTime() > 0)
            SetSyncBase(shown_.FramesTime());
        else
            baseCounter_ = clock_.Now();
        ReleaseFollowers();
        return;
    }
    const TDateTime now = GetCommonTime();
    DiscardStaleFrames(now);
    ReleaseDueFrames(now);
}

bool TPlaybackSynchronizationManager::CollectSyncRecords() {
    syncList_.Clear();
    syncList_.Direction = direction_;
    // A layer that holds the others, or the time shown, back is late once that lasts (contract 11).
    bool held = false;
    const auto hold = [&](TPlaybackSynchronizationLayer* layer) {
        held = true;
        Hold(layer);
    };
    const std::vector<TPlaybackSynchronizationLayer*> layers = LayersNow();
    // Dropping a frame below runs the layer's handlers, which may detach layers: walk a copy.
    for (TPlaybackSynchronizationLayer* layer : layers) {
        if (!Attached(layer))
            continue;
        if (!layer->IsSessionOpened() || layer->SessionOpening()) {
            if (!layer->behind_)
                hold(layer);
            continue;
        }
        if (layer->State() == StateStopped)
            continue;
        // A layer seeking holds back every release even where its last play reached an end: it
        // reaches none until the seek answers.
        if (layer->Seeking()) {
            if (!layer->behind_)
                hold(layer);
            continue;
        }
        // A camera without records in its session has nothing to show, and nobody waits for it.
        if (layer->GetPlaybackSessionInfo().RecordCount <= 0)
            continue;
        if (layer->EndReached())
            continue;
        bool frame = layer->frameHeld_ && !layer->heldFrameReleased_;
        if (frame && ClassifyPlaybackErrorCode(layer->heldErrorCode_) == 1) {
            // The frame asked for instead of one a seek found could not be read: the layer shows
            // nothing of the time the seek lands on. Otherwise it goes on past it, and its next
            // frame is expected as before.
            if (layer->settling_)
                shown_.ShowsNothing(layer);
            layer->settling_ = false;
            layer->SyncEventPlaybackFrameDataReceived(true, layer->heldErrorCode_);
            frame = false;
        }
        if (!Attached(layer))
            continue;
        // A camera behind holds nobody back; a frame of it that comes is shown on the way back to
        // the time shown.
        if (layer->behind_ && (!frame || !TakeBackBehind(layer)))
            continue;
        const bool ofTime = shown_.SetsTime(*layer);
        const bool follows = Stepping && !ofTime;
        // The frames a seek finds are shown once every camera delivered its own (an answer
        // without a frame counts). A camera whose seek found nothing to ask for (a motion search
        // that found nothing) has nothing on its way.
        if (soughtTime_ > 0 && !layer->hasFrame_ && !follows &&
            (layer->RequestPending() || layer->WaitingPresentation())) {
            hold(layer);
            continue;
        }
        // The clock starts once every pipeline that decodes its next frame ahead has done so,
        // so that the frames after the first are not due while decoders warm up.
        if (baseTime_ <= 0 && !follows && layer->DecodingNextAheadNow()) {
            hold(layer);
            continue;
        }
        if (frame) {
            const TDateTime due = shown_.DueTime(*layer, layer->heldFrame_);
            syncList_.Add(layer, due, sfReceived, ofTime);
            // A layer asks for its next frame only once this one went: it never waits for it, nor
            // holds its own frame back with it.
            TDateTime expected = shown_.FollowingDueTime(*layer, layer->heldFrame_);
            // A frame of the same time (or of a clock set back) follows: it is due right after this
            // one, and the others' later frames wait for it.
            if (expected <= -1 && shown_.FollowingDueTime(*layer, layer->heldFrame_, true) > -1)
                expected = IncMilliSecond(due, direction_ == pdForward ? 1 : -1);
            if (!follows && !layer->behind_ && expected > -1 && IsBehind(due, expected, direction_))
                syncList_.Add(layer, expected, sfWaiting, ofTime);
            continue;
        }
        if (follows)
            continue;
        const TPlaybackShownFrame& shown = shown_.ShownBy(layer);
        if (!shown.Shows()) {
            // Its first frame is on its way: every playing camera shows a frame of its own before
            // the others go on.
            if (layer->RequestPending() || layer->WaitingPresentation()) {
                hold(layer);
                continue;
            }
            // Before its first frame: forward, that frame is next.
            const TPlaybackSessionInfo session = layer->GetPlaybackSessionInfo();
            if (direction_ == pdForward && session.RecordCount > 0 && session.FirstTimestamp > 0)
                syncList_.Add(layer, shown_.LeadTime(*layer, session.FirstTimestamp), sfWaiting, ofTime);
            continue;
        }
        // Nothing held: the layer shows its frame and asks for, or will ask for, the next one,
        // which every frame of the others due with or after it waits for.
        const TDateTime following = shown_.FollowingDueTime(*layer, shown.Frame, true);
        if (following > -1)
            syncList_.Add(layer, following, sfWaiting, ofTime);
    }
    if (held)
        return false;
    // A frame expected so far behind the clock that it will be dropped unseen when it comes (a
    // camera whose recordings lie long before the time shown, walking through them) holds nobody.
    if (!Stepping && baseTime_ > 0) {
        const TDateTime clock = GetClockTime();
        for (int i = syncList_.Count() - 1; i >= 0; --i) {
            const TPlaybackSynchronizationRecord& record = syncList_.GetItem(i);
            if (record.RecFlag == sfWaiting && IsBehind(record.DateTime, clock, direction_) &&
                SecondsBetween(record.DateTime, clock) >= StaleSeconds)
                syncList_.Delete(i);
        }
    }
    syncList_.Sort();
    // The frame expected first holds back every later one, and the time shown: once it is due, its
    // camera holds them.
    // Paused, only steps and seeks move it (they hold by themselves).
    // (Paced by the frames, a camera whose pace has not asked for its next frame yet holds nothing
    // up: the speed does.)
    if (!Stepping && syncList_.Count() > 0 && syncList_.GetItem(0).RecFlag == sfWaiting) {
        const TPlaybackSynchronizationRecord& first = syncList_.GetItem(0);
        if (RealTime ? !IsBehind(GetClockTime(), first.DateTime, direction_)
                     : first.SyncLayer->RequestPending())
            Hold(first.SyncLayer);
    }
    return true;
}

TDateTime TPlaybackSynchronizationManager::GetCommonTime() {
    if (baseTime_ <= 0) {
        TDateTime first = -1;
        for (int i = 0; i < syncList_.Count(); ++i) {
            const TPlaybackSynchronizationRecord& record = syncList_.GetItem(i);
            if (record.RecFlag == sfReceived && (first < 0 || record.DateTime < first))
                first = record.DateTime;
        }
        // Frames shown before the first play leave only the frames expected next: the clock starts
        // at the first of them, or it would start at no time at all and jump a whole second ahead
        // of them, holding the first play back for that second.
        if (first <= 0 && syncList_.Count() > 0)
            first = syncList_.GetItem(0).DateTime;
        if (first > 0)
            SetSyncBase(first);
    }
    const TDateTime now = GetClockTime();
    std::int64_t nearestDistance = -1;
    TDateTime nearest = -1.0;
    for (int i = 0; i < syncList_.Count(); ++i) {
        const std::int64_t distance = MilliSecondsBetween(syncList_.GetItem(i).DateTime, now);
        if (nearestDistance < 0 || distance < nearestDistance) {
            nearestDistance = distance;
            nearest = syncList_.GetItem(i).DateTime;
        }
    }
    if (RealTime && baseDirection_ == direction_) {
        // A frame expected first and late: the clock waits for it where it is due (contract 6).
        if (syncList_.Count() > 0) {
            const TPlaybackSynchronizationRecord& first = syncList_.GetItem(0);
            if (first.RecFlag == sfWaiting && IsBehind(first.DateTime, now, direction_)) {
                // Never back past where it stood: what was shown stays shown.
                baseTime_ = IsBehind(first.DateTime, commonTime_, direction_) ? commonTime_ : first.DateTime;
                baseCounter_ = clock_.Now();
                commonTime_ = baseTime_;
                return baseTime_;
            }
        }
        // Frames due, or within a second: the clock runs. Only frames ahead of it by more than a
        // second (a gap in the recordings) make it jump, to one second before the nearest.
        if (nearestDistance <= GapLeadMs || IsBehind(nearest, now, direction_)) {
            commonTime_ = now;
            return now;
        }
        SetSyncBase(IncMilliSecond(nearest, direction_ == pdForward ? -GapLeadMs : GapLeadMs));
        return baseTime_;
    }
    if (nearest > 0)
        SetSyncBase(nearest);
    return baseTime_;
}

void TPlaybackSynchronizationManager::DiscardStaleFrames(TDateTime Time) {
    for (int i = syncList_.Count() - 1; i >= 0; --i) {
        const TPlaybackSynchronizationRecord record = syncList_.GetItem(i);
        if (record.RecFlag != sfReceived || !Attached(record.SyncLayer) ||
            !IsBehind(record.DateTime, Time, direction_) ||
            SecondsBetween(record.DateTime, Time) < StaleSeconds)
            continue;
        syncList_.Delete(i);
        Release(record.SyncLayer, true);
    }
}

bool TPlaybackSynchronizationManager::ReleaseRecords(TDateTime Time, TReleaseScope Scope) {
    bool pictures = false;
    for (int i = 0; i < syncList_.Count(); ++i) {
        const TPlaybackSynchronizationRecord record = syncList_.GetItem(i);
        if (record.RecFlag == sfWaiting) {
            if (Scope == rsDue)
                break;
            continue;
        }
        // A handler of a frame shown before may have detached this layer.
        TPlaybackSynchronizationLayer* layer = record.SyncLayer;
        if (!Attached(layer))
            continue;
        // The pictures of a landing seek, and a step's frames, go when they lie at or before the
        // time it shows (rule 1 of TPlaybackTimeShown); the rest when they are due.
        const bool byOwnTime = Scope == rsStep || (Scope == rsSeek && layer->PlaysPictures());
        if (byOwnTime ? CompareDateTime(layer->heldFrame_.Timestamp, Time) > 0
                      : IsBehind(Time, record.DateTime, direction_)) {
            if (Scope == rsDue)
                break;
            continue;
        }
        if ((Scope == rsStep && !record.Pictures) || !layer->frameHeld_ || layer->heldFrameReleased_)
            continue;
        Release(layer, false);
        pictures = pictures || record.Pictures;
    }
    return pictures;
}

void TPlaybackSynchronizationManager::ReleaseDueFrames(TDateTime Time) {
    const bool pictures = ReleaseRecords(Time, rsDue);
    const std::vector<TPlaybackControlLayer*> leaving = shown_.Settle(Time);
    if (!leaving.empty()) {
        for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
            if (Attached(layer) && NamesLayer(leaving, layer))
                layer->StandNowhere(true);
        }
    }
    // Sound released ahead of the first picture after a gap tells no time no picture shows.
    if (pictures || !leaving.empty())
        BroadcastSyncTime();
}

void TPlaybackSynchronizationManager::PlaceSoughtTime() {
    std::vector<TPlaybackSeekFound> found;
    for (int i = 0; i < syncList_.Count(); ++i) {
        const TPlaybackSynchronizationRecord& record = syncList_.GetItem(i);
        // A handler run while the records were collected may have detached a layer.
        if (record.RecFlag == sfReceived && Attached(record.SyncLayer))
            found.push_back({record.SyncLayer, true, record.SyncLayer->heldFrame_});
    }
    const TDateTime sought = soughtTime_;
    soughtTime_ = -1.0;
    const TPlaybackSeekLanding landing = shown_.Land(sought, seekForward_, found);
    if (landing.Time <= 0) {
        // Nothing found: every camera keeps what it shows.
        shown_.SeekOver();
        return;
    }
    SetSyncBase(landing.Time);
    landing_ = landing.Time;
    // A frame found after the landing is not its camera's frame of that time: the frame before it
    // is, or none. Going forward a camera's first frame then waits for its time.
    bool asked = false;
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (!Attached(layer))
            continue;
        if (NamesLayer(landing.FrameBefore, layer)) {
            // The answer may come before the request returns (a picture the decoder keeps).
            layer->frameHeld_ = false;
            layer->settling_ = true;
            layer->settling_ = layer->RequestFrameBefore() && Attached(layer);
            asked = true;
        } else if (NamesLayer(landing.SeekAgain, layer)) {
            layer->frameHeld_ = false;
            layer->settling_ = true;
            layer->Seek(rlmPrior, false, landing.Time);
            asked = true;
        } else if (NamesLayer(landing.Nothing, layer) && direction_ == pdBackward) {
            layer->frameHeld_ = false;
            ShowNothing(layer, true);
        }
    }
    // The records collected on this tick say nothing of the frames asked for instead: the next
    // tick collects them.
    if (!asked)
        ReleaseLanding();
}

void TPlaybackSynchronizationManager::ReleaseLanding() {
    bool waiting = false;
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (Attached(layer) && layer->settling_ && !layer->behind_ && !layer->frameHeld_ &&
            layer->RequestPending()) {
            Hold(layer);
            waiting = true;
        }
    }
    if (waiting)
        return;
    const TDateTime landing = landing_;
    landing_ = -1.0;
    // In play order, as the clock would have let them go: sound due ahead of its time comes before
    // the pictures of that time.
    ReleaseRecords(landing, rsSeek);
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (Attached(layer))
            layer->settling_ = false;
    }
    shown_.SeekOver();
    BroadcastSyncTime();
}

bool TPlaybackSynchronizationManager::StepWaiting() {
    bool waiting = false;
    for (int i = 0; i < syncLayers_.Count(); ++i) {
        TPlaybackSynchronizationLayer* layer = syncLayers_.GetItem(i);
        if (shown_.SetsTime(*layer) && layer->IsSessionOpened() && layer->State() != StateStopped &&
            !layer->behind_ && layer->RequestPending()) {
            Hold(layer);
            waiting = true;
        }
    }
    return waiting;
}

void TPlaybackSynchronizationManager::ReleaseStep() {
    if (StepWaiting())
        return;
    TDateTime target = shown_.StepTarget(step_, [](TPlaybackControlLayer* layer) {
        auto* sync = static_cast<TPlaybackSynchronizationLayer*>(layer);
        return sync->frameHeld_ && !sync->heldFrameReleased_ ? &sync->heldFrame_ : nullptr;
    });
    // A camera that passed over frames it could not read brings a later frame than planned, or
    // none: the step lands on the earliest frame the cameras moved brought, unless a camera not
    // moved has its next frame before that (or any, when they brought none), which then moves too.
    if (step_.Direction == pdForward && target > 0) {
        TDateTime brought = -1.0;
        for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
            if (Attached(layer) && NamesLayer(step_.Movers, layer) && !layer->MotionFrames() &&
                layer->frameHeld_ && !layer->heldFrameReleased_ &&
                (brought <= 0 || layer->heldFrame_.Timestamp < brought))
                brought = layer->heldFrame_.Timestamp;
        }
        if (brought <= 0 || CompareDateTime(brought, target) > 0) {
            bool more = false;
            for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
                if (!Attached(layer) || NamesLayer(step_.Movers, layer) || layer->MotionFrames() ||
                    layer->behind_ || !shown_.SetsTime(*layer) || !layer->IsSessionOpened() ||
                    layer->State() == StateStopped || layer->GetPlaybackSessionInfo().RecordCount <= 0)
                    continue;
                const TPlaybackShownFrame& shown = shown_.ShownBy(layer);
                const TDateTime next =
                    shown.Shows() ? shown.RecordedNext : layer->GetPlaybackSessionInfo().FirstTimestamp;
                if (next <= 0 || (brought > 0 && CompareDateTime(next, brought) >= 0))
                    continue;
                step_.Movers.push_back(layer);
                layer->NextFrame();
                more = true;
            }
            if (more)
                return;
            if (brought > 0)
                target = brought;
        }
    }
    const TPlaybackStepPlan plan = step_;
    step_ = {};
    stepping_ = false;
    if (target > 0) {
        SetSyncBase(target);
        ReleaseRecords(target, rsStep);
    }
    // The cameras the step leaves before their first frame show nothing, and so do those that
    // found nothing before the frame they show that can be read.
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        const bool left =
            NamesLayer(plan.Leaving, layer) ||
            (plan.Direction == pdBackward && NamesLayer(plan.Movers, layer) && !layer->MotionFrames());
        if (!Attached(layer) || !left)
            continue;
        const TPlaybackShownFrame& shown = shown_.ShownBy(layer);
        if (shown.Shows() && (target <= 0 || CompareDateTime(shown.Frame.Timestamp, target) > 0))
            ShowNothing(layer, false);
    }
    shown_.Recount();
    BroadcastSyncTime();
}

void TPlaybackSynchronizationManager::ReleaseFollowers() {
    const TDateTime shown = shown_.FramesTime();
    if (shown <= 0)
        return;
    for (int i = 0; i < syncList_.Count(); ++i) {
        const TPlaybackSynchronizationRecord record = syncList_.GetItem(i);
        TPlaybackSynchronizationLayer* layer = record.SyncLayer;
        if (record.RecFlag != sfReceived || record.Pictures || !Attached(layer) || !layer->frameHeld_ ||
            layer->heldFrameReleased_ || IsBehind(shown, record.DateTime, direction_))
            continue;
        Release(layer, false);
    }
}

void TPlaybackSynchronizationManager::LayerJoins(const TPlaybackControlLayer* Layer) {
    // Only where the others show a time does it join them; every camera opening together finds
    // its first frames like any play does.
    for (TPlaybackSynchronizationLayer* layer : LayersNow())
        if (layer == Layer)
            layer->joining_ = shown_.SetsTime(*layer) && shown_.Time() > 0;
}

bool TPlaybackSynchronizationManager::OffTimeShown(const TPlaybackSynchronizationLayer* SyncLayer) const {
    const TDateTime time = shown_.Time();
    if (time <= 0 || !SyncLayer->PlaysPictures() || SyncLayer->MotionFrames() || SyncLayer->behind_ ||
        SyncLayer->Seeking() || SyncLayer->State() == StateStopped)
        return false;
    // Its next frame as recorded (its first, while it shows none) lies at or before the time shown,
    // after the frame it shows.
    const TPlaybackShownFrame& shown = shown_.ShownBy(SyncLayer);
    const TDateTime next =
        shown.Shows() ? shown.RecordedNext : SyncLayer->GetPlaybackSessionInfo().FirstTimestamp;
    return next > 0 && CompareDateTime(next, time) <= 0 &&
           (!shown.Shows() || CompareDateTime(next, shown.Frame.Timestamp) >= 0);
}

bool TPlaybackSynchronizationManager::AnyOffTimeShown() const {
    for (int i = 0; i < syncLayers_.Count(); ++i)
        if (OffTimeShown(syncLayers_.GetItem(i)))
            return true;
    return false;
}

void TPlaybackSynchronizationManager::SettleOnTimeShown() {
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (!Attached(layer) || !OffTimeShown(layer))
            continue;
        ReturnToShown(layer, true);
        layer->joining_ = true;
        layer->Seek(rlmPrior, false, shown_.Time());
    }
}

void TPlaybackSynchronizationManager::ReleaseJoining() {
    bool any = false;
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (!Attached(layer) || !layer->joining_ || layer->Seeking() || layer->RequestPending())
            continue;
        layer->joining_ = false;
        // Playing, the clock shows what it found when it is due.
        if (!Stepping || !layer->frameHeld_ || layer->heldFrameReleased_)
            continue;
        switch (shown_.Join(*layer, layer->heldFrame_)) {
        case TPlaybackTimeShown::jnShow:
            Release(layer, false);
            // A camera that was behind shows its frame of the time shown again.
            SetBehind(layer, false);
            any = true;
            break;
        case TPlaybackTimeShown::jnFrameBefore:
            layer->frameHeld_ = false;
            layer->joining_ = layer->RequestFrameBefore();
            break;
        case TPlaybackTimeShown::jnNothing:
            // Its first frame waits for its time.
            break;
        case TPlaybackTimeShown::jnSeek:
            ReturnToShown(layer, false);
            layer->joining_ = true;
            layer->Seek(rlmPrior, false, shown_.Time());
            break;
        }
    }
    if (any)
        BroadcastSyncTime();
}

void TPlaybackSynchronizationManager::BroadcastSyncTime() {
    const TDateTime time = shown_.Time();
    if (time <= 0)
        return;
    toldTime_ = time;
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (Attached(layer) && layer->State() != StateStopped)
            layer->SetSyncTime(time);
    }
    if (OnTimeShown)
        OnTimeShown(this, time);
}
