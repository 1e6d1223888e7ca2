/*
 * Works out what the timeline shows and where. The zoom holds a span, the seconds covered by 100
 * pixels, and slides it to a new level on timer ticks. The geometry reads that span by reference
 * at each call, so its answers follow the animation without any cached layout to refresh. Seconds
 * and pixel columns convert around one snapped centre, and both directions must keep using it to
 * agree with each other.
 */
#include "ui/timeline/TimelineView.h"

#include "foundation/threads/SharedTimer.h"
#include "foundation/util/WholeSeconds.h"
#include "platform/base/Rounding.h"
#include "ui/controls/AnimationLibrary.h"

#include <QWidget>

#include <algorithm>

// Floor division also gives the right midnight before second 0: -1 belongs to the day starting at
// -86400, where truncation would answer 0.
std::int64_t TimelineDayStart(std::int64_t Second) {
    return FloorDiv(Second, kTimelineSecondsPerDay) * kTimelineSecondsPerDay;
}

TRect TimelineIntersect(const TRect& A, const TRect& B) {
    const TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                  std::min(A.Bottom, B.Bottom)};
    // Rectangles that do not overlap would give inverted edges, so they all become the same empty
    // rectangle.
    return r.IsEmpty() ? TRect{} : r;
}

int ZoomSpan(int ZoomType) {
    // Indexed by TTimelineZoomType, so the order and number of entries must match the enumeration.
    static constexpr int spans[] = {10, 30, 60, 180, 420, 900, 1800, 3600, 7200, 14400, 28800, 57600, 86400};
    if (ZoomType < zt10Seconds || ZoomType > zt1Day)
        return -1;
    return spans[ZoomType];
}

// ---- zoom

TTimelineZoom::TTimelineZoom() : timer_(NewSharedTimer()) {
    timer_->SetInterval(1);
    timer_->SetOnTimer(TNotifyEvent::Of<&TTimelineZoom::TimerEvent>(this));
}

TTimelineZoom::~TTimelineZoom() {
    ReleaseSharedTimer(timer_);
}

bool TTimelineZoom::Animating() const {
    return timer_->Enabled();
}

void TTimelineZoom::SetZoomType(TTimelineZoomType Z) {
    if (Z == zoomType_ || ZoomSpan(Z) < 0)
        return;
    zoomType_ = Z;
    // Starts from the span now shown, not from the old level's, so a change in the middle of an
    // animation carries on without a jump.
    startSpan_ = span_;
    targetSpan_ = ZoomSpan(Z);
    timer_->Stop();
    timer_->Start();
    start_ = SharedTimerClock().Now();
}

void TTimelineZoom::TimerEvent(TObject*) {
    // The cap makes a late tick count as the end of the animation, so the span lands on its target
    // and the timer stops.
    const double elapsed = double(std::min<std::int64_t>(SharedTimerClock().ElapsedMs(start_), 300));
    const float f = TTimeInterpolator::InterpolateExpo(elapsed, 300, atOut);
    const int value =
        int(Round(TTimeInterpolator::InterpolateSingle(float(startSpan_), float(targetSpan_), f)));
    // Stops before OnChange runs, so a handler that picks another zoom level restarts the timer
    // and it stays running.
    if (f >= 1)
        timer_->Stop();
    if (value != span_) {
        span_ = value;
        if (OnChange)
            OnChange(this);
    }
}

// ---- state

int TTimelineGeometry::Width() const {
    return control_.width();
}

int TTimelineGeometry::Height() const {
    return control_.height();
}

bool TTimelineGeometry::SetCurrent(std::int64_t Second) {
    if (Second == current_)
        return false;
    current_ = Second;
    return true;
}

bool TTimelineGeometry::SetSelectionActive(bool Value) {
    if (Value == selectionActive_)
        return false;
    selectionActive_ = Value;
    return true;
}

bool TTimelineGeometry::SetSelectionStart(TDateTime Value) {
    if (Value == selectionStart_)
        return false;
    selectionStart_ = Value;
    return true;
}

bool TTimelineGeometry::SetSelectionEnd(TDateTime Value) {
    if (Value == selectionEnd_)
        return false;
    selectionEnd_ = Value;
    return true;
}

void TTimelineGeometry::SetTopIndex(int Index, int Count) {
    // The inner max keeps the upper bound at 0 for an empty list; std::clamp requires that it is
    // not below the lower one.
    topIndex_ = std::clamp(Index, 0, std::max(Count - 1, 0));
}

