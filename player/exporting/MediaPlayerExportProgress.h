// TMediaPlayerExportProgress: the progress bar and status line an export panel places on its
// background. The exporting control drives every panel's display alike: exported frames against
// the total with an estimate of the remaining time, then the copying of the player files, then
// the end: finished, or stopped short of it.
//
// Contract:
//  1. Main thread only. The bar and the label are children of the owner given at creation; the
//     display deletes them when it goes first, and never touches them after the owner deleted them.
//  2. The constructor raises Exception "Owner not provided" without an owner; nothing else raises.
//  3. SetMode, SetTotal and SetCurrent refresh only when the value changes. A refresh sets the bar
//     to 100 x current / total (0 while the total is 0) and writes the status line of the mode.
//  4. The remaining time is estimated at most once per second of the clock given at creation
//     (tests pass a fake one): between estimates the line shows the last estimate with the new
//     counts. Start begins the timing of a new export and forgets everything of the last one: its
//     estimate ("Calculando..." follows), its counts and its line.
//  5. The status line wraps onto a second line, so that the longest line (the counts and the
//     remaining time in words) is never cut at the bar's width. SetEnabled sets the bar's and the
//     line's state every time, also when an owner changed them behind the display's back.
//  6. The line says what is true now: ExportEnded (the panel has left its exporting state) turns
//     every line but the finished one into the stopped one, which keeps the frame counts when the
//     export stopped while exporting frames. No estimate of the remaining time outlives its export.
#pragma once

#include "foundation/threads/Clock.h"

#include <QPointer>

#include <cstdint>

class QLabel;
class QProgressBar;
class QWidget;

enum TMediaPlayerExportProgressMode : std::uint8_t {
    epNone = 0,
    epExportingFrames = 1,
    epCopyingPlayerFiles = 2,
    epFinished = 3,
    // The export ended without finishing: failed, cancelled or stopped with the window.
    epStopped = 4,
};

class TMediaPlayerExportProgress {
public:
    explicit TMediaPlayerExportProgress(QWidget* AOwner, TClock& Clock = MonotonicClock());
    ~TMediaPlayerExportProgress();
    TMediaPlayerExportProgress(const TMediaPlayerExportProgress&) = delete;
    TMediaPlayerExportProgress& operator=(const TMediaPlayerExportProgress&) = delete;

    // The bar at that place; the status line 2 pixels below it, as wide, two lines high.
    void SetPosition(int ATop, int ALeft, int AWidth);
    // The height of the bar and its status line together.
    int Height() const;
    void Start();
    // The export has ended; unless it finished, the line says that it stopped.
    void ExportEnded();
    // The export ended short of its end with Current of Total frames written: the bar shows that
    // share and the line the counts and that it was interrupted.
    void SetStopped(std::int64_t Current, std::int64_t Total);
    void SetEnabled(bool Value);
    void SetMode(TMediaPlayerExportProgressMode Value);
    void SetTotal(std::int64_t Value);
    void SetCurrent(std::int64_t Value);

    bool Enabled() const { return enabled_; }
    TMediaPlayerExportProgressMode Mode() const { return mode_; }
    std::int64_t Total() const { return total_; }
    std::int64_t Current() const { return current_; }
    // -1 while not yet estimated.
    int RemainingSeconds() const { return remainingSeconds_; }
    // Null once the owner deleted them.
    QProgressBar* Bar() const;
    QLabel* StatusLabel() const;

private:
    void Refresh();
    void Layout();
    // The status line's height: two lines of its font.
    int LineHeight() const;

    TClock& clock_;
    QPointer<QProgressBar> bar_;
    QPointer<QLabel> label_;
    int top_ = 0;
    int left_ = 0;
    int width_ = 0;
    bool enabled_ = true;
    TMediaPlayerExportProgressMode mode_ = epNone;
    std::int64_t total_ = 0;
    std::int64_t current_ = 0;
    TClockTime startTime_{};
    TClockTime lastEstimate_{};
    int remainingSeconds_ = -1;
    // The stop came while frames were being exported: the counts are frames.
    bool stoppedInFrames_ = false;
};
