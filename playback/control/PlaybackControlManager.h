// TPlaybackControlManager: plays every attached control layer with one state, direction, speed
// and position. It opens one playback session per camera over a shared period, lets a layer that
// logs in again rejoin the open session, keeps sessions of periods that end "now" growing, seeks
// all layers to one time and owns the synchronisation manager that aligns what they show.
//
// Contract:
//  1. Main thread only: the layers' hooks, the extend timer's tick and every call arrive there.
//     Nothing is locked. The player creates one manager and frees it on the same thread.
//  2. Ownership: the manager owns its TPlaybackSynchronizationManager and never a layer. Layers
//     and manager may be freed in any order: a layer detaches itself, the manager detaches every
//     layer. The owner attaches a layer to the synchronisation manager itself (SyncManager()).
//  3. Play raises Exception "Playback session not opened" unless OpenPlaybackSession ran since the
//     last ClosePlaybackSession. Every other call quietly leaves out layers without an open
//     session (or, for the session calls, without a connected driver).
//  4. A seek ends (OnSeekEnded) once no attached layer is seeking any more, successful only when
//     every layer's seek was; a seek no layer could take (all stopped, none open) ends at once
//     unsuccessfully, and detaching the last layer a seek waited for ends it too. The manager's
//     state is then applied to every layer again.
//  5. A layer whose session opens (at first, or after its driver logged in again) takes the
//     manager's speed and state and seeks to the time of the last presented frame or seek (the
//     first record before any).
//  6. Playing ends where the recordings end: once every attached layer with records in its open
//     session has reached the end of its recording in the play direction (each pauses itself
//     there), the manager is paused too (OnStateChanged), so that its state says what the cameras
//     do. Layers without records (a camera without sound) end at once and do not count; when no
//     layer has a record (a period without recordings), playing ends as soon as every attached
//     layer's session is open.
//  7. Frame steps (NextFrame, PriorFrame) are counted, so that N presses move the time shown N
//     steps however fast they come. Where a step goes and which cameras move with it is the
//     time shown's to say (TPlaybackTimeShown::PlanStep): only the cameras whose frame changes
//     move. A step is taken at once when no camera is busy with the one before (its frame asked
//     for, decoded or held for presentation) nor with a seek; otherwise it waits in the count and
//     is taken as soon as the one before was shown. A press the other way takes back one counted
//     step; with none counted it is one more step, taken after the one on its way. A step that
//     moves nothing (every camera at its first or last frame that way) is dropped with the rest of
//     the count, and gives up nothing a layer holds. Playing, pausing from play, stopping,
//     seeking, changing the speed and opening or closing the session forget the count (a step
//     already on its way is still shown, unless stopping or seeking cancelled it). While any layer
//     plays pictures, a step moves the layers of pictures only: each sound and metadata layer then
//     follows, stepped frame by frame until it stands on its frame of the moment the pictures
//     show (its next frame not yet due), so that a block of 20 ms or a frame a second neither
//     holds the pictures back nor falls behind.
//  8. The current time (LastTime) is the time shown (TPlaybackTimeShown::Time): the synchronisation
//     manager's, the one copy there is. OnTimeChanged fires whenever it is told to the layers.
//     A seek sets it to the time sought until the frames it found are shown; a seek by seconds
//     counts from it.
#pragma once

#include "foundation/params/SimpleDataList.h"
#include "foundation/threads/Clock.h"
#include "foundation/threads/SharedTimer.h"
#include "playback/control/PlaybackControlLayer.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TPlaybackSynchronizationManager;

struct TPlaybackControlSessionID {
    QString ID;
    QString Camera;

    static TPlaybackControlSessionID Create(const QString& ID, const QString& ACamera) {
        return {ID, ACamera};
    }
};

// One session ID per camera, shared by its media kinds.
class TPlaybackControlSessionIDList : public TSimpleDataList<TPlaybackControlSessionID> {
public:
    // The first entry whose camera equals Camera without regard to case; -1 when none.
    int IndexOf(const QString& Camera) const;
    // The camera's ID, a new random one (added) when it has none yet.
    QString GetSessionID(const QString& Camera);
};

using TPlaybackFramePresentedEvent = TMethod<void(TObject* Sender, const TPlaybackMetadata& Metadata)>;
using TPlaybackSeekStartedEvent = TMethod<void(TObject* Sender, TDateTime SeekTime)>;

class TPlaybackControlManager : public TObject, public TPlaybackManager {
public:
    // Clock: what the synchronisation manager's clock reads (tests pass the fake clock that also
    // drives the timer engines).
    explicit TPlaybackControlManager(TClock& Clock = MonotonicClock());
    ~TPlaybackControlManager() override;
    TPlaybackControlManager(const TPlaybackControlManager&) = delete;
    TPlaybackControlManager& operator=(const TPlaybackControlManager&) = delete;

    // Ignored for null and for a layer already attached (here or to another manager).
    void AddControlLayer(TPlaybackControlLayer* ControlLayer);
    // Only for a layer attached to this manager.
    void RemoveControlLayer(TPlaybackControlLayer* ControlLayer);
    void ClearControlLayers();
    const std::vector<TPlaybackControlLayer*>& ControlLayers() const { return layers_; }

