/*
 * Connects the Time and Timeline panels to the player window and keeps the tool handlers in a
 * table indexed by tool. A timeline drag passes through start, move and end: the start records the
 * time, and each later step derives a locate direction from it and seeks. The Time and Timeline
 * handlers are created with the table, while SetHandler fills the other slots. Lookups answer
 * nullptr for an empty slot or an index out of range.
 */
#include "player/panels/MediaPlayerToolPanels.h"

#include "foundation/util/PackedStrings.h"
#include "platform/base/Exception.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"
#include "player/camera/PlaybackCamera.h"
#include "player/panels/MediaPlayerToolPanelTime.h"
#include "player/toolbox/MediaPlayerToolBox.h"
#include "player/window/MediaPlayerWindow.h"
#include "ui/timeline/TimelineToolPanel.h"

// ---- Timeline drag ------------------------------------------------------------------------------

void TTimelineDragSeek::Start(TDateTime Time) {
    // A drag released where it began never changes this, so its final seek uses rlmNext.
    method_ = rlmNext;
    startTime_ = Time;
}

// Compares with the start of the drag, not with the previous move. For a drag from 10:00, 10:05
// gives rlmNext and going back to 10:02 still does; 9:58 gives rlmPrior, and returning to exactly
// 10:00 keeps rlmPrior.
TPlaybackRecordLocateMethod TTimelineDragSeek::Update(TDateTime Time) {
    if (Time > startTime_)
        method_ = rlmNext;
    else if (Time < startTime_)
        method_ = rlmPrior;
    return method_;
}

// ---- Time ---------------------------------------------------------------------------------------

void TMediaPlayerToolPanelHandlerTime::BindPanel(TF_MediaPlayerToolPanelTime& Panel) {
    Panel.OnNext = [this](TF_MediaPlayerToolPanelTime*) {
        TMediaPlayerToolBox& toolBox = MediaPlayer().ToolBox();
        // Goes on to the screen tool when its button is shown; otherwise there is no further step
        // and playback starts at once.
        if (toolBox.IsButtonVisible(mtScreen))
            toolBox.SelectButton(mtScreen);
        else
            MediaPlayer().Play(pdForward);
    };
}

// ---- Timeline -----------------------------------------------------------------------------------

TF_MediaPlayerToolPanelTimeline* TMediaPlayerToolPanelHandlerTimeline::NewPanel() {
    auto* panel = new TF_MediaPlayerToolPanelTimeline();
    panel->SetZoom(MediaPlayer().Options().TimelineZoom);
    return panel;
}

void TMediaPlayerToolPanelHandlerTimeline::BindPanel(TF_MediaPlayerToolPanelTimeline& Panel) {
    // The callbacks capture this handler, which owns the panel and deletes it in its destructor.
    Panel.OnSeek = [this](QObject*, TPlaybackRecordLocateMethod Method, TDateTime Time) {
        MediaPlayer().Seek(Time, Method, false);
    };
    Panel.OnTimelineStartMoving = [this](QObject*) { TimelineStartMoving(); };
    Panel.OnTimelineMove = [this](QObject*) { TimelineMove(); };
    Panel.OnTimelineEndMoving = [this](QObject*) { TimelineEndMoving(); };
    Panel.OnSectionSelection = [this](QObject*, TTimelineSection* Section) {
        // Without a section there is no camera to look up.
        if (!Section)
            return;
        TDUID duid;
        QString name;
        QString server;
        // The section's name packs the camera's DUID, name and server, the three values the window
        // identifies it by.
        DecodeObjectReference(Section->Name, duid, name, server);
        MediaPlayer().ChangeCameraSelection(duid, name, server, Section->Selected());
    };
    Panel.OnTimeSelection = [this](QObject*, TDateTime Initial, TDateTime Final) {
        MediaPlayer().ChangeTimeSelection(true, Initial, Final);
    };
}

