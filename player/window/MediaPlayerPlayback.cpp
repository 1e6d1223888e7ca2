/*
 * Passes the control manager's notifications on to the window's callbacks and wraps the manager's
 * queries and commands. The constructor binds the handlers before it connects the manager, and
 * each handler calls its window callback only if one is set. A seek runs through two handlers that
 * share seekRule_: its start may pause the playback, its end may play it again. Opening a session
 * also empties the recordings span, so that it is built anew from later reports.
 */
#include "player/window/MediaPlayerPlayback.h"

#include "playback/control/PlaybackControlManager.h"

TMediaPlayerPlayback::TMediaPlayerPlayback(TClock& Clock)
    : manager_(std::make_unique<TPlaybackControlManager>(Clock)) {
    manager_->OnSessionOpened = TNotifyEvent::Of<&TMediaPlayerPlayback::ManagerSessionOpened>(this);
    // A closed session and a changed play state share one handler, so a listener of OnStateChanged
    // has to ask SessionOpened() to tell them apart.
    manager_->OnSessionClosed = TNotifyEvent::Of<&TMediaPlayerPlayback::ManagerStateChanged>(this);
    manager_->OnStateChanged = TNotifyEvent::Of<&TMediaPlayerPlayback::ManagerStateChanged>(this);
    manager_->OnFramePresented =
        TPlaybackFramePresentedEvent::Of<&TMediaPlayerPlayback::ManagerFramePresented>(this);
    manager_->OnTimeChanged = TNotifyEvent::Of<&TMediaPlayerPlayback::ManagerTimeChanged>(this);
    manager_->OnSeekStarted = TPlaybackSeekStartedEvent::Of<&TMediaPlayerPlayback::ManagerSeekStarted>(this);
    manager_->OnSeekEnded = TPlaybackSeekEndedEvent::Of<&TMediaPlayerPlayback::ManagerSeekEnded>(this);
    manager_->Connect();
}

// Defined here because the header only declares TPlaybackControlManager, and the unique_ptr needs
// the complete type to delete it.
TMediaPlayerPlayback::~TMediaPlayerPlayback() = default;

void TMediaPlayerPlayback::OpenSession(const TPlaybackTimePeriod& Period) {
    manager_->OpenPlaybackSession(Period, sourceStorage_);
    // A SecondsAgo of 60 turns extending on; 0 or a negative value leaves it off unless the
    // storage is psEdgeStorage.
    manager_->SetAutoExtendSession(Period.SecondsAgo > 0 || sourceStorage_ == psEdgeStorage);
    recordings_.Reset();
}

void TMediaPlayerPlayback::StartAt(TDateTime Time) {
    // 0 is also what PeriodPlayStart returns for a period without a start date, so its result can
    // be passed in unchecked.
    if (Time > 0)
        manager_->Seek(Time, rlmNext, false);
}

bool TMediaPlayerPlayback::SessionOpened() const {
    return manager_->SessionOpened();
}

TPlaybackState TMediaPlayerPlayback::State() const {
    return manager_->State();
}

TPlaybackDirection TMediaPlayerPlayback::Direction() const {
    return manager_->Direction();
}

TPlaybackSpeed TMediaPlayerPlayback::Speed() const {
    return manager_->Speed();
}

TDateTime TMediaPlayerPlayback::CurrentTime() const {
    return manager_->LastTime();
}

void TMediaPlayerPlayback::Play(TPlaybackDirection Direction) {
    if (manager_->SessionOpened())
        manager_->Play(Direction);
}

bool TMediaPlayerPlayback::ChangeSpeed(TPlaybackSpeed Speed) {
    if (Speed == manager_->Speed())
        return false;
    manager_->SetSpeed(Speed);
    return true;
}

TPlaybackButtonsInput TMediaPlayerPlayback::ButtonsInput() const {
    TPlaybackButtonsInput input;
    input.SessionOpen = manager_->SessionOpened();
    input.State = manager_->State();
    input.Direction = manager_->Direction();
    return input;
}

void TMediaPlayerPlayback::ManagerSessionOpened(TObject*) {
    if (OnSessionOpened)
        OnSessionOpened();
}

void TMediaPlayerPlayback::ManagerStateChanged(TObject*) {
    if (OnStateChanged)
        OnStateChanged();
}

void TMediaPlayerPlayback::ManagerFramePresented(TObject*, const TPlaybackMetadata&) {
    if (OnFramePresented)
        OnFramePresented();
}

void TMediaPlayerPlayback::ManagerTimeChanged(TObject*) {
    if (OnFramePresented)
        OnFramePresented();
}

void TMediaPlayerPlayback::ManagerSeekStarted(TObject*, TDateTime) {
    if (OnSeekStarted)
        OnSeekStarted();
    // The rule must see the state from before the pause, as it answers true only for stPlaying. A
    // further seek started while paused therefore causes no second Pause.
    if (seekRule_.SeekStarted(manager_->State()))
        manager_->Pause();
}

void TMediaPlayerPlayback::ManagerSeekEnded(TObject*, bool) {
    if (OnSeekEnded)
        OnSeekEnded();
    // The success flag is ignored: a seek that found nothing resumes the playback like any other.
    // The callback above runs first, while the playback is still paused.
    if (seekRule_.SeekEnded(manager_->State()))
        manager_->Play(manager_->Direction());
}
