/*
 * Renders the whole timeline panel into a buffer, layer by layer: section backgrounds with their
 * labels and progress bars, the ruler with days and time ticks, the rows of items, the selection,
 * the current-time line and the scroll bar. Paint fixes the order, and later layers cover earlier
 * ones. Positions come from the panel and its geometry, items draw themselves through their rows.
 * Qt allows one active painter per device, so the helpers that open their own painter on the
 * buffer run while no other is open.
 */
#include "ui/timeline/TimelinePainter.h"

#include "platform/base/DateTimeFormat.h"
#include "platform/base/Rounding.h"
#include "ui/controls/DrawingHelpers.h"
#include "ui/timeline/TimelinePanel.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// Rounds up for either sign by negating twice: 7 by 2 gives 4, -7 by 2 gives -3.
std::int64_t CeilDiv(std::int64_t A, std::int64_t B) {
    return -FloorDiv(-A, B);
}

// The first tick strictly after Second: multiples of Step seconds counted from its midnight.
std::int64_t NextTick(std::int64_t Second, std::int64_t Step) {
    const std::int64_t midnight = TimelineDayStart(Second);
    // The + 1 makes the result strictly later. With a step of 60, 10:00:05 leads to 10:01:00, and
    // 10:01:00 itself leads to 10:02:00, so a walk that feeds each tick back in keeps advancing.
    return midnight + Step * (FloorDiv(Second - midnight, Step) + 1);
}

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// Draws Text at (x, y) when it fits wholly inside Area.
bool DrawFittingText(QPainter& canvas, const QString& text, const TRect& area, int x, int y) {
    const QFontMetrics metrics(canvas.font());
    const QRect box(x, y, metrics.horizontalAdvance(text), metrics.height());
    // Text that would cross an edge is left out entirely rather than cut; touching the right or
    // bottom edge still counts as fitting.
    if (box.left() < area.Left || box.top() < area.Top || box.left() + box.width() > area.Right ||
        box.top() + box.height() > area.Bottom)
        return false;
    // Saving and restoring keeps the caller's own clip region in force after this call.
    canvas.save();
    canvas.setClipRect(ToQRect(area));
    canvas.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    canvas.restore();
    return true;
}

// Where a ruler cell's text may go: the cell shrunk by 2 pixels and moved 1 right and down.
TRect TextArea(const TRect& r) {
    return TRect{r.Left + 3, r.Top + 3, r.Right - 1, r.Bottom - 1};
}

QFont TimelineFont(int PointSize) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(PointSize);
    return font;
}

} // namespace

QFont TimelineLabelFont() {
    return TimelineFont(8);
}

TRect TimelineLabelTextRect(const TRect& Label, int Bars) {
    // Each progress bar takes 7 pixels from the bottom, matching the slots laid out in
    // PaintSections. With two bars the text ends 16 pixels above the label's bottom and the upper
    // bar begins 14 above it.
    return TRect{Label.Left + 2, Label.Top + 1, Label.Right - 2, Label.Bottom - 2 - 7 * Bars};
}

QString TimelineLabelText(const QString& Description, const TRect& Area) {
    // Measured on an image, as the label is drawn: the screen's resolution may differ from an
    // image's, and with it the font's size in pixels.
    static const QImage device(1, 1, QImage::Format_RGB32);
    const QFontMetrics metrics(TimelineLabelFont(), &device);
    // The full description is kept if it fits when wrapped over several lines; otherwise it is
    // shortened to a single line ending in an ellipsis.
    if (WrappedTextFits(metrics, Description, Area))
        return Description;
    // DrawWrappedText measures a line with the space that would join it to the one before: the
    // shortened name leaves room for that space, so that it stays one line.
    return metrics.elidedText(Description, Qt::ElideRight,
                              std::max(Area.Width() - metrics.horizontalAdvance(u' '), 0));
}

QString TimelineDayText(std::int64_t Second) {
    return DateToStr(SecondToDateTime(Second));
}

