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
}

void TPlaybackSynchronizationManager::SeekStarted(TDateTime SeekTime) {
    DiscardAllFrames();
    SetSyncBase(SeekTime);
    soughtTime_ = SeekTime;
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
    // A discarded frame lets its layer ask for the next one, which may answer at once (from the
    // read-ahead window or the backward cache) and hold it again: reset afterwards, as the frame
    // belongs to the time before the change.
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (!Attached(layer))
            continue;
        layer->SyncEventPlaybackFrameDataReceived(true, peNone);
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
        return;
    }
    if (!CollectSyncRecords())
        return;
    if (soughtTime_ > 0) {
        // Every camera has delivered what the seek found (or found nothing).
        const TDateTime found = RealTime ? -1.0 : ReleaseSeekFrames();
        soughtTime_ = -1.0;
        if (found > 0) {
            BroadcastSyncTime(found);
            return;
        }
    }
    const TDateTime now = GetCommonTime();
    DiscardStaleFrames(now);
    const TDateTime released = ReleaseDueFrames(now);
    if (released > -1)
        BroadcastSyncTime(released);
}

bool TPlaybackSynchronizationManager::CollectSyncRecords() {
    syncList_.Clear();
    syncList_.Direction = direction_;
    // Away from the clock, one moment is shown by every camera at once: a frame waits for the
    // same moment of a camera that expects it, as it waits for earlier ones. Each layer asks for
    // its next frame on its own pace timer; shown apart, the cameras would run up to a whole
    // skip apart. On the clock, a frame due is shown, and a late camera shows its own late.
    syncList_.ExpectedFirst = !RealTime;
    const std::vector<TPlaybackSynchronizationLayer*> layers = LayersNow();
    // A sound block or a metadata frame is far shorter or longer than a picture's interval: the
    // time told is the pictures', and stepping, only the pictures set the clock (Stepping).
    const bool pictures =
        std::any_of(layers.begin(), layers.end(), [](const auto* layer) { return layer->PlaysPictures(); });
    // Dropping a frame below runs the layer's handlers, which may detach layers: walk a copy.
    for (TPlaybackSynchronizationLayer* layer : layers) {
        if (!Attached(layer))
            continue;
        if (!layer->IsSessionOpened())
            return false;
        if (layer->State() == StateStopped || layer->EndReached())
            continue;
        if (layer->Seeking())
            return false;
        if (ClassifyPlaybackErrorCode(layer->heldErrorCode_) != 1) {
            const bool ofPictures = !pictures || layer->MediaKind == mkVideo;
            const bool follows = Stepping && !ofPictures;
            // A layer that follows is stepped once the pictures were shown: nothing waits for it.
            if (!layer->hasFrame_) {
                if (!follows)
                    return false;
                continue;
            }
            // The clock starts once every pipeline that decodes its next frame ahead has done so,
            // so that the frames after the first are not due while decoders warm up.
            if (baseTime_ <= 0 && layer->DecodingNextAheadNow())
                return false;
            if (!layer->heldFrameReleased_)
                syncList_.Add(layer, layer->FrameDueTime(layer->heldFrame_, direction_), sfReceived,
                              ofPictures);
            const TDateTime expected =
                direction_ == pdForward ? layer->heldFrame_.NextTimestamp : layer->heldFrame_.PriorTimestamp;
            // A frame the layer holds comes before the one it expects next: recorded times that
            // do not follow each other (a clock set back, two frames of one time) must not make
            // it wait for its own next frame, which it asks for only once this one went.
            if (!follows && expected > -1 &&
                (layer->heldFrameReleased_ || IsBehind(layer->heldFrame_.Timestamp, expected, direction_)))
                syncList_.Add(layer, layer->FollowingDueTime(layer->heldFrame_, direction_), sfWaiting,
                              ofPictures);
            continue;
        }
        if (layer->frameHeld_ && !layer->heldFrameReleased_)
            layer->SyncEventPlaybackFrameDataReceived(true, layer->heldErrorCode_);
    }
    syncList_.Sort();
    return true;
}

