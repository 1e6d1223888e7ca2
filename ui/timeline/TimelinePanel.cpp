/*
 * Holds the timeline's sections and turns mouse, wheel, menu and tooltip input into changes of the
 * view state, which then trigger a repaint. The view object maps time to pixels. Section positions
 * are worked out here on demand, by stacking section heights from the top index down. A left drag
 * in the data area passes through the drag object, whose callbacks move the current time and
 * decide when listeners hear of it. A press sets a mode flag that later moves and the release
 * read, so the three handlers must run in that order.
 */
#include "ui/timeline/TimelinePanel.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/threads/SharedTimer.h"
#include "platform/base/Rounding.h"
#include "ui/timeline/TimelinePainter.h"
#include "ui/timeline/TimelineTimeSelection.h"

#include <QAction>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

// ---- panel

TTimelinePanel::TTimelinePanel(QWidget* AOwner)
    : TKestCustomControl(AOwner), zoom_(std::make_unique<TTimelineZoom>()),
      view_(*this, *zoom_, WholeSecond(Now())), options_(std::make_unique<TTimelineOptions>()),
      move_(std::make_unique<TTimelineMove>(this)), moveNotifyTimer_(NewSharedTimer()),
      menu_(new QMenu(this)) {
    zoom_->OnChange = TNotifyEvent::Of<&TTimelinePanel::ZoomChanged>(this);
    // Half a second of rest: DragMoved restarts this timer at each change of time, so it expires
    // only once the drag pauses.
    moveNotifyTimer_->SetInterval(500);
    moveNotifyTimer_->SetOnTimer(TNotifyEvent::Of<&TTimelinePanel::MoveNotifyTimer>(this));
    // The drag callbacks read the public handlers when they run, so a handler may be set or
    // replaced after construction.
    move_->OnStartMoving = [this] {
        if (OnTimelineStartMoving)
            OnTimelineStartMoving();
    };
    move_->OnMove = [this](TDateTime t) { DragMoved(t); };
    move_->OnEndMoving = [this] { DragEnded(); };

    const auto item = [this](const char* key, std::function<void()> action) {
        return CreatePopupMenuItem(GetLocalizedText(QString::fromLatin1(key)), std::move(action));
    };
    // The option is the source of truth, not the check mark: MouseUp copies the option into the
    // mark before it shows the menu.
    menuItems_[0] = item("IDS_250000", [this] { options_->SetMoveInstant(!options_->MoveInstant()); });
    menuItems_[0]->setCheckable(true);
    menuItems_[1] = item("IDS_250001", [this] { SelectTimeByDialog(); });
    menuItems_[2] = item("IDS_250002", [this] { SetTimeSelectionActive(false); });
    menuItems_[3] = item("IDS_250003", [this] { ZoomIn(); });
    menuItems_[4] = item("IDS_250004", [this] { ZoomOut(); });
    ShowPopupMenu = [this](QPoint at) { menu_->popup(at); };
    setMouseTracking(true);
}

TTimelinePanel::~TTimelinePanel() {
    // Set before anything is torn down, so that a Changed call arriving during destruction no
    // longer asks for a repaint.
    destroying_ = true;
    ReleaseSharedTimer(moveNotifyTimer_);
}

void TTimelinePanel::Changed() {
    if (!destroying_)
        RepaintControl();
}

void TTimelinePanel::ZoomChanged(TObject*) {
    Changed();
}

QAction* TTimelinePanel::CreatePopupMenuItem(const QString& Caption, std::function<void()> OnClick) {
    QAction* action = menu_->addAction(Caption);
    if (Caption == QStringLiteral("-"))
        action->setSeparator(true);
    // The menu is the connection's context object, so the connection ends with it. Without a
    // handler the item is added but does nothing when chosen.
    if (OnClick)
        QObject::connect(action, &QAction::triggered, menu_, [OnClick] { OnClick(); });
    return action;
}

// Names are unique without regard to case: after "cam1", adding "CAM1" is silently ignored, as is
// an empty name.
void TTimelinePanel::AddSection(const QString& Name, const QString& Description) {
    if (Name.isEmpty() || LocateSection(Name) != nullptr)
        return;
    sections_.push_back(std::make_unique<TTimelineSection>(this, Name, Description));
    Changed();
}

