// The window's rules as tables: button states by playback state, tool-panel states, key actions,
// speed texts, zoom steps and sound reversed for backward play.
#include "player/window/MediaPlayerRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the button table. Expected goes through the defaulted operator==, so all six flags
// are compared, and Name is streamed into the message because a failing row does not otherwise say
// which one it was.
struct TButtonsCase {
    TPlaybackButtonsInput Input;
    TPlaybackButtonsState Expected;
    const char* Name;
};

// Fills TPlaybackButtonsInput by position, so the arguments must keep the order of its members:
// swapped bools would still compile and quietly test another case. HasCameras is not given and
// keeps its default of true.
TPlaybackButtonsInput In(bool open, TPlaybackState state, TPlaybackDirection direction = pdForward,
                         bool script = false, bool exporting = false, bool searching = false) {
    return {open, state, direction, script, exporting, searching};
}

// Works on its own copy, so a row can wrap In(...) and differ from it in the cameras alone.
TPlaybackButtonsInput NoCameras(TPlaybackButtonsInput Input) {
    Input.HasCameras = false;
    return Input;
}

//                       Pause  Back   Fwd    Stop   SeekB  SeekF
TPlaybackButtonsState Out(bool p, bool b, bool f, bool s, bool seek) {
    // One seek value fills both SeekBackward and SeekForward, so a row cannot expect the two to
    // differ.
    return {p, b, f, s, seek, seek};
}

} // namespace

