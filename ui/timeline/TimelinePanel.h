// TTimelinePanel: the timeline control. A centre line marks the current time; time runs left to
// right at the scale of a zoom level; each section (camera) occupies a band of rows. The panel is
// written in parts: its view state and zoom animation (TimelineView.h), its drag physics
// (TimelineDrag.h), its painting (TimelinePainter.h), beside the model of sections, rows and
// items (TimelineModel.h); the panel itself holds the sections and routes the pointer.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent; it owns its sections, zoom, options,
//     drag object, popup menu and timers (shared timers, released with ReleaseSharedTimer).
//  2. Time and pixel columns map through a centre snapped to whole pixels (TimeToX, XToTime):
//     advancing the current time by less than a pixel's worth leaves the picture unchanged.
//  3. Zoom changes animate Span over 300 ms on the shared timers' clock; ZoomType already holds
//     the target meanwhile. Drag reports, glides and zoom steps all read that clock, so a test
//     that moves the clock drives them without sleeping.
//  4. Setters repaint only when the value changes; nothing here raises once constructed (the
//     drag object's constructor raises "Timeline not provided" without a panel).
//  5. The option "MoveInstant" lives under the current user's settings key
//     "Software\Kestrova\MediaPlayer\Timeline\Options"; errors there give the default (read) or
//     are ignored (write).
#pragma once

#include "foundation/threads/Clock.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"
#include "ui/controls/KestCustomControl.h"
#include "ui/timeline/TimelineDrag.h"
#include "ui/timeline/TimelineModel.h"
#include "ui/timeline/TimelineView.h"

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QAction;
class TSharedTimer;
class TTimelinePainter;

class TTimelinePanel final : public TKestCustomControl, public TTimelineView {
public:
    static constexpr int PixelsPerSpan = TTimelineGeometry::PixelsPerSpan;
    static constexpr int LabelWidth = TTimelineGeometry::LabelWidth;
    static constexpr int ScrollWidth = TTimelineGeometry::ScrollWidth;

    explicit TTimelinePanel(QWidget* AOwner = nullptr);
    ~TTimelinePanel() override;

    // Sections.
    void AddSection(const QString& Name, const QString& Description);
    void DeleteSection(const QString& Name);
    TTimelineSection* LocateSection(const QString& Name) const;
    TTimelineSection* SectionAtPosition(int X, int Y);
    int SectionCount() const { return static_cast<int>(sections_.size()); }
    TTimelineSection* GetSection(int Index) const;
    bool HasSections() const { return !sections_.empty(); }

    // State.
    TDateTime CurrentTime() const { return SecondToDateTime(view_.Current()); }
    void SetCurrentTime(TDateTime T);
    bool TimeSelectionActive() const { return view_.SelectionActive(); }
    TDateTime TimeSelectionStart() const { return view_.SelectionStart(); }
    TDateTime TimeSelectionEnd() const { return view_.SelectionEnd(); }
    void SetTimeSelectionActive(bool B);
    void SetTimeSelectionStart(TDateTime T);
    void SetTimeSelectionEnd(TDateTime T);
    int TopIndex() const { return view_.TopIndex(); }
    void SetTopIndex(int I);
    TTimelineZoom& Zoom() { return *zoom_; }
    const TTimelineZoom& Zoom() const { return *zoom_; }
    TTimelineOptions& Options() { return *options_; }
    TTimelineMove& Move() { return *move_; }
    // The view state: mapping and layout.
    const TTimelineGeometry& View() const { return view_; }

    // Mapping.
    int TimeToX(TDateTime T) const { return SecondToX(WholeSecond(T)); }
    TDateTime XToTime(int X) const { return SecondToDateTime(XToSecond(X)); }
    int SecondToX(std::int64_t Second) const override;
    std::int64_t XToSecond(int X) const override;
    std::int64_t SnappedCentre() const { return view_.SnappedCentre(); }
    TDateTime VisibleStartTime() const { return XToTime(DataRect().Left); }
    TDateTime VisibleEndTime() const { return XToTime(DataRect().Right - 1); }
    void Changed() override;

