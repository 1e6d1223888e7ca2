// TMediaPlayerToolPanels: the tool-panel handlers of one player window, by tool index (1 Time,
// 2 Screen, 3 Timeline, 4 Motion search, 5 Snapshots, 6 Export, 7 Sequence export, 8 Print,
// 9 Filters), and the handlers of the Time and Timeline panels.
//
// Contract:
//  1. Main thread only. Created once by the window, after its tool box and before its matrix, and
//     freed by the window after its cameras left the matrix. It owns the handlers and frees them in
//     the reverse order of their indexes. Creating it without a window raises Exception "Media
//     Player not provided".
//  2. The Time and Timeline handlers exist from creation. Handlers of the other tools are handed
//     in with SetHandler by the code that builds them; an index without a handler has no panel.
//  3. GetToolPanel creates the panel of a handler on its first call (see
//     MediaPlayerToolPanelHandler.h) and answers nullptr for an index without a handler.
//  4. The Timeline handler turns the timeline's drag into seeks: while the user moves the
//     timeline every camera is in the scrubbing state and seeks land on key frames only (the locate
//     method follows the drag's direction from where it began); the release seeks to the exact
//     frame. With the timeline's "MoveInstant" option on, the cameras are not held to one clock
//     during the drag.
#pragma once

#include "playback/types/PlaybackLibrary.h"
#include "player/panels/MediaPlayerToolPanelHandler.h"

#include <array>
#include <memory>

class TF_MediaPlayerToolPanelTime;
class TF_MediaPlayerToolPanelTimeline;

// The locate method of a timeline drag: the next frame while the pointed time is later than where
// the drag began, the prior frame while it is earlier, unchanged when equal.
class TTimelineDragSeek {
public:
    void Start(TDateTime Time);
    TPlaybackRecordLocateMethod Update(TDateTime Time);
    TPlaybackRecordLocateMethod Method() const { return method_; }
    TDateTime StartTime() const { return startTime_; }

private:
    TPlaybackRecordLocateMethod method_ = rlmNext;
    TDateTime startTime_ = 0;
};

class TMediaPlayerToolPanelHandlerTime final
    : public TMediaPlayerToolPanelHandlerOf<TF_MediaPlayerToolPanelTime> {
public:
    using TMediaPlayerToolPanelHandlerOf::TMediaPlayerToolPanelHandlerOf;

protected:
    void BindPanel(TF_MediaPlayerToolPanelTime& Panel) override;
};

class TMediaPlayerToolPanelHandlerTimeline final
    : public TMediaPlayerToolPanelHandlerOf<TF_MediaPlayerToolPanelTimeline> {
public:
    using TMediaPlayerToolPanelHandlerOf::TMediaPlayerToolPanelHandlerOf;

    const TTimelineDragSeek& Drag() const { return drag_; }

protected:
    TF_MediaPlayerToolPanelTimeline* NewPanel() override;
    void BindPanel(TF_MediaPlayerToolPanelTimeline& Panel) override;

private:
    void TimelineStartMoving();
    void TimelineMove();
    void TimelineEndMoving();
    bool MoveInstant();

    TTimelineDragSeek drag_;
};

class TMediaPlayerToolPanels {
public:
    explicit TMediaPlayerToolPanels(TF_MediaPlayer* AMediaPlayer);
    ~TMediaPlayerToolPanels();
    TMediaPlayerToolPanels(const TMediaPlayerToolPanels&) = delete;
    TMediaPlayerToolPanels& operator=(const TMediaPlayerToolPanels&) = delete;

    // Replaces the handler of tool 2 or 4..9 but 3; the Time (1) and Timeline (3) indexes and any
    // other are ignored.
    void SetHandler(int Index, std::unique_ptr<TMediaPlayerToolPanelHandler> Handler);
    // nullptr for an index without a handler.
    TMediaPlayerToolPanelHandler* Handler(int Index) const;
    // The panel of a tool index, created on first use; nullptr without a handler.
    TF_MediaPlayerToolPanel* GetToolPanel(int Index) const;
    // The same panel when it lists the screen's cameras and a period; nullptr for another panel.
    IMediaPlayerSelectionPanel* SelectionPanel(int Index) const;

    TMediaPlayerToolPanelHandlerTime& Time() const { return *time_; }
    TMediaPlayerToolPanelHandlerTimeline& Timeline() const { return *timeline_; }

private:
    static constexpr int kToolCount = 10;
    std::array<std::unique_ptr<TMediaPlayerToolPanelHandler>, kToolCount> handlers_;
    TMediaPlayerToolPanelHandlerTime* time_;
    TMediaPlayerToolPanelHandlerTimeline* timeline_;
};
