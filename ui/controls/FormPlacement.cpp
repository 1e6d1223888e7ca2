/*
 * Works out the place by plain rectangle arithmetic; the cursor and screen lookups stay in
 * MoveFormToCursor.
 */
#include "ui/controls/FormPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect PlaceFormAtPointer(QPoint Pointer, QSize Size, const QRect& WorkArea) {
    // With the pointer at x 10 and a width of 200, left starts at -90; a work area from 0 moves it
    // to 0, size unchanged.
    QRect r(Pointer.x() - Size.width() / 2, Pointer.y() - Size.height() / 2, Size.width(), Size.height());
    if (r.top() < WorkArea.top())
        r.moveTop(WorkArea.top());
    if (r.bottom() > WorkArea.bottom())
        r.moveBottom(WorkArea.bottom());
    if (r.left() < WorkArea.left())
        r.moveLeft(WorkArea.left());
    if (r.right() > WorkArea.right())
        r.moveRight(WorkArea.right());
    return r;
}

void MoveFormToCursor(QWidget& Form) {
    const QPoint pointer = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // Without any screen the form keeps its geometry.
    if (screen != nullptr)
        Form.setGeometry(PlaceFormAtPointer(pointer, Form.size(), screen->availableGeometry()));
}
