// The timeline's view state: the zoom (with its animated change of scale) and the geometry that
// follows from the zoom, the current time, the time selection, the first section shown and the
// control's size: where the centre line stands, which pixel column shows which second, and the
// rectangles of the header, ruler, labels, data area and scroll bar.
//
// Contract:
//  1. Owned by the timeline panel (TimelinePanel.h) and used on the main thread; the zoom's timer
//     is a shared timer (released with ReleaseSharedTimer) that ticks on the main thread.
//  2. Time and pixel columns map through a centre snapped to whole pixels (SecondToX, XToSecond):
//     advancing the current time by less than a pixel's worth leaves the mapping unchanged.
//  3. Zoom changes animate Span over 300 ms on the shared timers' clock, fast at first; ZoomType
//     already holds the target meanwhile and OnChange fires whenever the rounded span changes.
//  4. The setters answer whether the value changed, so that the panel repaints exactly then;
//     nothing here raises.
#pragma once

#include "foundation/graphics/Rect.h"
#include "foundation/threads/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"

#include <cstdint>

class QWidget;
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

class TTimelineGeometry {
public:
    static constexpr int PixelsPerSpan = 100;
    static constexpr int LabelWidth = 150;
    static constexpr int ScrollWidth = 13;

    // Control: the control whose size the layout fills; Current: the time at the centre line, as
    // a whole second count.
    TTimelineGeometry(const QWidget& Control, const TTimelineZoom& Zoom, std::int64_t Current)
        : control_(Control), zoom_(Zoom), current_(Current) {}

    int Width() const;
    int Height() const;

    std::int64_t Current() const { return current_; }
    bool SetCurrent(std::int64_t Second);
    bool SelectionActive() const { return selectionActive_; }
    TDateTime SelectionStart() const { return selectionStart_; }
    TDateTime SelectionEnd() const { return selectionEnd_; }
    bool SetSelectionActive(bool Value);
    bool SetSelectionStart(TDateTime Value);
    bool SetSelectionEnd(TDateTime Value);
    int TopIndex() const { return topIndex_; }
    // Clamped to 0 .. Count - 1 (0 without sections).
    void SetTopIndex(int Index, int Count);

    // Mapping.
    std::int64_t SnappedCentre() const;
    int CentreX() const;
    int SecondToX(std::int64_t Second) const;
    std::int64_t XToSecond(int X) const;

    // Layout.
    int HeaderHeight() const { return selectionActive_ ? 45 : 40; }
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
    // The ruler cell of the day of Second, clipped to the ruler where it meets it.
    TRect DayRect(std::int64_t Second) const;
    TRect ThumbRect(int SectionCount) const;

private:
    const QWidget& control_;
    const TTimelineZoom& zoom_;
    std::int64_t current_;
    bool selectionActive_ = false;
    TDateTime selectionStart_ = 0;
    TDateTime selectionEnd_ = 0;
    int topIndex_ = 0;
};

// Helpers of the timeline's geometry.
constexpr std::int64_t kTimelineSecondsPerDay = 86400;
std::int64_t TimelineDayStart(std::int64_t Second);
TRect TimelineIntersect(const TRect& A, const TRect& B);
inline bool TimelineMeets(const TRect& A, const TRect& B) {
    return !TimelineIntersect(A, B).IsEmpty();
}
inline bool TimelineContains(const TRect& R, int X, int Y) {
    return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}
