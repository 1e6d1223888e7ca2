// The player window's rules that depend on nothing but their inputs: which playback buttons are
// enabled, what the date-time display says, what a key does, how the timeline zoom steps, when a
// seek pauses and resumes the playback, how the time selection follows the recordings and which
// sound is heard. The window's parts (MediaPlayerWindow.h) apply them; they are kept apart so that
// each can be checked as a table, without a window.
//
// Contract: plain functions, and small value classes owned by whoever applies them, without
// thread affinity; nothing here raises.
#pragma once

#include "platform/base/DateTime.h"
#include "playback/control/PlaybackControlLayer.h"
#include "playback/types/PlaybackSystemTypes.h"
#include "ui/timeline/TimelinePanel.h"

#include <QString>

// What the playback buttons depend on.
struct TPlaybackButtonsInput {
    bool SessionOpen = false;
    TPlaybackState State = stStopped;
    TPlaybackDirection Direction = pdForward;
    bool ScriptReplaying = false;
    bool Exporting = false;
    bool MotionSearching = false;
    // The window has a camera to show: without one there is nothing to play and every button is
    // off.
    bool HasCameras = true;
};

struct TPlaybackButtonsState {
    bool Pause = false;
    bool PlayBackward = false;
    bool PlayForward = false;
    bool Stop = false;
    bool SeekBackward = false;
    bool SeekForward = false;

    friend bool operator==(const TPlaybackButtonsState&, const TPlaybackButtonsState&) = default;
};

TPlaybackButtonsState PlaybackButtonsState(const TPlaybackButtonsInput& Input);

// What the tool panels' enabled states depend on.
struct TToolPanelsInput {
    bool Stopped = true;
    bool Exporting = false;
    bool MotionSearching = false;
    // The matrix's selected cell holds a camera.
    bool CameraSelected = false;
};

struct TToolPanelsState {
    // The Time panel: a new period only opens from the stopped state, and not while an export or
    // a motion search reads the recordings.
    bool Time = false;
    bool Screen = false;
    bool Filters = false;
    // The Sequence-export panel's controls.
    bool SequenceExportControls = false;

    friend bool operator==(const TToolPanelsState&, const TToolPanelsState&) = default;
};

TToolPanelsState ToolPanelsState(const TToolPanelsInput& Input);

// "1/512x" .. "1x" .. "512x" by the speed's ordinal; empty for any other value.
QString PlaybackSpeedText(int Speed);
// Date in the short date format, time in the long time format, then the speed text, each
// separated by one space.
QString PlaybackDateTimeText(TDateTime Time, int Speed);

// The speed of a position of the speed bar (0 .. 18), clamped into that range.
TPlaybackSpeed PlaybackSpeedOfPosition(int Position);

enum TMediaPlayerKeyAction { kaNone, kaClose, kaZoomIn, kaZoomOut, kaNextFrame, kaPriorFrame };

// Escape closes the window whatever is open; while the Timeline panel (tool 3) is the open tool
// panel the typed characters "+", "-", ">" and "<" zoom the timeline and step one frame.
TMediaPlayerKeyAction MediaPlayerKeyAction(int Key, const QString& Text, int ActiveToolPanel);

// One zoom step smaller (in) or larger (out), never past the ends.
TTimelineZoomType TimelineZoomInOf(TTimelineZoomType Zoom);
TTimelineZoomType TimelineZoomOutOf(TTimelineZoomType Zoom);

// Tool indexes shared by the tool box and the window.
enum TMediaPlayerTool : int {
    mtNone = 0,
    mtTime = 1,
    mtScreen = 2,
    mtTimeline = 3,
    mtMotionSearch = 4,
    mtSnapshots = 5,
    mtExport = 6,
    mtSequenceExport = 7,
    mtPrint = 8,
    mtFilters = 9,
};

// What the Time panel shows for a session opened with Opened: the period itself, but for the
// unset period (the whole recordings, which the window opens first) the known span from Start to
// End as a custom period of dates and times; Start or End of 0 or less leaves it unset.
TPlaybackTimePeriod TimePanelPeriod(const TPlaybackTimePeriod& Opened, TDateTime Start, TDateTime End);

// The time from which a forward play of a new session with Period starts: its first moment (for a
// period of seconds back, that many seconds before Now; for dates without times, the first day's
// midnight); 0 for the unset period, whose playing starts at the first recording.
TDateTime PeriodPlayStart(const TPlaybackTimePeriod& Period, TDateTime Now);

// Whether a period's end comes after its start, as a session can play it: a custom period of dates
// and times ends after its start when its final date and time, in whole seconds, lies after its
// initial date and time; one of dates only runs to the end of its final day, so that day may not
// lie before the initial one. Periods of seconds back from now and the unset period always do.
bool PeriodEndsAfterStart(const TPlaybackTimePeriod& Period);

// Seeks pause a running playback and resume it once the last pipeline has finished seeking; a seek
// that starts while an earlier one still runs keeps the resume of the first pending. Only the pause
// the rule made is resumed: a playback the person stopped or played meanwhile stays as it is.
class TSeekResumeRule {
public:
    // A seek started while the playback was in State; true: pause the playback now.
    bool SeekStarted(TPlaybackState State);
    // Every pipeline finished seeking, the playback now in State; true: play again, in the
    // direction played before (only while still paused).
    bool SeekEnded(TPlaybackState State);
    bool Running() const { return running_; }
    bool ResumePending() const { return resume_; }

private:
    bool running_ = false;
    bool resume_ = false;
};

// The span of the recordings the cameras reported since the session opened, and whether the time
// selection still follows it: it does from each new session until the user chooses a selection.
class TRecordingsSpan {
public:
    // A new session: follow again, nothing seen yet.
    void Reset();
    // A recording from Start to End was reported.
    void Add(TDateTime Start, TDateTime End);
    // The user chose a time selection: it no longer follows the recordings.
    void StopFollowing() { following_ = false; }
    bool Following() const { return following_; }
    // -1 while no recording was reported.
    TDateTime Earliest() const { return earliest_; }
    TDateTime Latest() const { return latest_; }

private:
    bool following_ = true;
    TDateTime earliest_ = -1;
    TDateTime latest_ = -1;
};

// What becomes of a decoded sound block: dropped, heard as decoded, or heard with its sample
// frames in reverse order (backward play).
enum TSoundRoute { srDrop, srForward, srReversed };

// Only the listened camera (chosen in the audio pane, not muted) is heard, and only while playing:
// frame steps and seeks while paused deliver sound that is not heard.
TSoundRoute SoundRoute(TPlaybackState State, TPlaybackDirection Direction, bool Listened);

// What the sound output still holds was queued for the playing before: after a pause, a stop or a
// change of direction it must not be heard.
class TSoundFlushRule {
public:
    // The playback's state changed; true: drop what the output holds.
    bool StateChanged(TPlaybackState State, TPlaybackDirection Direction);

private:
    TPlaybackDirection direction_ = pdForward;
};
