// Synchronisation: several pipelines showing their frames on one time line.
//
// TPlaybackSynchronizationLayer is the last stage of a camera's pipeline and the class the player
// creates (one per media kind of each camera). Attached to a TPlaybackSynchronizationManager, it
// holds every frame the control stage wants to show until the manager lets it go; without a
// manager frames pass straight through.
//
// The manager keeps a common clock and one time shown (TimeShown): the moment at which every
// camera shows its newest frame at or before it. Playing at normal speed the clock runs in real time
// from a base time and releases each held frame when the clock reaches it; when every held or
// expected frame lies more than a second ahead of the clock (a gap in the recordings) the clock
// jumps to one second before the nearest one. At other speeds the clock follows the frames, so
// they are released in time order as soon as every camera delivered its next one. Paused, the
// time shown moves only by steps and seeks. A frame one camera still expects holds back the later
// frames of all others. A layer with a presentation lead (sound, see
// TPlaybackControlLayer::PresentationLead) counts each of its frames as due that much earlier in
// the play direction.
//
// Contract:
//  1. Layers and the manager belong to the thread that creates them (the main thread, which runs a
//     Qt event loop); the manager's 1 ms timer and the layers' frames both arrive there. Nothing
//     is locked and nothing here raises.
//  2. Ownership: the owner creates and frees layers and manager in any order. A layer detaches
//     itself from its manager when freed; a manager detaches all its layers when freed. The
//     manager never frees a layer.
//  3. The clock is the TClock given at creation (the real monotonic clock by default). Tests pass
//     the fake clock that also drives the timer engine, so that pacing is exact.
//  4. While the manager is not Active, held frames pass at its next tick, unsynchronised. The
//     control manager makes it active at the first play or step; the player may clear Active again
//     (dragging the time line does), which lets frames pass at once until the next play or step.
//  5. Any attached layer whose session is not open (or still opening again), or that is seeking,
//     or whose first frame of a session or of a seek is still on its way, holds back every release
//     while the manager is active. So the owner detaches a layer whose session could not be
//     opened: otherwise that one camera would stop every other. Before the clock first starts, a
//     layer whose next frame is being decoded ahead (TPlaybackDecodingLayer contract 9) holds it
//     back too, until that frame is decoded.
//     Likewise, when play starts from a time shown that stood still (paused, after a change of
//     direction, or after frames passed unsynchronised), the clock stands at that time until
//     every camera that asked for its next frame has it.
//  6. When decoding falls more than a second behind a running clock, the clock waits one second
//     ahead of the frames instead of moving back to a second before them: no camera shows a moment again
//     later that another camera has shown already. Only frames ahead of the clock (a gap in the recordings),
//     or behind the point a seek put the clock at, make it jump to one second before the nearest frame.
//  7. Playing, a held frame that falls three seconds or more behind the clock is dropped unseen;
//     frames carrying a no-frame error (session not open, read or database error) never wait and
//     are dropped at the next tick.
//  8. Away from normal speed (RealTime false) cameras show one moment together: a frame also
//     waits for a camera that expects a frame of the same time. At normal speed a frame due is
//     shown, even when another camera's frame of that time is late. A layer never waits for its
//     own next frame: an expected time that does not lie after the frame it holds is ignored.
//  9. The frames a seek found are shown together, once every camera has delivered its own: the
//     time shown goes to the picture (a video layer's frame) found nearest the time sought, or to
//     the nearest frame of any kind when no picture was found. Every picture found at or before it
//     is shown at once, however far before (the band of no video says how far); a picture found
//     after it is not its camera's picture of that time: the camera shows the frame before it as
//     soon as that came (none when there is none; going forward its first frame waits for its
//     time). Sound and metadata found are shown when due, in play order. Frames expected next do
//     not hold them back.
// 10. Playing backward a frame is due as soon as the clock, coming down, leaves the frame after it
//     (TPlaybackControlLayer::FrameDueTime), as forward it is due where it begins: at any time
//     each camera shows its newest frame at or before the time shown, however far back that lies.
// 11. The time shown (TimeShown, told to the layers through OnSyncTime and to the owner through
//     OnTimeShown) is that of the pictures: forward the latest picture let go, backward the latest
//     picture any camera shows at or before the clock (a camera that recorded later than the
//     others keeps the time up until the clock leaves its frame). Paused (Stepping), sound and
//     metadata follow the pictures: they are shown once the time shown reaches them.
// 12. A step (StepTo) moves the time shown to the next moment any camera recorded in its direction:
//     the control manager steps only the layers whose picture changes there, and once each has
//     its frame the time shown moves and those frames are shown together. Layers restricted to
//     motion-search results step to their next listed frames: the nearest of those, when it comes
//     first, sets the moment.
#pragma once