QString TimelineTickText(std::int64_t Second) {
    const TDateTime time = SecondToDateTime(Second);
    // Ticks on a whole minute use the format "t", others such as 10:05:30 use "tt". Subtracting
    // the floored minute keeps the remainder from being negative for seconds below zero.
    return FormatDateTime(
        Second - FloorDiv(Second, 60) * 60 != 0 ? QStringLiteral("tt") : QStringLiteral("t"), time);
}

QString TimelineCornerDate(std::int64_t Second) {
    return DateToStr(SecondToDateTime(Second));
}

QString TimelineCornerTime(std::int64_t Second) {
    return TimeToStr(SecondToDateTime(Second));
}

void TTimelinePainter::Paint() {
    // The visible window is reduced to whole seconds once, so that row heights and drawn items are
    // based on the same two values.
    const std::int64_t l = WholeSecond(panel_.VisibleStartTime());
    const std::int64_t r = WholeSecond(panel_.VisibleEndTime());
    {
        // This painter must be gone before PaintRuler, which opens painters of its own on the same
        // buffer; hence the inner block and the second painter further down.
        QPainter canvas(&buffer_);
        canvas.fillRect(buffer_.rect(), ToQColor(0x313131));
        PaintSections(canvas);
    }
    PaintRuler();
    QPainter canvas(&buffer_);
    PaintRows(canvas, l, r);
    PaintSelection(canvas);
    PaintCurrentTime(canvas);
    PaintScrollBar(canvas);
}

// Callers must have no painter open on the buffer. The gradient's painter is closed first because
// DrawBevelFrame is handed the buffer itself.
void TTimelinePainter::DrawBox(const TRect& R) {
    if (R.IsEmpty())
        return;
    {
        QPainter canvas(&buffer_);
        GradientFillRect(canvas, false, ToQColor(0x505050), ToQColor(0x323232), R, 255);
    }
    DrawBevelFrame(buffer_, R, ToQColor(0x323232), ToQColor(0x505050), ToQColor(0x505050),
                   ToQColor(0x323232));
}

void TTimelinePainter::PaintSections(QPainter& Canvas) {
    // Sections are laid out from the top index downwards, and the walk ends at the first one that
    // is not visible.
    for (int i = panel_.TopIndex(); i < panel_.SectionCount() && panel_.SectionVisible(i); ++i) {
        TTimelineSection* section = panel_.GetSection(i);
        const TRect label = panel_.SectionLabelRect(i);
        if (section->Selected())
            GradientFillRect(Canvas, false, ToQColor(0x5252AB), ToQColor(0x000082), label, 255);
        else
            GradientFillRect(Canvas, false, ToQColor(0x202020), ToQColor(0x151515), label, 255);
        GradientFillRect(Canvas, false, ToQColor(0x303030), ToQColor(0x2A2A2A), panel_.SectionDataRect(i),
                         255);
        const int bars = section->ProgressBarCount();
        for (int b = 0; b < bars; ++b) {
            const TTimelineProgressBar* bar = section->ProgressBar(b);
            // Slots stack upwards from the label's bottom, 5 pixels high with 2 between them: bar
            // 0 spans 7 to 2 pixels above the bottom, bar 1 spans 14 to 9.
            const TRect slot{label.Left + 2, label.Bottom - 7 - 7 * b, label.Right - 2,
                             label.Bottom - 2 - 7 * b};
            const int w = int(Round(double(bar->Progress()) * slot.Width() / (bar->Max() - bar->Min())));
            const TRect fill{slot.Left, slot.Top, slot.Left + std::min(w, slot.Width()), slot.Bottom};
            if (!fill.IsEmpty())
                GradientFillRect(Canvas, false, ToQColor(bar->InitialColor()), ToQColor(bar->FinalColor()),
                                 fill, 255);
        }
        Canvas.setFont(TimelineLabelFont());
        Canvas.setPen(Qt::white);
        // A row cut by the panel's edge shows its name in the part that is seen.
        const TRect area = TimelineLabelTextRect(TimelineIntersect(label, panel_.LabelsRect()), bars);
        DrawWrappedText(Canvas, TimelineLabelText(section->Description, area), area, 2);
    }
}

