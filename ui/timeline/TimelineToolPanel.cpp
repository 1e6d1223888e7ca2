/*
 * Puts a timeline in a player tool panel and fills it with recordings, motion searches and
 * bookmarks. Each camera is a section found by name, with rows for its kinds of data; data for a
 * camera or row that is not there is dropped without an error. Timeline events are passed on to
 * the panel's own handlers, with the panel as sender. An event filter on the timeline also watches
 * the mouse, so that dragging the top edge changes the panel's height. Bookmarks also go into a
 * list, which the jump methods search from the current time.
 */
#include "ui/timeline/TimelineToolPanel.h"

#include "ui/controls/PanelImage.h"

#include <QCursor>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Kept apart from the media rows, so ClearAllRecordingData leaves motion results in place.
const QString kMotionRow = QStringLiteral("Motion");

} // namespace

// AddCamera creates the media rows under these names, so adding and clearing recordings must find
// them through this function too. Colours carry blue in the high byte and red in the low one:
// 0x277FFF is orange. Any other kind gets an empty name and colour 0.
TTimelineMediaSubsectionData TimelineMediaSubsection(TMediaKind Kind) {
    switch (Kind) {
    case mkVideo:
        return {QStringLiteral("VideoRecording"), 0x80FF80};
    case mkAudio:
        return {QStringLiteral("AudioRecording"), 0x277FFF};
    case mkMetadata:
        return {QStringLiteral("MetadataRecording"), 0xFF0080};
    }
    return {QString(), 0};
}

// Only metadata looks at the frame type: 200 to 203 go from light to deep red as green and blue
// fall from 0x7F to 0x22, and 204 is yellow. Other frame types, and the other kinds, take the
// colour of their row.
TColor
TTimelineMediaSubsectionColors::GetTimelineSubsectionColor(TMediaKind MediaKind,
                                                           const TPlaybackTimelineRecordingData& Data) {
    if (MediaKind == mkMetadata) {
        switch (Data.FrameType) {
        case 200:
            return 0x7F7FFF;
        case 201:
            return 0x6060FF;
        case 202:
            return 0x4141FF;
        case 203:
            return 0x2222FF;
        case 204:
            return 0x4FF3FF;
        default:
            break;
        }
    }
    return TimelineMediaSubsection(MediaKind).Color;
}

// The 30 is applied last, so it wins over the minimum height. With top 400, bottom 540 and a
// minimum height of 80, a delta of 100 gives min(500, 460) = 460, and a delta of -500 gives
// max(-100, 30) = 30.
int ResizedToolPanelTop(int NotedTop, int NotedBottom, int PointerDelta, int MinHeight) {
    return std::max(std::min(NotedTop + PointerDelta, NotedBottom - MinHeight), 30);
}

TF_MediaPlayerToolPanelTimeline::TF_MediaPlayerToolPanelTimeline(QWidget* AOwner)
    : TF_MediaPlayerToolPanel(AOwner, {QStringLiteral("TF_MediaPlayerToolPanelTimeline"),
                                       QStringLiteral("TF_MediaPlayerToolPanel")}),
      ptlTimeline(new TTimelinePanel(pnlBackground)) {
    resize(630, 140);
    pnlBackground->SetPaintsChildren(true);
    ptlTimeline->setGeometry(pnlBackground->rect());
    ptlTimeline->installEventFilter(this);
    // The panel's handlers are looked up when an event arrives, so an owner may set them after
    // construction or leave them empty. moving_ changes before the call, so a handler already sees
    // the new state.
    ptlTimeline->OnTimelineStartMoving = [this] {
        moving_ = true;
        if (OnTimelineStartMoving)
            OnTimelineStartMoving(this);
    };
    ptlTimeline->OnTimelineMove = [this] {
        if (OnTimelineMove)
            OnTimelineMove(this);
    };
    ptlTimeline->OnTimelineEndMoving = [this] {
        moving_ = false;
        if (OnTimelineEndMoving)
            OnTimelineEndMoving(this);
    };
    ptlTimeline->OnSectionSelection = [this](TTimelinePanel*, TTimelineSection* section) {
        if (OnSectionSelection)
            OnSectionSelection(this, section);
    };
    ptlTimeline->OnTimeSelection = [this](TTimelinePanel*, TDateTime start, TDateTime end) {
        if (OnTimeSelection)
            OnTimeSelection(this, start, end);
    };
}

TF_MediaPlayerToolPanelTimeline::~TF_MediaPlayerToolPanelTimeline() {
    // The timeline is a child of the background panel and outlives this destructor's body, so it
    // must stop sending events to an object that is being taken apart.
    ptlTimeline->removeEventFilter(this);
}

