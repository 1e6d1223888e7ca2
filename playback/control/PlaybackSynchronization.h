// Synchronisation: several pipelines showing their frames on one time line.
//
// TPlaybackSynchronizationLayer is the last stage of a camera's pipeline and the class the player
// creates (one per media kind of each camera). Attached to a TPlaybackSynchronizationManager, it
// holds every frame the control stage wants to show until the manager lets it go; without a
// manager frames pass straight through.
//
// The manager keeps a common clock and lets each held frame go when it is due on it. What is due,
// the time shown and what each camera shows are decided by its TPlaybackTimeShown (Shown(), see
// PlaybackTimeShown.h); the manager applies those answers. Playing at normal speed the clock runs in
// real time from a base time; when every held or expected frame lies more than a second ahead of
// it (a gap in the recordings) it jumps to one second before the nearest one. At other speeds the
// clock follows the frames, so they are let go in time order as soon as every camera delivered its
// next one. Paused, the time shown moves only by steps and seeks.
//
// Contract:
//  1. Layers and the manager belong to the thread that creates them (the main thread, which runs a
//     Qt event loop); the manager's 1 ms timer and the layers' frames both arrive there. Nothing
//     is locked and nothing here raises.
//  2. Ownership: the owner creates and frees layers and manager in any order. A layer detaches
//     itself from its manager when freed; a manager detaches all its layers when freed. The
//     manager never frees a layer. It owns its TPlaybackTimeShown.
//  3. The clock is the TClock given at creation (the real monotonic clock by default). Tests pass
//     the fake clock that also drives the timer engine, so that pacing is exact.
//  4. While the manager is not Active, held frames pass at its next tick, unsynchronised. The
//     control manager makes it active at the first play or step; the player may clear Active again
//     (dragging the time line does), which lets frames pass at once until the next play or step.
//  5. Any attached layer whose session is not open (or still opening again), or that is seeking,
//     or whose first frame of a session or of a seek is still on its way, holds back every release
//     while the manager is active. Before the clock first starts, a layer whose next frame is
//     being decoded ahead (TPlaybackDecodingLayer contract 9) holds it back too, until that frame
//     is decoded.
//  6. A frame one camera still expects holds back the frames of every camera due at or after it,
//     and the clock waits at it while it is late: it never runs past a frame that is on its way,
//     so play from a still time starts once every camera has its next frame, and a camera whose
//     decoding lags makes every camera wait rather than fall behind the time shown.
// 11. A wait has a bound: a camera that holds the others back (5, 6, a seek or a step waiting for
//     it) for LateBoundMs on end is behind (Behind), whether it answers meanwhile or not. The others and the
//     clock then go on without it: it holds nobody back, its pane keeps the frame it shows, and
//     the change is told like the time shown (OnSyncTime). When its frames come again it takes the
//     time shown again: playing, a frame due by then is shown and one further behind than the
//     bound makes it seek to the clock; paused, it seeks to the time shown and shows its frame of
//     it. It is no longer behind once a frame of it arrives before it is due, or, paused, once it
//     shows its frame of the time shown. Half a second is as long as the cameras may stand still
//     for one of them: longer reads as a frozen player, while the frames a busy machine delays
//     (a group of pictures decoded on a shared core) come well within it.
//  7. Playing, a held frame that falls three seconds or more behind the clock is dropped unseen;
//     frames carrying a no-frame error (session not open, read or database error) never wait and
//     are dropped at the next tick. Every loop over the layers rereads the attached list after each
//     frame let go: a handler may detach or free any layer.
//  8. A seek's frames are shown together, once every camera delivered its own and the cameras that
//     found a frame after the landing (TPlaybackTimeShown rule 6) have the frame before it.
//  9. A step's frames (StepTo) are shown together once every camera moved by it has its frame.
// 10. The time shown is told to the layers (OnSyncTime) and to the owner (OnTimeShown) whenever
//     frames of pictures went or a camera was left showing nothing.
#pragma once

#include "foundation/params/SimpleDataList.h"
#include "foundation/threads/Clock.h"
#include "playback/control/PlaybackControlLayer.h"
#include "playback/control/PlaybackTimeShown.h"
#include "playback/pipeline/MultimediaTimers.h"

#include <cstdint>
#include <vector>

class TPlaybackSynchronizationLayer;
class TPlaybackSynchronizationManager;

