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
        return (Left.RecFlag == sfReceived) != ExpectedFirst ? -1 : 1;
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

void TPlaybackSynchronizationLayer::SyncEventPlaybackFrameDataReceived(bool DiscardFrame,
                                                                       TPlaybackErrorCode ErrorCode) {
    frameHeld_ = false;
    if (syncManager_)
        heldFrameReleased_ = true;
    if (!DiscardFrame)
        TPlaybackControlLayer::DoPlaybackFrameDataReceived(ErrorCode);
    FrameReleased(DiscardFrame);
}

void TPlaybackSynchronizationLayer::SetSyncTime(TDateTime SyncTime) {
    ForgetShownFrameAfter(SyncTime);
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
    heldErrorCode_ = ErrorCode;
}

void TPlaybackSynchronizationLayer::DoPlaybackSessionOpened() {
    Reset();
    TPlaybackControlLayer::DoPlaybackSessionOpened();
}

void TPlaybackSynchronizationLayer::DoPlaybackSessionClosed() {
    Reset();
    TPlaybackControlLayer::DoPlaybackSessionClosed();
}

// ---- manager -----------------------------------------------------------------------------------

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
}

void TPlaybackSynchronizationManager::RemoveSyncLayer(TPlaybackSynchronizationLayer* SyncLayer) {
    if (!SyncLayer || SyncLayer->syncManager_ != this)
        return;
    syncLayers_.Remove(SyncLayer);
    SyncLayer->syncManager_ = nullptr;
}

void TPlaybackSynchronizationManager::ClearSyncLayers() {
    for (int i = 0; i < syncLayers_.Count(); ++i)
        syncLayers_.GetItem(i)->syncManager_ = nullptr;
    syncLayers_.Clear();
}

void TPlaybackSynchronizationManager::SetDirection(TPlaybackDirection Direction) {
    if (Direction == direction_)
        return;
    direction_ = Direction;
    DiscardAllFrames();
    starting_ = true;
}

void TPlaybackSynchronizationManager::SeekStarted(TDateTime SeekTime) {
    DiscardAllFrames();
    SetSyncBase(SeekTime);
    soughtTime_ = SeekTime;
    stepTarget_ = 0;
    stepping_ = false;
}

void TPlaybackSynchronizationManager::ForgetHeldFrames() {
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (!Attached(layer) || !layer->frameHeld_ || layer->heldFrameReleased_)
            continue;
        // Not let go through the control stage: that would ask for the next frame at once, in a
        // direction that may be about to change.
        layer->frameHeld_ = false;
        layer->settling_ = false;
        layer->RevertToShownFrame();
    }
}

void TPlaybackSynchronizationManager::StepTo(TDateTime Time) {
    stepTarget_ = Time;
    stepping_ = true;
}

void TPlaybackSynchronizationManager::SetSyncBase(TDateTime Time) {
    baseTime_ = Time;
    origin_ = Time;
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

void TPlaybackSynchronizationManager::DiscardAllFrames() {
    picturesTime_ = -1.0;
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
        stepping_ = false;
        starting_ = true;
        return;
    }
    if (!CollectSyncRecords())
        return;
    if (soughtTime_ > 0) {
        // Every camera has delivered what the seek found (or found nothing).
        const TDateTime placed = PlaceSoughtTime();
        soughtTime_ = -1.0;
        if (placed > 0)
            return;
    }
    if (ReleaseSettledFrames())
        return;
    if (stepping_) {
        ReleaseStep();
        return;
    }
    // Paused, the time shown moves only by steps and seeks: a frame held stays held, and the clock
    // stands at the time shown, from where play goes on.
    if (Stepping) {
        if (picturesTime_ > 0)
            SetSyncBase(picturesTime_);
        else
            baseCounter_ = clock_.Now();
        starting_ = true;
        ReleaseFollowers();
        return;
    }
    // Play starts from a still time shown: the clock stands there until every camera has the
    // frame it plays next (backward, a camera first decodes a whole group of pictures), or the
    // cameras would start behind the clock and show their first frames in a rush. A clock that
    // never started is placed by the frames (GetCommonTime).
    if (starting_ && baseTime_ > 0) {
        if (nextComing_) {
            baseCounter_ = clock_.Now();
            return;
        }
        starting_ = false;
    }
    const TDateTime now = GetCommonTime();
    DiscardStaleFrames(now);
    ReleaseDueFrames(now);
}

