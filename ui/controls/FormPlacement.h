// Placing a form at the mouse pointer: centred on it, then moved into the work area of the
// pointer's monitor, so that the form is seen whole wherever the user clicked.
//
// Contract: main thread (reads the cursor and the screens); nothing raises.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The rectangle of a form of Size centred on Pointer, then moved into WorkArea, checked in the
// order top, bottom, left, right: a form larger than the work area ends on its bottom or right
// edge.
QRect PlaceFormAtPointer(QPoint Pointer, QSize Size, const QRect& WorkArea);
// Places the form by PlaceFormAtPointer at the cursor, inside the work area of the monitor under
// the cursor (the primary monitor when none is).
void MoveFormToCursor(QWidget& Form);