void TTimelinePainter::PaintRuler() {
    const TTimelineGeometry& view = panel_.View();
    DrawBox(view.CornerRect());
    // Starting at midnight of the first visible day includes the cell that begins to the left of
    // the window. Days go before ticks because their boxes would otherwise paint over the tick
    // labels.
    PaintDays(TimelineDayStart(WholeSecond(panel_.VisibleStartTime())));
    PaintTicks();
}

void TTimelinePainter::PaintDays(std::int64_t Start) {
    const TTimelineGeometry& view = panel_.View();
    const TRect ruler = view.RulerRect();
    const QFont font = TimelineFont(10);
    // The loop has no bound of its own; it ends at the first day whose cell no longer meets the
    // ruler.
    for (std::int64_t day = Start;; day += kTimelineSecondsPerDay) {
        const TRect cell = view.DayRect(day);
        if (!TimelineMeets(cell, ruler))
            break;
        DrawBox(cell);
        // Opened after DrawBox has finished with the buffer, and closed at the end of each pass
        // before the next box is drawn.
        QPainter text(&buffer_);
        text.setFont(font);
        text.setPen(Qt::white);
        const TRect area = TextArea(cell);
        const QString s = TimelineDayText(day);
        // Centres the text: in an area from 101 to 200 the middle is 150, so a text 40 pixels wide
        // starts at 130.
        const int x = int(Round((area.Right + area.Left - 1) / 2.0)) -
                      int(Round(QFontMetrics(font).horizontalAdvance(s) / 2.0));
        DrawFittingText(text, s, area, x, 4);
    }
}

void TTimelinePainter::PaintTicks() {
    // Time ticks, on multiples of the target level's span. While the span animates many ticks may
    // share a column: from a column already drawn, the walk jumps to the first tick of the next one.
    const TTimelineGeometry& view = panel_.View();
    const TRect data = view.DataRect();
    QPainter canvas(&buffer_);
    const QFont font = TimelineFont(8);
    canvas.setFont(font);
    const std::int64_t step = ZoomSpan(panel_.Zoom().ZoomType());
    const std::int64_t span = panel_.Zoom().Span();
    QPen dotted(ToQColor(0x8C8C8C));
    dotted.setStyle(Qt::DotLine);
    std::int64_t t = view.XToSecond(data.Left);
    // One column before the data area, so that a tick in its very first column counts as new.
    int lastX = data.Left - 1;
    for (;;) {
        t = NextTick(t, step);
        int x = view.SecondToX(t);
        // The tick fell into a column that already has a line. The first second belonging to
        // column lastX + 1 is worked out from its pixel distance to the centre, with the currently
        // animated span as the scale. It is rounded up, since rounding down could land in the old
        // column again. The product is formed in 64 bits.
        if (x <= lastX) {
            const std::int64_t firstOfNext =
                view.SnappedCentre() +
                CeilDiv(std::int64_t(lastX + 1 - view.CentreX()) * span, TTimelineGeometry::PixelsPerSpan);
            // NextTick is strictly later than its argument, so one second is taken off to keep a
            // tick lying exactly on firstOfNext.
            t = NextTick(firstOfNext - 1, step);
            x = view.SecondToX(t);
        }
        if (x < data.Left || x >= data.Right)
            break;
        lastX = x;
        const QString s = TimelineTickText(t);
        // Set again for each tick, because the label below switches to a solid pen.
        canvas.setPen(dotted);
        canvas.drawLine(x, data.Top, x, data.Bottom);
        canvas.setPen(ToQColor(0xDCDCDC));
        // The label is centred on its line but confined to the cell of its day, so one that would
        // cross the cell's edge is left out while the line remains.
        DrawFittingText(canvas, s, TextArea(view.DayRect(t)),
                        x - int(Round(QFontMetrics(font).horizontalAdvance(s) / 2.0)), 22);
    }
}

