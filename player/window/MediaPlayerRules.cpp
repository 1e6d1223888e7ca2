/*
 * Holds the window's decisions apart from its widgets: which buttons and panels are enabled, how
 * speed and time read, what a key does, which period is shown or played and where sound goes. The
 * free functions work from their arguments alone. The rule classes for seeking, recordings and
 * sound flushing remember earlier calls, so their answers depend on the order in which they are
 * told of events.
 */
#include "player/window/MediaPlayerRules.h"

#include "foundation/util/WholeSeconds.h"
#include "platform/base/DateTimeFormat.h"
#include "platform/base/Rounding.h"

#include <Qt>
#include <algorithm>
#include <array>

TPlaybackButtonsState PlaybackButtonsState(const TPlaybackButtonsInput& Input) {
    if (!Input.HasCameras)
        return {};
    const bool open = Input.SessionOpen;
    const bool playing = Input.State == stPlaying;
    const bool stopped = Input.State == stStopped;
    TPlaybackButtonsState state;
    state.Pause = open && playing;
    // Backward play needs an open session that is paused or playing forward, whereas forward play
    // is also offered when stopped or without a session. While playing forward, Pause and
    // PlayBackward are on and PlayForward is off.
    state.PlayBackward = open && (Input.State == stPaused || (playing && Input.Direction == pdForward));
    state.PlayForward = !open || !playing || Input.Direction == pdBackward;
    state.Stop = open && !stopped && !Input.ScriptReplaying && !Input.Exporting && !Input.MotionSearching;
    state.SeekBackward = open && !stopped;
    state.SeekForward = state.SeekBackward;
    return state;
}

TToolPanelsState ToolPanelsState(const TToolPanelsInput& Input) {
    const bool busy = Input.Exporting || Input.MotionSearching;
    TToolPanelsState state;
    state.Time = Input.Stopped && !busy;
    state.Screen = !busy;
    state.Filters = Input.CameraSelected;
    state.SequenceExportControls = !Input.Stopped;
    return state;
}

QString PlaybackSpeedText(int Speed) {
    static const std::array<const char*, 19> texts{
        "1/512x", "1/256x", "1/128x", "1/64x", "1/32x", "1/16x", "1/8x", "1/4x", "1/2x", "1x",
        "2x",     "4x",     "8x",     "16x",   "32x",   "64x",   "128x", "256x", "512x"};
    // The speed is an index into the table: 0 reads "1/512x", 9 "1x" and 18 "512x". Anything
    // outside gives an empty text.
    if (Speed < 0 || Speed >= int(texts.size()))
        return {};
    return QString::fromLatin1(texts[std::size_t(Speed)]);
}

QString PlaybackDateTimeText(TDateTime Time, int Speed) {
    return DateToStr(Time) + u' ' + TimeToStr(Time) + u' ' + PlaybackSpeedText(Speed);
}

TPlaybackSpeed PlaybackSpeedOfPosition(int Position) {
    // Clamping before the cast keeps a position beyond either end from becoming a value the enum
    // does not have.
    return TPlaybackSpeed(std::clamp(Position, int(psS512x), int(psF512x)));
}

TMediaPlayerKeyAction MediaPlayerKeyAction(int Key, const QString& Text, int ActiveToolPanel) {
    if (Key == Qt::Key_Escape)
        return kaClose;
    // Escape was handled above, so it closes from any panel. The rest go by the typed character
    // instead of the key code, so they hold on keyboard layouts that place these signs
    // differently.
    if (ActiveToolPanel != mtTimeline || Text.size() != 1)
        return kaNone;
    switch (Text.at(0).unicode()) {
    case u'+':
        return kaZoomIn;
    case u'-':
        return kaZoomOut;
    case u'>':
        return kaNextFrame;
    case u'<':
        return kaPriorFrame;
    default:
        return kaNone;
    }
}

TTimelineZoomType TimelineZoomInOf(TTimelineZoomType Zoom) {
    // The zoom steps are ordered from fine to coarse, so zooming in subtracts one and stops at
    // zt10Seconds.
    return Zoom <= zt10Seconds ? zt10Seconds : TTimelineZoomType(Zoom - 1);
}