    // Layout.
    int HeaderHeight() const { return view_.HeaderHeight(); }
    int CentreX() const { return view_.CentreX(); }
    TRect HeaderRect() const { return view_.HeaderRect(); }
    TRect BodyRect() const { return view_.BodyRect(); }
    TRect CornerRect() const { return view_.CornerRect(); }
    TRect LabelsRect() const { return view_.LabelsRect(); }
    TRect RulerRect() const { return view_.RulerRect(); }
    TRect SelectionBandRect() const { return view_.SelectionBandRect(); }
    TRect ScrollBarRect() const { return view_.ScrollBarRect(); }
    TRect ScrollButtonRect(bool Up) const { return view_.ScrollButtonRect(Up); }
    TRect ScrollTrackRect() const { return view_.ScrollTrackRect(); }
    TRect DataRect() const { return view_.DataRect(); }
    TRect CentreLineRect() const { return view_.CentreLineRect(); }
    TRect DayRect(TDateTime T) const { return view_.DayRect(WholeSecond(T)); }
    TRect SectionLabelRect(int Index);
    TRect SectionDataRect(int Index);
    bool SectionVisible(int Index);
    TRect ThumbRect() const { return view_.ThumbRect(SectionCount()); }
    // What the label cell of a section shows of its description: all of it, or one line cut short
    // with "…" (then its tooltip holds the whole description); empty for a section not shown.
    QString SectionLabelText(int Index);

    // Pointer handling in control coordinates (the Qt event handlers call these).
    void MouseDown(Qt::MouseButton Button, int X, int Y);
    void MouseMove(int X, int Y);
    void MouseUp(Qt::MouseButton Button, int X, int Y);
    // Steps of the wheel: positive rolls up (zoom in), negative rolls down (zoom out).
    void Wheel(int Steps);
    // Appends an item after the built-in ones of the popup menu.
    QAction* CreatePopupMenuItem(const QString& Caption, std::function<void()> OnClick);
    QMenu* PopupMenu() const { return menu_; }
    // Zoom one level in or out (the menu's and the wheel's steps).
    void ZoomIn();
    void ZoomOut();

    std::function<void()> OnTimelineStartMoving;
    std::function<void()> OnTimelineMove;
    std::function<void()> OnTimelineEndMoving;
    std::function<void(TTimelinePanel*, TTimelineSection*)> OnSectionSelection;
    std::function<void(TTimelinePanel*, TDateTime, TDateTime)> OnTimeSelection;
    // Where the popup menu is shown; replaceable so that a test can see the request without a
    // menu on screen. The default pops the menu up at that screen position.
    std::function<void(QPoint)> ShowPopupMenu;

protected:
    void DrawBuffer(QImage& buffer) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The tooltip of a label cell whose description is cut short is the whole description.
    bool event(QEvent* event) override;

private:
    void ZoomChanged(TObject*);
    void MoveNotifyTimer(TObject*);
    void DragMoved(TDateTime T);
    void DragEnded();
    void SelectTimeByDialog();
    int SectionHeight(int Index);

    std::vector<std::unique_ptr<TTimelineSection>> sections_;
    bool destroying_ = false;
    std::unique_ptr<TTimelineZoom> zoom_;
    TTimelineGeometry view_;
    std::unique_ptr<TTimelineOptions> options_;
    std::unique_ptr<TTimelineMove> move_;
    TSharedTimer* moveNotifyTimer_;
    QMenu* menu_;
    QAction* menuItems_[5] = {};
    bool dragging_ = false;
    bool thumbDragging_ = false;
    bool rightDown_ = false;
    bool rightMoved_ = false;
    TDateTime anchor_ = 0;
    TClockTime lastMoveTick_{};
};
