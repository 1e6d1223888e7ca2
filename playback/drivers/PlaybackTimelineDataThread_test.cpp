/*
 * Drives the timeline job over small recordings written to a temporary folder and checks the
 * ranges, progress and end it reports. TTimelineScan owns the reader, a pool of one thread and the
 * job; its OnData handler queues the next pass, so one RunToEnd carries the scan to its end.
 * Scanning time is simulated: TSteppingClock advances by a fixed step at every reading, and
 * TTriggerClock uses a chosen reading as the moment to add records in the middle of a pass.
 * Handlers run on the pool thread, so they collect their results under a lock that RunToEnd also
 * takes while it waits.
 */
#include "playback/drivers/PlaybackTimelineDataThread.h"

#include "foundation/threads/TestEventLoop.h"
#include "playback/drivers/DriverTestRecordings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {

// A clock that moves on by Step at every reading: each record a pass examines costs Step of
// scanning time, without sleeping.
class TSteppingClock final : public TClock {
public:
    explicit TSteppingClock(std::chrono::milliseconds Step) : step_(Step) {}
    // The step is converted to the units of TClockTime, and the value returned already includes
    // it: with a step of 300 ms the first reading gives 300 ms and the fourth 1200 ms. The counter
    // is mutable because Now is const, and atomic because the job reads the clock on a pool thread
    // as well as at its creation.
    TClockTime Now() const override { return TClockTime(now_ += TClockTime(step_).count()); }
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   TClockTime) const override {
        // The deadline is ignored, since with a step of 0 this clock would not reach it. A real
        // wait of at most 1 ms returns control, so the caller can test its condition again.
        wake.wait_for(lock, std::chrono::milliseconds(1));
    }

private:
    std::chrono::milliseconds step_;
    mutable std::atomic<std::int64_t> now_{0};
};

// Holds copies of the values, because the object passed to OnData is valid for the call only.
struct TRange {
    TDateTime Start;
    TDateTime End;
    std::int32_t FrameType;
};

// Runs one timeline job over a camera folder to its end and keeps what it reported.
class TTimelineScan {
public:
    TTimelineScan(const QString& Folder, TDateTime From, TDateTime To, bool IdentifyFrameType, TClock& Clock)
        : vault_(mkVideo, Folder, nullptr), pool_(1, tpNormal, QStringLiteral("Timeline Test")) {
        // Opened before the job is created and subscribes to the reader, so this first opening is
        // not taken for a re-opening.
        vault_.Reader().Open(PeriodOf(From, To));
        job_ =
            std::make_unique<TPlaybackTimelineDataThread>(&vault_.Reader(), IdentifyFrameType, &pool_, Clock);
        job_->OnData = [this](const TPlaybackTimelineRecordingData& Data) {
            {
                std::lock_guard guard(lock_);
                Ranges.push_back({Data.StartTime, Data.EndTime, Data.FrameType});
                Reports.push_back(QStringLiteral("data"));
            }
            // Called after the guard's scope has closed, so lock_ is free when the next pass
            // reports. A pass emits at most one range, so without this call the scan would stop
            // after the first.
            job_->ResumeSearch();
        };
        job_->OnProgress = [this](std::int32_t Progress) {
            std::lock_guard guard(lock_);
            Reports.push_back(QString::number(Progress));
        };
        job_->OnEnded = [this] {
            std::lock_guard guard(lock_);
            Reports.push_back(QStringLiteral("end"));
            ++ended_;
        };
    }
    // lock_ and ended_ are declared after job_ and would be destroyed before it. Resetting the job
    // here waits out a running pass while everything its handlers use still exists.
    ~TTimelineScan() { job_.reset(); }

    // Ends is a total since construction, because ended_ is not reset: a test waiting for a second
    // end passes 2. The tests read Ranges and Reports without the lock afterwards, which relies on
    // the end being the last thing reported.
    bool RunToEnd(int Ends = 1) {
        job_->ResumeSearch();
        return Eventually([&] {
            std::lock_guard guard(lock_);
            return ended_ >= Ends;
        });
    }
    TMediaVault& Vault() { return vault_; }
    TPlaybackTimelineDataThread& Job() { return *job_; }

    std::vector<TRange> Ranges;
    std::vector<QString> Reports;

private:
    TMediaVault vault_;
    TWorkerThreadsScheduler pool_;
    std::unique_ptr<TPlaybackTimelineDataThread> job_;
    std::mutex lock_;
    int ended_ = 0;
};

std::vector<TTestFrame> TinyFrames(const std::vector<std::int32_t>& Types) {
    std::vector<TTestFrame> Frames;
    for (std::int32_t Type : Types)
        Frames.push_back({QByteArray(16, 'v'), Type});
    return Frames;
}

const TDateTime TimelineTen = EncodeDateTime(2021, 3, 1, 10, 0, 0, 0);