TDateTime TPlaybackSynchronizationManager::GetCommonTime() {
    // Stepping, only the pictures place the clock, while there are any.
    const bool pictures =
        std::any_of(syncList_.begin(), syncList_.end(),
                    [](const TPlaybackSynchronizationRecord& record) { return record.Pictures; });
    const auto places = [this, pictures](const TPlaybackSynchronizationRecord& record) {
        return !Stepping || record.Pictures || !pictures;
    };
    if (baseTime_ <= 0) {
        TDateTime first = -1;
        for (int i = 0; i < syncList_.Count(); ++i) {
            const TPlaybackSynchronizationRecord& record = syncList_.GetItem(i);
            if (places(record) && record.RecFlag == sfReceived && (first < 0 || record.DateTime < first))
                first = record.DateTime;
        }
        // Frames shown before the first play leave only the frames expected next: the clock starts
        // at the first of them, or it would start at no time at all and jump a whole second ahead
        // of them, holding the first play back for that second.
        for (int i = 0; first <= 0 && i < syncList_.Count(); ++i) {
            if (places(syncList_.GetItem(i)))
                first = syncList_.GetItem(i).DateTime;
        }
        if (first > 0)
            SetSyncBase(first);
    }
    const TDateTime now = GetClockTime();
    std::int64_t nearestDistance = -1;
    TDateTime nearest = -1.0;
    for (int i = 0; i < syncList_.Count(); ++i) {
        if (!places(syncList_.GetItem(i)))
            continue;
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
    SetSyncBase(nearest);
    return baseTime_;
}

void TPlaybackSynchronizationManager::DiscardStaleFrames(TDateTime Time) {
    for (int i = syncList_.Count() - 1; i >= 0; --i) {
        const TPlaybackSynchronizationRecord record = syncList_.GetItem(i);
        // While stepping the clock may stand at a frame expected beyond a gap: the sound and
        // metadata of the moment shown are behind it, and due.
        if (record.RecFlag != sfReceived || (Stepping && !record.Pictures) || !Attached(record.SyncLayer) ||
            !IsBehind(record.DateTime, Time, direction_) ||
            SecondsBetween(record.DateTime, Time) < StaleSeconds)
            continue;
        syncList_.Delete(i);
        record.SyncLayer->SyncEventPlaybackFrameDataReceived(true, peNone);
    }
}

TDateTime TPlaybackSynchronizationManager::ReleaseDueFrames(TDateTime Time) {
    TDateTime released = -1.0;
    for (int i = 0; i < syncList_.Count(); ++i) {
        const TPlaybackSynchronizationRecord record = syncList_.GetItem(i);
        if (record.RecFlag == sfWaiting)
            break;
        if (IsBehind(Time, record.DateTime, direction_))
            break;
        // A handler of a frame shown before may have detached this layer.
        TPlaybackSynchronizationLayer* layer = record.SyncLayer;
        if (!Attached(layer))
            continue;
        // The time the frame was due, so that a frame shown ahead of its time does not move the
        // time line ahead of the pictures. The time told is the pictures': sound released ahead
        // of the first picture after a gap, or sound and metadata stepped after the pictures
        // from where they stood, would tell a time no picture is shown for.
        if (record.Pictures) {
            released = record.DateTime;
            picturesTime_ = record.DateTime;
        }
        layer->SyncEventPlaybackFrameDataReceived(false, layer->heldErrorCode_);
    }
    return released;
}

TDateTime TPlaybackSynchronizationManager::ReleaseSeekFrames() {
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
    // Sound and metadata that follow the pictures' steps (Stepping) follow from here.
    picturesTime_ = clock;
    // In play order, as the clock would have let them go: sound due ahead of its time comes before
    // the pictures of that time, whose frame then gives the current time.
    for (int i = 0; i < syncList_.Count(); ++i) {
        const TPlaybackSynchronizationRecord record = syncList_.GetItem(i);
        TPlaybackSynchronizationLayer* layer = record.SyncLayer;
        // A handler of a frame shown before may have detached this layer.
        if (record.RecFlag != sfReceived || !Attached(layer) || IsBehind(clock, record.DateTime, direction_))
            continue;
        layer->SyncEventPlaybackFrameDataReceived(false, layer->heldErrorCode_);
    }
    return clock;
}

void TPlaybackSynchronizationManager::BroadcastSyncTime(TDateTime Time) {
    for (TPlaybackSynchronizationLayer* layer : LayersNow()) {
        if (Attached(layer) && layer->State() != StateStopped)
            layer->SetSyncTime(Time);
    }
}
