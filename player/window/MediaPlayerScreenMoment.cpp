#include "player/window/MediaPlayerScreenMoment.h"

#include "player/window/MediaPlayerCamera.h"

#include <algorithm>

void TMediaPlayerScreenMoment::Look() {
    betweenAnswers_ = false;
    if (composing_)
        return;
    betweenAnswers_ = !source_.Settled();
    if (betweenAnswers_)
        return;
    composing_ = true;
    time_ = source_.Time();
    changed_.clear();
    waiting_.clear();
    for (IMediaPlayerCamera* pane : source_.Panes()) {
        if (!pane->SealMoment())
            continue;
        changed_.push_back(pane);
        if (!pane->MomentComposed())
            waiting_.insert(pane);
    }
    if (waiting_.empty())
        Finish();
}

void TMediaPlayerScreenMoment::Composed(IMediaPlayerCamera* Pane) {
    // A report of a composition of an earlier moment, or of a pane that changed nothing, is none
    // of this moment's.
    if (!composing_ || !Pane->MomentComposed() || waiting_.erase(Pane) == 0 || !waiting_.empty())
        return;
    Finish();
    // The answers told meanwhile (rule 3): the one that stands now is the next moment, also when
    // the playback tells nothing more (paused after a step).
    Look();
}

void TMediaPlayerScreenMoment::Forget(IMediaPlayerCamera* Pane) {
    changed_.erase(std::remove(changed_.begin(), changed_.end(), Pane), changed_.end());
    if (waiting_.erase(Pane) == 0 || !waiting_.empty())
        return;
    Finish();
    Look();
}

void TMediaPlayerScreenMoment::Finish() {
    const bool changed = !changed_.empty();
    for (IMediaPlayerCamera* pane : changed_)
        pane->PresentMoment();
    changed_.clear();
    composing_ = false;
    if (time_ > 0 && (changed || time_ != shownTime_)) {
        shownTime_ = time_;
        source_.OnShowTime(time_);
    }
}