    void Connect();
    void Disconnect();
    void OpenPlaybackSession(const TPlaybackTimePeriod& Data, TPlaybackSourceStorage SourceStorage);
    void ExtendPlaybackSession();
    void ClosePlaybackSession();
    // The period with a relative span grown by the time since the session was opened.
    TPlaybackTimePeriod GetSessionPeriod() const;
    // Switched on by the owner for periods ending "now" and for edge storage: extends the session
    // every 5 s.
    void SetAutoExtendSession(bool Value);
    bool AutoExtendSession() const { return autoExtendSession_; }

    void SetSpeed(TPlaybackSpeed Speed);
    void Play(TPlaybackDirection Direction);
    void Pause();
    void Stop();
    // One frame forward or back on every camera, only while paused; counted while the cameras
    // are still busy (contract 7).
    void NextFrame();
    void PriorFrame();
    void Seek(TDateTime Datetime, TPlaybackRecordLocateMethod Method, bool KeyFrameOnly);
    // Seconds away from the last presented frame or seek; nothing before either.
    void Seek(std::int32_t Seconds, TPlaybackDirection Direction, bool KeyFrameOnly);

    // Hooks the attached layers call.
    void LayerLoginOK(TPlaybackControlLayer* Layer);
    void LayerSessionOpened(TPlaybackControlLayer* Layer);
    void LayerFramePresented(TPlaybackControlLayer* Layer, const TPlaybackMetadata& Metadata);
    void LayerSeekStarted(TPlaybackControlLayer* Layer);
    void LayerSeekEnded(TPlaybackControlLayer* Layer, bool Success);
    void LayerEndReached(TPlaybackControlLayer* Layer);

    TPlaybackSynchronizationManager& SyncManager() const { return *syncManager_; }
    bool Connected() const { return connected_; }
    bool SessionOpened() const { return sessionOpened_; }
    const TPlaybackControlSessionIDList& SessionIDs() const { return sessionIDs_; }
    TPlaybackDirection Direction() const { return direction_; }
    TPlaybackState State() const { return state_; }
    TPlaybackSpeed Speed() const { return speed_; }
    // The time shown (contract 8); -1.0 while no camera shows a frame and no seek asked for one.
    TDateTime LastTime() const;
    bool Seeking() const { return seeking_; }
    // Frame steps pressed are still to be taken or shown.
    bool StepsPending() const;

    TNotifyEvent OnSessionOpened;
    TNotifyEvent OnSessionClosed;
    TNotifyEvent OnStateChanged;
    TPlaybackFramePresentedEvent OnFramePresented;
    // The current time (LastTime) moved with the time the synchronisation shows, also when no
    // frame was shown with it (a step that leaves every camera on what it shows).
    TNotifyEvent OnTimeChanged;
    TPlaybackSeekStartedEvent OnSeekStarted;
    TPlaybackSeekEndedEvent OnSeekEnded;

private:
    bool IsAttached(const TPlaybackControlLayer* Layer) const;
    void SetState(TPlaybackState State);
    void UpdateRealTimeSync();
    void ApplyState(TPlaybackControlLayer* Layer);
    void ApplyStateToAll();
    // Counts one step of a press made while paused and takes it when the cameras are ready.
    void CountStep(TPlaybackDirection Direction);
    // No camera is busy with a step or a seek: no request outstanding, no seek running, and,
    // unless synchronisation has just let go every frame it could, no frame held.
    bool ReadyToStep(bool AfterSyncTick) const;
    // Takes one counted step: one frame on every layer not waiting for its frame's presentation.
    void TakeCountedStep();
    void SyncTicked(TObject* Sender);
    void SyncTimeShown(TObject* Sender, TDateTime Time);
    // Paused, steps the sound and metadata layers whose next frame is due by the time the
    // pictures show, one frame a tick each, so that they follow the pictures' steps.
    void FollowPictures();
    bool AnyPlaysPictures() const;
    void EndSeekWhenDone();
    // Pauses a playing manager whose layers have all reached their ends.
    void PauseWhenAllEnded();
    // Playing shows key frames only: Speed skips frames of some camera (or, with Stepped, a
    // camera's last frame was reached by a skip).
    bool SkipsFrames(TPlaybackSpeed Speed, bool Stepped) const;
    // Once paused, or playing every frame, after play that Skipped frames, every camera goes to its
    // newest frame at or before the time shown (those that are not on it seek it).
    void SettleAfterSkips(bool Skipped);
    void ExtendTimerTick(TObject* Sender);

    std::vector<TPlaybackControlLayer*> layers_;
    std::unique_ptr<TPlaybackSynchronizationManager> syncManager_;
    bool connected_ = false;
    bool autoExtendSession_ = false;
    bool sessionOpened_ = false;
    TPlaybackControlSessionIDList sessionIDs_;
    TPlaybackTimePeriod period_;
    std::uint32_t openTick_ = 0;
    TPlaybackSourceStorage sourceStorage_ = psHotStorage;
    TPlaybackDirection direction_ = pdForward;
    TPlaybackState state_ = stStopped;
    TPlaybackSpeed speed_ = ps1x;
    TSharedTimer* extendTimer_ = nullptr;
    bool seeking_ = false;
    bool seekSucceeded_ = false;
    // Frame steps pressed and not yet taken: forward ones positive, backward ones negative.
    std::int32_t countedSteps_ = 0;
    // Layers are being set playing one by one: the ends of the others, still those of the run
    // before, must not pause the manager meanwhile.
    int startingLayers_ = 0;
    // A seek under way is made again the other way (Play turning round).
    bool reseeking_ = false;
};