struct TPlaybackSynchronizationRecord {
    TPlaybackSynchronizationLayer* SyncLayer = nullptr;
    TDateTime DateTime = 0;
    TPlaybackSynchronizationFlag RecFlag = sfReceived;
    // The record is of a layer that sets the time shown (TPlaybackTimeShown::SetsTime): paused,
    // only such frames move by steps (see TPlaybackSynchronizationManager::Stepping).
    bool Pictures = true;
};

// Sorted by time in the play direction (earlier first forward, later first backward); at equal
// times an expected frame comes before a received one, which so waits for it.
class TPlaybackSynchronizationList : public TSimpleDataList<TPlaybackSynchronizationRecord> {
public:
    using TSimpleDataList::Add;
    int Add(TPlaybackSynchronizationLayer* SyncLayer, TDateTime DateTime,
            TPlaybackSynchronizationFlag RecFlag, bool Pictures = true) {
        return Add(TPlaybackSynchronizationRecord{SyncLayer, DateTime, RecFlag, Pictures});
    }
    int Compare(const TPlaybackSynchronizationRecord& Left,
                const TPlaybackSynchronizationRecord& Right) const override;

    TPlaybackDirection Direction = pdForward;
};

// Attached layers; never owned.
class TPlaybackSynchronizationLayerList : public TSimpleObjectList<TPlaybackSynchronizationLayer> {
public:
    TPlaybackSynchronizationLayerList() : TSimpleObjectList(loNotOwned) {}
};

using TPlaybackSyncTimeEvent = TMethod<void(TObject* Sender, TDateTime SyncTime)>;

class TPlaybackSynchronizationLayer : public TPlaybackControlLayer {
public:
    TPlaybackSynchronizationLayer();
    ~TPlaybackSynchronizationLayer() override;

    // Forgets the held frame without showing it or telling the control stage.
    void Reset();
    // Lets the held frame go: shown (the control stage's frame event) unless DiscardFrame; then
    // the control stage may ask for its next frame.
    void SyncEventPlaybackFrameDataReceived(bool DiscardFrame, TPlaybackErrorCode ErrorCode);
    // Fires OnSyncTime: the time line now shows SyncTime.
    void SetSyncTime(TDateTime SyncTime);
    // What the layer shows (TPlaybackTimeShown); nothing while it has no manager.
    const TPlaybackShownFrame& Shown() const;

    TPlaybackSynchronizationManager* SyncManager() const { return syncManager_; }
    bool HasFrame() const { return hasFrame_; }
    bool FrameHeld() const { return frameHeld_; }
    const TPlaybackMetadata& HeldFrame() const { return heldFrame_; }
    TPlaybackErrorCode HeldErrorCode() const { return heldErrorCode_; }
    // The held frame was let go while attached.
    bool HeldFrameReleased() const { return heldFrameReleased_; }
    // The synchronisation no longer waits for this camera (contract 11).
    bool Behind() const { return behind_; }

    TPlaybackSyncTimeEvent OnSyncTime;

protected:
    void DoPlaybackSessionOpened() override;
    void DoPlaybackSessionClosed() override;
    void DoPlaybackFrameDataReceived(TPlaybackErrorCode ErrorCode) override;

private:
    friend class TPlaybackSynchronizationManager;

    TPlaybackSynchronizationManager* syncManager_ = nullptr;
    bool hasFrame_ = false;
    bool frameHeld_ = false;
    TPlaybackMetadata heldFrame_;
    // The held frame's neighbours as recorded (heldFrame_ carries those of its pace).
    TDateTime heldRecordedPrior_ = -1.0;
    TDateTime heldRecordedNext_ = -1.0;
    TPlaybackErrorCode heldErrorCode_ = peNone;
    bool heldFrameReleased_ = false;
    // The frame a seek found lay after where it landed: the layer asked for the frame before it,
    // which the seek waits for.
    bool settling_ = false;
    // The layer's session opened again and it looks for its frame of the time shown.
    bool joining_ = false;
    // Contract 11: answers counted, and since when (and at which count) the layer holds others.
    bool behind_ = false;
    // Behind, it brought a frame on time: once shown, it is no longer behind.
    bool catchingUp_ = false;
    TClockTime behindSince_{};
    // Since when the layer holds the others back, while it does.
    bool holding_ = false;
    int freeTicks_ = 0;
    TClockTime holdingSince_{};
};

