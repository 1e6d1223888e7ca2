// What a playback camera pane paints in its status bar, read from its pixels, for the tests of the
// panes and of the windows that hold them.
//
// Contract: main thread (the pane is grabbed); nothing raises.
#pragma once

#include "player/camera/PlaybackCamera.h"
#include "player/camera/PlaybackCameraBars.h"

#include <QFontMetrics>
#include <QImage>

// Whether the pane paints, below its name and information bars, the status bar of Text at Level,
// and that bar holds the whole text: its font's width of it fits inside.
inline bool PaintsStatusBar(TPlaybackCamera& Pane, const QString& Text, std::uint8_t Level) {
    const QImage painted = Pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    TFastDIB bar;
    DrawStatusBar(bar, painted.width(), true, Text, Level);
    if (QFontMetrics(bar.Font()).horizontalAdvance(Text) > painted.width() - 4)
        return false;
    for (int top = kStatusBarTop; top + bar.AbsHeight() <= painted.height() / 2; ++top) {
        bool same = true;
        for (int y = 0; same && y < bar.AbsHeight(); ++y)
            for (int x = 0; same && x < bar.Width(); ++x) {
                const std::uint8_t* p = bar.Line(y) + x * 3;
                same = (painted.pixel(x, top + y) & 0xFFFFFFu) == qRgb(p[2], p[1], p[0]) - 0xFF000000u;
            }
        if (same)
            return true;
    }
    return false;
}
