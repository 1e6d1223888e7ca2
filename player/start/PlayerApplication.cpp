/*
 * Answers false for an event whose handling throws any exception.
 */
#include "player/start/PlayerApplication.h"

bool TPlayerApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        return false;
    }
}