class TPlaybackSynchronizationManager : public TObject, public TPlaybackManager {
public:
    explicit TPlaybackSynchronizationManager(TClock& Clock = MonotonicClock());
    ~TPlaybackSynchronizationManager() override;
    TPlaybackSynchronizationManager(const TPlaybackSynchronizationManager&) = delete;
    TPlaybackSynchronizationManager& operator=(const TPlaybackSynchronizationManager&) = delete;

    // Ignored for null and for a layer attached to any manager.
    void AddSyncLayer(TPlaybackSynchronizationLayer* SyncLayer);
    // Only for a layer attached to this manager.
    void RemoveSyncLayer(TPlaybackSynchronizationLayer* SyncLayer);
    void ClearSyncLayers();
    const TPlaybackSynchronizationLayerList& SyncLayers() const { return syncLayers_; }

    // The time shown and what each camera shows.
    const TPlaybackTimeShown& Shown() const { return shown_; }
    // The time shown (TPlaybackTimeShown::Time).
    TDateTime TimeShown() const { return shown_.Time(); }

    // A change discards every held frame: each layer stands again on the frame it shows.
    void SetDirection(TPlaybackDirection Direction);
    TPlaybackDirection Direction() const { return direction_; }
    // Discards every held frame and sets the clock to SeekTime; the frames the seek finds (by
    // Method) are then shown together where it lands (contract 8).
    // A seek made again (the same one, turned round) goes on waiting for the cameras it waited
    // for, Afresh false (contract 11).
    void SeekStarted(TDateTime SeekTime, TPlaybackRecordLocateMethod Method = rlmNext, bool Afresh = true);
    // Forgets every frame held for presentation: each layer stands again on the frame it shows.
    void ForgetHeldFrames();
    // Play turns round to Direction: each layer that played the other way also forgets what it
    // asked for since it showed its frame, and stands on that frame again.
    void ReturnToShownFrames(TPlaybackDirection Direction);
    // Play starts from the stopped state: no camera shows anything of what it showed before.
    void Restart();
    // A new session opens: nothing sought in the one before counts (TPlaybackTimeShown::ForgetSought).
    void ForgetSought() { shown_.ForgetSought(); }
    // The control manager stepped the layers of Plan: once every layer of pictures has its frame,
    // the frames of the moment the step lands on are shown together (contract 9).
    void StepTo(const TPlaybackStepPlan& Plan);
    // A step's frames have not all been shown yet.
    bool StepInProgress() const { return stepping_; }
    // Play goes on from what is shown: a step still on its way is given up.
    void CancelStep() {
        step_ = {};
        stepping_ = false;
    }
    // Layer's session opened again and it seeks to the time shown: while paused, it then shows its
    // frame of that time (TPlaybackTimeShown::Join) instead of holding what it found.
    void LayerJoins(const TPlaybackControlLayer* Layer);
    // Paused, every camera of pictures not on its newest frame at or before the time shown (after
    // play that showed key frames only) seeks it, and shows it like a camera that joins.
    void SettleOnTimeShown();
    // Some camera of pictures is not on its newest frame at or before the time shown.
    bool AnyOffTimeShown() const;

    // How long the cameras wait for one of them that gets no answer (contract 11).
    static constexpr std::int64_t LateBoundMs = 500;
    // Layer is attached and behind (contract 11).
    bool LayerBehind(const TPlaybackControlLayer* Layer) const;

    bool Active = false;
    // Pace by the clock (normal speed, playing) rather than by the frames.
    bool RealTime = true;
    // Frames move by steps (the control manager is paused): the clock stands at the time shown,
    // held pictures wait for the next step or play, and sound and metadata frames are shown once
    // the time shown reaches them (the control manager steps them after the pictures).
    bool Stepping = false;

    // The clock as it stands; the base time while no base is set.
    TDateTime GetClockTime() const;
    TDateTime BaseTime() const { return baseTime_; }

    // Fires each time the time shown is told to the layers, also when no frame was let go with it
    // (a step or a seek that leaves every camera on what it showed).
    TPlaybackSyncTimeEvent OnTimeShown;

    // Fires at the end of every tick, once every held frame that could be let go was let go: a
    // frame still held then waits for another camera's. The control manager that owns this one
    // takes frame steps pressed faster than they were shown from here.
    TNotifyEvent OnTicked;

private:
    friend class TPlaybackSynchronizationLayer;

