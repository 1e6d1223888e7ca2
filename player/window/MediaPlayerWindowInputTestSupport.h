// What a person does to the main window in its tests, and what a pane then shows: a press, move and
// release on the timeline, a click into an edit followed by typed keys, and the number a composed
// picture of numbered frames shows.
//
// Contract: main thread; the widgets belong to a window the test opened. Nothing here waits: the
// test runs the window's timers afterwards for what it checks.
#pragma once

#include "playback/drivers/DriverTestRecordings.h"
#include "player/camera/PlaybackCamera.h"
#include "ui/timeline/TimelinePanel.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

// The number a pane's composed picture shows (DrawFrameNumber's bars across its middle row); -1
// before the first composition or while it shows no picture.
inline int ComposedNumber(TPlaybackCamera& Pane) {
    Pane.BloquearBitmap();
    const TFastDIB& bitmap = Pane.Bitmap;
    const int number = bitmap.Width() > 0 && bitmap.AbsHeight() > 0 && bitmap.Bpp() == 24
                           ? ReadFrameNumber(bitmap, bitmap.AbsHeight() / 2)
                           : -1;
    Pane.DesbloquearBitmap();
    return number;
}

// A press, a move and a release of the left button on the timeline's time axis, from its centre
// line to Dx pixels aside (none: a click): the axis follows the pointer.
inline void DragTimeline(TTimelinePanel& Timeline, int Dx) {
    const QPoint from(Timeline.CentreX(), Timeline.DataRect().Top + 10);
    const auto send = [&](QEvent::Type Type, QPoint At, Qt::MouseButtons Held) {
        QMouseEvent event(Type, QPointF(At), QPointF(Timeline.mapToGlobal(At)),
                          Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Held, Qt::NoModifier);
        QCoreApplication::sendEvent(&Timeline, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    if (Dx != 0)
        send(QEvent::MouseMove, from + QPoint(Dx, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPoint(Dx, 0), Qt::NoButton);
}

// A click on a character of an edit's text (on the line edit itself, where the pointer lands on a
// date picker too), then the keys typed, as a person types them into the focused field.
inline void ClickAndType(QWidget& Field, int Character, const QString& Typed) {
    QLineEdit* text = qobject_cast<QLineEdit*>(&Field);
    if (!text)
        text = Field.findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    text->setCursorPosition(Character);
    const QPoint at = text->inputMethodQuery(Qt::ImCursorRectangle).toRect().center() + QPoint(2, 0);
    QTest::mouseClick(text, Qt::LeftButton, {}, at);
    ASSERT_TRUE(Field.hasFocus());
    QTest::keyClicks(&Field, Typed);
}
