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
    // What the layer shows changes before anything hears of the frame: its handlers ask.
    if (!DiscardFrame && held && syncManager_ && heldFrame_.FrameNum >= 0 &&
        ClassifyPlaybackErrorCode(ErrorCode) != 1)
        syncManager_->shown_.Shown(this, heldFrame_, heldRecordedPrior_, heldRecordedNext_, Position());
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
    // A new session shows nothing of the one before.
    Reset();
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

void TPlaybackSynchronizationManager::SeekStarted(TDateTime SeekTime, TPlaybackRecordLocateMethod Method) {
    DiscardAllFrames();
    SetSyncBase(SeekTime);
    soughtTime_ = SeekTime;
    seekForward_ = Method == rlmNext;
    for (TPlaybackSynchronizationLayer* layer : LayersNow())
        layer->joining_ = false;
    landing_ = -1.0;
    shown_.SeekStarted(SeekTime);
    step_ = {};
    stepping_ = false;
}

void TPlaybackSynchronizationManager::ReturnToShown(TPlaybackSynchronizationLayer* SyncLayer, bool Requests) {
    const bool held = SyncLayer->frameHeld_ && !SyncLayer->heldFrameReleased_;
    const TPlaybackShownFrame& shown = shown_.ShownBy(SyncLayer);
    // Decoded ahead of what it shows, waiting for the look-up of a skip: a step still on its way
    // (its position moves only with its answer) is kept.
    const bool ahead =
        !SyncLayer->Seeking() && !SyncLayer->WaitingPresentation() && SyncLayer->Position() != shown.Position;
    if (!held && !(Requests && ahead))
        return;
    // Not let go through the control stage: that would ask for the next frame at once, in a
    // direction that may be about to change.
    SyncLayer->frameHeld_ = false;
    SyncLayer->settling_ = false;
    SyncLayer->StandOn(shown.Position, shown.Frame);
}

void TPlaybackSynchronizationManager::ForgetHeldFrames() {
    for (TPlaybackSynchronizationLayer* layer : LayersNow())
        if (Attached(layer))
            ReturnToShown(layer, false);
}

void TPlaybackSynchronizationManager::ReturnToShownFrames(TPlaybackDirection Direction) {
    for (TPlaybackSynchronizationLayer* layer : LayersNow())
        if (Attached(layer) && layer->IsSessionOpened() && layer->Direction() != Direction)
            ReturnToShown(layer, true);
}

void TPlaybackSynchronizationManager::Restart() {
    shown_.ForgetAll();
    baseTime_ = 0;
}

void TPlaybackSynchronizationManager::ShowNothing(TPlaybackSynchronizationLayer* SyncLayer, bool EndReached) {
    shown_.ShowsNothing(SyncLayer);
    SyncLayer->StandNowhere(EndReached);
}

void TPlaybackSynchronizationManager::StepTo(const TPlaybackStepPlan& Plan) {
    step_ = Plan;
    stepping_ = true;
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
    if (OnTicked)
        OnTicked(this);
}