// Rows are best read in pairs. Playing forward and script replaying differ in Stop alone, which
// goes from enabled to disabled; an export while paused and a motion search while playing backward
// do the same to their idle counterparts. Without a session the state is ignored and just forward
// play stays enabled, while a missing camera turns off even that.
TEST(MediaPlayerRules, PlaybackButtonsFollowSessionStateAndDirection) {
    const std::vector<TButtonsCase> cases = {
        {In(false, stStopped), Out(false, false, true, false, false), "no session"},
        {In(false, stPlaying), Out(false, false, true, false, false), "no session while a state lingers"},
        {In(true, stStopped), Out(false, false, true, false, false), "stopped: backward disabled"},
        {In(true, stPlaying, pdForward), Out(true, true, false, true, true), "playing forward"},
        {In(true, stPlaying, pdBackward), Out(true, false, true, true, true), "playing backward"},
        {In(true, stPaused, pdForward), Out(false, true, true, true, true), "paused after forward"},
        {In(true, stPaused, pdBackward), Out(false, true, true, true, true), "paused after backward"},
        {In(true, stPlaying, pdForward, true), Out(true, true, false, false, true), "script replaying"},
        {In(true, stPaused, pdForward, false, true), Out(false, true, true, false, true), "exporting"},
        {In(true, stPlaying, pdBackward, false, false, true), Out(true, false, true, false, true),
         "motion search running"},
        {In(true, stStopped, pdForward, false, true, true), Out(false, false, true, false, false),
         "stopped and busy"},
        {NoCameras(In(true, stPlaying)), Out(false, false, false, false, false), "no camera on screen"},
        {NoCameras(In(false, stStopped)), Out(false, false, false, false, false), "no camera, no session"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after one fails, so a single run shows
    // the whole pattern of a broken rule.
    for (const TButtonsCase& c : cases)
        EXPECT_EQ(PlaybackButtonsState(c.Input), c.Expected) << c.Name;
}

// In these rows Filters follows the selected camera alone and the sequence-export controls are the
// opposite of stopped, whatever else runs. Screen is off during an export or a search, and Time
// additionally needs the stopped state.
TEST(MediaPlayerRules, ToolPanelsFollowStopExportSearchAndSelection) {
    struct TPanelsCase {
        TToolPanelsInput Input;
        TToolPanelsState Expected;
        const char* Name;
    };
    //  input: stopped, exporting, searching, camera selected
    //  state: time, screen, filters, sequence-export controls
    const std::vector<TPanelsCase> cases = {
        {{true, false, false, false}, {true, true, false, false}, "stopped"},
        {{false, false, false, false}, {false, true, false, true}, "playing or paused"},
        {{true, true, false, false}, {false, false, false, false}, "exporting while stopped"},
        {{true, false, true, true}, {false, false, true, false}, "searching with a camera selected"},
        {{false, true, true, true}, {false, false, true, true}, "playing, exporting and searching"},
        {{true, false, false, true}, {true, true, true, false}, "stopped with a camera selected"},
    };
    for (const TPanelsCase& c : cases)
        EXPECT_EQ(ToolPanelsState(c.Input), c.Expected) << c.Name;
}

TEST(MediaPlayerRules, KeysActOnlyWhereTheyShould) {
    // The Escape rows vary the text and the panel and still expect kaClose, so that decision rests
    // on Key alone. The zoom and frame-step rows need both their character and the Timeline panel.
    struct TKeyCase {
        int Key;
        QString Text;
        int Panel;
        TMediaPlayerKeyAction Expected;
    };
    const std::vector<TKeyCase> cases = {
        {Qt::Key_Escape, QString(QChar(27)), mtNone, kaClose},
        {Qt::Key_Escape, QString(QChar(27)), mtTimeline, kaClose},
        {Qt::Key_Escape, QString(), mtFilters, kaClose},
        {Qt::Key_Plus, QStringLiteral("+"), mtTimeline, kaZoomIn},
        {Qt::Key_Minus, QStringLiteral("-"), mtTimeline, kaZoomOut},
        {Qt::Key_Greater, QStringLiteral(">"), mtTimeline, kaNextFrame},
        {Qt::Key_Less, QStringLiteral("<"), mtTimeline, kaPriorFrame},
        // The same characters with another panel open, or none, do nothing.
        {Qt::Key_Plus, QStringLiteral("+"), mtTime, kaNone},
        {Qt::Key_Greater, QStringLiteral(">"), mtNone, kaNone},
        {Qt::Key_Less, QStringLiteral("<"), mtExport, kaNone},
        // Only the typed character counts: the keypad's plus types "+", a shifted "=" does not.
        {Qt::Key_Plus, QStringLiteral("+"), mtTimeline, kaZoomIn},
        {Qt::Key_Equal, QStringLiteral("="), mtTimeline, kaNone},
        {Qt::Key_Period, QStringLiteral("."), mtTimeline, kaNone},
        {Qt::Key_A, QStringLiteral("a"), mtTimeline, kaNone},
    };
    for (const TKeyCase& c : cases)
        EXPECT_EQ(MediaPlayerKeyAction(c.Key, c.Text, c.Panel), c.Expected)
            << c.Key << " '" << c.Text.toStdString() << "' panel " << c.Panel;
}

TEST(MediaPlayerRules, SpeedTextsAndBarPositions) {
    // Each ordinal doubles the speed of the one before, with 1x at 9: ordinal 7 is two halvings
    // below it, so 1/4x, and 17 is eight doublings above, so 256x. The rows for -1 and 19 lie just
    // outside the range and give an empty text.
    const std::vector<std::pair<int, QString>> texts = {
        {-1, QString()}, {0, "1/512x"}, {1, "1/256x"}, {7, "1/4x"},  {8, "1/2x"},
        {9, "1x"},       {10, "2x"},    {17, "256x"},  {18, "512x"}, {19, QString()},
    };
    for (const auto& [speed, text] : texts)
        EXPECT_EQ(PlaybackSpeedText(speed), text) << speed;
    // Positions outside 0 to 18 are clamped, not rejected: -3 becomes 0, the slowest speed, and 40
    // becomes 18, the fastest.
    EXPECT_EQ(PlaybackSpeedOfPosition(-3), psS512x);
    EXPECT_EQ(PlaybackSpeedOfPosition(9), ps1x);
    EXPECT_EQ(PlaybackSpeedOfPosition(40), psF512x);

    const TDateTime time = EncodeDateTime(2020, 9, 14, 13, 59, 50, 0);
    const QString shown = PlaybackDateTimeText(time, ps1x);
    // Only the end of the text is compared, since the short date format in front of it may vary.
    // The leading space in the expected text checks the separator between date and time.
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" 13:59:50 1x"))) << shown.toStdString();
    // 99 is no speed, so its text is empty, but the separator before it stays and the display ends
    // in a space.
    EXPECT_TRUE(PlaybackDateTimeText(time, 99).endsWith(QStringLiteral("13:59:50 ")));
}