void TTimelinePainter::PaintRows(QPainter& Canvas, std::int64_t L, std::int64_t R) {
    for (int i = panel_.TopIndex(); i < panel_.SectionCount() && panel_.SectionVisible(i); ++i) {
        const TRect c = panel_.SectionDataRect(i);
        // Rows begin 4 pixels inside the section, half of the 8 that GetHeight adds.
        int y = c.Top + 4;
        TTimelineSection* section = panel_.GetSection(i);
        Canvas.save();
        // Items can draw beyond their rectangle, as a label widened to hold its title does; the
        // clip keeps them inside this section's data area. The matching restore also undoes the
        // bold font that labels set.
        Canvas.setClipRect(ToQRect(c));
        for (int j = 0; j < section->SubSectionCount(); ++j) {
            TTimelineSubSection* row = section->SubSection(j);
            // Rows with nothing in the window take no space, so the ones below move up. DrawItems
            // then gets a rectangle of exactly this height, and graphs scale their levels to it.
            const int h = row->GetRowHeight(L, R);
            if (h <= 0)
                continue;
            row->DrawItems(Canvas, TRect{c.Left, y, c.Right, y + h}, L, R);
            y += h;
        }
        Canvas.restore();
    }
}

void TTimelinePainter::PaintSelection(QPainter& Canvas) {
    const TTimelineGeometry& view = panel_.View();
    if (!view.SelectionActive())
        return;
    const TRect band = view.SelectionBandRect();
    // Cutting the selection to the band makes it empty when it lies wholly outside, and then
    // nothing is drawn.
    const TRect sel = TimelineIntersect(TRect{panel_.TimeToX(view.SelectionStart()), band.Top,
                                              panel_.TimeToX(view.SelectionEnd()), band.Bottom},
                                        band);
    if (!sel.IsEmpty())
        GradientFillRect(Canvas, false, ToQColor(0xFF0000), ToQColor(0xFFFF00), sel, 255);
}

void TTimelinePainter::PaintCurrentTime(QPainter& Canvas) {
    const TTimelineGeometry& view = panel_.View();
    // Colours have red in the low byte, so this line is red.
    Canvas.fillRect(ToQRect(view.CentreLineRect()), ToQColor(0x0000FF));
    const TRect corner = view.CornerRect();
    const TRect inner{corner.Left + 4, corner.Top + 4, corner.Right - 4, corner.Bottom - 4};
    // Splits the corner box, less a 4 pixel margin, into an upper half for the date and a lower
    // half for the time.
    const int middle = int(Round((inner.Top + inner.Bottom) / 2.0));
    Canvas.setFont(TimelineFont(10));
    Canvas.setPen(Qt::white);
    DrawWrappedText(Canvas, TimelineCornerDate(view.Current()),
                    TRect{inner.Left, inner.Top, inner.Right, middle}, 2);
    Canvas.setFont(TimelineFont(8));
    Canvas.setPen(ToQColor(0xDCDCDC));
    DrawWrappedText(Canvas, TimelineCornerTime(view.Current()),
                    TRect{inner.Left, middle, inner.Right, inner.Bottom}, 2);
}

void TTimelinePainter::PaintScrollBar(QPainter& Canvas) {
    // The arrows are read once for the whole program.
    static const QImage arrows[2] = {QImage(QStringLiteral(":/TIMELINE_ARROW_UP")),
                                     QImage(QStringLiteral(":/TIMELINE_ARROW_DOWN"))};
    const TTimelineGeometry& view = panel_.View();
    Canvas.fillRect(ToQRect(view.ScrollTrackRect()), ToQColor(0x151515));
    // The first pass handles the upper button and the up arrow, the second the lower button and
    // the down arrow. Both go over the track filled just before.
    for (int i = 0; i < 2; ++i) {
        const TRect b = view.ScrollButtonRect(i == 0);
        Canvas.fillRect(ToQRect(b), ToQColor(0x252525));
        const QImage& arrow = arrows[i];
        // An image that could not be loaded is null; its button then stays a plain rectangle.
        if (!arrow.isNull())
            Canvas.drawImage((b.Left + b.Right) / 2 - arrow.width() / 2,
                             (b.Top + b.Bottom) / 2 - arrow.height() / 2, arrow);
    }
    if (panel_.HasSections())
        Canvas.fillRect(ToQRect(view.ThumbRect(panel_.SectionCount())), ToQColor(0x505050));
}
