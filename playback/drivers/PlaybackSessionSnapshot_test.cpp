#include "playback/drivers/PlaybackSessionSnapshot.h"

#include "foundation/threads/TestEventLoop.h"
#include "media/codecs/DisplayOrderTestSupport.h"
#include "playback/drivers/DriverTestRecordings.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

namespace {

const TDateTime SnapshotTen = EncodeDateTime(2021, 3, 1, 10, 0, 0, 0);

struct TSnapshotAnswer {
    TPlaybackSessionSnapshotErrorCode Code;
    std::int32_t ID;
    TDateTime Time;
    QByteArray Jpeg;
};

// A vault opened over a camera folder and a snapshot service whose answers are kept.
class TSnapshotFixture {
public:
    explicit TSnapshotFixture(const QString& Folder) : Vault(mkVideo, Folder, nullptr) {
        Vault.Reader().Open(
            PeriodOf(IncMilliSecond(SnapshotTen, -600000), IncMilliSecond(SnapshotTen, 600000)));
        Service.OnSnapshot = [this](TPlaybackSessionSnapshotErrorCode Code, std::int32_t ID, TDateTime Time,
                                    const QByteArray& Data) {
            std::lock_guard guard(lock_);
            answers_.push_back({Code, ID, Time, Data});
        };
    }
    ~TSnapshotFixture() { Service.ClearPendingSnapshots(); }

    std::size_t Count() {
        std::lock_guard guard(lock_);
        return answers_.size();
    }
    // Waits for Count answers (as long as answers keep coming: the machine may be busy).
    std::vector<TSnapshotAnswer> Await(std::size_t Count) {
        for (std::size_t Seen = this->Count(); !Eventually([&] { return this->Count() >= Count; });) {
            const std::size_t Now = this->Count();
            if (Now == Seen) {
                ADD_FAILURE() << "answers stopped at " << Now << " of " << Count;
                break;
            }
            Seen = Now;
        }
        std::lock_guard guard(lock_);
        return answers_;
    }
    TSnapshotAnswer Take(TDateTime Time, std::int32_t Width, std::int32_t Height) {
        const std::size_t Before = Count();
        Service.GetSnapshot(&Vault, 7, Time, Width, Height);
        std::vector<TSnapshotAnswer> All = Await(Before + 1);
        return All.empty() ? TSnapshotAnswer{srError, -1, 0, {}} : All.back();
    }

    TMediaVault Vault;
    TPlaybackSessionSnapshot Service;

private:
    std::mutex lock_;
    std::vector<TSnapshotAnswer> answers_;
};

// Files of the recordings folder this process holds open. Only those count: the process's other
// descriptors (decoder and pool threads, the test runner) come and go on their own.
int OpenFileCount(const QString& Folder) {
    const QString Root = QDir(Folder).canonicalPath() + QLatin1Char('/');
    const QDir Fds(QStringLiteral("/proc/self/fd"));
    int Count = 0;
    for (const QString& Fd : Fds.entryList(QDir::Files | QDir::System))
        if (QFile::symLinkTarget(Fds.filePath(Fd)).startsWith(Root))
            ++Count;
    return Count;
}

TEST(PlaybackSessionSnapshot, ShowsTheFirstFrameAtOrAfterTheTimeDecodedFromItsKeyFrame) {
    QTemporaryDir Dir;
    const std::vector<TTestFrame> Frames = NumberedFrames(160, 96, 30, 10);
    ASSERT_EQ(Frames.size(), 30u) << "no H.264 encoder";
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, Frames, SnapshotTen, 10));
    TSnapshotFixture Fixture(Dir.path());

    const std::vector<std::pair<int, int>> Cases = {{0, 0}, {1450, 15}, {2000, 20}, {2900, 29}, {-1500, 0}};
    for (const auto& [OffsetMs, Frame] : Cases) {
        SCOPED_TRACE(OffsetMs);
        const TSnapshotAnswer Answer = Fixture.Take(IncMilliSecond(SnapshotTen, OffsetMs), 160, 96);
        ASSERT_EQ(Answer.Code, srNone);
        EXPECT_EQ(Answer.ID, 7);
        EXPECT_EQ(ReadFrameNumber(Answer.Jpeg), Frame);
        EXPECT_EQ(MilliSecondsBetween(Answer.Time, IncMilliSecond(SnapshotTen, Frame * 100)), 0);
    }
}

