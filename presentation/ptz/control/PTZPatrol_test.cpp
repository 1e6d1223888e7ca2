/*
 * Drives a patrol through fake time and checks which requests it raises, at which millisecond, and
 * which state changes it announces. Make builds the patrol, hooks recorders to its events and
 * starts it; a test then moves the clock, calls Pause, Resume or Stop, and compares the recorded
 * lists. The patrol's date-time follows the same clock as its timers, so a schedule boundary and a
 * timer tick can be placed to the second.
 */
#include "presentation/ptz/control/PTZPatrol.h"

#include "presentation/ptz/control/PTZTestSupport.h"
#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A request as text with its time since Make, so that one comparison covers order, content and
// timing; the stream operator makes a failed comparison readable.
struct TRequest {
    std::int64_t AtMs;
    QString What;
    friend bool operator==(const TRequest&, const TRequest&) = default;
    friend std::ostream& operator<<(std::ostream& out, const TRequest& r) {
        return out << r.AtMs << " " << r.What.toStdString();
    }
};

class PTZPatrol : public FakeTimeTest {
protected:
    void TearDown() override {
        // The patrol releases its shared timers in its destructor, so it goes before the base
        // fixture is torn down.
        patrol.reset();
        FakeTimeTest::TearDown();
    }
    // Makes and starts the patrol at `now`, recording its requests and state changes.
    void Make(const TCameraDataPTZPatrolData& data, TDateTime now = EncodeDateTime(2026, 3, 2, 10, 0, 0, 0)) {
        // Taken just before the patrol is made, so 0 ms in a request matches the date-time `now`.
        start = clock.Now();
        patrol = std::make_unique<TPTZPatrol>(data, 7, FakeDateTime(now));
        patrol->OnGoPreset = [this](TObject*, int VCam, int Preset, int Speed) {
            requests.push_back(
                {Elapsed(), QStringLiteral("preset %1 at %2 on %3").arg(Preset).arg(Speed).arg(VCam)});
        };
        patrol->OnPattern = [this](TObject*, int VCam, TPTZPatternOperation Operation, int Pattern) {
            requests.push_back({Elapsed(), QStringLiteral("%1 pattern %2 on %3")
                                               .arg(Operation == tptzpStart ? "start" : "stop")
                                               .arg(Pattern)
                                               .arg(VCam)});
        };
        patrol->OnStateChange.Subscribe(TNotifyEvent::Of<&PTZPatrol::StateChanged>(this));
        // Last, because a scheme in force at once raises its first request inside Start, before
        // any timer has fired.
        patrol->Start();
    }
    // SetState stores the new state before it notifies, so State() already gives the value
    // announced.
    void StateChanged(TObject*) { states.push_back(patrol->State()); }
    // Moves the clock a second per engine tick, for long stretches of whole seconds.
    void RunBySeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            // The clock moves before the tick, so a timer due at this second fires in this pass
            // and its request is stamped with the same second.
            clock.Advance(std::chrono::seconds(1));
            SharedTimerEngine()->Tick();
            QCoreApplication::processEvents();
        }
    }
    std::int64_t Elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start).count();
    }

    TClockTime start = clock.Now();
    std::unique_ptr<TPTZPatrol> patrol;
    std::vector<TRequest> requests;
    std::vector<TPTZPatrolState> states;
};

const QString kRonda = QStringLiteral("Ronda");

} // namespace

// The schedule spells the scheme's name in another case: the tour keeps its rhythm.
TEST_F(PTZPatrol, ATourSkipsBadPresetsAndDwellsIntervalPlusMoveTime) {
    // Each entry is preset, dwell, speed. The second falls to its negative number and the third to
    // its zero dwell, which leaves preset 5 alone, repeating every 10 + 3 = 13 s. The schedule
    // checks at 10, 20 and 30 s must not restart it.
    const QByteArray tour = PresetTour({{5, 10, 40}, {-1, 10, 100}, {7, 0, 100}});
    Make(ActivePatrol(SchemeList({PresetScheme(kRonda, 1, tour, 3)}),
                      AllDaySchedule(QStringLiteral("rONDA"))));
    RunBySeconds(30);
    EXPECT_EQ(requests, std::vector<TRequest>({{0, "preset 5 at 40 on 7"},
                                               {13000, "preset 5 at 40 on 7"},
                                               {26000, "preset 5 at 40 on 7"}}));
    EXPECT_EQ(patrol->State(), ppPlaying);
    EXPECT_EQ(patrol->Presets().Count(), 1);
    EXPECT_EQ(states, std::vector<TPTZPatrolState>({ppPlaying}));
}