bool TPlaybackSynchronizationManager::CollectSyncRecords() {
    syncList_.Clear();
    syncList_.Direction = direction_;
    nextComing_ = false;
    // Away from the clock, one moment is shown by every camera at once: a frame waits for the
    // same moment of a camera that expects it, as it waits for earlier ones. Each layer asks for
    // its next frame on its own pace timer; shown apart, the cameras would run up to a whole
    // skip apart. On the clock, a frame due is shown, and a late camera shows its own late.
    syncList_.ExpectedFirst = !RealTime;
    const std::vector<TPlaybackSynchronizationLayer*> layers = LayersNow();
    // A sound block or a metadata frame is far shorter or longer than a picture's interval: the
    // time told is the pictures', and paused, only the pictures move it (Stepping).
    const bool pictures =
        std::any_of(layers.begin(), layers.end(), [](const auto* layer) { return layer->PlaysPictures(); });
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
            layer->settling_ = false;
            layer->SyncEventPlaybackFrameDataReceived(true, layer->heldErrorCode_);
            continue;
        }
        const bool ofPictures = !pictures || layer->MediaKind == mkVideo;
        const bool follows = Stepping && !ofPictures;
        // The frames a seek finds are shown once every camera delivered its own (an answer
        // without a frame counts).
        if (soughtTime_ > 0 && !layer->hasFrame_ && !follows)
            return false;
        // The clock starts once every pipeline that decodes its next frame ahead has done so,
        // so that the frames after the first are not due while decoders warm up.
        if (baseTime_ <= 0 && !follows && layer->DecodingNextAheadNow())
            return false;
        if (held) {
            syncList_.Add(layer, layer->FrameDueTime(layer->heldFrame_, direction_), sfReceived, ofPictures);
            const TDateTime expected =
                direction_ == pdForward ? layer->heldFrame_.NextTimestamp : layer->heldFrame_.PriorTimestamp;
            // A frame the layer holds comes before the one it expects next: recorded times that
            // do not follow each other (a clock set back, two frames of one time) must not make
            // it wait for its own next frame, which it asks for only once this one went.
            if (!follows && expected > -1 && IsBehind(layer->heldFrame_.Timestamp, expected, direction_))
                syncList_.Add(layer, layer->FollowingDueTime(layer->heldFrame_, direction_), sfWaiting,
                              ofPictures);
            continue;
        }
        if (follows)
            continue;
        // Nothing held: the layer shows its frame (or none) and asks for, or will ask for, the
        // next one, which every later frame of the others waits for.
        nextComing_ = nextComing_ || layer->RequestPending() || layer->WaitingPresentation();
        if (layer->ShownPosition() < 0) {
            // Its first frame is on its way: every playing camera shows a frame of its own before
            // the others go on.
            if (layer->RequestPending() || layer->WaitingPresentation())
                return false;
            // Before its first frame: forward, that frame is next.
            const TPlaybackSessionInfo session = layer->GetPlaybackSessionInfo();
            if (direction_ == pdForward && session.RecordCount > 0 && session.FirstTimestamp > 0)
                syncList_.Add(layer, layer->DueTime(session.FirstTimestamp, direction_), sfWaiting,
                              ofPictures);
            continue;
        }
        const TDateTime following = layer->FollowingDueTime(layer->ShownFrame(), direction_);
        if (following > -1)
            syncList_.Add(layer, following, sfWaiting, ofPictures);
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
        if (nearestDistance <= GapLeadMs)
            return now;
        // Every frame lies more than a second behind a clock that ran past them since it was last
        // placed: decoding lags, there is no gap. Moving the clock back to a second before them
        // would hold again, for a second, the frames of a moment other cameras have already shown.
        // The clock waits one second ahead of the nearest frame instead, never behind a frame
        // shown: those behind it go as they arrive, each camera still held by the frames the
        // others expect before it, and the clock runs on once they are within a second.
        if (IsBehind(nearest, now, direction_) && !IsBehind(nearest, origin_, direction_)) {
            baseTime_ = IncMilliSecond(nearest, direction_ == pdForward ? GapLeadMs : -GapLeadMs);
            baseCounter_ = clock_.Now();
            return baseTime_;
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
        record.SyncLayer->SyncEventPlaybackFrameDataReceived(true, peNone);
    }
}

