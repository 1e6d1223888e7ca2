/*
 * Runs real searches over small vaults of grey JPEG pictures and compares everything reported with
 * values worked out by hand. A test first writes and opens a recording, then runs a thread over a
 * period with a clock of its choice, while a TReports object gathers the handler calls for
 * checking once the thread has finished. The clock decides how often progress and items appear:
 * the fixture's own is not advanced by the tests and leaves just the closing progress, the rushing
 * one triggers a report at each chance.
 */
#include "playback/search/PlaybackMotionSearchThread.h"

#include "foundation/threads/FakeClock.h"
#include "foundation/util/WholeSeconds.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "playback/search/MotionSearchTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

using namespace motiontest;

namespace {

constexpr std::uint8_t Base = 100;
constexpr std::uint8_t Changed = 200;

// A clock that moves 1001 ms every time it is read, so every "more than a second since" test
// passes: each record reports progress and every item is reported as soon as it can be.
class TRushingClock final : public TClock {
public:
    // The step is in nanoseconds, and 1001 ms rather than 1000 because the search asks for
    // strictly more than its interval of 1000 ms.
    TClockTime Now() const override { return TClockTime(now_ += 1001'000'000); }
    void WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, TClockTime) const override {}

private:
    // Mutable because Now is const yet moves the time on.
    mutable std::atomic<std::int64_t> now_{0};
};

// What the search reported, in order.
class TReports : public TObject {
public:
    void MotionData(TObject*, const TPlaybackMotionSearchData& Data) {
        // The handlers run on the search thread. The tests read the lists without the lock, which
        // holds only because they wait for the thread first.
        std::lock_guard Guard(lock_);
        Items.push_back(Data);
    }
    void Progress(TObject*, const TPlaybackMotionSearchProgress& P) {
        std::lock_guard Guard(lock_);
        Progresses.push_back(P);
        // Terminating from inside the handler, on the search thread itself, sets the flag before
        // the loop looks at it again, so the record at which the search stops does not depend on
        // timing.
        if (TerminateOnProgress)
            TerminateOnProgress->Terminate();
    }
    void Error(TObject*, std::int32_t Code) {
        std::lock_guard Guard(lock_);
        Errors.push_back(Code);
    }
    void Ended(TObject*) {
        std::lock_guard Guard(lock_);
        ++EndedCount;
        // Counted inside the handler, so it shows whether the sub-reader was given back before the
        // end was reported, not merely some time later. It stays -1 if no vault was set.
        SubReadersAtEnd = Vault ? Vault->Reader().SubReaderCount() : -1;
    }

    // Must be called before Start, and this object must outlive the thread, which calls back into
    // it.
    void Attach(TPlaybackMotionSearchThread& Thread) {
        Thread.OnMotionData = TMotionSearchDataEvent::Of<&TReports::MotionData>(this);
        Thread.OnProgress = TMotionSearchProgressEvent::Of<&TReports::Progress>(this);
        Thread.OnError = TMotionSearchErrorEvent::Of<&TReports::Error>(this);
        Thread.OnEnded = TNotifyEvent::Of<&TReports::Ended>(this);
    }

    std::vector<TPlaybackMotionSearchData> Items;
    std::vector<TPlaybackMotionSearchProgress> Progresses;
    std::vector<std::int32_t> Errors;
    int EndedCount = 0;
    int SubReadersAtEnd = -1;
    TMediaVault* Vault = nullptr;
    TSimpleThread* TerminateOnProgress = nullptr;

private:
    std::mutex lock_;
};

// An expected item: Levels holds one byte per second, and Frames the record indexes, each with a
// comma behind it.
struct TItem {
    TDateTime Start;
    TDateTime End;
    QByteArray Levels;
    QString Frames;
};

// Recording, or a test's own vault setup, must come before Search, which dereferences Vault.
class PlaybackMotionSearchThreadTest : public ::testing::Test {
protected:
    void SetUp() override { RebindCodecLibraries(); }

    QString Root() const { return Dir.path() + QStringLiteral("/Cam1/Video"); }

    // Writes the records and opens a vault on them, its reader open on the whole day.
    TMediaVault& Recording(const std::vector<TRecordSpec>& Records, const QString& Password = QString()) {
        EXPECT_TRUE(WriteVideoVault(Root(), Records, Password));
        Vault = std::make_unique<TMediaVault>(mkVideo, Root(), nullptr);
        if (!Password.isEmpty())
            Vault->Encryption().Initialize(Password, ciAES, hiSHA256);
        // Finding every record makes a record's position in the list its index in the vault, which
        // the expected index strings rely on.
        EXPECT_EQ(Vault->Reader().Open(WholeDay()), std::int64_t(Records.size()));
        return *Vault;
    }