void TF_MediaPlayerToolPanelTimeline::resizeEvent(QResizeEvent* event) {
    TF_MediaPlayerToolPanel::resizeEvent(event);
    ptlTimeline->setGeometry(pnlBackground->rect());
}

TTimelineSubSection* TF_MediaPlayerToolPanelTimeline::Row(const QString& Camera,
                                                          const QString& RowName) const {
    const TTimelineSection* section = ptlTimeline->LocateSection(Camera);
    return section != nullptr ? section->LocateSubSection(RowName) : nullptr;
}

void TF_MediaPlayerToolPanelTimeline::AddCamera(const QString& Name, const QString& Description) {
    ptlTimeline->AddSection(Name, Description);
    // Adding a name that exists, in whatever letter case, makes no second section; the lookup then
    // returns the first one.
    TTimelineSection* section = ptlTimeline->LocateSection(Name);
    if (section == nullptr)
        return;
    for (const QString& row : {TimelineMediaSubsection(mkVideo).Name, TimelineMediaSubsection(mkAudio).Name,
                               TimelineMediaSubsection(mkMetadata).Name, kMotionRow})
        section->AddSubSection(row, row);
}

void TF_MediaPlayerToolPanelTimeline::RemoveCamera(const QString& Name) {
    ptlTimeline->DeleteSection(Name);
}

void TF_MediaPlayerToolPanelTimeline::CameraSelection(const QString& Name, bool Selected) {
    if (TTimelineSection* section = ptlTimeline->LocateSection(Name))
        section->SetSelected(Selected);
}

void TF_MediaPlayerToolPanelTimeline::AddRecordingData(const QString& Camera, TMediaKind MediaKind,
                                                       const TPlaybackTimelineRecordingData& Data) {
    if (TTimelineSubSection* row = Row(Camera, TimelineMediaSubsection(MediaKind).Name))
        row->AddItem(Data.StartTime, Data.EndTime, itBar,
                     TTimelineMediaSubsectionColors::GetTimelineSubsectionColor(MediaKind, Data));
}

void TF_MediaPlayerToolPanelTimeline::ClearAllRecordingData() {
    for (int i = 0; i < ptlTimeline->SectionCount(); ++i)
        for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata})
            if (TTimelineSubSection* row =
                    ptlTimeline->GetSection(i)->LocateSubSection(TimelineMediaSubsection(kind).Name))
                row->ClearItems();
}

void TF_MediaPlayerToolPanelTimeline::AddMotionSearchData(const QString& Camera,
                                                          const TPlaybackMotionSearchData& Data) {
    if (TTimelineSubSection* row = Row(Camera, kMotionRow))
        row->AddItem(Data.StartTime, Data.EndTime, itGraphic, 0, TTimelineGraphicData(Data.MotionData));
}

void TF_MediaPlayerToolPanelTimeline::ClearMotionSearchData(const QString& Camera) {
    if (TTimelineSubSection* row = Row(Camera, kMotionRow))
        row->ClearItems();
}

void TF_MediaPlayerToolPanelTimeline::AddCameraProgressBar(const QString& Camera, const QString& Name,
                                                           const QString& Description, int Min, int Max,
                                                           TColor InitialColor, TColor FinalColor) {
    TTimelineSection* section = ptlTimeline->LocateSection(Camera);
    // A bar that already exists keeps its range, colours and progress; a new one starts at Min.
    if (section == nullptr || section->LocateProgressBar(Name) != nullptr)
        return;
    section->AddProgressBar(Name, Description);
    if (TTimelineProgressBar* bar = section->LocateProgressBar(Name))
        bar->SetData(Min, Max, Min, InitialColor, FinalColor);
}

void TF_MediaPlayerToolPanelTimeline::RemoveCameraProgressBar(const QString& Camera, const QString& Name) {
    if (TTimelineSection* section = ptlTimeline->LocateSection(Camera))
        section->DeleteProgressBar(Name);
}

void TF_MediaPlayerToolPanelTimeline::RemoveAllProgressBars(const QString& Name) {
    for (int i = 0; i < ptlTimeline->SectionCount(); ++i)
        ptlTimeline->GetSection(i)->DeleteProgressBar(Name);
}

void TF_MediaPlayerToolPanelTimeline::AdjustCameraProgressBar(const QString& Camera, const QString& Name,
                                                              int Progress) {
    TTimelineSection* section = ptlTimeline->LocateSection(Camera);
    if (TTimelineProgressBar* bar = section != nullptr ? section->LocateProgressBar(Name) : nullptr)
        bar->SetProgress(Progress);
}