TEST_F(PTZPatrol, ResumingATourRequestsThePresetWhereItWasPaused) {
    const QByteArray tour = PresetTour({{1, 2, 100}, {2, 2, 100}});
    Make(ActivePatrol(SchemeList({PresetScheme(kRonda, 1, tour, 0)}), AllDaySchedule(kRonda), 5));
    // Preset 2 was requested at 2 s, so the pause at 3 s falls in the middle of its dwell. The
    // resume at 3 + 5 = 8 s requests it again, and the tour wraps to preset 1 at 10 s.
    RunBySeconds(3);
    patrol->Pause(true);
    EXPECT_EQ(patrol->State(), ppPaused);
    RunBySeconds(8);
    EXPECT_EQ(requests, std::vector<TRequest>({{0, "preset 1 at 100 on 7"},
                                               {2000, "preset 2 at 100 on 7"},
                                               {8000, "preset 2 at 100 on 7"},
                                               {10000, "preset 1 at 100 on 7"}}));
    EXPECT_EQ(states, std::vector<TPTZPatrolState>({ppPlaying, ppPaused, ppPlaying}));
}

TEST_F(PTZPatrol, APatternSchemeStopsOnPauseAndStartsOnResume) {
    Make(ActivePatrol(SchemeList({PatternScheme(kRonda, 2, 4)}), AllDaySchedule(kRonda)));
    patrol->Pause(true);
    // The pattern starts again but the change is silent, so the list of states ends at ppPaused
    // while State() gives ppPlaying.
    patrol->Resume(false);
    EXPECT_EQ(requests,
              std::vector<TRequest>(
                  {{0, "start pattern 4 on 7"}, {0, "stop pattern 4 on 7"}, {0, "start pattern 4 on 7"}}));
    EXPECT_EQ(states, std::vector<TPTZPatrolState>({ppPlaying, ppPaused}));
    EXPECT_EQ(patrol->State(), ppPlaying);
}

TEST_F(PTZPatrol, AResumeTimeOfZeroMeansAMinute) {
    // A 0 here still sets ResumeAfterTime; the patrol's constructor turns the 0 into 60 s.
    Make(ActivePatrol(SchemeList({PatternScheme(kRonda, 2, 4)}), AllDaySchedule(kRonda), 0));
    patrol->Pause(true);
    requests.clear();
    // 59 s and 990 ms bring the clock to 59990 ms, just short of the minute; the last 10 ms
    // complete it.
    RunBySeconds(59);
    Run(990);
    EXPECT_EQ(patrol->State(), ppPaused);
    Run(10);
    EXPECT_EQ(requests, std::vector<TRequest>({{60000, "start pattern 4 on 7"}}));
    EXPECT_EQ(patrol->State(), ppPlaying);
}

TEST_F(PTZPatrol, WithoutResumeTimeAPauseLastsUntilTheScheduleChangesScheme) {
    const QByteArray schemes =
        SchemeList({PatternScheme(QStringLiteral("Manha"), 1, 1), PatternScheme(kRonda, 2, 2)});
    // "Manha" until noon, "Ronda" after.
    Make(ActivePatrol(schemes, EveryDaySchedule({{0, 143, QStringLiteral("Manha")}, {144, 287, kRonda}})),
         EncodeDateTime(2026, 3, 2, 11, 59, 45, 0));
    // The default of -1 seconds leaves ResumeAfterTime false, so no resume timer runs. Slot 144
    // begins at 144 * 5 = 720 minutes, which is noon: the check at 10 s (11:59:55) still reads
    // "Manha" and the one at 20 s (12:00:05) reads "Ronda".
    patrol->Pause(true);
    RunBySeconds(10);
    EXPECT_EQ(patrol->State(), ppPaused);
    RunBySeconds(10);
    // Pattern 1 is stopped twice: once by the pause, and again at 20 s because Stop goes through
    // Pause even when the patrol is already paused.
    EXPECT_EQ(requests, std::vector<TRequest>({{0, "start pattern 1 on 7"},
                                               {0, "stop pattern 1 on 7"},
                                               {20000, "stop pattern 1 on 7"},
                                               {20000, "start pattern 2 on 7"}}));
    EXPECT_EQ(patrol->CurrentScheme().Number, 2);
    EXPECT_EQ(states, std::vector<TPTZPatrolState>({ppPlaying, ppPaused, ppPlaying}));
}