#include "foundation/params/SimpleDataList.h"
#include "foundation/threads/Clock.h"
#include "playback/control/PlaybackControlLayer.h"
#include "playback/pipeline/MultimediaTimers.h"

#include <cstdint>
#include <vector>

class TPlaybackSynchronizationLayer;
class TPlaybackSynchronizationManager;

struct TPlaybackSynchronizationRecord {
    TPlaybackSynchronizationLayer* SyncLayer = nullptr;
    TDateTime DateTime = 0;
    TPlaybackSynchronizationFlag RecFlag = sfReceived;
    // The record is of a layer of pictures, or no attached layer plays pictures: it tells the time
    // and, stepping, places the clock (see TPlaybackSynchronizationManager::Stepping).
    bool Pictures = true;
};

// Sorted by time in the play direction (earlier first forward, later first backward); at equal
// times a received frame comes before an expected one, or after it with ExpectedFirst.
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
    bool ExpectedFirst = false;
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
    // Fires OnSyncTime: the time line now shows SyncTime. A layer that shows its first frame while
    // the time went before it shows nothing from now on (TPlaybackControlLayer::ForgetShownFrameAfter).
    void SetSyncTime(TDateTime SyncTime);

    TPlaybackSynchronizationManager* SyncManager() const { return syncManager_; }
    bool HasFrame() const { return hasFrame_; }
    bool FrameHeld() const { return frameHeld_; }
    const TPlaybackMetadata& HeldFrame() const { return heldFrame_; }
    TPlaybackErrorCode HeldErrorCode() const { return heldErrorCode_; }
    // The held frame was let go while attached.
    bool HeldFrameReleased() const { return heldFrameReleased_; }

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
    TPlaybackErrorCode heldErrorCode_ = peNone;
    bool heldFrameReleased_ = false;
    // The frame a seek found lay after the time shown: the layer asked for the frame before it,
    // which is shown as soon as it comes.
    bool settling_ = false;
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

    // A change discards every held frame.
    void SetDirection(TPlaybackDirection Direction);
    TPlaybackDirection Direction() const { return direction_; }
    // Discards every held frame and sets the clock to SeekTime; the frames the seek finds are then
    // shown together (contract 9).
    void SeekStarted(TDateTime SeekTime);
    // Forgets every frame held for presentation: each layer stands again on the frame it shows.
    void ForgetHeldFrames();
    // The control manager stepped the layers whose pictures change at Time (-1.0: the layers of
    // motion-search results alone, whose next listed frames set it): once every layer of pictures
    // has its frame, the time shown moves to Time and the frames of it are shown (contract 12).
    void StepTo(TDateTime Time);
    // A step's frames have not all been shown yet.
    bool StepInProgress() const { return stepping_; }

    bool Active = false;
    // Pace by the clock (normal speed, playing) rather than by the frames.
    bool RealTime = true;
    // Frames move by steps (the control manager is paused). While any attached layer plays
    // pictures (PlaysPictures), only the layers of pictures set the clock: sound and metadata
    // never hold a picture back, and their frames are shown once the clock reaches them (the
    // control manager steps them after the pictures, see PicturesTime), never dropped as late.
    bool Stepping = false;

    // The clock as it stands; the base time while no base is set.
    TDateTime GetClockTime() const;
    TDateTime BaseTime() const { return baseTime_; }
    // The time shown (contract 11): the moment at which every camera shows its newest picture at
    // or before it; -1.0 since the last seek or change of direction, until frames are shown.
    TDateTime PicturesTime() const { return picturesTime_; }
    // True while held frames are let go; TimeShown() is then the time they show.
    bool Releasing() const { return releasing_; }
    TDateTime TimeShown() const { return picturesTime_; }

    // Fires each time the time shown is told to the layers, also when no frame was let go with it
    // (a step or a seek that leaves every camera on what it showed).
    TPlaybackSyncTimeEvent OnTimeShown;

    // Fires at the end of every tick, once every held frame that could be let go was let go: a
    // frame still held then waits for another camera's. The control manager that owns this one
    // takes frame steps pressed faster than they were shown from here.
    TNotifyEvent OnTicked;