TEST(MediaPlayerRules, TimelineZoomStepsStopAtTheEnds) {
    // Zooming in means a shorter span, so one hour steps to 30 minutes and, going out, to two
    // hours. At either end the function returns its argument.
    EXPECT_EQ(TimelineZoomInOf(zt1Hour), zt30Minutes);
    EXPECT_EQ(TimelineZoomInOf(zt10Seconds), zt10Seconds);
    EXPECT_EQ(TimelineZoomOutOf(zt1Hour), zt2Hour);
    EXPECT_EQ(TimelineZoomOutOf(zt1Day), zt1Day);
}

// A seek pauses a running playback and resumes it at its end; a second seek while the first still
// runs keeps that resume; a seek while paused or stopped resumes nothing.
TEST(MediaPlayerRules, SeeksPauseAndResumeOnlyWhatWasPlaying) {
    struct TStep {
        const char* Event; // "start" with the state the playback is in, or "end"
        TPlaybackState State;
        bool Expected; // start: pause now; end: play again
    };
    struct TSeekCase {
        const char* Name;
        std::vector<TStep> Steps;
    };
    // The state in an "end" step is what the playback has become by then, and it decides the
    // resume: after a seek that paused it, stPaused plays again, while stStopped or stPlaying
    // means someone acted meanwhile. In the second-seek case the second start finds stPaused
    // because of the first, so it asks for no new pause, yet the end still returns true.
    const std::vector<TSeekCase> cases = {
        {"playing", {{"start", stPlaying, true}, {"end", stPaused, true}}},
        {"paused", {{"start", stPaused, false}, {"end", stPaused, false}}},
        {"stopped", {{"start", stStopped, false}, {"end", stStopped, false}}},
        {"stopped during the seek", {{"start", stPlaying, true}, {"end", stStopped, false}}},
        {"played again during the seek", {{"start", stPlaying, true}, {"end", stPlaying, false}}},
        {"a seek while stopped after a stop during a seek",
         {{"start", stPlaying, true}, {"start", stStopped, false}, {"end", stStopped, false}}},
        {"second seek while the first runs",
         {{"start", stPlaying, true}, {"start", stPaused, false}, {"end", stPaused, true}}},
        {"a seek after a resumed one, while paused by the user",
         {{"start", stPlaying, true},
          {"end", stPaused, true},
          {"start", stPaused, false},
          {"end", stPaused, false}}},
    };
    for (const TSeekCase& c : cases) {
        // One rule object per case, kept across its steps, because the pending resume must carry
        // from a start to a later end but not into the next case.
        TSeekResumeRule rule;
        for (const TStep& step : c.Steps) {
            const bool start = std::string(step.Event) == "start";
            EXPECT_EQ(start ? rule.SeekStarted(step.State) : rule.SeekEnded(step.State), step.Expected)
                << c.Name << ": " << step.Event;
            // Seeks are not counted: after two starts a single end already clears Running, as that
            // end stands for all pipelines having finished.
            EXPECT_EQ(rule.Running(), start) << c.Name;
        }
    }
}

TEST(MediaPlayerRules, TheTimeSelectionFollowsTheRecordingsUntilTheUserChooses) {
    TRecordingsSpan span;
    EXPECT_TRUE(span.Following());
    EXPECT_EQ(span.Earliest(), -1);
    // The reports come out of order, and the two ends are tracked separately: the earliest start,
    // 10.2, comes from the second report and the latest end, 10.9, from the third. The initial -1
    // must not take part in the minimum, or Earliest would stay at -1.
    span.Add(10.5, 10.6);
    span.Add(10.2, 10.4);
    span.Add(10.3, 10.9);
    EXPECT_EQ(span.Earliest(), 10.2);
    EXPECT_EQ(span.Latest(), 10.9);
    span.StopFollowing();
    EXPECT_FALSE(span.Following());
    // Reset restores both halves of the state: following is on again although the user had chosen,
    // and the span is back at -1.
    span.Reset();
    EXPECT_TRUE(span.Following());
    EXPECT_EQ(span.Latest(), -1);
}

