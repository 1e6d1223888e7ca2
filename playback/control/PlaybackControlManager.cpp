#include "playback/control/PlaybackControlManager.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/DateTime.h"
#include "playback/control/PlaybackSynchronization.h"

#include <algorithm>

namespace {

constexpr std::int32_t kExtendInterval = 5000; // ms

// Counts the layers being set playing one by one for one scope (see startingLayers_).
class TStartingLayers {
public:
    explicit TStartingLayers(int& Count) : count_(Count) { ++count_; }
    ~TStartingLayers() { --count_; }
    TStartingLayers(const TStartingLayers&) = delete;
    TStartingLayers& operator=(const TStartingLayers&) = delete;

private:
    int& count_;
};

} // namespace

int TPlaybackControlSessionIDList::IndexOf(const QString& Camera) const {
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i).Camera.compare(Camera, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TPlaybackControlSessionIDList::GetSessionID(const QString& Camera) {
    const int index = IndexOf(Camera);
    if (index >= 0)
        return GetItem(index).ID;
    const QString id = GenerateRandomToken();
    Add(TPlaybackControlSessionID::Create(id, Camera));
    return id;
}

TPlaybackControlManager::TPlaybackControlManager(TClock& Clock)
    : syncManager_(std::make_unique<TPlaybackSynchronizationManager>(Clock)) {
    syncManager_->OnTicked = TNotifyEvent::Of<&TPlaybackControlManager::SyncTicked>(this);
    syncManager_->OnTimeShown = TPlaybackSyncTimeEvent::Of<&TPlaybackControlManager::SyncTimeShown>(this);
    extendTimer_ = NewSharedTimer();
    extendTimer_->SetInterval(kExtendInterval);
    extendTimer_->SetOnTimer(TNotifyEvent::Of<&TPlaybackControlManager::ExtendTimerTick>(this));
}

TPlaybackControlManager::~TPlaybackControlManager() {
    ClearControlLayers();
    syncManager_.reset();
    ReleaseSharedTimer(extendTimer_);
}

bool TPlaybackControlManager::IsAttached(const TPlaybackControlLayer* Layer) const {
    return std::find(layers_.begin(), layers_.end(), Layer) != layers_.end();
}

void TPlaybackControlManager::AddControlLayer(TPlaybackControlLayer* ControlLayer) {
    if (!ControlLayer || ControlLayer->manager_)
        return;
    layers_.push_back(ControlLayer);
    ControlLayer->manager_ = this;
}

void TPlaybackControlManager::RemoveControlLayer(TPlaybackControlLayer* ControlLayer) {
    if (!ControlLayer || ControlLayer->manager_ != this)
        return;
    layers_.erase(std::remove(layers_.begin(), layers_.end(), ControlLayer), layers_.end());
    ControlLayer->manager_ = nullptr;
    // The layer may have been the last one a seek waited for.
    if (seeking_)
        EndSeekWhenDone();
}

void TPlaybackControlManager::ClearControlLayers() {
    for (TPlaybackControlLayer* layer : layers_)
        layer->manager_ = nullptr;
    layers_.clear();
}

void TPlaybackControlManager::Connect() {
    Disconnect();
    connected_ = true;
    for (TPlaybackControlLayer* layer : std::vector(layers_))
        layer->Connect();
}

void TPlaybackControlManager::Disconnect() {
    connected_ = false;
    for (TPlaybackControlLayer* layer : std::vector(layers_))
        layer->Disconnect();
}

void TPlaybackControlManager::OpenPlaybackSession(const TPlaybackTimePeriod& Data,
                                                  TPlaybackSourceStorage SourceStorage) {
    ClosePlaybackSession();
    sessionOpened_ = true;
    // What the cameras show of the session is one moment from the first frame on: the frames each
    // finds first wait for the others' like every later frame. They find the period's first ones,
    // whatever was sought before.
    syncManager_->Active = true;
    syncManager_->ForgetSought();
    period_ = Data;
    openTick_ = GetTicks();
    sourceStorage_ = SourceStorage;
    for (TPlaybackControlLayer* layer : std::vector(layers_)) {
        if (layer->IsConnected())
            layer->OpenPlaybackSession(sessionIDs_.GetSessionID(layer->Camera), Data, SourceStorage);
    }
    if (OnSessionOpened)
        OnSessionOpened(this);
}

TPlaybackTimePeriod TPlaybackControlManager::GetSessionPeriod() const {
    TPlaybackTimePeriod period = period_;
    if (period.SecondsAgo > 0)
        period.SecondsAgo += std::int32_t(GetElapsedTicks(openTick_) / 1000);
    return period;
}

void TPlaybackControlManager::ExtendPlaybackSession() {
    if (!sessionOpened_)
        return;
    for (TPlaybackControlLayer* layer : std::vector(layers_)) {
        if (layer->IsConnected())
            layer->ExtendPlaybackSession(period_.SecondsAgo > 0, period_.FinalTimestamp());
    }
}

void TPlaybackControlManager::ExtendTimerTick(TObject*) {
    ExtendPlaybackSession();
}

void TPlaybackControlManager::ClosePlaybackSession() {
    Stop();
    sessionOpened_ = false;
    for (TPlaybackControlLayer* layer : std::vector(layers_)) {
        if (layer->IsConnected())
            layer->ClosePlaybackSession();
    }
    sessionIDs_.Clear();
    if (OnSessionClosed)
        OnSessionClosed(this);
}

void TPlaybackControlManager::SetAutoExtendSession(bool Value) {
    if (Value == autoExtendSession_)
        return;
    autoExtendSession_ = Value;
    extendTimer_->SetEnabled(Value);
}

void TPlaybackControlManager::SetSpeed(TPlaybackSpeed Speed) {
    if (Speed == speed_)
        return;
    // From a speed that shows key frames only to one that shows every frame, playing on from the
    // key frames each camera stands on would leave the frames between them and the time shown.
    const bool settle = SkipsFrames(speed_, true) && !SkipsFrames(Speed, false);
    speed_ = Speed;
    countedSteps_ = 0;
    UpdateRealTimeSync();
    for (TPlaybackControlLayer* layer : std::vector(layers_)) {
        if (layer->IsSessionOpened())
            layer->SetSpeed(Speed);
    }
    // The key frames skipped to and still on their way are given up: every frame from here on.
    if (settle && state_ == stPlaying && !seeking_)
        syncManager_->ReturnToShownFrames();
    SettleAfterSkips(settle);
}

void TPlaybackControlManager::SetState(TPlaybackState State) {
    // Steps are counted only while paused: any change ends them.
    if (State != state_)
        countedSteps_ = 0;
    state_ = State;
    UpdateRealTimeSync();
    if (OnStateChanged)
        OnStateChanged(this);
}

void TPlaybackControlManager::UpdateRealTimeSync() {
    const bool realTime = speed_ == ps1x && state_ == stPlaying;
    // The clock that followed the frames (a key frame far ahead at a high speed) runs on from the
    // time shown.
    if (realTime && !syncManager_->RealTime)
        syncManager_->ClockFromTimeShown();
    syncManager_->RealTime = realTime;
    syncManager_->Stepping = state_ == stPaused;
}

bool TPlaybackControlManager::AnyPlaysPictures() const {
    return std::any_of(layers_.begin(), layers_.end(),
                       [](const TPlaybackControlLayer* layer) { return layer->PlaysPictures(); });
}

void TPlaybackControlManager::ApplyState(TPlaybackControlLayer* Layer) {
    if (!Layer->IsSessionOpened())
        return;
    if (Layer->State() == state_) {
        if (state_ == stPlaying && Layer->Direction() != direction_)
            Layer->Play(direction_);
        return;
    }
    switch (state_) {
    case stPaused:
        Layer->Pause();
        break;
    case stStopped:
        Layer->Stop();
        break;
    case stPlaying:
        Layer->Play(direction_);
        break;
    }
}

void TPlaybackControlManager::ApplyStateToAll() {
    {
        const TStartingLayers starting(startingLayers_);
        for (TPlaybackControlLayer* layer : std::vector(layers_)) {
            if (IsAttached(layer))
                ApplyState(layer);
        }
    }
    PauseWhenAllEnded();
}

void TPlaybackControlManager::Play(TPlaybackDirection Direction) {
    if (!sessionOpened_)
        throw Exception(QStringLiteral("Playback session not opened"));
    // From the stopped state the layers start afresh: nothing of what they showed stays.
    if (state_ == stStopped)
        syncManager_->Restart();
    // Turning round gives up what a seek under way found for the other way: it seeks again. Before
    // any moment was shown (the first frames of the sessions still on their way), it seeks the
    // moment those would have shown: the first one recorded.
    TDateTime sought = LastTime();
    bool underWay = seeking_ || syncManager_->Shown().SeekPending();
    if (sought <= 0 && state_ != stStopped) {
        for (const TPlaybackControlLayer* layer : layers_) {
            if (!layer->IsSessionOpened() || !layer->Seeking())
                continue;
            underWay = true;
        }
        if (underWay)
            sought = FirstRecorded();
    }
    // Play the same way gives them up too where the seek went the other way (a seek back while
    // paused forward): the seek goes on as it was asked for.
    const bool turning = Direction != direction_;
    const bool reseek =
        (turning || Direction != syncManager_->Direction()) && underWay && state_ != stStopped && sought > 0;
    const TPlaybackRecordLocateMethod method = turning ? (Direction == pdForward ? rlmNext : rlmPrior)
                                               : syncManager_->SeekForward() ? rlmNext
                                                                             : rlmPrior;
    syncManager_->CancelStep();
    direction_ = Direction;
    syncManager_->Active = true;
    syncManager_->SetDirection(Direction);
    // Turning round: what was asked for or decoded ahead lies the other way. Each layer goes on
    // from the frame it shows, or it would pass over that frame's neighbour.
    syncManager_->ReturnToShownFrames(Direction);
    SetState(stPlaying);
    {
        const TStartingLayers starting(startingLayers_);
        for (TPlaybackControlLayer* layer : std::vector(layers_)) {
            if (IsAttached(layer) && layer->IsSessionOpened())
                layer->Play(Direction);
        }
    }
    if (reseek) {
        reseeking_ = true;
        Seek(sought, method, false);
        reseeking_ = false;
    }
    PauseWhenAllEnded();
}

void TPlaybackControlManager::Pause() {
    const bool skipped = SkipsFrames(speed_, true);
    SetState(stPaused);
    for (TPlaybackControlLayer* layer : std::vector(layers_)) {
        if (IsAttached(layer) && layer->IsSessionOpened())
            layer->Pause();
    }
    // The key frames skipped to and still held or on their way are given up: play goes on from
    // the frames shown, at whatever speed it is pressed.
    if (skipped && !seeking_)
        syncManager_->ReturnToShownFrames();
    SettleAfterSkips(skipped);
}

bool TPlaybackControlManager::SkipsFrames(TPlaybackSpeed Speed, bool Stepped) const {
    return state_ == stPlaying && std::any_of(layers_.begin(), layers_.end(), [&](const auto* layer) {
               return layer->IsSessionOpened() && layer->MediaKind == mkVideo &&
                      ((Stepped && layer->Step() > 1) ||
                       PlaybackPaceOf(Speed, layer->RecordedFrame().FPS).Step > 1);
           });
}

void TPlaybackControlManager::SettleAfterSkips(bool Skipped) {
    // Playing at a speed that shows key frames only, each camera stands on a key frame at or before
    // the time shown, which may lie well before its frame of that time. Paused, every camera shows
    // its newest frame at or before the time shown: those that do not go there. A seek under way
    // lands every camera on its frame of its time already.
    // Playing on, they go there together, a seek of every camera (one moment on the way).
    if (!Skipped || LastTime() <= 0 || seeking_ || syncManager_->Shown().SeekPending())
        return;
    if (state_ == stPaused)
        syncManager_->SettleOnTimeShown();
    else if (syncManager_->AnyOffTimeShown())
        Seek(LastTime(), rlmPrior, false);
}

void TPlaybackControlManager::Stop() {
    SetState(stStopped);
    for (TPlaybackControlLayer* layer : std::vector(layers_)) {
        if (IsAttached(layer) && layer->IsSessionOpened())
            layer->Stop();
    }
}

bool TPlaybackControlManager::StepsPending() const {
    return countedSteps_ != 0 || syncManager_->StepInProgress();
}

void TPlaybackControlManager::NextFrame() {
    CountStep(pdForward);
}

void TPlaybackControlManager::PriorFrame() {
    CountStep(pdBackward);
}

void TPlaybackControlManager::CountStep(TPlaybackDirection Direction) {
    if (state_ != stPaused)
        return;
    countedSteps_ += Direction == pdForward ? 1 : -1;
    if (ReadyToStep(false))
        TakeCountedStep();
}

bool TPlaybackControlManager::ReadyToStep(bool AfterSyncTick) const {
    // A step goes from where a seek lands: the frames it found are let go first.
    if (seeking_ || syncManager_->StepInProgress() || syncManager_->Shown().SeekPending())
        return false;
    for (const TPlaybackControlLayer* layer : layers_) {
        // A camera behind is not waited for (see the synchronisation's contract 11).
        if (!layer->IsSessionOpened() || syncManager_->LayerBehind(layer))
            continue;
        // A step asked of a layer still answering the one before would ask again for the frame
        // that one asked for (its position moves only with the answer), and one asked of a
        // seeking layer would cancel the seek: the press would be lost either way.
        if (layer->RequestPending() || layer->Seeking())
            return false;
        // Right after a synchronisation tick a frame still held waits for another camera's; a
        // step passes such a layer over. Before it, the frame may only not have been let go yet.
        if (!AfterSyncTick && layer->WaitingPresentation())
            return false;
    }
    return true;
}

void TPlaybackControlManager::SyncTicked(TObject*) {
    // A camera the seek waited for, or the last one playing, may have fallen behind.
    if (seeking_)
        EndSeekWhenDone();
    if (state_ == stPlaying)
        PauseWhenAllEnded();
    if (state_ != stPaused)
        return;
    FollowPictures();
    if (countedSteps_ != 0 && ReadyToStep(true))
        TakeCountedStep();
}

void TPlaybackControlManager::FollowPictures() {
    const TPlaybackTimeShown& shown = syncManager_->Shown();
    if (!syncManager_->Active || shown.FramesTime() <= 0 || !AnyPlaysPictures())
        return;
    for (TPlaybackControlLayer* layer : std::vector(layers_)) {
        if (!IsAttached(layer) || layer->MediaKind == mkVideo || !layer->IsSessionOpened() ||
            syncManager_->LayerBehind(layer) || layer->RequestPending() || layer->WaitingPresentation() ||
            layer->Seeking() || layer->EndReached() || layer->CurrentFrame().FrameNum < 0)
            continue;
        // The layer's next frame is due by the time the pictures show: it comes next, and is
        // shown at once. The layer so ends on its frame of that time.
        if (!shown.FollowerDue(*layer, layer->CurrentFrame()))
            continue;
        if (shown.Direction() == pdForward)
            layer->NextFrame();
        else
            layer->PriorFrame();
    }
}

void TPlaybackControlManager::TakeCountedStep() {
    const TPlaybackDirection direction = countedSteps_ > 0 ? pdForward : pdBackward;
    // With pictures, a step moves the pictures; sound and metadata follow them (FollowPictures).
    const bool pictures = AnyPlaysPictures();
    std::vector<TPlaybackControlLayer*> stepping;
    for (TPlaybackControlLayer* layer : layers_) {
        if (layer->IsSessionOpened() && layer->GetPlaybackSessionInfo().RecordCount > 0 &&
            (!pictures || layer->MediaKind == mkVideo) && !syncManager_->LayerBehind(layer))
            stepping.push_back(layer);
    }
    const TPlaybackStepPlan plan = syncManager_->Shown().PlanStep(direction, stepping);
    // Every camera stands at its first or last frame: further steps that way go nowhere, and
    // nothing held for presentation is given up for them.
    if (plan.Empty()) {
        countedSteps_ = 0;
        return;
    }
    countedSteps_ += direction == pdForward ? -1 : 1;
    // Frames decoded ahead belong to where the layers were going: each layer steps from the frame
    // it shows.
    syncManager_->ForgetHeldFrames();
    syncManager_->StandOnShownFrames();
    syncManager_->Active = true;
    syncManager_->SetDirection(direction);
    for (TPlaybackControlLayer* layer : std::vector(layers_)) {
        if (!IsAttached(layer) || !NamesLayer(plan.Movers, layer))
            continue;
        if (direction == pdForward)
            layer->NextFrame();
        else
            layer->PriorFrame();
    }
    syncManager_->StepTo(plan);
}

void TPlaybackControlManager::Seek(TDateTime Datetime, TPlaybackRecordLocateMethod Method,
                                   bool KeyFrameOnly) {
    countedSteps_ = 0;
    seeking_ = true;
    seekSucceeded_ = true;
    for (TPlaybackControlLayer* layer : std::vector(layers_)) {
        if (IsAttached(layer) && layer->IsSessionOpened())
            layer->Seek(Method, KeyFrameOnly, Datetime);
    }
    syncManager_->SeekStarted(Datetime, Method, !reseeking_);
    if (OnSeekStarted)
        OnSeekStarted(this, Datetime);
    // A seek no layer took (every one stopped or without a session) has nothing to wait for.
    if (seeking_ && std::none_of(layers_.begin(), layers_.end(),
                                 [](const TPlaybackControlLayer* layer) { return layer->Seeking(); })) {
        seekSucceeded_ = false;
        EndSeekWhenDone();
    }
}

void TPlaybackControlManager::Seek(std::int32_t Seconds, TPlaybackDirection Direction, bool KeyFrameOnly) {
    const TDateTime from = LastTime();
    if (from <= 0)
        return;
    // In whole milliseconds, as frames are timed: a frame exactly that far away is found.
    const std::int64_t offset = std::int64_t(Seconds) * 1000;
    if (Direction == pdForward)
        Seek(IncMilliSecond(from, offset), rlmNext, KeyFrameOnly);
    else
        Seek(IncMilliSecond(from, -offset), rlmPrior, KeyFrameOnly);
}

void TPlaybackControlManager::LayerLoginOK(TPlaybackControlLayer* Layer) {
    if (!IsAttached(Layer) || !sessionOpened_)
        return;
    Layer->OpenPlaybackSession(sessionIDs_.GetSessionID(Layer->Camera), GetSessionPeriod(), sourceStorage_);
}

void TPlaybackControlManager::LayerSessionOpened(TPlaybackControlLayer* Layer) {
    if (!IsAttached(Layer))
        return;
    Layer->SetSpeed(speed_);
    ApplyState(Layer);
    syncManager_->LayerJoins(Layer);
    Layer->Seek(direction_ == pdForward ? rlmNext : rlmPrior, false, LastTime());
}

void TPlaybackControlManager::LayerFramePresented(TPlaybackControlLayer*, const TPlaybackMetadata& Metadata) {
    if (OnFramePresented)
        OnFramePresented(this, Metadata);
}

TDateTime TPlaybackControlManager::FirstRecorded() const {
    TDateTime first = -1.0;
    for (const TPlaybackControlLayer* layer : layers_) {
        if (!layer->IsSessionOpened())
            continue;
        const TPlaybackSessionInfo session = layer->GetPlaybackSessionInfo();
        if (session.RecordCount > 0 && session.FirstTimestamp > 0 &&
            (first <= 0 || CompareDateTime(session.FirstTimestamp, first) < 0))
            first = session.FirstTimestamp;
    }
    return first;
}

TDateTime TPlaybackControlManager::LastTime() const {
    return syncManager_->TimeShown();
}

void TPlaybackControlManager::SyncTimeShown(TObject*, TDateTime) {
    if (OnTimeChanged)
        OnTimeChanged(this);
}

void TPlaybackControlManager::LayerSeekStarted(TPlaybackControlLayer*) {}

void TPlaybackControlManager::LayerSeekEnded(TPlaybackControlLayer*, bool Success) {
    // A layer seeking alone (joining again, or back to the time shown) ends no seek of the manager.
    if (!seeking_)
        return;
    seekSucceeded_ = seekSucceeded_ && Success;
    EndSeekWhenDone();
}

void TPlaybackControlManager::LayerEndReached(TPlaybackControlLayer* Layer) {
    if (IsAttached(Layer))
        PauseWhenAllEnded();
}

void TPlaybackControlManager::PauseWhenAllEnded() {
    if (state_ != stPlaying || startingLayers_ > 0 || layers_.empty())
        return;
    bool any = false;
    bool opening = false;
    bool behind = false;
    for (const TPlaybackControlLayer* layer : layers_) {
        if (!layer->IsSessionOpened() || layer->SessionOpening()) {
            opening = true;
            continue;
        }
        // A layer without records (a camera without sound) has nothing to play and ends at once,
        // also while the others still open their sessions. (Those, attached to synchronisation,
        // hold back every frame of the others until they are open: no other layer ends before.)
        // Nor does a camera behind hold the end of the others back.
        if (layer->GetPlaybackSessionInfo().RecordCount <= 0)
            continue;
        if (syncManager_->LayerBehind(layer) && !layer->EndReached()) {
            behind = true;
            continue;
        }
        if (!layer->EndReached())
            return;
        any = true;
    }
    // Every layer with records paused itself at its end already. Without a record in any open
    // session (a period without recordings) there is nothing to play once none is still opening.
    // Every camera behind ends nothing: play goes on as they answer.
    if ((!any && opening) || (!any && behind))
        return;
    const bool skipped = SkipsFrames(speed_, true);
    SetState(stPaused);
    // A camera behind that still plays stops with the others.
    for (TPlaybackControlLayer* layer : std::vector(layers_)) {
        if (IsAttached(layer) && layer->IsSessionOpened() && layer->State() == stPlaying)
            layer->Pause();
    }
    SettleAfterSkips(skipped);
}

void TPlaybackControlManager::EndSeekWhenDone() {
    if (std::any_of(layers_.begin(), layers_.end(), [this](const TPlaybackControlLayer* layer) {
            return layer->Seeking() && !syncManager_->LayerBehind(layer);
        }))
        return;
    seeking_ = false;
    ApplyStateToAll();
    if (OnSeekEnded)
        OnSeekEnded(this, seekSucceeded_);
}