private:
    void SyncTick(TObject* Sender);
    void ReleaseHeldFrames();
    // The attached layers as they stand, for loops whose calls may detach some.
    std::vector<TPlaybackSynchronizationLayer*> LayersNow() const;
    bool Attached(const TPlaybackSynchronizationLayer* SyncLayer) const;
    void SetSyncBase(TDateTime Time);
    void DiscardAllFrames();
    bool CollectSyncRecords();
    TDateTime GetCommonTime();
    void DiscardStaleFrames(TDateTime Time);
    // Which held frames go at a time: playing, those due up to the first frame expected; the frames
    // a seek found, all those due, whatever the cameras expect next (paused, none asks for its
    // next frame before the next step or play); a step's, the pictures due.
    enum TReleaseScope { rsDue, rsSeek, rsStep };
    // Lets the frames of the list due at or behind Time go, in list order; gives how many went.
    int ReleaseRecords(TDateTime Time, TReleaseScope Scope);
    void ReleaseDueFrames(TDateTime Time);
    // Contract 9, on the records just collected: the clock's new time, or -1.0 when no frame was
    // found.
    TDateTime PlaceSoughtTime();
    // The frames asked for instead of those a seek found after the time shown, once they came.
    bool ReleaseSettledFrames();
    // A step's frames, once every layer of pictures has its own (StepTo); false while one waits.
    bool ReleaseStep();
    // Paused: sound and metadata frames due by the time the pictures show.
    void ReleaseFollowers();
    bool StepWaiting() const;
    void BroadcastSyncTime(TDateTime Time);

    TClock& clock_;
    TPlaybackSynchronizationLayerList syncLayers_;
    TPlaybackSynchronizationList syncList_;
    TPlaybackDirection direction_ = pdForward;
    TDateTime baseTime_ = 0;
    TDateTime picturesTime_ = -1.0;
    // Where the clock was last placed (a seek, the first frame, a gap jump, the frames followed
    // while not in real time). Frames behind the clock but not behind this point were overtaken
    // by a running clock: they are late, not outside the recording.
    TDateTime origin_ = 0;
    TPlaybackDirection baseDirection_ = pdForward;
    TClockTime baseCounter_{};
    // The time a seek asked for, while the frames it finds have not been shown yet; -1.0 otherwise.
    TDateTime soughtTime_ = -1.0;
    // The time a step moves to while its frames are on their way (StepTo); 0 for none.
    TDateTime stepTarget_ = 0;
    bool stepping_ = false;
    bool releasing_ = false;
    // Play starts from a still time shown (paused, turned round or not active before): the clock
    // stands until no camera's next frame is on its way (nextComing_, from the last collection).
    bool starting_ = false;
    bool nextComing_ = false;
    TMMSharedTimer* syncTimer_ = nullptr;
};
