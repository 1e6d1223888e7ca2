// The player window's rules that depend on nothing but their inputs: which playback buttons are
// enabled, what the date-time display says, what a key does and how the timeline zoom steps. The
// window (MediaPlayerWindow.h) applies them; they are kept apart so that each can be checked as a
// table.
//
// Contract: plain functions without state or thread affinity; nothing here raises.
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