int TPlaybackSynchronizationManager::ReleaseRecords(TDateTime Time, TReleaseScope Scope) {
    int released = 0;
    releasing_ = true;
    for (int i = 0; i < syncList_.Count(); ++i) {
        const TPlaybackSynchronizationRecord record = syncList_.GetItem(i);
        if (record.RecFlag == sfWaiting) {
            if (Scope == rsDue)
                break;
            continue;
        }
        // A handler of a frame shown before may have detached this layer.
        TPlaybackSynchronizationLayer* layer = record.SyncLayer;
        const bool attached = Attached(layer);
        // A seek's pictures go by their own time (PlaceSoughtTime); the rest by when they are due.
        const bool seekPicture = Scope == rsSeek && attached && layer->PlaysPictures();
        if (seekPicture ? CompareDateTime(layer->heldFrame_.Timestamp, Time) > 0
                        : IsBehind(Time, record.DateTime, direction_)) {
            if (Scope == rsDue)
                break;
            continue;
        }
        if ((Scope == rsStep && !record.Pictures) || !attached || !layer->frameHeld_ ||
            layer->heldFrameReleased_)
            continue;
        layer->SyncEventPlaybackFrameDataReceived(false, layer->heldErrorCode_);
        ++released;
    }
    releasing_ = false;
    return released;
}

void TPlaybackSynchronizationManager::ReleaseDueFrames(TDateTime Time) {
    // The time shown with the frames due now (contract 11): the latest picture among them, never
    // past the clock forward (sound released ahead of its time). Backward every camera keeps its
    // frame until the clock leaves it: the latest picture any camera then shows at or before the
    // clock (one of a camera that recorded later than the others, or the last before a gap), which
    // each camera's newest frame at or before it is.
    TDateTime latest = -1.0;
    bool any = false;
    bool pictures = false;
    std::vector<const TPlaybackSynchronizationLayer*> going;
    for (int i = 0; i < syncList_.Count(); ++i) {
        const TPlaybackSynchronizationRecord& record = syncList_.GetItem(i);
        if (record.RecFlag == sfWaiting || IsBehind(Time, record.DateTime, direction_))
            break;
        any = true;
        going.push_back(record.SyncLayer);
        if (!record.Pictures)
            continue;
        pictures = true;
        latest = std::max(latest, record.SyncLayer->heldFrame_.Timestamp);
    }
    if (!any)
        return;
    if (pictures && direction_ == pdBackward) {
        const bool anyPictures = std::any_of(syncLayers_.begin(), syncLayers_.end(),
                                             [](const auto* layer) { return layer->PlaysPictures(); });
        for (int i = 0; i < syncLayers_.Count(); ++i) {
            const TPlaybackSynchronizationLayer* layer = syncLayers_.GetItem(i);
            if ((anyPictures && layer->MediaKind != mkVideo) || layer->State() == StateStopped ||
                layer->ShownPosition() < 0 || std::find(going.begin(), going.end(), layer) != going.end() ||
                CompareDateTime(layer->ShownFrame().Timestamp, Time) > 0)
                continue;
            latest = std::max(latest, layer->ShownFrame().Timestamp);
        }
    }
    if (pictures)
        picturesTime_ = direction_ == pdForward && CompareDateTime(latest, Time) > 0 ? Time : latest;
    ReleaseRecords(Time, rsDue);
    // Sound released ahead of the first picture after a gap tells no time no picture shows.
    if (pictures)
        BroadcastSyncTime(picturesTime_);
}