    // Runs one search to its end over the period; Reports receives what it reported.
    void Search(TReports& Reports, TDateTime From, TDateTime To, const TClock& Clock) {
        TPlaybackMotionSearchConfigData Config;
        Config.InitialTime = From;
        Config.FinalTime = To;
        Config.Sensitivity = 80;
        // Set before the thread starts, since the Ended handler reads it on the search thread.
        Reports.Vault = Vault.get();
        TPlaybackMotionSearchThread Thread(*Vault, QString(), Config, Clock);
        Reports.Attach(Thread);
        Thread.Start();
        // Without this wait the destructor at the end of the scope would terminate the search
        // before it was done.
        Thread.WaitFor();
    }

    static void ExpectItems(const TReports& Reports, const std::vector<TItem>& Expected) {
        // Stops this helper on a wrong count, so the loop below cannot index past the reported
        // items.
        ASSERT_EQ(Reports.Items.size(), Expected.size());
        for (std::size_t i = 0; i < Expected.size(); ++i) {
            const TPlaybackMotionSearchData& Got = Reports.Items[i];
            EXPECT_EQ(Got.StartTime, Expected[i].Start) << i;
            EXPECT_EQ(Got.EndTime, Expected[i].End) << i;
            EXPECT_EQ(Got.MotionData, Expected[i].Levels) << i;
            EXPECT_EQ(Got.MotionFrames, Expected[i].Frames) << i;
        }
    }

    // Every item holds one level per second of its span, counted as the timeline counts them.
    static void ExpectTimelineLengths(const TReports& Reports) {
        // From 10:00:00.2 to 10:00:01.3 is only 1.1 seconds but touches two whole seconds, so two
        // levels are expected.
        for (const TPlaybackMotionSearchData& Item : Reports.Items)
            EXPECT_EQ(Item.MotionData.size(),
                      SecondsInclusive(WholeSecond(Item.StartTime), WholeSecond(Item.EndTime)));
    }

    // Declared before Vault and therefore destroyed after it, so the vault is gone before its
    // folder is removed.
    QTemporaryDir Dir;
    std::unique_ptr<TMediaVault> Vault;
    TFakeClock Clock;
};

// 26 x 26 pixels: 169 samples, level 20; 32 x 16 pixels: 128 samples, level 15.
const TBlock Level20{100, 100, 26, 26, Changed};
const TBlock Level15{300, 300, 32, 16, Changed};

// The picture changes once, at second MotionAt, and then stays changed, so just one record shows
// motion. A MotionAt at or beyond Seconds gives a recording without any. Seconds may not exceed
// 60, as it fills the seconds field of one minute.
std::vector<TRecordSpec> EverySecond(int Seconds, int MotionAt) {
    const QByteArray Plain = GreyJpeg(640, 480, Base);
    const QByteArray Moved = GreyJpeg(640, 480, Base, {Level20});
    std::vector<TRecordSpec> Records;
    for (int s = 0; s < Seconds; ++s)
        Records.push_back({At(10, 0, s), s < MotionAt ? Plain : Moved});
    return Records;
}

// 10:00:00.2 without motion, 10:00:00.7 at level 20, 10:00:01.3 at level 15 and 10:00:03.0
// without motion.
std::vector<TRecordSpec> SecondStepRecords() {
    const QByteArray Plain = GreyJpeg(640, 480, Base);
    const QByteArray First = GreyJpeg(640, 480, Base, {Level20});
    // Keeps the first block, so the step from the previous picture is the second block alone;
    // dropping it would count as a change too.
    const QByteArray Second = GreyJpeg(640, 480, Base, {Level20, Level15});
    // The last record repeats the picture before it, which gives it level 0.
    return {{At(10, 0, 0, 200), Plain},
            {At(10, 0, 0, 700), First},
            {At(10, 0, 1, 300), Second},
            {At(10, 0, 3, 0), Second}};
}

