#include "playback/search/LocalMotionSearch.h"

#include "foundation/threads/TestEventLoop.h"
#include "foundation/util/WholeSeconds.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/drivers/PlaybackCommDriverLocal.h"
#include "playback/search/MotionSearchTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The driver's motion-search events, as its owner thread receives them.
class TSearchLog : public TObject {
public:
    // The search reports what it has each second of wall time, so a busy machine may split one
    // stretch of motion into items that follow each other second by second: those are joined.
    void Data(TObject*, const TPlaybackMotionSearchData& Item) {
        if (!Items.empty() && WholeSecond(Item.StartTime) == WholeSecond(Items.back().EndTime) + 1) {
            Items.back().EndTime = Item.EndTime;
            Items.back().MotionData += Item.MotionData;
            Items.back().MotionFrames += Item.MotionFrames;
            return;
        }
        Items.push_back(Item);
    }
    void Progress(TObject*, const TPlaybackMotionSearchProgress& P) { Progresses.push_back(P); }
    void Error(TObject*, std::uint8_t Code) { Errors.push_back(Code); }
    void Ended(TObject*) { ++EndedCount; }
    void Opened(TObject*) { ++OpenedCount; }

    std::vector<TPlaybackMotionSearchData> Items;
    std::vector<TPlaybackMotionSearchProgress> Progresses;
    std::vector<int> Errors;
    int EndedCount = 0;
    int OpenedCount = 0;
};

TEST(LocalMotionSearch, TheLocalDriverRunsTheSearchOverItsSessionAndDeliversItsReports) {
    RebindCodecLibraries();
    RegisterLocalMotionSearch();
    // One record a second from 10:00:00 to 10:00:07; the picture changes at 10:00:03.
    const QByteArray Plain = motiontest::GreyJpeg(640, 480, 100);
    const QByteArray Moved = motiontest::GreyJpeg(640, 480, 100, {{100, 100, 26, 26, 200}});
    std::vector<TTestFrame> Frames;
    std::vector<TDateTime> Times;
    for (int s = 0; s < 8; ++s) {
        Frames.push_back({s < 3 ? Plain : Moved, motiontest::JpegFrame});
        Times.push_back(motiontest::At(10, 0, s));
    }
    QTemporaryDir Dir;
    ASSERT_TRUE(WriteFramesAt(Dir.path(), mkVideo, Frames, Times));

    TSearchLog Log;
    TPlaybackCommDriverLocal Driver;
    Driver.OnPlaybackSessionOpened = TPlaybackCommDriverNotifyEvent::Of<&TSearchLog::Opened>(&Log);
    Driver.OnPlaybackMotionSearchData = TPlaybackMotionSearchDataEvent::Of<&TSearchLog::Data>(&Log);
    Driver.OnPlaybackMotionSearchProgress =
        TPlaybackMotionSearchProgressEvent::Of<&TSearchLog::Progress>(&Log);
    Driver.OnPlaybackMotionSearchError = TPlaybackMotionSearchErrorEvent::Of<&TSearchLog::Error>(&Log);
    Driver.OnPlaybackMotionSearchEnded = TPlaybackCommDriverNotifyEvent::Of<&TSearchLog::Ended>(&Log);
    TServerConnectionData Connection;
    Connection.Address = Dir.path();
    Driver.SetConnectionData(Connection);
    Driver.Connect();
    ASSERT_TRUE(PumpUntil([&] { return Driver.Connected(); }));
    TPlaybackSessionData Session;
    Session.Camera = QStringLiteral("Cam1");
    Session.MediaKind = mkVideo;
    Session.TimePeriod = PeriodOf(motiontest::At(9, 0, 0), motiontest::At(11, 0, 0));
    Driver.OpenPlaybackSession(Session);
    ASSERT_TRUE(PumpUntil([&] { return Log.OpenedCount == 1; }));

    TPlaybackMotionSearchConfigData Config;
    Config.InitialTime = motiontest::At(10, 0, 1);
    Config.FinalTime = motiontest::At(10, 0, 7);
    Config.Sensitivity = 80;
    Driver.StartMotionSearch(QString(), Config);
    ASSERT_TRUE(PumpUntil([&] { return Log.EndedCount == 1; }));

    // Records 1 to 7: motion at 10:00:03 (index 3 of the session) keeps 10:00:01 to 10:00:06 with
    // their indexes; 10:00:07 ends the group and still waits when the search ends.
    ASSERT_EQ(Log.Items.size(), 1u);
    EXPECT_EQ(Log.Items[0].StartTime, motiontest::At(10, 0, 1));
    EXPECT_EQ(Log.Items[0].EndTime, motiontest::At(10, 0, 6));
    EXPECT_EQ(Log.Items[0].MotionData, QByteArray("\x00\x00\x14\x00\x00\x00", 6));
    EXPECT_EQ(Log.Items[0].MotionFrames, QStringLiteral("1,2,3,4,5,6,"));
    ASSERT_FALSE(Log.Progresses.empty());
    EXPECT_EQ(Log.Progresses.back().AnalyzedFrames, 7);
    EXPECT_EQ(Log.Progresses.back().TotalFrames, 7);
    EXPECT_TRUE(Log.Errors.empty());
}

} // namespace