    void SyncTick(TObject* Sender);
    void ReleaseHeldFrames();
    // After a tick: whether every layer of pictures reached its end with sound playing on
    // (TPlaybackTimeShown rule 1).
    void UpdatePicturesOver();
    // Contract 11: SyncLayer holds the others back on this tick.
    void Hold(TPlaybackSynchronizationLayer* SyncLayer);
    // After a tick: the layers that held the others too long are behind; whether any changed.
    bool UpdateBehind();
    // A behind layer holds a frame: playing, whether it goes on with it (it is due, or not yet, in
    // which case the layer caught up); otherwise the layer seeks to the time shown and the frame is
    // given up.
    bool TakeBackBehind(TPlaybackSynchronizationLayer* SyncLayer);
    void SetBehind(TPlaybackSynchronizationLayer* SyncLayer, bool Behind);
    // SyncLayer, of pictures, is not on its newest frame at or before the time shown.
    bool OffTimeShown(const TPlaybackSynchronizationLayer* SyncLayer) const;
    // The attached layers as they stand, for loops whose calls may detach some.
    std::vector<TPlaybackSynchronizationLayer*> LayersNow() const;
    bool Attached(const TPlaybackSynchronizationLayer* SyncLayer) const;
    // Lets SyncLayer's held frame go: shown, or discarded unseen.
    void Release(TPlaybackSynchronizationLayer* SyncLayer, bool Discard);
    // Puts SyncLayer back on the frame it shows, forgetting what it holds and, with Requests, what
    // it asked for since.
    void ReturnToShown(TPlaybackSynchronizationLayer* SyncLayer, bool Requests);
    // SyncLayer shows nothing from now on.
    void ShowNothing(TPlaybackSynchronizationLayer* SyncLayer, bool EndReached);
    void SetSyncBase(TDateTime Time);
    void DiscardAllFrames();
    bool CollectSyncRecords();
    TDateTime GetCommonTime();
    void DiscardStaleFrames(TDateTime Time);
    // Which held frames go at a time: playing, those due up to the first frame expected; a
    // landing seek's, all those due, whatever the cameras expect next, pictures by their own time;
    // a step's, the pictures within it.
    enum TReleaseScope { rsDue, rsSeek, rsStep };
    // Lets the frames of the list due at or behind Time go, in list order; whether a picture went.
    bool ReleaseRecords(TDateTime Time, TReleaseScope Scope);
    void ReleaseDueFrames(TDateTime Time);
    // Contract 8, on the records just collected: where the seek lands; the cameras that found a
    // frame after it ask for the one before.
    void PlaceSoughtTime();
    // The seek's frames, once the frames asked for instead of those found after the landing came;
    // nothing while one is on its way.
    void ReleaseLanding();
    // A step's frames, once every layer of pictures has its own (StepTo); nothing while one waits.
    void ReleaseStep();
    // Paused: sound and metadata frames due by the time the pictures show.
    void ReleaseFollowers();
    // The frames of the layers that joined again (LayerJoins): paused, each shows its frame of the
    // time shown; playing, the clock shows what it found.
    void ReleaseJoining();
    // Whether a layer of the step is still on its way (each such one holds the others).
    bool StepWaiting();
    void BroadcastSyncTime();

    TClock& clock_;
    TPlaybackSynchronizationLayerList syncLayers_;
    TPlaybackSynchronizationList syncList_;
    TPlaybackTimeShown shown_;
    TPlaybackDirection direction_ = pdForward;
    TDateTime baseTime_ = 0;
    TPlaybackDirection baseDirection_ = pdForward;
    TClockTime baseCounter_{};
    // The common time given last: a clock waiting for a late frame never goes back past it.
    TDateTime commonTime_ = 0;
    // The time shown told last (BroadcastSyncTime).
    TDateTime toldTime_ = -1.0;
    // The time a seek asked for, while the frames it finds have not all come; -1.0 otherwise.
    TDateTime soughtTime_ = -1.0;
    bool seekForward_ = true;
    // Where a seek landed, while the frames before those found after it are on their way; -1.0
    // otherwise.
    TDateTime landing_ = -1.0;
    TPlaybackStepPlan step_;
    bool stepping_ = false;
    // The layers that held the others back on this tick (contract 11).
    std::vector<TPlaybackSynchronizationLayer*> holding_;
    TMMSharedTimer* syncTimer_ = nullptr;
};