TEST(MediaPlayerRules, OnlyTheListenedCameraIsHeardAndOnlyWhilePlaying) {
    struct TRouteCase {
        TPlaybackState State;
        TPlaybackDirection Direction;
        bool Listened;
        TSoundRoute Expected;
    };
    // Both conditions must hold for sound to be heard; the direction then only chooses between
    // forward and reversed, and does not matter for a dropped block.
    const std::vector<TRouteCase> cases = {
        {stPlaying, pdForward, true, srForward}, {stPlaying, pdBackward, true, srReversed},
        {stPlaying, pdForward, false, srDrop},   {stPaused, pdForward, true, srDrop},
        {stStopped, pdBackward, true, srDrop},
    };
    for (const TRouteCase& c : cases)
        EXPECT_EQ(SoundRoute(c.State, c.Direction, c.Listened), c.Expected)
            << c.State << " " << c.Direction << " " << c.Listened;

    // What the output holds is dropped when playing stops or turns round, not while it goes on.
    TSoundFlushRule flush;
    // These calls share one object, so their order matters. It starts out with the forward
    // direction, which is why a first forward play drops nothing.
    EXPECT_FALSE(flush.StateChanged(stPlaying, pdForward));
    EXPECT_TRUE(flush.StateChanged(stPaused, pdForward));
    EXPECT_FALSE(flush.StateChanged(stPlaying, pdForward));
    // The remembered direction is still forward here, so the turn is noticed without a pause in
    // between. The repeated call below returns false only if this one stored the new direction.
    EXPECT_TRUE(flush.StateChanged(stPlaying, pdBackward));
    EXPECT_FALSE(flush.StateChanged(stPlaying, pdBackward));
    EXPECT_TRUE(flush.StateChanged(stStopped, pdBackward));
}

// The whole recordings (the unset period the window opens first) show as the known span, as a
// custom period of dates and times; any other period shows as it is.
TEST(MediaPlayerRules, TheTimePanelShowsTheWholeRecordingsAsTheirSpan) {
    TPlaybackTimePeriod unset;
    unset.SetDefaults();
    // The span crosses midnight so that a mix-up of the two dates or times would show: 23:30 is
    // 23.5/24 of the first day, and 00:30:15 is 1815 of the 86400 seconds of the next.
    const TDateTime start = EncodeDateTime(2026, 3, 2, 23, 30, 0, 0);
    const TDateTime end = EncodeDateTime(2026, 3, 3, 0, 30, 15, 0);
    const TPlaybackTimePeriod shown = TimePanelPeriod(unset, start, end);
    EXPECT_EQ(shown.SecondsAgo, -1);
    EXPECT_EQ(shown.InitialDate, EncodeDate(2026, 3, 2));
    // Splitting a date-time into day and fraction leaves a rounding remainder, so times are
    // compared within 1e-9 of a day, about 0.09 milliseconds.
    EXPECT_NEAR(shown.InitialTime, 23.5 / 24, 1e-9);
    EXPECT_EQ(shown.FinalDate, EncodeDate(2026, 3, 3));
    EXPECT_NEAR(shown.FinalTime, (30 * 60 + 15) / 86400.0, 1e-9);

    // Nothing known yet: unset stays unset; a preset or a custom period stays as it is.
    EXPECT_EQ(TimePanelPeriod(unset, -1, -1).InitialDate, -1);
    TPlaybackTimePeriod hour;
    hour.SetDefaults();
    hour.SecondsAgo = 3600;
    EXPECT_EQ(TimePanelPeriod(hour, start, end).SecondsAgo, 3600);
    EXPECT_EQ(TimePanelPeriod(hour, start, end).InitialDate, -1);
    // Starts from the span itself and changes only the initial time to 06:00, so the check would
    // fail if a custom period were overwritten with the known span.
    TPlaybackTimePeriod custom = shown;
    custom.InitialTime = 0.25;
    EXPECT_EQ(TimePanelPeriod(custom, start, end).InitialTime, 0.25);
}

