// TTimelinePanel: the timeline control. A centre line marks the current time; time runs left to
// right at the scale of a zoom level; each section (camera) occupies a band of rows.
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
#include "ui/timeline/TimelineModel.h"

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QAction;
class TSharedTimer;

enum TTimelineZoomType {
    zt10Seconds,
    zt30Seconds,
    zt1Minute,
    zt3Minutes,
    zt7Minutes,
    zt15Minutes,
    zt30Minutes,
    zt1Hour,
    zt2Hour,
    zt4Hours,
    zt8Hours,
    zt16Hours,
    zt1Day
};

// Seconds per 100 pixels of a zoom level; -1 for any other value.
int ZoomSpan(int ZoomType);

class TTimelineZoom final : public TObject {
public:
    TTimelineZoom();
    ~TTimelineZoom() override;
    TTimelineZoom(const TTimelineZoom&) = delete;
    TTimelineZoom& operator=(const TTimelineZoom&) = delete;

    TTimelineZoomType ZoomType() const { return zoomType_; }
    // Seconds per 100 pixels as currently shown (moves during the animation).
    int Span() const { return span_; }
    // Starts the 300 ms animation towards the level's span; nothing when Z is the current level.
    void SetZoomType(TTimelineZoomType Z);
    bool Animating() const;

    // Fires whenever the rounded span changes.
    TNotifyEvent OnChange;

private:
    void TimerEvent(TObject*);

    TTimelineZoomType zoomType_ = zt1Hour;
    int span_ = 3600;
    int startSpan_ = 3600;
    int targetSpan_ = 3600;
    TClockTime start_{};
    TSharedTimer* timer_;
};

class TTimelineOptions {
public:
    // Reads the stored option (the default when missing or unreadable).
    TTimelineOptions();
    void SetDefaults();
    bool MoveInstant() const { return moveInstant_; }
    // Stores and saves when it differs.
    void SetMoveInstant(bool Value);

private:
    void Load();
    void Save() const;
    bool moveInstant_ = false;
};

class TTimelinePanel;

// The left-button drag of the time axis, with its optional glide after the release.
class TTimelineMove final : public TObject {
public:
    // Raises Exception "Timeline not provided" without a panel.
    explicit TTimelineMove(TTimelinePanel* ATimeline);
    ~TTimelineMove() override;
    TTimelineMove(const TTimelineMove&) = delete;
    TTimelineMove& operator=(const TTimelineMove&) = delete;

    void MouseDown(int X, TDateTime Reference);
    void MouseMove(int X);
    void MouseUp(int X);
    bool Gliding() const;
    float Velocity() const { return velocity_; }

    std::function<void()> OnStartMoving;
    std::function<void(TDateTime)> OnMove;
    std::function<void()> OnEndMoving;

private:
    void Sample(int X);
    void TimerEvent(TObject*);

    TTimelinePanel* panel_;
    TSharedTimer* timer_;
    float velocity_ = 0;
    int downX_ = 0;
    TDateTime reference_ = 0;
    int sampleX_ = 0;
    TClockTime sampleTick_{};
    int releaseX_ = 0;
    TClockTime releaseTick_{};
};

class TTimelinePanel final : public TKestCustomControl, public TTimelineView {
public:
    static constexpr int PixelsPerSpan = 100;
    static constexpr int LabelWidth = 150;
    static constexpr int ScrollWidth = 13;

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
    TDateTime CurrentTime() const { return SecondToDateTime(current_); }
    void SetCurrentTime(TDateTime T);
    bool TimeSelectionActive() const { return selectionActive_; }
    TDateTime TimeSelectionStart() const { return selectionStart_; }
    TDateTime TimeSelectionEnd() const { return selectionEnd_; }
    void SetTimeSelectionActive(bool B);
    void SetTimeSelectionStart(TDateTime T);
    void SetTimeSelectionEnd(TDateTime T);
    int TopIndex() const { return topIndex_; }
    void SetTopIndex(int I);
    TTimelineZoom& Zoom() { return *zoom_; }
    TTimelineOptions& Options() { return *options_; }
    TTimelineMove& Move() { return *move_; }

    // Mapping.
    int TimeToX(TDateTime T) const { return SecondToX(WholeSecond(T)); }
    TDateTime XToTime(int X) const { return SecondToDateTime(XToSecond(X)); }
    int SecondToX(std::int64_t Second) const override;
    std::int64_t XToSecond(int X) const override;
    std::int64_t SnappedCentre() const;
    TDateTime VisibleStartTime() const { return XToTime(DataRect().Left); }
    TDateTime VisibleEndTime() const { return XToTime(DataRect().Right - 1); }
    void Changed() override;

    // Layout.
    int HeaderHeight() const { return selectionActive_ ? 45 : 40; }
    int CentreX() const;
    TRect HeaderRect() const;
    TRect BodyRect() const;
    TRect CornerRect() const;
    TRect LabelsRect() const;
    TRect RulerRect() const;
    TRect SelectionBandRect() const;
    TRect ScrollBarRect() const;
    TRect ScrollButtonRect(bool Up) const;
    TRect ScrollTrackRect() const;
    TRect DataRect() const;
    TRect CentreLineRect() const;
    TRect DayRect(TDateTime T) const;
    TRect SectionLabelRect(int Index);
    TRect SectionDataRect(int Index);
    bool SectionVisible(int Index);
    TRect ThumbRect() const;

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

private:
    void ZoomChanged(TObject*);
    void MoveNotifyTimer(TObject*);
    void DragMoved(TDateTime T);
    void DragEnded();
    void SelectTimeByDialog();
    int SectionHeight(int Index);
    void PaintRuler(QPainter& canvas, QImage& buffer);
    void PaintSections(QPainter& canvas);
    void PaintScrollBar(QPainter& canvas);

    std::vector<std::unique_ptr<TTimelineSection>> sections_;
    std::int64_t current_;
    bool selectionActive_ = false;
    TDateTime selectionStart_ = 0;
    TDateTime selectionEnd_ = 0;
    int topIndex_ = 0;
    bool destroying_ = false;
    std::unique_ptr<TTimelineZoom> zoom_;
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
