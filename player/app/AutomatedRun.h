// What an automated run (KESTROVA_AUTOMATED_RUN_MS) shows, told on standard output for scripted
// checks and for machines without a display, where nobody can look at the window:
//   "Layout: pane <camera> x,y,wxh; ...; timeline x,y,wxh; date-time x,y,wxh"
//       when the main window shows its cameras and again whenever its parts move: where they lie
//       on the screen (global coordinates), so that a check can look at a screenshot;
//   "Date-time: <the date-time and speed display>" each time that display changes;
//   "First picture shown after <n> ms: the run ends <m> ms later" when a pane first shows one;
//   "No picture shown in <n> ms: the run ends without one; give it longer with
//       KESTROVA_AUTOMATED_RUN_WAIT_MS=<milliseconds> (a busy machine may take minutes)"
//       when none came within the wait limit;
//   at the end (Finish): "Player window shown with <n> cameras", "Tool panels: <indexes>[,
//       exporting control]" (the tools that have a panel, and whether the exporting control is
//       there), and "<camera>: frame <n> at <time>, integrity <valid|invalid>" per pane.
// The run's time counts from the first picture a pane shows, not from the start: on a busy machine
// the cameras may take long to open and decode, and a run that ended before them would show
// nothing moving.
//
// Contract: main thread only; created after the application and freed before it. It looks at the
// window Window gives (the open main window, CurrentMediaPlayer, unless a test gives its own) every
// kAutomatedRunLookMs on a shared timer of its own and never changes it. Its times are those of
// Clock (the real clock unless a test gives its own, the one its shared timers run on). OnEnd is
// called once, at the first look once the time has passed, with the exit code the run ends with:
// 0 when a picture was shown and the run's time has passed since, 1 when no picture came within
// the wait limit; the closing lines are written before it.
#pragma once

#include "foundation/threads/Clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTextStream;
class TF_MediaPlayer;
class TObject;
class TSharedTimer;

// The setting of the wait for the first picture, in milliseconds, and its default.
inline constexpr char kAutomatedRunWaitVariable[] = "KESTROVA_AUTOMATED_RUN_WAIT_MS";
inline constexpr int kAutomatedRunWaitMs = 120000;
// How often the run looks at the window.
inline constexpr int kAutomatedRunLookMs = 100;

class TAutomatedRunReport final : public QObject {
public:
    // RunMs: how long the run lasts from the first picture shown; WaitMs: how long it waits for
    // that picture. Out receives the lines (standard output unless given).
    TAutomatedRunReport(int RunMs, int WaitMs, std::function<void(int ExitCode)> OnEnd,
                        std::function<TF_MediaPlayer*()> Window = {}, QTextStream* Out = nullptr,
                        TClock& Clock = MonotonicClock(), QObject* Parent = nullptr);
    ~TAutomatedRunReport() override;

private:
    void OnLook(TObject* Sender);
    void Look();
    // Prints the closing lines: the number of cameras and what each pane shows.
    void Finish();
    // Whether a pane of the window shows a picture.
    bool PictureShown(TF_MediaPlayer& Window) const;
    void End(int ExitCode);

    int runMs_;
    int waitMs_;
    std::function<void(int)> onEnd_;
    std::function<TF_MediaPlayer*()> window_;
    // The lines' stream when none was given.
    std::unique_ptr<QTextStream> ownOut_;
    QTextStream* out_;
    TClock& clock_;
    TSharedTimer* timer_ = nullptr;
    TClockTime started_{};
    // When the first picture was seen, once it was.
    TClockTime firstPicture_{};
    bool pictureShown_ = false;
    bool ended_ = false;
    QString layout_;
    QString dateTime_;
};
