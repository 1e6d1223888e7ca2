// TMediaPlayerScreenMoment: the one moment the window's screen shows. The playback tells each pane
// what its camera shows and then the time shown, one answer after another, on the main thread;
// each pane composes its picture and its bars on the render pool, as fast as that pool gets to it.
// Put on the screen as each is done, a loaded machine would show a date-time beside pictures of
// other answers, and panes of several answers beside each other. This rule makes the screen show
// one answer at a time: the date-time display and every pane's picture, name bar and information
// bar of the same answer.
//
// Rules:
//  1. Look, after any event of the playback and once its call on the main thread is over: when
//     the playback stands on an answer (Settled: no seek, session opening or landing under way)
//     and no earlier moment is still being composed, every pane seals what its camera shows now
//     (IMediaPlayerCamera::SealMoment) and the time shown is kept with them.
//  2. Once every pane that sealed a change has composed it (Composed), all of them go on the
//     screen together and the time goes to the date-time display (OnShowTime), in one call, so
//     that one repaint of the window shows them. Until then the screen keeps the moment before,
//     pictures and date-time alike.
//  3. Answers told while a moment is being composed are passed over: the next Look takes the
//     answer that stands then. A slow composition so makes the screen skip answers, never mix
//     them, and the playback never waits for the screen.
//  4. A pane that leaves the window is forgotten (Forget); the moment being composed no longer
//     waits for it.
//  5. Some answers come without an event of their own (a seek that found nothing ends quietly):
//     while the playback is between answers (BetweenAnswers), the owner looks again on a timer.
//
// Contract: main thread only; nothing here raises. The callbacks are set at creation and outlive
// the object; a pane handed out by Panes stays valid until it is forgotten.
#pragma once

#include "platform/base/DateTime.h"

#include <functional>
#include <set>
#include <vector>

class IMediaPlayerCamera;

class TMediaPlayerScreenMoment {
public:
    struct TSource {
        // The panes of the window.
        std::function<std::vector<IMediaPlayerCamera*>()> Panes;
        // The playback stands on an answer (rule 1).
        std::function<bool()> Settled;
        // The time shown of that answer.
        std::function<TDateTime()> Time;
        // Shows the moment's time (the date-time display and the timeline).
        std::function<void(TDateTime)> OnShowTime;
    };
    explicit TMediaPlayerScreenMoment(TSource Source) : source_(std::move(Source)) {}

    // Rule 1.
    void Look();
    // Rule 2: Pane's composition of the moment it sealed last is done.
    void Composed(IMediaPlayerCamera* Pane);
    // Rule 4.
    void Forget(IMediaPlayerCamera* Pane);

    // The time on the screen; -1.0 before any.
    TDateTime Time() const { return shownTime_; }
    // A moment is being composed and waits to go on the screen.
    bool Composing() const { return composing_; }
    // The last Look found the playback between answers (not Settled): the owner looks again
    // later, since such a state may end without an event (a seek that finds nothing).
    bool BetweenAnswers() const { return betweenAnswers_; }

private:
    void Finish();

    TSource source_;
    bool composing_ = false;
    bool betweenAnswers_ = false;
    TDateTime time_ = -1.0;
    TDateTime shownTime_ = -1.0;
    // The panes of the moment being composed that sealed a change, and those still composing it.
    std::vector<IMediaPlayerCamera*> changed_;
    std::set<IMediaPlayerCamera*> waiting_;
};