// Recorded in decode order, the frames of a stream with B-frames show their pictures in another
// order: each snapshot is the located record's own picture. The leading B-frame of the second
// group (record 10) refers to the group before its key frame, so it has no picture of its own.
TEST(PlaybackSessionSnapshot, ShowsTheLocatedRecordsOwnPictureWhenTheDecoderReordersPictures) {
    QTemporaryDir Encoded;
    const std::vector<TTestFrame> Frames = NumberedBFrames(Encoded.path(), 160, 96, 20, 10, 1);
    ASSERT_EQ(Frames.size(), 20u) << "the ffmpeg command could not encode the stream";
    std::vector<QByteArray> Bytes;
    for (const TTestFrame& Frame : Frames)
        Bytes.push_back(Frame.Bytes);
    const std::vector<int> Shown = MPEG4DisplayPositions(Bytes);
    ASSERT_EQ(MPEG4PictureType(Bytes[10]), 'B');
    QTemporaryDir Dir;
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, Frames, SnapshotTen, 10));
    TSnapshotFixture Fixture(Dir.path());
    for (int Index = 0; Index < 20; ++Index) {
        SCOPED_TRACE(Index);
        const TSnapshotAnswer Answer = Fixture.Take(IncMilliSecond(SnapshotTen, Index * 100), 160, 96);
        if (Index == 10) {
            EXPECT_EQ(Answer.Code, srError);
            continue;
        }
        ASSERT_EQ(Answer.Code, srNone);
        EXPECT_EQ(ReadFrameNumber(Answer.Jpeg), Shown[std::size_t(Index)]);
    }
}

TEST(PlaybackSessionSnapshot, KeepsTheAspectRatioWhenOnlyTheWidthIsGiven) {
    QTemporaryDir Dir;
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, NumberedFrames(1280, 720, 1, 0, 41), SnapshotTen, 1));
    TSnapshotFixture Fixture(Dir.path());
    const TSnapshotAnswer Answer = Fixture.Take(SnapshotTen, 320, -1);
    ASSERT_EQ(Answer.Code, srNone);
    QImage Image;
    ASSERT_TRUE(Image.loadFromData(Answer.Jpeg, "JPEG"));
    EXPECT_EQ(Image.size(), QSize(320, 180));
    EXPECT_EQ(ReadFrameNumber(Answer.Jpeg), 41);
}

TEST(PlaybackSessionSnapshot, AnswersNotFoundMoreThanTwoSecondsAwayAndErrorForAnUnreadableFrame) {
    QTemporaryDir Dir;
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, NumberedFrames(64, 32, 10, 0), SnapshotTen, 10));
    // The data of the last frames is cut off, as on a copy that did not finish.
    const QStringList Data = QDir(Dir.path() + QStringLiteral("/Dados")).entryList({QStringLiteral("*.dar")});
    ASSERT_EQ(Data.size(), 1);
    QFile File(Dir.path() + QStringLiteral("/Dados/") + Data.front());
    ASSERT_TRUE(File.resize(File.size() / 2));
    TSnapshotFixture Fixture(Dir.path());

    struct TCase {
        int OffsetMs;
        TPlaybackSessionSnapshotErrorCode Code;
    };
    const std::vector<TCase> Cases = {
        {-5000, srSnapshotNotFound}, // 5 s before the first record
        {-3500, srSnapshotNotFound},
        {-1500, srNone},            // 1.5 s before it: near enough
        {4400, srSnapshotNotFound}, // after the last record (0.9 s): the last one, 3.5 s away
        {800, srError},             // its data cannot be read
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.OffsetMs);
        const TDateTime Time = IncMilliSecond(SnapshotTen, Case.OffsetMs);
        const TSnapshotAnswer Answer = Fixture.Take(Time, 64, 32);
        EXPECT_EQ(int(Answer.Code), int(Case.Code));
        if (Case.Code != srNone) {
            EXPECT_TRUE(Answer.Jpeg.isEmpty());
            EXPECT_EQ(Answer.Time, Time) << "a failed read answers with the requested time";
        }
    }
    EXPECT_THROW(Fixture.Service.GetSnapshot(nullptr, 1, SnapshotTen, 10, 10), Exception);
}

