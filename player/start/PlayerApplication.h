// TPlayerApplication: the player's application object. An exception that reaches Qt's event
// dispatch is dropped silently, without a dialog: letting it unwind through Qt's event loop is
// undefined behaviour, and the player keeps running on the events that follow.
//
// Contract: one instance per process, created and destroyed on the main thread.
#pragma once

#include <QApplication>

class TPlayerApplication : public QApplication {
public:
    TPlayerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    // The receiver's answer, or false when its handling raised.
    bool notify(QObject* Receiver, QEvent* Event) override;
};