TEST_F(PlaybackMotionSearchThreadTest, ProgressCountsEveryRecordAndPeriodsWithoutRecordsEndAtOnce) {
    // Records at 10:00:00 to 10:00:02 and 10:00:10 to 10:00:12.
    const QByteArray Plain = GreyJpeg(64, 48, Base);
    std::vector<TRecordSpec> Records;
    for (int s : {0, 1, 2, 10, 11, 12})
        Records.push_back({At(10, 0, s), Plain});
    Recording(Records);
    struct Case {
        TDateTime From;
        TDateTime To;
        std::int64_t Frames; // 0: no progress at all
        const char* What;
    };
    // Across the gap, the records at seconds 1, 2, 10 and 11 make 4. Inside it, the start finds
    // index 3 and the end index 2, so First lies after Last. Before and after the recording, both
    // ends clamp to one record, which its timestamp then rules out.
    const Case Cases[] = {
        {At(9, 0, 0), At(11, 0, 0), 6, "every record"},
        {At(10, 0, 1), At(10, 0, 1, 500), 1, "one record"},
        {At(10, 0, 1), At(10, 0, 11), 4, "across the gap"},
        {At(10, 1, 0), At(10, 2, 0), 0, "after the last record"},
        {At(9, 0, 0), At(9, 59, 0), 0, "before the first record"},
        {At(10, 0, 5), At(10, 0, 8), 0, "inside the gap"},
        {At(10, 0, 11), At(10, 0, 1), 0, "start after end"},
    };
    for (const Case& C : Cases) {
        TReports R;
        Search(R, C.From, C.To, Clock);
        EXPECT_EQ(R.EndedCount, 1) << C.What;
        EXPECT_TRUE(R.Errors.empty()) << C.What;
        if (C.Frames == 0) {
            EXPECT_TRUE(R.Progresses.empty()) << C.What;
            EXPECT_TRUE(R.Items.empty()) << C.What;
            continue;
        }
        // Time stands still on this clock, so no interval passes and only the closing progress
        // arrives.
        ASSERT_EQ(R.Progresses.size(), 1u) << C.What;
        EXPECT_EQ(R.Progresses.back().AnalyzedFrames, C.Frames) << C.What;
        EXPECT_EQ(R.Progresses.back().TotalFrames, C.Frames) << C.What;
    }
}

TEST_F(PlaybackMotionSearchThreadTest, SubReaderIsReleasedWhenTheSearchEnds) {
    // Motion would come at second 99, so these three records hold none.
    Recording(EverySecond(3, 99));
    TMediaVaultReader& Reader = Vault->Reader();
    // A search that runs to its end gives its reader back before it reports the end.
    TReports Ran;
    Search(Ran, At(9, 0, 0), At(11, 0, 0), Clock);
    EXPECT_EQ(Ran.SubReadersAtEnd, 0);
    EXPECT_EQ(Reader.SubReaderCount(), 0);
    {
        TPlaybackMotionSearchConfigData Config;
        // The constructor alone takes a sub-reader; leaving the block runs the destructor, which
        // has to give it back although Execute never ran.
        TPlaybackMotionSearchThread NeverStarted(*Vault, QString(), Config, Clock);
        EXPECT_EQ(Reader.SubReaderCount(), 1);
    }
    EXPECT_EQ(Reader.SubReaderCount(), 0);
}

TEST_F(PlaybackMotionSearchThreadTest, ItemsCoverConsecutiveSecondsAndAGapStartsANewOne) {
    // 00.7 and 01.3 lie in neighbouring seconds although less than a second apart; 03.0 is two
    // whole seconds after 01.3.
    Recording(SecondStepRecords());
    TReports R;
    Search(R, At(9, 0, 0), At(11, 0, 0), Clock);
    // Second 0 holds levels 0 and 20 and keeps 20 (0x14); second 1 holds 15 (0x0F). The record at
    // 03.0 has no motion but lies 2 seconds after the last one, so it stays in the group and keeps
    // its index.
    ExpectItems(R,
                {{At(10, 0, 0, 200), At(10, 0, 1, 300), QByteArray("\x14\x0F", 2), QStringLiteral("0,1,2,")},
                 {At(10, 0, 3, 0), At(10, 0, 3, 0), QByteArray(1, '\0'), QStringLiteral("3,")}});
    ExpectTimelineLengths(R);
}

TEST_F(PlaybackMotionSearchThreadTest,
       MotionGroupIndexesFramesAroundMotionAndTheLastPendingRecordsAreDropped) {
    // Records every second from 10:00:00 to 10:00:20; the picture changes once, at 10:00:10.
    Recording(EverySecond(21, 10));
    TReports R;
    Search(R, At(9, 0, 0), At(11, 0, 0), Clock);
    // 10:00:07 to 10:00:13 carry their indexes; 10:00:14 ends the group, and 10:00:17 to 10:00:20
    // still wait for motion when the search ends.
    QByteArray Levels(17, '\0');
    // The position is the second within the recording. Records 0 to 6 and 14 to 16 add levels
    // without indexes, because each grew 4 seconds old while waiting: record 14 leaves the queue
    // when record 18 arrives.
    Levels[10] = char(20);
    ExpectItems(R, {{At(10, 0, 0), At(10, 0, 16), Levels, QStringLiteral("7,8,9,10,11,12,13,")}});
    ExpectTimelineLengths(R);
    ASSERT_EQ(R.Progresses.size(), 1u);
    EXPECT_EQ(R.Progresses[0].AnalyzedFrames, 21);
    EXPECT_EQ(R.Progresses[0].TotalFrames, 21);
    EXPECT_EQ(R.EndedCount, 1);
}