TEST(PlaybackTimelineDataThread, ContinuousSecondsGiveOneRangeAndTheEndReportsHundredOnce) {
    QTemporaryDir Dir;
    std::vector<TDateTime> Times;
    // Neighbours are 1000 ms apart and so lie in consecutive calendar seconds, which has to count
    // as continuous: 10:00:00 to 10:00:09 is one range.
    for (int i = 0; i < 10; ++i)
        Times.push_back(IncMilliSecond(TimelineTen, i * 1000));
    ASSERT_TRUE(WriteFramesAt(Dir.path(), mkVideo, TinyFrames(std::vector<std::int32_t>(10, 300)), Times));
    // A step of 0 keeps the scanning time at zero, so the one-second limit cuts nothing. The clock
    // is declared before Scan because the job keeps a reference to it and must be destroyed first.
    TSteppingClock Clock(std::chrono::milliseconds(0));
    TTimelineScan Scan(Dir.path(), IncMilliSecond(TimelineTen, -60000), IncMilliSecond(TimelineTen, 60000),
                       false, Clock);
    ASSERT_TRUE(Scan.RunToEnd());

    ASSERT_EQ(Scan.Ranges.size(), 1u);
    EXPECT_EQ(Scan.Ranges[0].Start, Times.front());
    EXPECT_EQ(Scan.Ranges[0].End, Times.back());
    // The last range reports 100, then the end repeats it once before ending.
    EXPECT_EQ(Scan.Reports, (std::vector<QString>{"100", "data", "100", "end"}));
}

TEST(PlaybackTimelineDataThread, RangesAreCutAtGapsAndAfterOneSecondOfScanning) {
    struct TCase {
        const char* Name;
        std::vector<int> OffsetsMs;
        int StepMs;
        std::vector<std::pair<int, int>> Expected; // first and last record of each range
    };
    const std::vector<TCase> Cases = {
        // 10:00:00.9 then 10:00:02.1: two calendar seconds apart although 1.2 s.
        {"calendar second gap", {0, 900, 2100, 2900}, 0, {{0, 1}, {2, 3}}},
        {"whole gap", {0, 1000, 2000, 9000, 10000}, 0, {{0, 2}, {3, 4}}},
        // Each reading of the clock costs 300 ms: a range is cut once a second has passed.
        {"scan time", {0, 100, 200, 300, 400, 500, 600, 700, 800}, 300, {{0, 2}, {3, 6}, {7, 8}}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QTemporaryDir Dir;
        std::vector<TDateTime> Times;
        for (int Offset : Case.OffsetsMs)
            Times.push_back(IncMilliSecond(TimelineTen, Offset));
        ASSERT_TRUE(WriteFramesAt(Dir.path(), mkVideo,
                                  TinyFrames(std::vector<std::int32_t>(Times.size(), 300)), Times));
        // With 300 ms steps, the reading at creation gives 300 and those for records 0 to 3 give
        // 600, 900, 1200 and 1500. Record 3 comes 1200 ms after creation, so the first range ends
        // at record 2. Record 7 comes 1200 ms after that cut, so the second range holds records 3
        // to 6.
        TSteppingClock Clock{std::chrono::milliseconds(Case.StepMs)};
        TTimelineScan Scan(Dir.path(), IncMilliSecond(TimelineTen, -60000),
                           IncMilliSecond(TimelineTen, 60000), false, Clock);
        ASSERT_TRUE(Scan.RunToEnd());
        // The sizes must agree before the loop below indexes Ranges. A failed ASSERT leaves the
        // whole test, so the cases after it do not run.
        ASSERT_EQ(Scan.Ranges.size(), Case.Expected.size());
        for (std::size_t i = 0; i < Case.Expected.size(); ++i) {
            EXPECT_EQ(Scan.Ranges[i].Start, Times[std::size_t(Case.Expected[i].first)]) << i;
            EXPECT_EQ(Scan.Ranges[i].End, Times[std::size_t(Case.Expected[i].second)]) << i;
        }
        for (const QString& Report : Scan.Reports) {
            if (Report != "data" && Report != "end") {
                EXPECT_LE(Report.toInt(), 100);
            }
        }
    }
}

TEST(PlaybackTimelineDataThread, IdentifyingFrameTypesSplitsAtEveryChange) {
    QTemporaryDir Dir;
    std::vector<TDateTime> Times;
    for (int i = 0; i < 6; ++i)
        Times.push_back(IncMilliSecond(TimelineTen, i * 200));
    // The records are 200 ms apart, so time cuts nothing here. The type changes at indexes 2 and
    // 5, which gives the ranges 0 to 1, 2 to 4 and 5 alone.
    ASSERT_TRUE(WriteFramesAt(Dir.path(), mkVideo, TinyFrames({300, 300, 1, 1, 1, 300}), Times));
    TSteppingClock Clock(std::chrono::milliseconds(0));
    TTimelineScan Scan(Dir.path(), IncMilliSecond(TimelineTen, -60000), IncMilliSecond(TimelineTen, 60000),
                       true, Clock);
    ASSERT_TRUE(Scan.RunToEnd());
    ASSERT_EQ(Scan.Ranges.size(), 3u);
    EXPECT_EQ(Scan.Ranges[0].FrameType, 300);
    EXPECT_EQ(Scan.Ranges[1].FrameType, 1);
    EXPECT_EQ(Scan.Ranges[1].Start, Times[2]);
    EXPECT_EQ(Scan.Ranges[1].End, Times[4]);
    EXPECT_EQ(Scan.Ranges[2].Start, Times[5]);
}

TEST(PlaybackTimelineDataThread, AnEndedScanResumesAtTheFirstNewRecordWhenTheReaderOpensAgain) {
    QTemporaryDir Dir;
    ASSERT_TRUE(
        WriteFrames(Dir.path(), mkVideo, TinyFrames(std::vector<std::int32_t>(5, 300)), TimelineTen, 5));
    TSteppingClock Clock(std::chrono::milliseconds(0));
    TTimelineScan Scan(Dir.path(), IncMilliSecond(TimelineTen, -60000), IncMilliSecond(TimelineTen, 600000),
                       false, Clock);
    ASSERT_TRUE(Scan.RunToEnd());
    ASSERT_EQ(Scan.Ranges.size(), 1u);

    // Two minutes after the first records, yet inside the period that reaches ten minutes past
    // them, so opening the same period again finds the new records.
    const TDateTime Later = IncMilliSecond(TimelineTen, 120000);
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, TinyFrames(std::vector<std::int32_t>(3, 300)), Later, 5));
    Scan.Vault().Reader().Open(
        PeriodOf(IncMilliSecond(TimelineTen, -60000), IncMilliSecond(TimelineTen, 600000)));
    ASSERT_TRUE(Scan.RunToEnd(2));
    ASSERT_EQ(Scan.Ranges.size(), 2u);
    EXPECT_EQ(Scan.Ranges[1].Start, Later) << "the second scan starts at the first new record";
}

