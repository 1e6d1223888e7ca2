// TF_MediaPlayerToolPanelTimeline: the tool panel the player docks at its bottom. It turns
// cameras, recording stretches, motion search results, bookmarks and search progress into
// timeline sections, rows and items, keeps the bookmarks for jumping, lets the user resize it by
// its top edge and passes the timeline's events on to the player.
//
// Contract:
//  1. A frame of the main thread, owned by its Qt parent; it owns its timeline and bookmark list.
//  2. Operations on an unknown camera, row or progress bar do nothing; nothing here raises.
//  3. Moving is true from the timeline's start of a drag to its end; the player does not push
//     the playback time into the timeline meanwhile.
//  4. The bookmark list only grows: removing a camera leaves its bookmarks in the jump list.
#pragma once

#include "foundation/util/MediaKind.h"
#include "playback/types/BookmarkLibrary.h"
#include "playback/types/PlaybackLibrary.h"
#include "ui/controls/MediaPlayerToolPanel.h"
#include "ui/timeline/TimelinePanel.h"

#include <functional>

struct TTimelineMediaSubsectionData {
    QString Name;
    TColor Color;
};

// The row name and bar colour of a media kind; an empty name for an unknown kind.
TTimelineMediaSubsectionData TimelineMediaSubsection(TMediaKind Kind);

class TTimelineMediaSubsectionColors {
public:
    // Metadata stretches of frame types 200..204 have colours of their own; every other stretch
    // takes its media kind's colour.
    static TColor GetTimelineSubsectionColor(TMediaKind MediaKind,
                                             const TPlaybackTimelineRecordingData& Data);
};

// The frame's top while its top edge is dragged: follows the pointer, keeps the noted bottom and
// at least MinHeight, and never rises above y = 30.
int ResizedToolPanelTop(int NotedTop, int NotedBottom, int PointerDelta, int MinHeight);

class TF_MediaPlayerToolPanelTimeline final : public TF_MediaPlayerToolPanel {
public:
    explicit TF_MediaPlayerToolPanelTimeline(QWidget* AOwner = nullptr);
    ~TF_MediaPlayerToolPanelTimeline() override;

    void AddCamera(const QString& Name, const QString& Description);
    void RemoveCamera(const QString& Name);
    void CameraSelection(const QString& Name, bool Selected);
    void AddRecordingData(const QString& Camera, TMediaKind MediaKind,
                          const TPlaybackTimelineRecordingData& Data);
    void ClearAllRecordingData();
    void AddMotionSearchData(const QString& Camera, const TPlaybackMotionSearchData& Data);
    void ClearMotionSearchData(const QString& Camera);
    void AddCameraProgressBar(const QString& Camera, const QString& Name, const QString& Description, int Min,
                              int Max, TColor InitialColor, TColor FinalColor);
    void RemoveCameraProgressBar(const QString& Camera, const QString& Name);
    void RemoveAllProgressBars(const QString& Name);
    void AdjustCameraProgressBar(const QString& Camera, const QString& Name, int Progress);
    void AddBookmarkData(const QString& Camera, const TSerializableBookmarkDataList& List);
    void JumpToNextBookmark();
    void JumpToPriorBookmark();

    TDateTime GetCurrentTime() const { return ptlTimeline->CurrentTime(); }
    void SetCurrentTime(TDateTime T) { ptlTimeline->SetCurrentTime(T); }
    TTimelineZoomType GetZoom() const { return ptlTimeline->Zoom().ZoomType(); }
    void SetZoom(TTimelineZoomType Z) { ptlTimeline->Zoom().SetZoomType(Z); }
    TTimelineOptions& GetOptions() { return ptlTimeline->Options(); }
    void SetTimeSelectionActive(bool B) { ptlTimeline->SetTimeSelectionActive(B); }
    void SetTimeSelectionStart(TDateTime T) { ptlTimeline->SetTimeSelectionStart(T); }
    void SetTimeSelectionEnd(TDateTime T) { ptlTimeline->SetTimeSelectionEnd(T); }

    bool Moving() const { return moving_; }
    bool Resizing() const { return resizing_; }
    const TSortedBookmarkDBDataList& Bookmarks() const { return bookmarks_; }

    // The timeline's pointer events as the frame sees them (Y in timeline coordinates,
    // ScreenY on the screen); the event filter calls these.
    void ptlTimelineMouseDown(Qt::MouseButton Button, int Y, int ScreenY);
    void ptlTimelineMouseMove(int Y, int ScreenY);
    void ptlTimelineMouseUp(Qt::MouseButton Button);

    TTimelinePanel* ptlTimeline;

    std::function<void(QObject*, TPlaybackRecordLocateMethod, TDateTime)> OnSeek;
    std::function<void(QObject*)> OnTimelineStartMoving;
    std::function<void(QObject*)> OnTimelineMove;
    std::function<void(QObject*)> OnTimelineEndMoving;
    std::function<void(QObject*, TTimelineSection*)> OnSectionSelection;
    std::function<void(QObject*, TDateTime, TDateTime)> OnTimeSelection;
    // Raised when a bookmark was created for the shown cameras; no creator is linked into the
    // player, so the player never sees it.
    std::function<void(QObject*, const TBookmarkData&)> OnBookmarkAdded;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TTimelineSubSection* Row(const QString& Camera, const QString& RowName) const;

    bool moving_ = false;
    bool resizing_ = false;
    int notedTop_ = 0;
    int notedBottom_ = 0;
    int notedScreenY_ = 0;
    TSortedBookmarkDBDataList bookmarks_;
};