TEST_F(PlaybackMotionSearchThreadTest, OneSecondOfWallTimeReportsTheItemAndTheProgress) {
    Recording(SecondStepRecords());
    const TRushingClock Rushing;
    TReports R;
    Search(R, At(9, 0, 0), At(11, 0, 0), Rushing);
    // The first record only opens an item; the second joins it in the same second and sends it
    // off. The record at 01.3 opens the next one, and the gap before 03.0 sends that off and then
    // the new item at once.
    ExpectItems(R, {{At(10, 0, 0, 200), At(10, 0, 0, 700), QByteArray(1, char(20)), QStringLiteral("0,1,")},
                    {At(10, 0, 1, 300), At(10, 0, 1, 300), QByteArray(1, char(15)), QStringLiteral("2,")},
                    {At(10, 0, 3, 0), At(10, 0, 3, 0), QByteArray(1, '\0'), QStringLiteral("3,")}});
    ExpectTimelineLengths(R);
    std::vector<std::int64_t> Analyzed;
    for (const TPlaybackMotionSearchProgress& P : R.Progresses) {
        Analyzed.push_back(P.AnalyzedFrames);
        EXPECT_EQ(P.TotalFrames, 4);
    }
    // The last record reports 4 through the interval, and the closing progress repeats it.
    EXPECT_EQ(Analyzed, (std::vector<std::int64_t>{1, 2, 3, 4, 4}));
}

TEST_F(PlaybackMotionSearchThreadTest, TerminationStopsBeforeTheNextRecordWithoutEnding) {
    Recording(EverySecond(6, 3));
    TPlaybackMotionSearchConfigData Config;
    Config.InitialTime = At(9, 0, 0);
    Config.FinalTime = At(11, 0, 0);
    Config.Sensitivity = 80;
    // Needed so that progress is already reported after the first record, which is where the
    // handler terminates the thread.
    const TRushingClock Rushing;
    TReports Reports;
    {
        TPlaybackMotionSearchThread Thread(*Vault, QString(), Config, Rushing);
        Reports.Attach(Thread);
        Reports.TerminateOnProgress = &Thread;
        Thread.Start();
        // The search has to stop through the handler's call, so it is waited for before the
        // destructor could terminate it.
        Thread.WaitFor();
    }
    ASSERT_FALSE(Reports.Progresses.empty());
    // Holds for the closing progress too: the loop left after one record, so that report also
    // counts 1.
    EXPECT_EQ(Reports.Progresses.back().AnalyzedFrames, 1);
    EXPECT_EQ(Reports.EndedCount, 0);
    EXPECT_EQ(Vault->Reader().SubReaderCount(), 0);
}

TEST_F(PlaybackMotionSearchThreadTest, UnreadableRecordsEndTheSearchWithTheirError) {
    struct Case {
        const char* What;
        QString WritePassword;
        QString ReadPassword;
        bool Truncate;
        std::int32_t Code;
    };
    const Case Cases[] = {
        {"data file cut short", QString(), QString(), true, MotionSearchReadError},
        {"wrong password", QStringLiteral("pass-1"), QStringLiteral("pass-2"), false,
         MotionSearchDecryptionError},
    };
    for (const Case& C : Cases) {
        // Clears the previous case's recording so that the five new records are all the vault
        // contains.
        QDir(Root()).removeRecursively();
        ASSERT_TRUE(WriteVideoVault(Root(), EverySecond(5, 2), C.WritePassword)) << C.What;
        if (C.Truncate) {
            const QStringList Data = QDir(Root() + QStringLiteral("/Dados")).entryList(QDir::Files);
            ASSERT_EQ(Data.size(), 1) << C.What;
            QFile File(Root() + QStringLiteral("/Dados/") + Data[0]);
            // Half of the data is lost while the vault still lists all its records, as the count
            // checked below shows, so the failure appears only when the search reads one.
            ASSERT_TRUE(File.resize(File.size() / 2)) << C.What;
        }
        Vault = std::make_unique<TMediaVault>(mkVideo, Root(), nullptr);
        if (!C.ReadPassword.isEmpty())
            Vault->Encryption().Initialize(C.ReadPassword, ciAES, hiSHA256);
        // Opening succeeds with the wrong password as well, which leaves the error to the search.
        ASSERT_EQ(Vault->Reader().Open(WholeDay()), 5) << C.What;
        TReports R;
        Search(R, At(9, 0, 0), At(11, 0, 0), Clock);
        EXPECT_EQ(R.Errors, std::vector<std::int32_t>{C.Code}) << C.What;
        EXPECT_EQ(R.EndedCount, 1) << C.What;
        // Neither the closing progress nor the item being built follows an error.
        EXPECT_TRUE(R.Progresses.empty()) << C.What;
        EXPECT_TRUE(R.Items.empty()) << C.What;
        EXPECT_EQ(R.SubReadersAtEnd, 0) << C.What;
        // Lets go of the vault before the next case deletes its folder.
        Vault.reset();
    }
}

} // namespace
