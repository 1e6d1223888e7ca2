// What an automated run (KESTROVA_AUTOMATED_RUN_MS) shows, told on standard output for scripted
// checks and for machines without a display, where nobody can look at the window:
//   "Layout: pane <camera> x,y,wxh; ...; timeline x,y,wxh; date-time x,y,wxh"
//       when the main window shows its cameras and again whenever its parts move: where they lie
//       on the screen (global coordinates), so that a check can look at a screenshot;
//   "Date-time: <the date-time and speed display>" each time that display changes;
//   at the end (Finish): "Player window shown with <n> cameras", "Tool panels: <indexes>[,
//       exporting control]" (the tools that have a panel, and whether the exporting control is
//       there), and "<camera>: frame <n> at <time>, integrity <valid|invalid>" per pane.
//
// Contract: main thread only; created after the application and freed before it. It looks at the
// open main window (CurrentMediaPlayer) on a 100 ms timer of its own and never changes it.
#pragma once

#include <QObject>
#include <QString>

class QTimer;

class TAutomatedRunReport final : public QObject {
public:
    explicit TAutomatedRunReport(QObject* Parent = nullptr);

    // Prints the closing lines: the number of cameras and what each pane shows.
    void Finish();

private:
    void Look();

    QTimer* timer_ = nullptr;
    QString layout_;
    QString dateTime_;
};