TEST(PlaybackSessionSnapshot, ANegativeTimeStopsQueuedJobsAndReturnsWhenAllHaveEnded) {
    QTemporaryDir Dir;
    const std::vector<TTestFrame> Frames = NumberedFrames(320, 192, 30, 30);
    ASSERT_EQ(Frames.size(), 30u);
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, Frames, SnapshotTen, 10));
    for (TDateTime Cancel : {-1.0, std::numeric_limits<double>::quiet_NaN()}) {
        TSnapshotFixture Fixture(Dir.path());
        // Each job decodes 30 frames; the pool runs two at a time, so most are still queued.
        const int Requested = 40;
        for (int i = 0; i < Requested; ++i)
            Fixture.Service.GetSnapshot(&Fixture.Vault, i, IncMilliSecond(SnapshotTen, 2900), 320, 192);
        Fixture.Service.GetSnapshot(&Fixture.Vault, 99, Cancel, 0, 0);
        EXPECT_EQ(Fixture.Service.PendingJobCount(), 0) << "returns only when every job has ended";
        const std::size_t Answered = Fixture.Count();
        EXPECT_LT(Answered, std::size_t(Requested));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(Fixture.Count(), Answered) << "a stopped job never answers";
    }
}

TEST(PlaybackSessionSnapshot, ThousandsOfSnapshotsLeaveNoFileOpen) {
    QTemporaryDir Dir;
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, NumberedFrames(64, 32, 20, 0), SnapshotTen, 10));
    TSnapshotFixture Fixture(Dir.path());
    Fixture.Take(SnapshotTen, 64, 32); // the vault's own reader opens what it needs once
    // A job answers before it ends and releases its sub-reader: count once none is left.
    ASSERT_TRUE(Eventually([&] { return Fixture.Service.PendingJobCount() == 0; }));
    const int Before = OpenFileCount(Dir.path());
    ASSERT_GT(Before, 0) << "the count must see the vault's own open files";
    const int Requests = 2000;
    for (int i = 0; i < Requests; ++i) {
        Fixture.Service.GetSnapshot(&Fixture.Vault, i, IncMilliSecond(SnapshotTen, (i % 20) * 100), 64, 32);
        if (i % 100 == 99)
            Fixture.Await(std::size_t(i) + 2); // keep the queue short
    }
    const std::vector<TSnapshotAnswer> All = Fixture.Await(std::size_t(Requests) + 1);
    for (const TSnapshotAnswer& Answer : All)
        EXPECT_EQ(Answer.Code, srNone);
    ASSERT_TRUE(Eventually([&] { return Fixture.Service.PendingJobCount() == 0; }));
    EXPECT_EQ(Fixture.Vault.Reader().SubReaderCount(), 0);
    EXPECT_EQ(OpenFileCount(Dir.path()), Before);
}

TEST(PlaybackSessionSnapshot, PoolSizesAreClamped) {
    const std::vector<std::pair<int, int>> Cases = {{-1, 1}, {0, 1}, {2, 2}, {16, 16}, {40, 16}};
    for (const auto& [Value, Expected] : Cases)
        EXPECT_EQ(ClampSnapshotThreads(Value), Expected) << Value;
}

} // namespace