// A period plays only when its end comes after its start, to the second; a period of dates only
// runs to the end of its final day.
TEST(MediaPlayerRules, APeriodPlaysOnlyWhenItsEndComesAfterItsStart) {
    const TDateTime day = EncodeDate(2026, 3, 2);
    // Builds a custom period on top of the defaults, which leave SecondsAgo unset. Both dates come
    // before both times in the arguments, and a time of -1 makes it a period of dates only.
    const auto custom = [](TDateTime InitialDate, TDateTime FinalDate, TDateTime InitialTime,
                           TDateTime FinalTime) {
        TPlaybackTimePeriod period;
        period.SetDefaults();
        period.InitialDate = InitialDate;
        period.FinalDate = FinalDate;
        period.InitialTime = InitialTime;
        period.FinalTime = FinalTime;
        return period;
    };
    TPlaybackTimePeriod unset;
    unset.SetDefaults();
    TPlaybackTimePeriod hourAgo = unset;
    hourAgo.SecondsAgo = 3600;
    // Date and time are weighed together: 23:00 to 01:00 plays because the final day is later, and
    // 01:00 to 23:00 a day back does not. Comparison is in whole seconds, so 14:00:00.000 to
    // 14:00:00.900 counts as no length at all.
    const struct {
        const char* Name;
        TPlaybackTimePeriod Period;
        bool Plays;
    } cases[] = {
        {"unset", unset, true},
        {"an hour back", hourAgo, true},
        {"one day", custom(day, day, -1, -1), true},
        {"a day before", custom(day, day - 1, -1, -1), false},
        {"14:00:00 to 14:05:00", custom(day, day, EncodeTime(14, 0, 0, 0), EncodeTime(14, 5, 0, 0)), true},
        {"14:05:00 to 14:00:00", custom(day, day, EncodeTime(14, 5, 0, 0), EncodeTime(14, 0, 0, 0)), false},
        {"the same second", custom(day, day, EncodeTime(14, 0, 0, 0), EncodeTime(14, 0, 0, 900)), false},
        {"one second", custom(day, day, EncodeTime(14, 0, 0, 0), EncodeTime(14, 0, 1, 0)), true},
        {"over midnight", custom(day, day + 1, EncodeTime(23, 0, 0, 0), EncodeTime(1, 0, 0, 0)), true},
        {"a day back, a later hour", custom(day, day - 1, EncodeTime(1, 0, 0, 0), EncodeTime(23, 0, 0, 0)),
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeriodEndsAfterStart(c.Period), c.Plays) << c.Name;
}

// A new session plays from the first moment of its period, whatever was shown before.
TEST(MediaPlayerRules, ANewSessionPlaysFromTheStartOfItsPeriod) {
    // The current time is a fixed argument, so the preset has an exact answer: 12:30 less 3600
    // seconds is 11:30.
    const TDateTime now = EncodeDateTime(2026, 3, 2, 12, 30, 0, 0);
    TPlaybackTimePeriod unset;
    unset.SetDefaults();
    TPlaybackTimePeriod hourAgo = unset;
    hourAgo.SecondsAgo = 3600;
    TPlaybackTimePeriod days = unset;
    days.InitialDate = EncodeDate(2026, 3, 1);
    days.FinalDate = EncodeDate(2026, 3, 2);
    // Copied from the dates-only period, so the added times alone move the expected start from
    // midnight to 12:00:10 on the first day.
    TPlaybackTimePeriod window = days;
    window.InitialTime = EncodeTime(12, 0, 10, 0);
    window.FinalTime = EncodeTime(12, 0, 40, 0);
    const struct {
        const char* Name;
        const TPlaybackTimePeriod& Period;
        TDateTime Start;
    } cases[] = {
        {"unset", unset, 0},
        {"an hour back", hourAgo, EncodeDateTime(2026, 3, 2, 11, 30, 0, 0)},
        {"days", days, EncodeDate(2026, 3, 1)},
        {"days with times", window, EncodeDateTime(2026, 3, 1, 12, 0, 10, 0)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PeriodPlayStart(c.Period, now), c.Start, 1e-9) << c.Name;
}