void TF_MediaPlayerToolPanelTimeline::AddBookmarkData(const QString& Camera,
                                                      const TSerializableBookmarkDataList& List) {
    TTimelineSection* section = ptlTimeline->LocateSection(Camera);
    if (section == nullptr)
        return;
    // Goes from last to first and passes 0 as the place of each new row, so that the rows end up
    // in list order.
    for (int i = List.Count() - 1; i >= 0; --i) {
        const TBookmarkDBData& bookmark = List.GetItem(i).Bookmark;
        const QString name = QStringLiteral("Bookmark") + bookmark.HashCode;
        TTimelineSubSection* row = section->AddSubSection(name, name, 0);
        // A bookmark without a row is also kept out of bookmarks_, so this call gives the jumps no
        // target that is not shown.
        if (row == nullptr)
            continue;
        TTimelineLabelData label;
        label.Title = bookmark.Title;
        label.Color = TColor(bookmark.Color);
        label.GradientColor = TColor(GetBookmarkLightColor(bookmark.Color));
        label.FontColor = TColor(GetBookmarkFontColor(bookmark.Color));
        label.StartDate = bookmark.StartDate;
        label.EndDate = bookmark.EndDate;
        row->AddItem(bookmark.StartDate, bookmark.EndDate, itLabel, label.Color, label);
        bookmarks_.Add(bookmark);
    }
}

void TF_MediaPlayerToolPanelTimeline::JumpToNextBookmark() {
    // The search starts one second later, so a bookmark at the current second is not found again:
    // at 10:00:00 it begins at 10:00:01.
    const int i =
        bookmarks_.LocateBookmark(SecondToDateTime(WholeSecond(GetCurrentTime()) + 1), bsExactOrNext);
    if (i >= 0 && OnSeek)
        OnSeek(this, rlmNext, bookmarks_.GetItem(i).StartDate);
}

void TF_MediaPlayerToolPanelTimeline::JumpToPriorBookmark() {
    const TDateTime now = GetCurrentTime();
    int i = bookmarks_.LocateBookmark(now, bsExactOrPrior);
    if (i < 0)
        return;
    // A bookmark that began less than five seconds ago is passed over, so repeated jumps keep
    // going back while playback runs on. At 10:00:03 a bookmark at 10:00:00 is skipped; at
    // 10:00:05 it is the target. The first in the list is taken however near it is.
    while (i > 0 && WholeSecond(now) - WholeSecond(bookmarks_.GetItem(i).StartDate) < 5)
        --i;
    if (OnSeek)
        OnSeek(this, rlmNext, bookmarks_.GetItem(i).StartDate);
}

void TF_MediaPlayerToolPanelTimeline::ptlTimelineMouseDown(Qt::MouseButton Button, int Y, int ScreenY) {
    if (Button != Qt::LeftButton || Y > 10)
        return;
    resizing_ = true;
    notedTop_ = geometry().top();
    notedBottom_ = geometry().top() + height();
    // Measured on the screen, because the timeline moves with the panel during the drag and a
    // position inside it would shift too.
    notedScreenY_ = ScreenY;
}

void TF_MediaPlayerToolPanelTimeline::ptlTimelineMouseMove(int Y, int ScreenY) {
    ptlTimeline->setCursor(Y <= 10 ? Qt::SplitVCursor : Qt::ArrowCursor);
    if (!resizing_)
        return;
    // Worked out from the values noted at the press, not from the last move, so the bottom edge
    // stays put. With 400 and 540 noted, a pointer 50 pixels higher gives top 350 and height 190.
    const int top = ResizedToolPanelTop(notedTop_, notedBottom_, ScreenY - notedScreenY_, minimumHeight());
    setGeometry(x(), top, width(), notedBottom_ - top);
}

void TF_MediaPlayerToolPanelTimeline::ptlTimelineMouseUp(Qt::MouseButton Button) {
    if (Button == Qt::LeftButton)
        resizing_ = false;
}

bool TF_MediaPlayerToolPanelTimeline::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ptlTimeline) {
        const auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse != nullptr)
            ptlTimelineMouseDown(mouse->button(), int(mouse->position().y()),
                                 int(mouse->globalPosition().y()));
        else if (event->type() == QEvent::MouseMove && mouse != nullptr)
            ptlTimelineMouseMove(int(mouse->position().y()), int(mouse->globalPosition().y()));
        else if (event->type() == QEvent::MouseButtonRelease && mouse != nullptr)
            ptlTimelineMouseUp(mouse->button());
    }
    // The mouse events are watched, not consumed: the base class's filter decides whether they go
    // on to the timeline.
    return TF_MediaPlayerToolPanel::eventFilter(watched, event);
}