void TTimelinePanel::DeleteSection(const QString& Name) {
    const auto it = std::find_if(sections_.begin(), sections_.end(), [&](const auto& s) {
        return QString::compare(s->Name, Name, Qt::CaseInsensitive) == 0;
    });
    if (it == sections_.end())
        return;
    // This destroys the section, so pointers obtained earlier from LocateSection or GetSection
    // become invalid.
    sections_.erase(it);
    // The same index is handed back with the new count, because it may now lie beyond the end of
    // the shorter list.
    view_.SetTopIndex(view_.TopIndex(), SectionCount());
    Changed();
}

TTimelineSection* TTimelinePanel::LocateSection(const QString& Name) const {
    for (const auto& s : sections_)
        if (QString::compare(s->Name, Name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

TTimelineSection* TTimelinePanel::GetSection(int Index) const {
    if (Index < 0 || Index >= SectionCount())
        return nullptr;
    return sections_[std::size_t(Index)].get();
}

// Sections are stacked downwards without gaps, so the search can stop at the first one that is not
// visible.
TTimelineSection* TTimelinePanel::SectionAtPosition(int X, int Y) {
    for (int i = TopIndex(); i < SectionCount() && SectionVisible(i); ++i)
        if (TimelineContains(SectionLabelRect(i), X, Y))
            return GetSection(i);
    return nullptr;
}

void TTimelinePanel::SetCurrentTime(TDateTime T) {
    if (view_.SetCurrent(WholeSecond(T)))
        Changed();
}

void TTimelinePanel::SetTimeSelectionActive(bool B) {
    if (view_.SetSelectionActive(B))
        Changed();
}

void TTimelinePanel::SetTimeSelectionStart(TDateTime T) {
    if (view_.SetSelectionStart(T))
        Changed();
}

void TTimelinePanel::SetTimeSelectionEnd(TDateTime T) {
    if (view_.SetSelectionEnd(T))
        Changed();
}

void TTimelinePanel::SetTopIndex(int I) {
    view_.SetTopIndex(I, SectionCount());
    Changed();
}

int TTimelinePanel::SecondToX(std::int64_t Second) const {
    return view_.SecondToX(Second);
}

std::int64_t TTimelinePanel::XToSecond(int X) const {
    return view_.XToSecond(X);
}

// The height is asked for the visible time span, so it can change with the current time or zoom.
// It is at least 16 pixels. Index must name an existing section, since the result of GetSection is
// used unchecked.
int TTimelinePanel::SectionHeight(int Index) {
    const std::int64_t l = WholeSecond(VisibleStartTime());
    const std::int64_t r = WholeSecond(VisibleEndTime());
    return std::max(GetSection(Index)->GetHeight(l, r), 16);
}

// Sums the heights of the sections between the top index and this one. With top index 2 and
// heights of 16 and 40 for sections 2 and 3, section 4 starts 56 pixels below the top of the
// labels area. The result is not clipped to that area, and it is empty for a section scrolled off
// above or an index past the end.
TRect TTimelinePanel::SectionLabelRect(int Index) {
    if (Index < TopIndex() || Index >= SectionCount())
        return {};
    int top = LabelsRect().Top;
    for (int i = TopIndex(); i < Index; ++i)
        top += SectionHeight(i);
    return {0, top, LabelWidth, top + SectionHeight(Index)};
}

TRect TTimelinePanel::SectionDataRect(int Index) {
    const TRect label = SectionLabelRect(Index);
    if (label.IsEmpty())
        return {};
    return {LabelWidth, label.Top, DataRect().Right, label.Bottom};
}

QString TTimelinePanel::SectionLabelText(int Index) {
    if (!SectionVisible(Index))
        return {};
    const TTimelineSection* section = GetSection(Index);
    // The cell is clipped to the labels area first, so the text is fitted to the part of the cell
    // that can be seen.
    return TimelineLabelText(section->Description,
                             TimelineLabelTextRect(TimelineIntersect(SectionLabelRect(Index), LabelsRect()),
                                                   section->ProgressBarCount()));
}

bool TTimelinePanel::SectionVisible(int Index) {
    return TimelineMeets(SectionLabelRect(Index), LabelsRect());
}

// ---- painting

void TTimelinePanel::DrawBuffer(QImage& buffer) {
    TTimelinePainter(*this, buffer).Paint();
}

// ---- interaction

void TTimelinePanel::DragMoved(TDateTime T) {
    // Pointer moves that stay within the same whole second end here, with neither a repaint nor a
    // report.
    if (!view_.SetCurrent(WholeSecond(T)))
        return;
    Changed();
    if (options_->MoveInstant()) {
        // Limits reports to one per 100 ms, counted at first from the mouse press. Moves at 40, 90
        // and 130 ms after it give a single report, at 130; the earlier two are not queued, though
        // the picture followed them.
        if (SharedTimerClock().ElapsedMs(lastMoveTick_) >= 100) {
            lastMoveTick_ = SharedTimerClock().Now();
            if (OnTimelineMove)
                OnTimelineMove();
        }
    } else {
        // Restarting the wait merges a run of moves into one report: changes at 0, 200 and 400 ms
        // are reported once, at about 900 ms.
        moveNotifyTimer_->Stop();
        moveNotifyTimer_->Start();
    }
}

void TTimelinePanel::MoveNotifyTimer(TObject*) {
    // Stopping here makes the timer fire once per pause instead of every interval.
    moveNotifyTimer_->Stop();
    if (OnTimelineMove)
        OnTimelineMove();
}

void TTimelinePanel::DragEnded() {
    // Drops a report still waiting, so that no delayed move notice follows the end notice.
    moveNotifyTimer_->Stop();
    if (OnTimelineEndMoving)
        OnTimelineEndMoving();
}

// Levels are consecutive enum values from zt10Seconds, the closest, to zt1Day, the widest, so a
// new level must be inserted in order of scale. Steps count from the target level, so quick wheel
// turns add up even during an animation.
void TTimelinePanel::ZoomIn() {
    if (zoom_->ZoomType() != zt10Seconds)
        zoom_->SetZoomType(TTimelineZoomType(zoom_->ZoomType() - 1));
}

void TTimelinePanel::ZoomOut() {
    if (zoom_->ZoomType() != zt1Day)
        zoom_->SetZoomType(TTimelineZoomType(zoom_->ZoomType() + 1));
}

void TTimelinePanel::Wheel(int Steps) {
    if (Steps > 0)
        ZoomIn();
    else if (Steps < 0)
        ZoomOut();
}

void TTimelinePanel::MouseDown(Qt::MouseButton Button, int X, int Y) {
    if (Button == Qt::LeftButton) {
        if (TimelineContains(DataRect(), X, Y)) {
            dragging_ = true;
            // Starts the 100 ms limit of DragMoved afresh for this drag.
            lastMoveTick_ = SharedTimerClock().Now();
            move_->MouseDown(X, CurrentTime());
        } else if (TimelineContains(ThumbRect(), X, Y)) {
            thumbDragging_ = true;
        } else if (TimelineContains(ScrollButtonRect(true), X, Y)) {
            SetTopIndex(TopIndex() - 1);
        } else if (TimelineContains(ScrollButtonRect(false), X, Y)) {
            SetTopIndex(TopIndex() + 1);
        } else if (TimelineContains(LabelsRect(), X, Y)) {
            if (TTimelineSection* section = SectionAtPosition(X, Y)) {
                // Toggled before the handler is called, so the handler sees the new state.
                section->SetSelected(!section->Selected());
                if (OnSectionSelection)
                    OnSectionSelection(this, section);
            }
        }
    } else if (Button == Qt::RightButton) {
        if (TimelineContains(SelectionBandRect(), X, Y) || TimelineContains(DataRect(), X, Y)) {
            rightDown_ = true;
            rightMoved_ = false;
            // Kept as a time, not a column, so the fixed end of the selection stays put if the
            // current time shifts during the drag.
            anchor_ = XToTime(X);
        }
    }
}

void TTimelinePanel::MouseMove(int X, int Y) {
    if (dragging_) {
        move_->MouseMove(X);
    } else if (thumbDragging_ && HasSections()) {
        // Each section gets an equal share of the track: 200 pixels for 8 sections is 25 each, so
        // a pointer 60 pixels below the top selects index 2. The minimum of 1 prevents a division
        // by zero when sections far outnumber pixels.
        const int step = std::max(int(Round(double(ScrollTrackRect().Height()) / SectionCount())), 1);
        SetTopIndex((Y - ScrollTrackRect().Top) / step);
    } else if (rightDown_) {
        // Any move event with the right button held counts, however small, and keeps the menu from
        // opening on release.
        rightMoved_ = true;
        const TDateTime t = XToTime(X);
        // Writes to the view directly to repaint once per move, where the panel's setters could
        // each ask for a repaint. The earlier time becomes the start: an anchor at 10:00 and a
        // pointer at 9:40 select 9:40 to 10:00.
        view_.SetSelectionActive(true);
        view_.SetSelectionStart(anchor_ <= t ? anchor_ : t);
        view_.SetSelectionEnd(anchor_ <= t ? t : anchor_);
        Changed();
    }
}

void TTimelinePanel::MouseUp(Qt::MouseButton Button, int X, int Y) {
    if (Button == Qt::LeftButton) {
        if (dragging_)
            move_->MouseUp(X);
        dragging_ = false;
        thumbDragging_ = false;
    } else if (Button == Qt::RightButton && rightDown_) {
        if (!rightMoved_) {
            // Option, selection and zoom can change by other routes, so the items are brought up
            // to date just before the menu shows.
            menuItems_[0]->setChecked(options_->MoveInstant());
            menuItems_[2]->setEnabled(TimeSelectionActive());
            menuItems_[3]->setEnabled(zoom_->ZoomType() != zt10Seconds);
            menuItems_[4]->setEnabled(zoom_->ZoomType() != zt1Day);
            if (ShowPopupMenu)
                ShowPopupMenu(mapToGlobal(QPoint(X, Y)));
        }
        rightDown_ = false;
        // Runs at every right release that began with a press in the band or data area, if a
        // selection is active, including a plain click that opened the menu.
        if (TimeSelectionActive() && OnTimeSelection)
            OnTimeSelection(this, TimeSelectionStart(), TimeSelectionEnd());
    }
}

void TTimelinePanel::SelectTimeByDialog() {
    TTimelineTimeData data;
    if (TimeSelectionActive()) {
        data = {TimeSelectionStart(), TimeSelectionEnd()};
    } else {
        // With no active selection, the dialog starts with both ends at the beginning of today.
        const TDateTime today = SecondToDateTime(TimelineDayStart(WholeSecond(Now())));
        data = {today, today};
    }
    const TTimelineTimeResult result = ShowTimeSelectionDialog(this, data);
    if (!result.OK)
        return;
    // Both ends are set before activation, so an inactive selection never appears with its old
    // bounds. Cancelling has already returned above and changes nothing.
    SetTimeSelectionStart(result.Data.InitialTime);
    SetTimeSelectionEnd(result.Data.FinalTime);
    SetTimeSelectionActive(true);
    if (OnTimeSelection)
        OnTimeSelection(this, TimeSelectionStart(), TimeSelectionEnd());
}

void TTimelinePanel::mousePressEvent(QMouseEvent* event) {
    MouseDown(event->button(), int(event->position().x()), int(event->position().y()));
    TKestCustomControl::mousePressEvent(event);
}

void TTimelinePanel::mouseMoveEvent(QMouseEvent* event) {
    MouseMove(int(event->position().x()), int(event->position().y()));
    TKestCustomControl::mouseMoveEvent(event);
}

void TTimelinePanel::mouseReleaseEvent(QMouseEvent* event) {
    MouseUp(event->button(), int(event->position().x()), int(event->position().y()));
    TKestCustomControl::mouseReleaseEvent(event);
}

bool TTimelinePanel::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return TKestCustomControl::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const int x = help->pos().x();
    const int y = help->pos().y();
    for (int i = TopIndex(); i < SectionCount() && SectionVisible(i); ++i) {
        const TRect label = SectionLabelRect(i);
        if (!TimelineContains(label, x, y))
            continue;
        const QString& description = GetSection(i)->Description;
        // A difference means the label was cut short, and only then is a tooltip needed.
        if (SectionLabelText(i) != description) {
            // The rectangle makes Qt hide the tip once the pointer leaves this cell.
            QToolTip::showText(help->globalPos(), description, this,
                               QRect(label.Left, label.Top, label.Width(), label.Height()));
            return true;
        }
        break;
    }
    QToolTip::hideText();
    // Ignoring the event lets Qt offer it to the parent widget.
    event->ignore();
    return true;
}

void TTimelinePanel::wheelEvent(QWheelEvent* event) {
    // Only the direction counts, so one event is one zoom step whatever its delta; a purely
    // horizontal scroll gives 0 and no zoom.
    Wheel(event->angleDelta().y() > 0 ? 1 : (event->angleDelta().y() < 0 ? -1 : 0));
    event->accept();
}