// ---- mapping

std::int64_t TTimelineGeometry::SnappedCentre() const {
    const std::int64_t span = zoom_.Span();
    const std::int64_t midnight = TimelineDayStart(current_);
    std::int64_t d = current_ - midnight;
    // At least one second per pixel: move back to the last whole pixel.
    if (span >= PixelsPerSpan)
        d = (span * FloorDiv(d * PixelsPerSpan, span)) / PixelsPerSpan;
    return midnight + d;
}

int TTimelineGeometry::CentreX() const {
    const TRect data = DataRect();
    return int(Round((data.Left + data.Right) / 2.0));
}

int TTimelineGeometry::SecondToX(std::int64_t Second) const {
    // Rounding down keeps columns equally wide on both sides of the centre; truncation would fold
    // the column left of it into the centre column.
    return CentreX() + int(FloorDiv((Second - SnappedCentre()) * PixelsPerSpan, zoom_.Span()));
}

std::int64_t TTimelineGeometry::XToSecond(int X) const {
    // The cast makes the product 64-bit, since a day-wide span times a large pixel distance can
    // exceed an int.
    return SnappedCentre() + FloorDiv(std::int64_t(zoom_.Span()) * (X - CentreX()), PixelsPerSpan);
}

// ---- layout

TRect TTimelineGeometry::HeaderRect() const {
    return {0, 0, Width(), HeaderHeight()};
}

TRect TTimelineGeometry::BodyRect() const {
    return {0, HeaderHeight(), Width(), Height()};
}

TRect TTimelineGeometry::CornerRect() const {
    return {0, 0, LabelWidth, HeaderHeight()};
}

TRect TTimelineGeometry::LabelsRect() const {
    return {0, HeaderHeight(), LabelWidth, Height()};
}

TRect TTimelineGeometry::RulerRect() const {
    return {LabelWidth, 0, Width(), 40};
}

TRect TTimelineGeometry::SelectionBandRect() const {
    return selectionActive_ ? TRect{LabelWidth, 40, Width(), HeaderHeight()} : TRect{};
}

TRect TTimelineGeometry::ScrollBarRect() const {
    return {Width() - ScrollWidth, HeaderHeight(), Width(), Height()};
}

TRect TTimelineGeometry::ScrollButtonRect(bool Up) const {
    return Up ? TRect{Width() - ScrollWidth, HeaderHeight(), Width(), HeaderHeight() + 15}
              : TRect{Width() - ScrollWidth, Height() - 15, Width(), Height()};
}

TRect TTimelineGeometry::ScrollTrackRect() const {
    return {Width() - ScrollWidth, HeaderHeight() + 15, Width(), Height() - 15};
}

TRect TTimelineGeometry::DataRect() const {
    return {LabelWidth, HeaderHeight(), Width() - ScrollWidth, Height()};
}

TRect TTimelineGeometry::CentreLineRect() const {
    const int cx = CentreX();
    return {cx, HeaderHeight(), cx + 1, Height()};
}

TRect TTimelineGeometry::DayRect(std::int64_t Second) const {
    const std::int64_t midnight = TimelineDayStart(Second);
    const TRect ruler = RulerRect();
    TRect r{SecondToX(midnight), ruler.Top, SecondToX(midnight + kTimelineSecondsPerDay), ruler.Bottom};
    // A day can be far wider than the control, 864000 pixels at span 10, so it is cut to the
    // visible ruler. A day outside the ruler keeps its unclipped position.
    if (TimelineMeets(r, ruler)) {
        r.Left = std::max(r.Left, ruler.Left);
        r.Right = std::min(r.Right, ruler.Right);
    }
    return r;
}

TRect TTimelineGeometry::ThumbRect(int SectionCount) const {
    if (SectionCount == 0)
        return {};
    const TRect track = ScrollTrackRect();
    const int th = track.Height();
    const int h = std::max(int(Round(double(th) / SectionCount)), 15);
    const int offset = int(Round(double(th) * topIndex_ / SectionCount));
    TRect r{track.Left, track.Top + offset, track.Right, track.Top + offset + h};
    // The minimum height of 15 can push the thumb past the end: with a track of 200, 40 sections
    // and top index 39, the offset 195 gives a bottom of 210, so the thumb moves up to 185..200.
    if (r.Bottom > track.Bottom) {
        r.Top = track.Bottom - h;
        r.Bottom = track.Bottom;
    }
    return r;
}