// A clock that runs a procedure at one given reading: a pass reads it once per record.
class TTriggerClock final : public TClock {
public:
    TClockTime Now() const override {
        // The count is raised before the comparison, so the first reading is number 1 and the
        // default TriggerAt of 0 matches none. Equality makes the procedure run once, on the
        // thread that reads the clock.
        if (++readings_ == TriggerAt && Trigger)
            Trigger();
        return TClockTime(0);
    }
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   TClockTime) const override {
        wake.wait_for(lock, std::chrono::milliseconds(1));
    }
    int TriggerAt = 0;
    std::function<void()> Trigger;

private:
    mutable std::atomic<int> readings_{0};
};

TEST(PlaybackTimelineDataThread, RecordsAddedWhileTheLastPassRunsAreScannedToo) {
    // The reader opens again with new records while the pass that reaches the old end runs:
    // the job, still searching, is not resumed by the opening, so the pass must go on by itself.
    QTemporaryDir Dir;
    const TDateTime From = IncMilliSecond(TimelineTen, -60000);
    const TDateTime To = IncMilliSecond(TimelineTen, 3600000);
    ASSERT_TRUE(
        WriteFrames(Dir.path(), mkVideo, TinyFrames(std::vector<std::int32_t>(3, 300)), TimelineTen, 5));
    TTriggerClock Clock;
    TTimelineScan Scan(Dir.path(), From, To, false, Clock);
    // Readings: one at creation, then one per record; the fourth comes with the last old record.
    Clock.TriggerAt = 4;
    Clock.Trigger = [&] {
        WriteFrames(Dir.path(), mkVideo, TinyFrames(std::vector<std::int32_t>(2, 300)),
                    IncMilliSecond(TimelineTen, 10000), 5);
        Scan.Vault().Reader().Open(PeriodOf(From, To));
    };
    ASSERT_TRUE(Scan.RunToEnd());
    // Three old records and two new ones: the position counts on across the re-opening instead of
    // starting again.
    EXPECT_EQ(Scan.Job().Position(), 5);
    ASSERT_EQ(Scan.Ranges.size(), 2u);
    EXPECT_EQ(Scan.Ranges[1].Start, IncMilliSecond(TimelineTen, 10000));
}

TEST(PlaybackTimelineDataThread, PoolSizesAreClamped) {
    // Values on both sides of each limit: 0 is raised to 1, 64 stays and 65 is lowered to 64.
    const std::vector<std::pair<int, int>> Timeline = {{-5, 1}, {0, 1}, {3, 3}, {64, 64}, {65, 64}};
    for (const auto& [Value, Expected] : Timeline)
        EXPECT_EQ(ClampTimelineThreads(Value), Expected) << Value;
}

} // namespace