TTimelineZoomType TimelineZoomOutOf(TTimelineZoomType Zoom) {
    return Zoom >= zt1Day ? zt1Day : TTimelineZoomType(Zoom + 1);
}

TPlaybackTimePeriod TimePanelPeriod(const TPlaybackTimePeriod& Opened, TDateTime Start, TDateTime End) {
    // Negative values mean "not set": only a period with neither a relative length nor a start
    // date is replaced by the given span.
    const bool unset = Opened.SecondsAgo < 0 && Opened.InitialDate < 0;
    if (!unset || Start <= 0 || End <= 0)
        return Opened;
    TPlaybackTimePeriod shown;
    shown.SetDefaults();
    // The whole part of a TDateTime is the day and the fraction the time: 45000.75 becomes day
    // 45000 and time 0.75, which is 18:00.
    shown.InitialDate = TDateTime(Trunc(Start));
    shown.InitialTime = Frac(Start);
    shown.FinalDate = TDateTime(Trunc(End));
    shown.FinalTime = Frac(End);
    return shown;
}

TDateTime PeriodPlayStart(const TPlaybackTimePeriod& Period, TDateTime Now) {
    TPlaybackTimePeriod absolute = Period;
    absolute.PrepareAt(Now);
    if (absolute.InitialDate < 0)
        return 0;
    // An unset time is negative and counts as midnight. Without the max, day 45000 with time -1
    // would start a day early, at 44999.
    return absolute.InitialDate + std::max<TDateTime>(absolute.InitialTime, 0);
}

bool PeriodEndsAfterStart(const TPlaybackTimePeriod& Period) {
    if (Period.SecondsAgo >= 0 || Period.InitialDate < 0 || Period.FinalDate < 0)
        return true;
    const TDateTime initialDay = Trunc(Period.InitialDate);
    const TDateTime finalDay = Trunc(Period.FinalDate);
    // With a time missing only the days are compared, so a start and end on the same day pass.
    if (Period.InitialTime < 0 || Period.FinalTime < 0)
        return finalDay >= initialDay;
    // The comparison is strict, so a start and end that give the same whole second are refused.
    return WholeSecond(finalDay + Frac(Period.FinalTime)) >
           WholeSecond(initialDay + Frac(Period.InitialTime));
}

bool TSeekResumeRule::SeekStarted(TPlaybackState State) {
    const bool playing = State == stPlaying;
    // A seek begun during another one inherits its wish to resume. Playing, seek, pause, second
    // seek: the second call sees stPaused and returns false, but resume_ stays true and the end of
    // the seek resumes.
    resume_ = playing || (running_ && resume_);
    running_ = true;
    return playing;
}

bool TSeekResumeRule::SeekEnded(TPlaybackState State) {
    running_ = false;
    // Only a paused playback resumes; if it was stopped during the seek, the wish is dropped with
    // the reset below.
    const bool resume = resume_ && State == stPaused;
    resume_ = false;
    return resume;
}

void TRecordingsSpan::Reset() {
    *this = TRecordingsSpan();
}

void TRecordingsSpan::Add(TDateTime Start, TDateTime End) {
    // -1 marks an end not yet known. The ends grow separately and gaps are not kept: adding 10 to
    // 20 and then 5 to 12 gives 5 to 20.
    if (earliest_ == -1 || earliest_ > Start)
        earliest_ = Start;
    if (latest_ == -1 || latest_ < End)
        latest_ = End;
}

TSoundRoute SoundRoute(TPlaybackState State, TPlaybackDirection Direction, bool Listened) {
    if (State != stPlaying || !Listened)
        return srDrop;
    return Direction == pdForward ? srForward : srReversed;
}

bool TSoundFlushRule::StateChanged(TPlaybackState State, TPlaybackDirection Direction) {
    // False only while playing goes on in the remembered direction. Pausing and then playing again
    // gives true and then false; turning from forward to backward gives true once.
    if (State == stPlaying && Direction == direction_)
        return false;
    direction_ = Direction;
    return true;
}