TEST_F(PTZPatrol, AnUnknownSchemeStopsThePatrolAndTheCheckRepeatsEvery10Seconds) {
    const QByteArray tour = PresetTour({{3, 5, 100}});
    // "Ronda" until noon, then a name no scheme has, then "Ronda" again from 12:05.
    Make(ActivePatrol(
             SchemeList({PresetScheme(kRonda, 1, tour, 0)}),
             EveryDaySchedule({{0, 143, kRonda}, {144, 144, QStringLiteral("Outra")}, {145, 287, kRonda}})),
         EncodeDateTime(2026, 3, 2, 11, 59, 55, 0));
    // The check at 10 s falls at 12:00:05, inside slot 144, whose name matches no scheme.
    RunBySeconds(10);
    EXPECT_EQ(patrol->State(), ppStopped);
    EXPECT_EQ(patrol->CurrentScheme().Number, -1);
    requests.clear();
    // 12:00:05 to 12:04:55: stopped, checked every 10 s.
    RunBySeconds(290);
    EXPECT_TRUE(requests.empty());
    // The check at 310 s falls at 12:05:05, in slot 145, and starts the tour afresh.
    RunBySeconds(10);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (TRequest{310000, "preset 3 at 100 on 7"}));
    // Two ppPlaying in a row: the schedule stops a scheme without notifying, so the stop between
    // them is not recorded.
    EXPECT_EQ(states, std::vector<TPTZPatrolState>({ppPlaying, ppPlaying}));
}

TEST_F(PTZPatrol, PauseWithoutASchemeChangesNothing) {
    Make(ActivePatrol(SchemeList({PatternScheme(kRonda, 2, 4)}), AllDaySchedule(QStringLiteral("Nenhum"))));
    patrol->Pause(true);
    // Each check finds the unknown name and calls Stop, which has no scheme to pause and no state
    // to change.
    RunBySeconds(70);
    EXPECT_EQ(patrol->State(), ppStopped);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(states.empty());
}

TEST_F(PTZPatrol, AnInactivePatrolOrOneWithoutSchemesNeverStarts) {
    TCameraDataPTZPatrolData inactive =
        ActivePatrol(SchemeList({PatternScheme(kRonda, 2, 4)}), AllDaySchedule(kRonda));
    inactive.Active = false;
    Make(inactive);
    // Replaces the inactive patrol but keeps the same request list, so the final check covers both
    // patrols.
    Make(ActivePatrol(SchemeList({}), AllDaySchedule(kRonda)));
    RunBySeconds(20);
    EXPECT_TRUE(requests.empty());
}

TEST_F(PTZPatrol, StopHaltsTheScheduleUntilResume) {
    Make(ActivePatrol(SchemeList({PatternScheme(kRonda, 2, 4)}), AllDaySchedule(kRonda)));
    // Only ppStopped is announced, although Stop passes through ppPaused on the way.
    patrol->Stop(true);
    RunBySeconds(30);
    EXPECT_EQ(patrol->State(), ppStopped);
    // Resume with no scheme only lifts the halt; the next check starts the scheme again.
    patrol->Resume(true);
    // The schedule timer kept its 10 s rhythm during the halt, so the first check after the resume
    // at 30 s comes at 40 s.
    RunBySeconds(10);
    EXPECT_EQ(requests, std::vector<TRequest>({{0, "start pattern 4 on 7"},
                                               {0, "stop pattern 4 on 7"},
                                               {40000, "start pattern 4 on 7"}}));
    EXPECT_EQ(states, std::vector<TPTZPatrolState>({ppPlaying, ppStopped, ppPlaying}));
}
