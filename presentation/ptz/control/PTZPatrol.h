// TPTZPatrol: a camera's patrol. A weekly schedule names the patrol scheme in force at each
// moment; a scheme tours a list of presets, dwelling at each, or runs one of the camera's own
// patterns. The patrol moves nothing itself: it raises preset and pattern requests for its owner
// (TPTZControl) to queue. A user operation pauses it; it resumes on its own after the configured
// time.
//
// Contract:
//  1. Created, used and destroyed on one thread, which runs a Qt event loop: its three timers
//     (schedule 10 s, preset dwell, resume) are shared timers of that thread. Destruction releases
//     them; nothing is raised after it.
//  2. The patrol starts only when its owner calls `Start`, after setting OnPattern and
//     OnGoPreset, so that the first request of a patrol in force at once reaches the owner. A
//     patrol whose configuration is not Active, or holds no scheme, never starts.
//  3. The scheme in force is the schedule's value at `Now()` (the source given at creation, the
//     system's local date-time by default) looked up by name without regard to case. A value
//     equal to the running scheme's name (also without regard to case) changes nothing; any
//     other stops the running scheme silently and starts the named one, or none when no scheme
//     has that name. The check
//     runs at start and every 10 s unless `Stop` halted the patrol.
//  4. A preset tour drops presets with a negative number or a dwell of 0 s or less, requests each
//     remaining preset in turn and moves on after (dwell + the scheme's MoveTime) seconds, from
//     the last back to the first. A pattern scheme requests its pattern's start on Resume and
//     its stop on Pause.
//  5. `Pause` does nothing while no scheme runs. It resumes after ResumeAfterTimeInt seconds (60
//     when that is 0 or less) only when ResumeAfterTime is set; `Resume` goes on at the preset
//     where the tour was paused. OnStateChange subscribers are told of every state change made
//     with NotifyStateChange true.
#pragma once

#include "domain/base/Schedule.h"
#include "foundation/util/Delegate.h"
#include "media/camera/CameraData.h"
#include "presentation/ptz/PTZLibrary.h"

#include <functional>

class TSharedTimer;

class TPTZPatrol final : public TObject {
public:
    using TDateTimeSource = std::function<TDateTime()>;

    TPTZPatrol(const TCameraDataPTZPatrolData& Data, int VCam, TDateTimeSource NowSource = {});
    ~TPTZPatrol() override;
    TPTZPatrol(const TPTZPatrol&) = delete;
    TPTZPatrol& operator=(const TPTZPatrol&) = delete;

    void Start();
    void Pause(bool NotifyStateChange);
    void Resume(bool NotifyStateChange);
    void Stop(bool NotifyStateChange);

    TPTZPatrolState State() const { return state_; }
    const TPTZPatrolScheme& CurrentScheme() const { return currentScheme_; }
    int CurrentPresetIndex() const { return currentPresetIndex_; }
    const TPTZPatrolPresetList& Presets() const { return presets_; }
    const TCameraDataPTZPatrolData& Data() const { return data_; }

    std::function<void(TObject* Sender, int VCam, TPTZPatternOperation Operation, int Pattern)> OnPattern;
    std::function<void(TObject* Sender, int VCam, int Preset, int Speed)> OnGoPreset;
    TNotifyEvents OnStateChange;

private:
    void CheckSchedule();
    void StartScheme(const TPTZPatrolScheme& Scheme);
    void GoToPreset(int Index);
    void SetState(TPTZPatrolState Value, bool Notify);
    bool HasScheme() const { return !currentScheme_.Name.isEmpty(); }
    void ScheduleTimer(TObject*);
    void StepTimer(TObject*);
    void ResumeTimer(TObject*);

    TCameraDataPTZPatrolData data_;
    int vcam_;
    TDateTimeSource now_;
    TPTZPatrolSchemeList schemes_;
    TSchedule schedule_;
    TSharedTimer* scheduleTimer_;
    TPTZPatrolScheme currentScheme_;
    TPTZPatrolState state_ = ppStopped;
    TPTZPatrolPresetList presets_;
    int currentPresetIndex_ = -1;
    TSharedTimer* stepTimer_;
    TSharedTimer* resumeTimer_;
    bool halted_ = false;
};
