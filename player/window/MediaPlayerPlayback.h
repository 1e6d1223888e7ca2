// TMediaPlayerPlayback: the window's playback part. It owns the control manager that plays every
// camera of the window together and applies the rules that decide around it: a seek pauses a
// running playback and resumes it when every pipeline found its frame (TSeekResumeRule), and the
// time selection follows the span of the recordings the cameras report until the user chooses one
// (TRecordingsSpan). What the window shows of it (buttons, date-time, timeline) the window's
// frame does on the events below.
//
// Contract:
//  1. Main thread only; created and owned by the window, freed after every camera left the
//     matrix (the cameras' pipelines detach themselves from the manager).
//  2. The events are set by the window before the first session opens; they run on the main
//     thread. OnSeekStarted runs before the seek pauses the playback.
//  3. Playing without an open session does nothing; nothing here raises.
#pragma once

#include "foundation/threads/Clock.h"
#include "playback/types/PlaybackLibrary.h"
#include "player/window/MediaPlayerRules.h"

#include <functional>
#include <memory>

class TObject;
class TPlaybackControlManager;

class TMediaPlayerPlayback {
public:
    explicit TMediaPlayerPlayback(TClock& Clock);
    ~TMediaPlayerPlayback();
    TMediaPlayerPlayback(const TMediaPlayerPlayback&) = delete;
    TMediaPlayerPlayback& operator=(const TMediaPlayerPlayback&) = delete;

    TPlaybackControlManager& Manager() const { return *manager_; }

    // Opens a session for the period (extended automatically for a period of seconds back from
    // now) and starts following the recordings again.
    void OpenSession(const TPlaybackTimePeriod& Period);
    // The session's cameras start at Time (at the first frame from it) instead of the time shown
    // last; nothing for a Time of 0 or less.
    void StartAt(TDateTime Time);
    bool SessionOpened() const;
    TPlaybackState State() const;
    TPlaybackDirection Direction() const;
    TPlaybackSpeed Speed() const;
    // The time of the frame shown last.
    TDateTime CurrentTime() const;

    // Pausing, stopping, steps and seeks go to the manager directly.
    void Play(TPlaybackDirection Direction);
    // False when the speed is the manager's already.
    bool ChangeSpeed(TPlaybackSpeed Speed);

    // What the buttons depend on, but for the collaborators' states the window adds.
    TPlaybackButtonsInput ButtonsInput() const;

    const TSeekResumeRule& SeekRule() const { return seekRule_; }
    TRecordingsSpan& Recordings() { return recordings_; }
    const TRecordingsSpan& Recordings() const { return recordings_; }

    std::function<void()> OnSessionOpened;
    // The session closed or the play state changed.
    std::function<void()> OnStateChanged;
    // Every camera shows the frame of a new common time (the current time moved).
    std::function<void()> OnFramePresented;
    std::function<void()> OnSeekStarted;
    // Every pipeline answered the seek (before a resume it asks for).
    std::function<void()> OnSeekEnded;

private:
    void ManagerSessionOpened(TObject* Sender);
    void ManagerStateChanged(TObject* Sender);
    void ManagerFramePresented(TObject* Sender, const TPlaybackMetadata& Metadata);
    void ManagerTimeChanged(TObject* Sender);
    void ManagerSeekStarted(TObject* Sender, TDateTime SeekTime);
    void ManagerSeekEnded(TObject* Sender, bool Success);

    std::unique_ptr<TPlaybackControlManager> manager_;
    TPlaybackSourceStorage sourceStorage_ = psHotStorage;
    TSeekResumeRule seekRule_;
    TRecordingsSpan recordings_;
};