bool TMediaPlayerToolPanelHandlerTimeline::MoveInstant() {
    return GetPanel().GetOptions().MoveInstant();
}

void TMediaPlayerToolPanelHandlerTimeline::TimelineStartMoving() {
    MediaPlayer().SetCamerasState(psTimelineScrubbing, true);
    drag_.Start(GetPanel().GetCurrentTime());
}

void TMediaPlayerToolPanelHandlerTimeline::TimelineMove() {
    const TDateTime time = GetPanel().GetCurrentTime();
    const TPlaybackRecordLocateMethod method = drag_.Update(time);
    MediaPlayer().SetCamerasState(psTimelineScrubbing, true);
    // Instant moves show each key frame as soon as it is decoded instead of waiting for the other
    // cameras to reach the same time.
    if (MoveInstant())
        MediaPlayer().ControlManager().SyncManager().Active = false;
    // The last argument is true for the seeks during a drag and false for the one that ends it.
    MediaPlayer().Seek(time, method, true);
}

// Undoes the drag's state before the last seek: scrubbing is switched off and, for instant moves,
// synchronization is switched on again, so the final seek runs with both back in place.
void TMediaPlayerToolPanelHandlerTimeline::TimelineEndMoving() {
    const TDateTime time = GetPanel().GetCurrentTime();
    const TPlaybackRecordLocateMethod method = drag_.Update(time);
    MediaPlayer().SetCamerasState(psTimelineScrubbing, false);
    if (MoveInstant())
        MediaPlayer().ControlManager().SyncManager().Active = true;
    MediaPlayer().Seek(time, method, false);
}

// ---- The handlers -------------------------------------------------------------------------------

TMediaPlayerToolPanels::TMediaPlayerToolPanels(TF_MediaPlayer* AMediaPlayer) {
    if (!AMediaPlayer)
        throw Exception(QStringLiteral("Media Player not provided"));
    auto time = std::make_unique<TMediaPlayerToolPanelHandlerTime>(AMediaPlayer);
    auto timeline = std::make_unique<TMediaPlayerToolPanelHandlerTimeline>(AMediaPlayer);
    // The plain pointers are taken before the moves below, which leave the local owners empty. The
    // table owns the handlers.
    time_ = time.get();
    timeline_ = timeline.get();
    handlers_[mtTime] = std::move(time);
    handlers_[mtTimeline] = std::move(timeline);
}

TMediaPlayerToolPanels::~TMediaPlayerToolPanels() {
    for (int index = kToolCount - 1; index > 0; --index)
        handlers_[std::size_t(index)].reset();
}

// Time and Timeline cannot be replaced, because time_ and timeline_ would be left pointing at
// freed handlers. A refused handler is destroyed on return, since it was passed by value; an
// accepted one frees the slot's previous handler.
void TMediaPlayerToolPanels::SetHandler(int Index, std::unique_ptr<TMediaPlayerToolPanelHandler> Handler) {
    if (Index <= mtNone || Index >= kToolCount || Index == mtTime || Index == mtTimeline)
        return;
    handlers_[std::size_t(Index)] = std::move(Handler);
}

TMediaPlayerToolPanelHandler* TMediaPlayerToolPanels::Handler(int Index) const {
    if (Index <= mtNone || Index >= kToolCount)
        return nullptr;
    return handlers_[std::size_t(Index)].get();
}

TF_MediaPlayerToolPanel* TMediaPlayerToolPanels::GetToolPanel(int Index) const {
    TMediaPlayerToolPanelHandler* handler = Handler(Index);
    // Asking for a panel may create it, so this is more than a lookup although the method is
    // const.
    return handler ? handler->GetToolPanel() : nullptr;
}

IMediaPlayerSelectionPanel* TMediaPlayerToolPanels::SelectionPanel(int Index) const {
    TMediaPlayerToolPanelHandler* handler = Handler(Index);
    return handler ? handler->SelectionPanel() : nullptr;
}
