/*
 * Runs a patrol from three timers. The schedule check picks a scheme by name, StartScheme loads it
 * and Resume raises its first request; in a preset tour, GoToPreset then re-arms the step timer,
 * whose handler asks for the next preset. An empty name in currentScheme_ means that nothing runs.
 * halted_ is kept apart from the state: it silences the schedule check while the schedule timer
 * goes on ticking.
 */
#include "presentation/ptz/control/PTZPatrol.h"

#include "foundation/threads/SharedTimer.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/DateTime.h"

#include <algorithm>

TPTZPatrol::TPTZPatrol(const TCameraDataPTZPatrolData& Data, int VCam, TDateTimeSource NowSource)
    : data_(Data), vcam_(VCam), now_(NowSource ? std::move(NowSource) : TDateTimeSource(&Now)),
      scheduleTimer_(NewSharedTimer()), stepTimer_(NewSharedTimer()), resumeTimer_(NewSharedTimer()) {
    scheduleTimer_->SetInterval(10000);
    scheduleTimer_->SetOnTimer(TNotifyEvent::Of<&TPTZPatrol::ScheduleTimer>(this));
    stepTimer_->SetOnTimer(TNotifyEvent::Of<&TPTZPatrol::StepTimer>(this));
    resumeTimer_->SetInterval(60000);
    resumeTimer_->SetOnTimer(TNotifyEvent::Of<&TPTZPatrol::ResumeTimer>(this));
    if (data_.ResumeAfterTimeInt <= 0)
        data_.ResumeAfterTimeInt = 60;
    // schemes_ only gives Start its count; CheckSchedule looks a scheme up in the raw
    // data_.Schemes.
    schemes_.Deserialize(data_.Schemes);
    schedule_.Load(data_.Schedule, QString());
    currentScheme_.Number = -1;
}

TPTZPatrol::~TPTZPatrol() {
    ReleaseSharedTimer(scheduleTimer_);
    ReleaseSharedTimer(stepTimer_);
    ReleaseSharedTimer(resumeTimer_);
}

void TPTZPatrol::Start() {
    if (!data_.Active || schemes_.Count() == 0)
        return;
    scheduleTimer_->Start();
    halted_ = false;
    CheckSchedule();
}

void TPTZPatrol::ScheduleTimer(TObject*) {
    if (!halted_)
        CheckSchedule();
}

void TPTZPatrol::CheckSchedule() {
    const QString name = schedule_.GetValueAt(now_());
    // Compared as the lookup compares: a schedule that spells the running scheme's name in
    // another case must not restart it at every check.
    if (SameTextNoCase(name, currentScheme_.Name))
        return;
    Stop(false);
    // Stop has just set halted_, which would end the checks; after a name that matches no scheme,
    // the next tick must still look again.
    halted_ = false;
    TPTZPatrolScheme scheme;
    if (FindPTZPatrolScheme(data_.Schemes, name, scheme))
        StartScheme(scheme);
}

void TPTZPatrol::StartScheme(const TPTZPatrolScheme& Scheme) {
    currentScheme_ = Scheme;
    if (Scheme.SchemeType == etPresets) {
        currentPresetIndex_ = -1;
        presets_.Deserialize(Scheme.PresetList);
        // Backwards, so that a deletion does not shift the items still to be examined.
        for (int i = presets_.Count() - 1; i >= 0; --i) {
            const TPTZPatrolPreset& preset = presets_.GetItem(i);
            if (preset.Preset < 0 || preset.Interval <= 0)
                presets_.Delete(i);
        }
    }
    Resume(true);
}

void TPTZPatrol::GoToPreset(int Index) {
    if (Index < 0 || Index >= presets_.Count())
        return;
    currentPresetIndex_ = Index;
    const TPTZPatrolPreset preset = presets_.GetItem(Index);
    if (OnGoPreset)
        OnGoPreset(this, vcam_, preset.Preset, preset.Speed);
    stepTimer_->Stop();
    // An Interval of 10 and a MoveTime of 3 give 13000 ms until the next preset.
    stepTimer_->SetInterval((preset.Interval + currentScheme_.MoveTime) * 1000);
    stepTimer_->Start();
}

void TPTZPatrol::StepTimer(TObject*) {
    if (presets_.Count() > 0)
        GoToPreset((currentPresetIndex_ + 1) % presets_.Count());
}

void TPTZPatrol::Pause(bool NotifyStateChange) {
    if (!HasScheme())
        return;
    if (currentScheme_.SchemeType == etPresets)
        stepTimer_->Stop();
    else if (OnPattern)
        OnPattern(this, vcam_, tptzpStop, currentScheme_.Pattern);
    resumeTimer_->Stop();
    resumeTimer_->SetInterval(data_.ResumeAfterTimeInt * 1000);
    if (data_.ResumeAfterTime)
        resumeTimer_->Start();
    SetState(ppPaused, NotifyStateChange);
}

void TPTZPatrol::ResumeTimer(TObject*) {
    resumeTimer_->Stop();
    Resume(true);
}

void TPTZPatrol::Resume(bool NotifyStateChange) {
    halted_ = false;
    if (!HasScheme())
        return;
    // StartScheme leaves the index at -1, which becomes 0, the first preset. After a pause the
    // index still names the interrupted preset, which gets its full dwell again.
    if (currentScheme_.SchemeType == etPresets)
        GoToPreset(std::max(currentPresetIndex_, 0));
    else if (OnPattern)
        OnPattern(this, vcam_, tptzpStart, currentScheme_.Pattern);
    SetState(ppPlaying, NotifyStateChange);
}

void TPTZPatrol::Stop(bool NotifyStateChange) {
    // Must precede SetDefaults, since Pause needs the scheme to request its pattern's stop. Pause
    // may also start the resume timer, hence the stop after it.
    Pause(false);
    resumeTimer_->Stop();
    halted_ = true;
    presets_.Clear();
    currentPresetIndex_ = -1;
    currentScheme_.SetDefaults();
    currentScheme_.Number = -1;
    SetState(ppStopped, NotifyStateChange);
}

void TPTZPatrol::SetState(TPTZPatrolState Value, bool Notify) {
    // A silent Stop still leaves ppStopped here, so the next scheme's ppPlaying counts as a change
    // and is announced.
    if (state_ == Value)
        return;
    state_ = Value;
    if (Notify)
        OnStateChange.Notify(this);
}