TDateTime TPlaybackSynchronizationManager::PlaceSoughtTime() {
    // The clock goes to the picture found nearest the time sought; sound and metadata follow the
    // pictures, unless no camera found a picture at all.
    TDateTime clock = -1.0;
    std::int64_t nearest = -1;
    for (const bool pictures : {true, false}) {
        for (int i = 0; i < syncList_.Count(); ++i) {
            const TPlaybackSynchronizationRecord& record = syncList_.GetItem(i);
            if (record.RecFlag != sfReceived || (pictures && record.SyncLayer->MediaKind != mkVideo))
                continue;
            const TDateTime time = record.SyncLayer->heldFrame_.Timestamp;
            const std::int64_t distance = MilliSecondsBetween(time, soughtTime_);
            if (nearest < 0 || distance < nearest) {
                nearest = distance;
                clock = time;
            }
        }
        if (nearest >= 0)
            break;
    }
    if (nearest < 0)
        return -1.0;
    SetSyncBase(clock);
    picturesTime_ = clock;
    // A picture found at or before the clock is its camera's picture of that time (the last
    // before the time sought, however far: the band says how far). One found after the clock (the
    // next one after the time sought, past a gap of its camera) is not: the frame before it is, or
    // none; its first frame, going forward, is held until the clock reaches it.
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (!Attached(layer) || !layer->frameHeld_ || layer->heldFrameReleased_ || !layer->PlaysPictures() ||
            CompareDateTime(layer->heldFrame_.Timestamp, clock) <= 0)
            continue;
        if (layer->Position() == 0 && direction_ == pdForward) {
            layer->ForgetShownFrame();
            continue;
        }
        layer->frameHeld_ = false;
        layer->settling_ = layer->ShowFrameBeforeFound();
    }
    // In play order, as the clock would have let them go: sound due ahead of its time comes before
    // the pictures of that time.
    ReleaseRecords(clock, rsSeek);
    BroadcastSyncTime(clock);
    return clock;
}

bool TPlaybackSynchronizationManager::ReleaseSettledFrames() {
    bool any = false;
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (!Attached(layer) || !layer->settling_ || !layer->frameHeld_ || layer->heldFrameReleased_)
            continue;
        layer->settling_ = false;
        releasing_ = true;
        layer->SyncEventPlaybackFrameDataReceived(false, layer->heldErrorCode_);
        releasing_ = false;
        any = true;
    }
    if (any && picturesTime_ > 0)
        BroadcastSyncTime(picturesTime_);
    return any;
}

bool TPlaybackSynchronizationManager::StepWaiting() const {
    const bool pictures = std::any_of(syncLayers_.begin(), syncLayers_.end(),
                                      [](const auto* layer) { return layer->PlaysPictures(); });
    for (int i = 0; i < syncLayers_.Count(); ++i) {
        const TPlaybackSynchronizationLayer* layer = syncLayers_.GetItem(i);
        if ((!pictures || layer->MediaKind == mkVideo) && layer->IsSessionOpened() &&
            layer->State() != StateStopped && layer->RequestPending())
            return true;
    }
    return false;
}

bool TPlaybackSynchronizationManager::ReleaseStep() {
    if (StepWaiting())
        return false;
    // The layers of motion-search results stepped to their next listed frames, wherever those
    // lie: the nearest of them moves the time as far, unless the others' next moment comes first.
    TDateTime target = stepTarget_;
    for (int i = 0; i < syncList_.Count(); ++i) {
        const TPlaybackSynchronizationRecord& record = syncList_.GetItem(i);
        if (record.RecFlag != sfReceived || !record.Pictures || !record.SyncLayer->MotionFrames())
            continue;
        const TDateTime time = record.SyncLayer->heldFrame_.Timestamp;
        if (target <= 0 || (direction_ == pdForward ? time < target : time > target))
            target = time;
    }
    stepping_ = false;
    stepTarget_ = 0;
    if (target <= 0)
        return true;
    SetSyncBase(target);
    picturesTime_ = target;
    ReleaseRecords(target, rsStep);
    BroadcastSyncTime(target);
    return true;
}

void TPlaybackSynchronizationManager::ReleaseFollowers() {
    if (picturesTime_ <= 0)
        return;
    releasing_ = true;
    for (int i = 0; i < syncList_.Count(); ++i) {
        const TPlaybackSynchronizationRecord record = syncList_.GetItem(i);
        TPlaybackSynchronizationLayer* layer = record.SyncLayer;
        if (record.RecFlag != sfReceived || record.Pictures || !Attached(layer) || !layer->frameHeld_ ||
            layer->heldFrameReleased_ || IsBehind(picturesTime_, record.DateTime, direction_))
            continue;
        layer->SyncEventPlaybackFrameDataReceived(false, layer->heldErrorCode_);
    }
    releasing_ = false;
}

void TPlaybackSynchronizationManager::BroadcastSyncTime(TDateTime Time) {
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (Attached(layer) && layer->State() != StateStopped)
            layer->SetSyncTime(Time);
    }
    if (OnTimeShown)
        OnTimeShown(this, Time);
}
