// TTimelinePainter: how the timeline panel draws itself, in a fixed order (later steps draw over
// earlier ones): the background, the section label cells with their progress bars and names, the
// ruler with its day cells and time ticks, the rows of items, the time selection band, the
// current-time marker with the date and time in the corner, and the scroll bar.
//
// Contract:
//  1. Main thread, inside the panel's DrawBuffer; one painter per paint. It reads the panel and
//     its view state and changes nothing but the rows' height caches.
//  2. Dates and times are written in the program's own short date and time formats (the ruler's
//     day cells and ticks, the corner), never with the host's locale or a time-zone name.
//  3. Nothing here raises; a scroll-button arrow that cannot be loaded is left out.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>

class QPainter;
class TTimelinePanel;
struct TRect;

// The texts the timeline writes for a second count: a day cell's date, a tick's time (with seconds
// only when the tick is not on a whole minute), and the corner's date and time.
QString TimelineDayText(std::int64_t Second);
QString TimelineTickText(std::int64_t Second);
QString TimelineCornerDate(std::int64_t Second);
QString TimelineCornerTime(std::int64_t Second);

// The font of a section's name in its label cell (8-point "Tahoma").
QFont TimelineLabelFont();
// Where a section's name stands in its label cell Label, above its Bars progress bars.
TRect TimelineLabelTextRect(const TRect& Label, int Bars);
// What a label cell shows of a section's description in Area: the whole description, word-wrapped,
// when its lines fit; else one line cut short with "…".
QString TimelineLabelText(const QString& Description, const TRect& Area);

class TTimelinePainter {
public:
    TTimelinePainter(TTimelinePanel& Panel, QImage& Buffer) : panel_(Panel), buffer_(Buffer) {}
    void Paint();

private:
    void PaintSections(QPainter& Canvas);
    void PaintRuler();
    void PaintDays(std::int64_t Start);
    void PaintTicks();
    void PaintRows(QPainter& Canvas, std::int64_t L, std::int64_t R);
    void PaintSelection(QPainter& Canvas);
    void PaintCurrentTime(QPainter& Canvas);
    void PaintScrollBar(QPainter& Canvas);
    // A gradient $505050 -> $323232 inside a bevel frame: the ruler's cells.
    void DrawBox(const TRect& R);

    TTimelinePanel& panel_;
    QImage& buffer_;
};