void TPlaybackSynchronizationManager::ReleaseHeldFrames() {
    if (!Active) {
        for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
            if (Attached(layer) && layer->State() != StateStopped && layer->frameHeld_ &&
                !layer->heldFrameReleased_)
                layer->SyncEventPlaybackFrameDataReceived(false, layer->heldErrorCode_);
        }
        // What a seek or a step finds is shown as it comes.
        soughtTime_ = -1.0;
        landing_ = -1.0;
        shown_.SeekOver();
        stepping_ = false;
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
    const std::vector<TPlaybackSynchronizationLayer*> layers = LayersNow();
    // Dropping a frame below runs the layer's handlers, which may detach layers: walk a copy.
    for (TPlaybackSynchronizationLayer* layer : layers) {
        if (!Attached(layer))
            continue;
        if (!layer->IsSessionOpened() || layer->SessionOpening())
            return false;
        if (layer->State() == StateStopped)
            continue;
        // A layer seeking holds back every release even where its last play reached an end: it
        // reaches none until the seek answers.
        if (layer->Seeking())
            return false;
        if (layer->EndReached())
            continue;
        const bool held = layer->frameHeld_ && !layer->heldFrameReleased_;
        if (held && ClassifyPlaybackErrorCode(layer->heldErrorCode_) == 1) {
            // The frame asked for instead of one a seek found could not be read: the layer shows
            // nothing of the time the seek lands on.
            if (layer->settling_)
                shown_.ShowsNothing(layer);
            layer->settling_ = false;
            layer->SyncEventPlaybackFrameDataReceived(true, layer->heldErrorCode_);
            continue;
        }
        if (!Attached(layer))
            continue;
        const bool ofTime = shown_.SetsTime(*layer);
        const bool follows = Stepping && !ofTime;
        // The frames a seek finds are shown once every camera delivered its own (an answer
        // without a frame counts).
        if (soughtTime_ > 0 && !layer->hasFrame_ && !follows)
            return false;
        // The clock starts once every pipeline that decodes its next frame ahead has done so,
        // so that the frames after the first are not due while decoders warm up.
        if (baseTime_ <= 0 && !follows && layer->DecodingNextAheadNow())
            return false;
        if (held) {
            syncList_.Add(layer, shown_.DueTime(*layer, layer->heldFrame_), sfReceived, ofTime);
            // A layer asks for its next frame only once this one went: it never waits for it.
            const TDateTime expected = shown_.FollowingDueTime(*layer, layer->heldFrame_);
            if (!follows && expected > -1)
                syncList_.Add(layer, expected, sfWaiting, ofTime);
            continue;
        }
        if (follows)
            continue;
        const TPlaybackShownFrame& shown = shown_.ShownBy(layer);
        if (!shown.Shows()) {
            // Its first frame is on its way: every playing camera shows a frame of its own before
            // the others go on.
            if (layer->RequestPending() || layer->WaitingPresentation())
                return false;
            // Before its first frame: forward, that frame is next.
            const TPlaybackSessionInfo session = layer->GetPlaybackSessionInfo();
            if (direction_ == pdForward && session.RecordCount > 0 && session.FirstTimestamp > 0)
                syncList_.Add(layer, shown_.LeadTime(*layer, session.FirstTimestamp), sfWaiting, ofTime);
            continue;
        }
        // Nothing held: the layer shows its frame and asks for, or will ask for, the next one,
        // which every frame of the others due with or after it waits for.
        const TDateTime following = shown_.FollowingDueTime(*layer, shown.Frame);
        if (following > -1)
            syncList_.Add(layer, following, sfWaiting, ofTime);
    }
    syncList_.Sort();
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
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (Attached(layer) && NamesLayer(leaving, layer))
            layer->StandNowhere(true);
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
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (!Attached(layer))
            continue;
        if (NamesLayer(landing.FrameBefore, layer)) {
            layer->frameHeld_ = false;
            layer->settling_ = layer->RequestFrameBefore();
        } else if (NamesLayer(landing.Nothing, layer) && direction_ == pdBackward) {
            layer->frameHeld_ = false;
            ShowNothing(layer, true);
        }
    }
    ReleaseLanding();
}

void TPlaybackSynchronizationManager::ReleaseLanding() {
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (Attached(layer) && layer->settling_ && !layer->frameHeld_ && layer->RequestPending())
            return;
    }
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

bool TPlaybackSynchronizationManager::StepWaiting() const {
    for (int i = 0; i < syncLayers_.Count(); ++i) {
        const TPlaybackSynchronizationLayer* layer = syncLayers_.GetItem(i);
        if (shown_.SetsTime(*layer) && layer->IsSessionOpened() && layer->State() != StateStopped &&
            layer->RequestPending())
            return true;
    }
    return false;
}

void TPlaybackSynchronizationManager::ReleaseStep() {
    if (StepWaiting())
        return;
    const TDateTime target = shown_.StepTarget(step_, [](TPlaybackControlLayer* layer) {
        auto* sync = static_cast<TPlaybackSynchronizationLayer*>(layer);
        return sync->frameHeld_ && !sync->heldFrameReleased_ ? &sync->heldFrame_ : nullptr;
    });
    const TPlaybackStepPlan plan = step_;
    step_ = {};
    stepping_ = false;
    if (target > 0) {
        SetSyncBase(target);
        ReleaseRecords(target, rsStep);
    }
    // The cameras the step leaves before their first frame show nothing.
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (!Attached(layer) || !NamesLayer(plan.Leaving, layer))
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
    for (TPlaybackSynchronizationLayer* layer : LayersNow())
        if (layer == Layer)
            layer->joining_ = shown_.SetsTime(*layer);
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
            any = true;
            break;
        case TPlaybackTimeShown::jnFrameBefore:
            layer->frameHeld_ = false;
            layer->joining_ = layer->RequestFrameBefore();
            break;
        case TPlaybackTimeShown::jnNothing:
            // Its first frame waits for its time.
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
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (Attached(layer) && layer->State() != StateStopped)
            layer->SetSyncTime(time);
    }
    if (OnTimeShown)
        OnTimeShown(this, time);
}
