#include "playback/drivers/PlaybackCommDriverKestrova.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/net/KestrovaClient.h"
#include "foundation/net/ServerInfoLibrary.h"
#include "foundation/net/testing/TestPeer.h"
#include "foundation/threads/FakeClock.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/threads/TestEventLoop.h"
#include "foundation/util/TempFolders.h"
#include "playback/drivers/DriverTestLog.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/drivers/DriverTestTemp.h"
#include "playback/drivers/PlaybackBuffer.h"
#include "playback/drivers/PlaybackCommDriverLocal.h"
#include "playback/drivers/testing/LoopbackPlaybackServer.h"
#include "playback/types/BookmarkQueryLibrary.h"
#include "playback/types/PlaybackCommands.h"

#include <QDir>
#include <QDirIterator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

const TDateTime ServerTen = EncodeDateTime(2021, 3, 1, 10, 0, 0, 0);

TPlaybackSessionData ServerSessionOf(const QString& Camera) {
    TPlaybackSessionData Data;
    Data.Camera = Camera;
    Data.TimePeriod = PeriodOf(IncMilliSecond(ServerTen, -60000), IncMilliSecond(ServerTen, 600000));
    return Data;
}

// The frames of the peer named Command, loaded into a command of that class.
template <typename TCommand>
std::vector<std::shared_ptr<TCommand>> Received(const TTestPeer& Peer) {
    std::vector<std::shared_ptr<TCommand>> commands;
    for (const TPeerFrame& Frame : Peer.Frames()) {
        if (Frame.Command != TCommand::StaticClassInfo().ClassName)
            continue;
        auto command = std::make_shared<TCommand>();
        command->LoadParams(*Frame.Params);
        commands.push_back(command);
    }
    return commands;
}

int CountNamed(const TTestPeer& Peer, const QString& Name) {
    int count = 0;
    for (const TPeerFrame& Frame : Peer.Frames())
        count += Frame.Command == Name ? 1 : 0;
    return count;
}

// Base of the tests: the buffer root in a temporary folder of the test's own, the shared timers on
// a fake clock that the test moves.
class DriverTestBase : public TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        CreateSharedTimerEngine(Clock, edCaller);
    }
    void TearDown() override {
        Log.reset();
        Driver.reset();
        FreeSharedTimerEngine();
        TempRootTest::TearDown();
    }

    void MakeDriver(const TServerConnectionData& Connection) {
        Driver = std::make_unique<TPlaybackCommDriverKestrova>();
        Log = std::make_unique<TDriverLog>(*Driver);
        Driver->SetConnectionData(Connection);
    }
    // Moves the fake clock, lets the engine tick and runs what the tick posted. The engine takes in
    // timers switched on since its last tick only at a tick, so it ticks once before the move too.
    void Advance(int Ms) {
        SharedTimerEngine()->Tick();
        Clock.Advance(std::chrono::milliseconds(Ms));
        SharedTimerEngine()->Tick();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    int Count(QChar State) const { return int(Log->States.count(State)); }

    TFakeClock Clock;
    std::unique_ptr<TPlaybackCommDriverKestrova> Driver;
    std::unique_ptr<TDriverLog> Log;
};

// A scripted server: it logs anyone in and answers the server identifier; the test sends the rest.
class PlaybackCommDriverKestrovaTest : public DriverTestBase {
protected:
    void SetUp() override {
        DriverTestBase::SetUp();
        Peer.OnConnection = [this](TTestPeer& P) {
            if (DropConnections > 0) {
                --DropConnections;
                P.CloseConnection(P.CurrentConnection());
                return;
            }
            TCommParams Nonce;
            Nonce.CreateStringParam(QStringLiteral("NONCE"),
                                    QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
            P.SendFrame(QStringLiteral("LOGIN"), &Nonce);
        };
        Peer.OnFrame = [](TTestPeer& P, const QString& Command, TCommParams&) {
            if (Command == u"PASS") {
                P.SendFrame(QStringLiteral("LOGGED"));
            } else if (Command == TCommCommandGetServerID::StaticClassInfo().ClassName) {
                TCommCommandServerID Answer;
                Answer.ID = QStringLiteral("SRV");
                P.SendFrame(Answer.CommandName(), &Answer.GetParams());
            }
        };
        TServerConnectionData Connection;
        Connection.Address = QStringLiteral("127.0.0.1");
        Connection.Port = Peer.Port();
        Connection.User = QStringLiteral("Operador");
        Connection.Password = QStringLiteral("senha");
        MakeDriver(Connection);
    }

    void LogIn() {
        Driver->Connect();
        ASSERT_TRUE(PumpUntil([&] { return Driver->Connected() && Driver->Server == u"SRV"; }));
    }
    // Opens a session of RecordCount frames of camera "Cam1".
    void Open(std::int32_t RecordCount) {
        const int Asked = int(Received<TCommCommandPlaybackOpenSession>(Peer).size());
        Driver->OpenPlaybackSession(ServerSessionOf(QStringLiteral("Cam1")));
        ASSERT_TRUE(Peer.WaitForFrames(int(Peer.Frames().size()) + 1));
        ASSERT_EQ(int(Received<TCommCommandPlaybackOpenSession>(Peer).size()), Asked + 1);
        TPlaybackSessionInfo Info;
        Info.Data = ServerSessionOf(QStringLiteral("Cam1"));
        Info.RecordCount = RecordCount;
        TCommCommandPlaybackSessionOpened Opened(Info);
        const int Before = Count(u'O');
        Send(Opened);
        ASSERT_TRUE(PumpUntil([&] { return Count(u'O') > Before; }));
    }
    void Send(TCommCommand& Command) { Peer.SendFrame(Command.CommandName(), &Command.GetParams()); }
    // Sends a marker through the client and waits until the peer has it: whatever the driver sent
    // before has arrived by then.
    void SyncWithPeer() {
        const int Markers = CountNamed(Peer, QStringLiteral("MARKER"));
        ASSERT_TRUE(Driver->Client().SendCommand(QStringLiteral("MARKER"), nullptr));
        ASSERT_TRUE(WaitWithEvents([&] { return CountNamed(Peer, QStringLiteral("MARKER")) > Markers; }));
    }
    TFrameAnswer Answer(const std::function<void()>& Request) {
        const std::size_t Before = Log->Answers.size();
        Request();
        EXPECT_TRUE(PumpUntil([&] { return Log->Answers.size() > Before; }));
        return Log->Answers.empty() ? TFrameAnswer{} : Log->Answers.back();
    }
    // Sends the server's answer to a frame request.
    void SendFrame(std::int32_t RequestID, std::int64_t Index, bool MetadataOnly,
                   TPlaybackErrorCode Code = peNone) {
        TCommCommandPlaybackFrame Frame(RequestID, Code, MetadataOnly);
        Frame.FrameIndex = Index;
        Frame.Metadata.FrameNum = Index;
        Frame.Metadata.FrameType = 300;
        Frame.Metadata.Timestamp = IncMilliSecond(ServerTen, Index * 40);
        Frame.Metadata.FPS = 25;
        if (!MetadataOnly && Code == peNone)
            Frame.Data = QByteArray("frame ") + QByteArray::number(qlonglong(Index));
        Send(Frame);
    }

    int DropConnections = 0; // the peer closes this many of the next connections at once
    TTestPeer Peer;
};

} // namespace

TEST_F(PlaybackCommDriverKestrovaTest, LogsInAsAPlaybackClientAndOpensASessionOnlyOnceLoggedIn) {
    try {
        Driver->OpenPlaybackSession(ServerSessionOf(QStringLiteral("Cam1")));
        ADD_FAILURE() << "opened without a login";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Not logged"));
    }
    LogIn();
    EXPECT_EQ(Log->States, QStringLiteral("GNL"));
    const std::vector<TPeerFrame> Frames = Peer.Frames();
    ASSERT_GE(Frames.size(), 2u);
    EXPECT_EQ(Frames[0].Command, QStringLiteral("PASS"));
    EXPECT_EQ(Frames[0].Params->ReadStringParam(u"USR", rmStrict, {}), QStringLiteral("Operador"));
    EXPECT_EQ(Frames[0].Params->ReadIntegerParam(u"CTY", rmStrict, -1), ctPlayback);
    EXPECT_EQ(Frames[1].Command, TCommCommandGetServerID::StaticClassInfo().ClassName);

    Open(10);
    const auto Asked = Received<TCommCommandPlaybackOpenSession>(Peer);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0]->SessionData.Camera, QStringLiteral("Cam1"));
    ASSERT_FALSE(Log->Messages.empty());
    EXPECT_EQ(Log->Messages.front(), std::pair(pmInfo, GetLocalizedText(QStringLiteral("IDS_9001"))));
    EXPECT_TRUE(Driver->SessionOpen());
    EXPECT_EQ(Driver->SessionInfo().RecordCount, 10);
    EXPECT_EQ(Driver->Buffer().BufferPath(),
              GetTempBufferFolder(tbkPlayer, QStringLiteral("SRV"), QStringLiteral("Cam1")));
}

TEST_F(PlaybackCommDriverKestrovaTest, AnswersDeliveredFramesFromTheBufferAndAsksTheServerForTheRest) {
    LogIn();
    Open(10);
    // A frame never fetched goes to the server.
    const TFrameAnswer First = Answer([&] {
        Driver->GetFrame(11, 4);
        ASSERT_TRUE(Peer.WaitForFrames(int(Peer.Frames().size()) + 1));
        auto Asked = Received<TCommCommandPlaybackGetFrame>(Peer);
        ASSERT_EQ(Asked.size(), 1u);
        EXPECT_EQ(Asked[0]->RequestID, 11);
        EXPECT_EQ(Asked[0]->FrameIndex, 4);
        EXPECT_FALSE(Asked[0]->MetadataOnly);
        SendFrame(11, 4, false);
    });
    EXPECT_EQ(First.Kind, QStringLiteral("frame"));
    EXPECT_EQ(First.Code, peNone);
    EXPECT_EQ(First.RequestID, 11);
    EXPECT_EQ(First.Data, QByteArray("frame 4"));
    EXPECT_EQ(First.Metadata.FrameNum, 4);

    // Asked again, frame and metadata come from the buffer.
    const TFrameAnswer Again = Answer([&] { Driver->GetFrame(12, 4); });
    EXPECT_EQ(Again.RequestID, 12);
    EXPECT_EQ(Again.Data, QByteArray("frame 4"));
    EXPECT_EQ(Again.Metadata.Timestamp, First.Metadata.Timestamp);
    const TFrameAnswer Metadata = Answer([&] { Driver->GetFrameMetadata(13, 4); });
    EXPECT_EQ(Metadata.Kind, QStringLiteral("metadata"));
    EXPECT_EQ(Metadata.Metadata.FrameNum, 4);
    SyncWithPeer();
    EXPECT_EQ(Received<TCommCommandPlaybackGetFrame>(Peer).size(), 1u) << "nothing asked of the server";

    // Metadata of a frame never fetched is asked for alone.
    const TFrameAnswer Seven = Answer([&] {
        Driver->GetFrameMetadata(14, 7);
        SyncWithPeer();
        auto Asked = Received<TCommCommandPlaybackGetFrame>(Peer);
        ASSERT_EQ(Asked.size(), 2u);
        EXPECT_EQ(Asked[1]->FrameIndex, 7);
        EXPECT_TRUE(Asked[1]->MetadataOnly);
        SendFrame(14, 7, true);
    });
    EXPECT_EQ(Seven.Kind, QStringLiteral("metadata"));
    EXPECT_EQ(Seven.Metadata.FrameNum, 7);

    // A frame numbered outside the session is delivered but not kept.
    const TFrameAnswer Delivered = Answer([&] { SendFrame(15, 12, false); });
    EXPECT_EQ(Delivered.Data, QByteArray("frame 12"));
    EXPECT_EQ(Driver->Buffer().EntryCount(), 1);

    // Errors come with no bytes, for frames and for metadata.
    const TFrameAnswer Error = Answer([&] { SendFrame(16, 5, false, peInternalDatabaseError); });
    EXPECT_EQ(Error.Kind, QStringLiteral("frame"));
    EXPECT_EQ(Error.Code, peInternalDatabaseError);
    EXPECT_TRUE(Error.Data.isEmpty());
    const TFrameAnswer MetadataError = Answer([&] { SendFrame(17, 5, true, peDecryptionError); });
    EXPECT_EQ(MetadataError.Kind, QStringLiteral("metadata"));
    EXPECT_EQ(MetadataError.Code, peDecryptionError);
    EXPECT_EQ(Driver->Buffer().EntryCount(), 1);
}

TEST_F(PlaybackCommDriverKestrovaTest, ReadsTheNamedAnswersAndDropsThoseMissingARequiredNumber) {
    LogIn();
    const auto Named = [&](const char* Name, std::initializer_list<std::pair<const char*, qint64>> Integers) {
        TCommParams Params;
        for (const auto& [Key, Value] : Integers) {
            if (QByteArray(Key) == "FNO" || QByteArray(Key) == "IDX")
                Params.CreateInt64Param(QString::fromLatin1(Key), Value);
            else
                Params.CreateIntegerParam(QString::fromLatin1(Key), std::int32_t(Value));
        }
        if (QByteArray(Name) == "PLAYBACK_FRAME_INDEX_METADATA" &&
            Params.ReadIntegerParam(u"ERR", rmUseDefaultOnException, 1) == 0) {
            Params.CreateBooleanParam(QStringLiteral("WTM"), true);
            Params.CreateIntegerParam(QStringLiteral("FTY"), 300);
            Params.CreateDateTimeParam(QStringLiteral("TSP"), ServerTen);
            Params.CreateIntegerParam(QStringLiteral("FPS"), 25);
            Params.CreateDateTimeParam(QStringLiteral("PTM"), -1.0);
            Params.CreateDateTimeParam(QStringLiteral("NTM"), IncMilliSecond(ServerTen, 40));
        }
        Peer.SendFrame(QString::fromLatin1(Name), &Params);
    };
    // Login refusals: the low seven bits of "EID", and "INVVER".
    const std::vector<std::pair<std::int32_t, std::uint8_t>> Refusals = {
        {0, 1}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {6, 0}, {130, 4}, {-1, 0}};
    for (const auto& [Eid, Code] : Refusals)
        Named("ERRO_LOGIN", {{"EID", Eid}});
    Named("ERRO_LOGIN", {});
    Named("INVVER", {});
    std::vector<std::uint8_t> Expected;
    for (const auto& Refusal : Refusals)
        Expected.push_back(Refusal.second);
    Expected.push_back(0);
    Expected.push_back(2);
    ASSERT_TRUE(PumpUntil([&] { return Log->LoginErrors.size() >= Expected.size(); }));
    EXPECT_EQ(Log->LoginErrors, Expected);

    // Frame indexes and key frames: complete answers, errors, and answers missing a number.
    Named("PLAYBACK_FRAME_INDEX_METADATA", {{"RID", 1}, {"ERR", 0}, {"FNO", 42}});
    Named("PLAYBACK_FRAME_INDEX_METADATA", {{"RID", 2}, {"ERR", 3}, {"FNO", -1}});
    Named("PLAYBACK_FRAME_INDEX_METADATA", {{"ERR", 0}, {"FNO", 42}});
    Named("PLAYBACK_FRAME_INDEX_METADATA", {{"RID", 3}, {"ERR", 0}});
    Named("PLAYBACK_FRAME_INDEX_METADATA", {{"RID", 4}, {"FNO", 1}});
    Named("PLAYBACK_FRAME_INDEX_METADATA", {{"RID", 5}, {"ERR", 256}, {"FNO", 7}});
    Named("PLAYBACK_KEY_FRAME_INDEX", {{"RID", 6}, {"ERR", 0}, {"IDX", 50}});
    Named("PLAYBACK_KEY_FRAME_INDEX", {{"RID", 7}, {"ERR", 2}});
    Named("PLAYBACK_KEY_FRAME_INDEX", {{"RID", 8}, {"ERR", 0}});
    Named("PLAYBACK_KEY_FRAME_INDEX", {{"ERR", 0}, {"IDX", 50}});
    Named("PLAYBACK_KEY_FRAME_INDEX", {{"RID", 9}, {"ERR", 0}, {"IDX", 60}});
    ASSERT_TRUE(PumpUntil([&] { return !Log->Answers.empty() && Log->Answers.back().RequestID == 9; }));
    std::vector<std::tuple<QString, std::int32_t, TPlaybackErrorCode, std::int64_t>> Got;
    for (const TFrameAnswer& A : Log->Answers)
        Got.emplace_back(A.Kind, A.RequestID, A.Code, A.Metadata.FrameNum);
    const std::vector<std::tuple<QString, std::int32_t, TPlaybackErrorCode, std::int64_t>> Want = {
        {"index", 1, peNone, 42},
        {"index", 2, peInternalDatabaseError, -1},
        {"index", 5, peErrorReadingFrame, 7},
        {"key", 6, peNone, 50},
        {"key", 7, peErrorReadingFrame, -1},
        {"key", 9, peNone, 60}};
    EXPECT_EQ(Got, Want);
    const TPlaybackMetadata& Found = Log->Answers.front().Metadata;
    EXPECT_TRUE(Found.Watermark);
    EXPECT_EQ(Found.FrameType, 300);
    EXPECT_DOUBLE_EQ(Found.Timestamp, ServerTen);
    EXPECT_EQ(Found.FPS, 25);
    EXPECT_DOUBLE_EQ(Found.NextTimestamp, IncMilliSecond(ServerTen, 40));
    EXPECT_EQ(Log->Answers[1].Metadata.FrameType, -1) << "an error carries cleared metadata";
    EXPECT_TRUE(Driver->Connected()) << "nothing raised out of the handlers";
}

TEST_F(PlaybackCommDriverKestrovaTest, MotionSearchDataIsAnsweredWithAResumeWhetherItReadsOrNot) {
    LogIn();
    Open(10);
    TPlaybackMotionSearchConfigData Config;
    Config.InitialTime = ServerTen;
    Config.FinalTime = IncMilliSecond(ServerTen, 60000);
    Config.Sensitivity = 7;
    Config.KeyFrameOnly = true;
    Driver->StartMotionSearch(QStringLiteral("areas"), Config);
    SyncWithPeer();
    const std::vector<TPeerFrame> Frames = Peer.Frames();
    const auto Start = std::find_if(Frames.begin(), Frames.end(), [](const TPeerFrame& F) {
        return F.Command == u"START_PLAYBACK_MOTION_SEARCH";
    });
    ASSERT_NE(Start, Frames.end());
    EXPECT_EQ(Start->Params->ReadStringParam(u"ARE", rmStrict, {}), QStringLiteral("areas"));
    EXPECT_DOUBLE_EQ(Start->Params->ReadDateTimeParam(u"INT", rmStrict, 0), ServerTen);
    EXPECT_DOUBLE_EQ(Start->Params->ReadDateTimeParam(u"FIT", rmStrict, 0), Config.FinalTime);
    EXPECT_EQ(Start->Params->ReadIntegerParam(u"SEN", rmStrict, 0), 7);
    EXPECT_TRUE(Start->Params->ReadBooleanParam(u"KFO", rmStrict, false));

    TPlaybackMotionSearchDataList Spans(2);
    Spans[0].StartTime = ServerTen;
    Spans[0].EndTime = IncMilliSecond(ServerTen, 1000);
    Spans[0].MotionFrames = QStringLiteral("first");
    Spans[1].MotionFrames = QStringLiteral("second");
    TCommParams Data;
    Data.CreateBytesParam(QStringLiteral("DAT"),
                          SerializeMotionSearchDataList(Spans, TBlobCompression::bcZlib));
    Peer.SendFrame(QStringLiteral("PLAYBACK_MOTION_SEARCH_DATA"), &Data);
    TCommParams Garbage;
    Garbage.CreateBytesParam(QStringLiteral("DAT"), QByteArray("not a blob"));
    Peer.SendFrame(QStringLiteral("PLAYBACK_MOTION_SEARCH_DATA"), &Garbage);
    TCommParams Progress;
    Progress.CreateBytesParam(QStringLiteral("DAT"), SerializeMotionSearchProgress({30, 100}));
    Peer.SendFrame(QStringLiteral("PLAYBACK_MOTION_SEARCH_PROGRESS"), &Progress);
    TCommParams Error;
    Error.CreateIntegerParam(QStringLiteral("ERR"), 2);
    Peer.SendFrame(QStringLiteral("PLAYBACK_MOTION_SEARCH_ERROR"), &Error);
    Peer.SendFrame(QStringLiteral("PLAYBACK_MOTION_SEARCH_ENDED"));
    ASSERT_TRUE(PumpUntil([&] { return Count(u'M') == 1; }));
    EXPECT_EQ(Log->MotionFrames, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(Log->MotionProgresses, std::vector<std::int64_t>{30});
    EXPECT_EQ(Log->MotionErrors, std::vector<std::uint8_t>{2});
    SyncWithPeer();
    EXPECT_EQ(CountNamed(Peer, QStringLiteral("RESUME_PLAYBACK_MOTION_SEARCH")), 2);
    Driver->StopMotionSearch();
    SyncWithPeer();
    EXPECT_EQ(CountNamed(Peer, QStringLiteral("STOP_PLAYBACK_MOTION_SEARCH")), 1);
}

TEST_F(PlaybackCommDriverKestrovaTest, TheTimelineContinuesUntilItsEndAndAFailedScanEndsToo) {
    LogIn();
    Open(10);
    Driver->GetPlaybackTimelineData(true);
    SyncWithPeer();
    auto Asked = Received<TCommCommandPlaybackGetTimelineData>(Peer);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0]->Operation, tdoStart);
    EXPECT_TRUE(Asked[0]->IdentifyFrameType);

    TPlaybackTimelineDataList Items;
    for (int i = 0; i < 2; ++i) {
        auto Item = std::make_unique<TPlaybackTimelineRecordingData>();
        Item->FrameType = 300 + i;
        Item->StartTime = IncMilliSecond(ServerTen, i * 1000);
        Item->EndTime = IncMilliSecond(ServerTen, i * 1000 + 500);
        Items.push_back(std::move(Item));
    }
    TCommCommandPlaybackTimelineData Data(peNone, tdrContainsData, std::move(Items), 0);
    Send(Data);
    TCommCommandPlaybackTimelineData Progress(peNone, tdrContainsProgress, {}, 40);
    Send(Progress);
    TCommCommandPlaybackTimelineData End(peNone, tdrEnd, {}, 100);
    Send(End);
    ASSERT_TRUE(PumpUntil([&] { return Count(u'E') == 1; }));
    ASSERT_EQ(Log->Ranges.size(), 2u);
    EXPECT_EQ(Log->Ranges[1].FrameType, 301);
    EXPECT_DOUBLE_EQ(Log->Ranges[1].EndTime, IncMilliSecond(ServerTen, 1500));
    EXPECT_EQ(Log->TimelineProgresses, std::vector<std::int32_t>{40});
    SyncWithPeer();
    Asked = Received<TCommCommandPlaybackGetTimelineData>(Peer);
    ASSERT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Asked[1]->Operation, tdoContinue);
    EXPECT_TRUE(Asked[1]->IdentifyFrameType);

    // An error code, and a failed scan without one, end the scan.
    TCommCommandPlaybackTimelineData Failed(peInternalDatabaseError, tdrContainsData, {}, 0);
    Send(Failed);
    TCommCommandPlaybackTimelineData Error(peNone, tdrError, {}, 0);
    Send(Error);
    ASSERT_TRUE(PumpUntil([&] { return Count(u'E') == 3; }));
}

TEST_F(PlaybackCommDriverKestrovaTest, RaisesTheSessionCommandsOfTheServer) {
    LogIn();
    Open(10);
    TPlaybackSessionInfo Info = Driver->SessionInfo();
    Info.RecordCount = 20;
    TCommCommandPlaybackSessionUpdated Updated(Info);
    Send(Updated);
    TCommCommandPlaybackSessionMessage Message(pmWarning, QStringLiteral("disco cheio"));
    Send(Message);
    TCommCommandPlaybackSnapshot Snapshot(srSnapshotNotFound, 77, ServerTen, QByteArray("jpeg"));
    Send(Snapshot);
    TCommCommandBookmarkPlayback Bookmarks;
    Bookmarks.List.Add(TBookmarkData());
    Bookmarks.List.Add(TBookmarkData());
    Send(Bookmarks);
    TCameraData Camera;
    Camera.Image.Attributes.Brightness = 12;
    Camera.Image.Filters.Flip = true;
    TCommParams Filters;
    Filters.CreateBytesParam(QStringLiteral("DTA"), Camera.Serialize(cdsFilters));
    Peer.SendFrame(QStringLiteral("CAMERA_IMAGE_FILTERS"), &Filters);
    TCameraDataPrivacyMask Mask;
    Mask.Mask = QStringLiteral("0,0,10,10");
    TCommParams MaskParams;
    Mask.SaveParams(MaskParams, QStringLiteral("DTA"), cdsFull);
    Peer.SendFrame(QStringLiteral("PRIVACY_MASK"), &MaskParams);
    TCommParams Ping;
    Ping.CreateIntegerParam(QStringLiteral("SEQ"), 5);
    Peer.SendFrame(QStringLiteral("PING"), &Ping);
    ASSERT_TRUE(PumpUntil([&] { return !Log->Masks.empty(); }));

    EXPECT_EQ(Log->States.right(1), QStringLiteral("U"));
    EXPECT_EQ(Driver->SessionInfo().RecordCount, 20);
    EXPECT_EQ(Driver->Buffer().Count(), 20);
    EXPECT_EQ(Log->Messages.back(), std::pair(pmWarning, QStringLiteral("disco cheio")));
    ASSERT_FALSE(Log->Answers.empty());
    EXPECT_EQ(Log->Answers.back().Kind, QStringLiteral("snapshot"));
    EXPECT_EQ(Log->Answers.back().RequestID, 77);
    EXPECT_EQ(Log->Answers.back().Metadata.FrameNum, srSnapshotNotFound);
    EXPECT_EQ(Log->BookmarkCounts, std::vector<int>{2});
    ASSERT_EQ(Log->Images.size(), 1u);
    EXPECT_EQ(Log->Images[0], Camera.Image);
    EXPECT_EQ(Log->Masks[0].Mask, QStringLiteral("0,0,10,10"));
    ASSERT_TRUE(WaitWithEvents([&] { return CountNamed(Peer, QStringLiteral("PONG")) == 1; }));
    for (const TPeerFrame& Frame : Peer.Frames()) {
        if (Frame.Command == u"PONG") {
            EXPECT_EQ(Frame.Params->ReadIntegerParam(u"SEQ", rmStrict, 0), 5);
        }
    }
}

TEST_F(PlaybackCommDriverKestrovaTest, WithoutASessionRequestsAnswerAtOnceOrSendNothing) {
    LogIn();
    Driver->GetFrame(1, 3);
    Driver->GetFrameMetadata(2, 4);
    Driver->GetFrameIndexMetadata(3, ServerTen, rlmNext, false);
    Driver->GetNextKeyFrameIndex(4, 5, rlmPrior);
    Driver->GetSnapshot(5, ServerTen, 320, 240);
    Driver->ExtendPlaybackSession(true, 0);
    Driver->ClosePlaybackSession();
    Driver->GetPlaybackTimelineData(false);
    Driver->GetPlaybackBookmarkData();
    Driver->StartMotionSearch(QString(), TPlaybackMotionSearchConfigData());
    Driver->StopMotionSearch();
    ASSERT_TRUE(PumpUntil([&] { return Log->Answers.size() == 5; }));
    const std::vector<std::tuple<QString, TPlaybackErrorCode, std::int64_t>> Want = {
        {"frame", peSessionNotOpened, 3},
        {"metadata", peSessionNotOpened, 4},
        {"index", peSessionNotOpened, -1},
        {"key", peSessionNotOpened, 5},
        {"snapshot", peNone, srError}};
    for (std::size_t i = 0; i < Want.size(); ++i) {
        EXPECT_EQ(Log->Answers[i].Kind, std::get<0>(Want[i]));
        EXPECT_EQ(Log->Answers[i].Code, std::get<1>(Want[i])) << i;
        EXPECT_EQ(Log->Answers[i].Metadata.FrameNum, std::get<2>(Want[i])) << i;
        EXPECT_TRUE(Log->Answers[i].Data.isEmpty());
    }
    const int Before = int(Peer.Frames().size());
    SyncWithPeer();
    EXPECT_EQ(int(Peer.Frames().size()), Before + 1) << "only the marker went out";
    EXPECT_EQ(Count(u'C'), 0);
}

TEST_F(PlaybackCommDriverKestrovaTest, ClosingClearsTheBufferAndANewSessionStartsWithNone) {
    LogIn();
    Open(10);
    Answer([&] { SendFrame(1, 4, false); });
    const QString Folder = GetTempBufferFolder(tbkPlayer, QStringLiteral("SRV"), QStringLiteral("Cam1"));
    ASSERT_EQ(QDir(Folder).entryList(QDir::Files).size(), 1);

    // A session opened anew numbers its frames anew: the buffered frame 4 is no longer answered.
    Open(10);
    EXPECT_EQ(Driver->Buffer().EntryCount(), 0);
    EXPECT_TRUE(QDir(Folder).entryList(QDir::Files).isEmpty());
    Answer([&] { SendFrame(1, 4, false); });

    const std::size_t Messages = Log->Messages.size();
    Driver->ClosePlaybackSession();
    // The warning is delivered before the call returns.
    ASSERT_EQ(Log->Messages.size(), Messages + 1);
    EXPECT_EQ(Log->Messages.back(), std::pair(pmWarning, GetLocalizedText(QStringLiteral("IDS_9000"))));
    EXPECT_FALSE(QDir(Folder).exists());
    EXPECT_EQ(Driver->SessionInfo().RecordCount, -1);
    ASSERT_TRUE(PumpUntil([&] { return Count(u'C') == 1; }));
    SyncWithPeer();
    EXPECT_EQ(CountNamed(Peer, TCommCommandPlaybackCloseSession::StaticClassInfo().ClassName), 1);
    const TFrameAnswer Closed = Answer([&] { Driver->GetFrame(2, 4); });
    EXPECT_EQ(Closed.Code, peSessionNotOpened);

    // The driver's files go with it.
    Open(10);
    Answer([&] { SendFrame(1, 4, false); });
    ASSERT_EQ(QDir(Folder).entryList(QDir::Files).size(), 1);
    Log.reset();
    Driver.reset();
    EXPECT_TRUE(FilesBelowTemp().isEmpty());
}

TEST_F(PlaybackCommDriverKestrovaTest, ALostConnectionClosesTheSessionAndReconnectsAfterAGrowingWait) {
    LogIn();
    Open(5);
    Peer.Close();
    ASSERT_TRUE(PumpUntil([&] { return Count(u'D') == 1; }));
    EXPECT_EQ(Log->States.right(2), QStringLiteral("CD")) << "the session closes before the disconnection";
    EXPECT_FALSE(Driver->SessionOpen());
    EXPECT_EQ(Driver->ReconnectWait(), 1000);

    // The next two connections are dropped at once: the wait doubles after each.
    DropConnections = 2;
    Advance(999);
    EXPECT_EQ(Count(u'G'), 1);
    Advance(1);
    ASSERT_TRUE(PumpUntil([&] { return Count(u'G') == 2 && Driver->ReconnectWait() == 2000; }));
    Advance(1999);
    EXPECT_EQ(Count(u'G'), 2);
    Advance(1);
    ASSERT_TRUE(PumpUntil([&] { return Count(u'G') == 3 && Driver->ReconnectWait() == 4000; }));
    Advance(4000);
    // This one logs in, which starts the wait from one second again.
    ASSERT_TRUE(PumpUntil([&] { return Count(u'L') == 2; }));
    EXPECT_EQ(Driver->ReconnectWait(), 0);
    EXPECT_EQ(Peer.ConnectionCount(), 4);
    Peer.Close();
    ASSERT_TRUE(PumpUntil([&] { return Driver->ReconnectWait() == 1000; }));

    // Disconnect ends the attempts.
    Driver->Disconnect();
    EXPECT_EQ(Driver->ReconnectWait(), 0);
    Advance(60000);
    EXPECT_EQ(Count(u'G'), 4);
}

TEST_F(DriverTestBase, AnUnreachableServerIsTriedAgainAfterEachErrorWithAWaitDoublingToThirtySeconds) {
    QTcpServer Closed;
    ASSERT_TRUE(Closed.listen(QHostAddress::LocalHost));
    TServerConnectionData Connection;
    Connection.Address = QStringLiteral("127.0.0.1");
    Connection.Port = Closed.serverPort();
    Closed.close();
    MakeDriver(Connection);
    Driver->Connect();
    int Attempts = 1;
    for (const int Wait : {1000, 2000, 4000, 8000, 16000, 30000, 30000}) {
        ASSERT_TRUE(PumpUntil([&] {
            return int(Log->ConnectionErrors.size()) == Attempts && Driver->ReconnectWait() == Wait;
        })) << Wait;
        Advance(Wait - 1);
        EXPECT_EQ(Count(u'G'), Attempts) << Wait;
        Advance(1);
        ++Attempts;
        ASSERT_TRUE(PumpUntil([&] { return Count(u'G') == Attempts; })) << Wait;
    }
    Driver->Disconnect();
    Advance(60000);
    EXPECT_EQ(Count(u'G'), Attempts);
}

namespace {

// The driver against the loopback server over a camera folder of generated frames.
class LoopbackServerTest : public DriverTestBase {
protected:
    void SetUp() override {
        DriverTestBase::SetUp();
        ASSERT_TRUE(Recordings.isValid());
        ASSERT_TRUE(WriteFrames(Recordings.filePath(QStringLiteral("Cam1")), mkVideo, Frames, ServerTen, 25));
        Server = std::make_unique<TLoopbackPlaybackServer>(Recordings.path());
        MakeDriver(Server->ConnectionData());
    }
    void TearDown() override {
        DriverTestBase::TearDown();
        Server.reset();
    }
    // Connects unless the driver reconnects by itself, and opens once it has logged in Logins times.
    void LogInAndOpen(int Logins) {
        if (!Driver->Reconnect())
            Driver->Connect();
        ASSERT_TRUE(PumpUntil([&] { return Count(u'L') >= Logins; })) << Log->States.toStdString();
        const int Opened = Count(u'O');
        Driver->OpenPlaybackSession(ServerSessionOf(QStringLiteral("Cam1")));
        ASSERT_TRUE(PumpUntil([&] { return Count(u'O') > Opened; }));
    }
    TFrameAnswer Ask(const std::function<void(std::int32_t RequestID)>& Request) {
        const std::size_t Before = Log->Answers.size();
        Request(Driver->GetNewRequestID());
        EXPECT_TRUE(PumpUntil([&] { return Log->Answers.size() > Before; }));
        return Log->Answers.empty() ? TFrameAnswer{} : Log->Answers.back();
    }

    std::vector<TTestFrame> Frames = [] {
        std::vector<TTestFrame> frames;
        for (int i = 0; i < 30; ++i)
            frames.push_back({QByteArray(100 + i, char('a' + i % 26)), i % 10 == 0 ? 300 : 301});
        return frames;
    }();
    QTemporaryDir Recordings;
    std::unique_ptr<TLoopbackPlaybackServer> Server;
};

} // namespace

TEST_F(LoopbackServerTest, ServesWhatTheLocalDriverReadsFromTheSameVault) {
    LogInAndOpen(1);
    EXPECT_EQ(Driver->SessionInfo().RecordCount, 30);
    EXPECT_EQ(Driver->Server, QStringLiteral("LOOPBACK"));
    TPlaybackCommDriverLocal Local;
    TDriverLog LocalLog(Local);
    TServerConnectionData Folder;
    Folder.Address = Recordings.filePath(QStringLiteral("Cam1"));
    Local.SetConnectionData(Folder);
    Local.Connect();
    ASSERT_TRUE(PumpUntil([&] { return Local.Connected(); }));
    Local.OpenPlaybackSession(ServerSessionOf(QStringLiteral("Cam1")));
    ASSERT_TRUE(PumpUntil([&] { return Local.SessionOpen(); }));
    const auto LocalAnswer = [&](const std::function<void()>& Request) {
        const std::size_t Before = LocalLog.Answers.size();
        Request();
        EXPECT_TRUE(PumpUntil([&] { return LocalLog.Answers.size() > Before; }));
        return LocalLog.Answers.back();
    };
    const auto ExpectSame = [](const TFrameAnswer& Server, const TFrameAnswer& Local, const char* What) {
        EXPECT_EQ(Server.Kind, Local.Kind) << What;
        EXPECT_EQ(Server.Code, Local.Code) << What;
        EXPECT_EQ(Server.Data, Local.Data) << What;
        EXPECT_EQ(Server.Metadata.FrameNum, Local.Metadata.FrameNum) << What;
        EXPECT_EQ(Server.Metadata.FrameType, Local.Metadata.FrameType) << What;
        EXPECT_DOUBLE_EQ(Server.Metadata.Timestamp, Local.Metadata.Timestamp) << What;
        EXPECT_EQ(Server.Metadata.Watermark, Local.Metadata.Watermark) << What;
    };
    for (std::int64_t i : {0, 7, 29, 30}) {
        ExpectSame(Ask([&](std::int32_t ID) { Driver->GetFrame(ID, i); }),
                   LocalAnswer([&] { Local.GetFrame(1, i); }), "frame");
        ExpectSame(Ask([&](std::int32_t ID) { Driver->GetFrameMetadata(ID, i + 1); }),
                   LocalAnswer([&] { Local.GetFrameMetadata(1, i + 1); }), "metadata");
    }
    EXPECT_EQ(Log->Answers[0].Data, Frames[0].Bytes);
    const TDateTime Between = IncMilliSecond(ServerTen, 7 * 40 + 10);
    for (const auto Method : {rlmPrior, rlmNext}) {
        for (const bool Key : {false, true})
            ExpectSame(Ask([&](std::int32_t ID) { Driver->GetFrameIndexMetadata(ID, Between, Method, Key); }),
                       LocalAnswer([&] { Local.GetFrameIndexMetadata(1, Between, Method, Key); }), "index");
        ExpectSame(Ask([&](std::int32_t ID) { Driver->GetNextKeyFrameIndex(ID, 15, Method); }),
                   LocalAnswer([&] { Local.GetNextKeyFrameIndex(1, 15, Method); }), "key frame");
    }
    // The timeline arrives chunk by chunk with the same spans.
    Driver->GetPlaybackTimelineData(true);
    Local.GetPlaybackTimelineData(true);
    ASSERT_TRUE(PumpUntil([&] { return Count(u'E') == 1 && LocalLog.States.count(u'E') == 1; }));
    ASSERT_EQ(Log->Ranges.size(), LocalLog.Ranges.size());
    ASSERT_FALSE(Log->Ranges.empty());
    for (std::size_t i = 0; i < Log->Ranges.size(); ++i) {
        EXPECT_DOUBLE_EQ(Log->Ranges[i].StartTime, LocalLog.Ranges[i].StartTime);
        EXPECT_DOUBLE_EQ(Log->Ranges[i].EndTime, LocalLog.Ranges[i].EndTime);
        EXPECT_EQ(Log->Ranges[i].FrameType, LocalLog.Ranges[i].FrameType);
    }
    // Frames already delivered come from the buffer: the server saw each frame request once.
    const int Requests = Server->FrameRequests();
    for (std::int64_t i : {0, 7, 29})
        EXPECT_EQ(Ask([&](std::int32_t ID) { Driver->GetFrame(ID, i); }).Data, Frames[std::size_t(i)].Bytes);
    EXPECT_EQ(Server->FrameRequests(), Requests);
}

TEST_F(LoopbackServerTest, AHostileServerCrashesNothingWritesOnlyBelowTheBufferRootAndIsLoggedIntoAgain) {
    TLoopbackMisbehaviour Hostile;
    Hostile.ServerID = QStringLiteral("../..");
    Hostile.RecordCount = std::numeric_limits<std::int32_t>::max();
    Hostile.OmitRequestIDs = true;
    Hostile.GarbageFrames = true;
    Hostile.CloseAfterFrames = 5;
    Hostile.RefuseLogin = 130;
    Server->SetMisbehaviour(Hostile);
    Driver->Connect();
    // The first login is refused and the connection dropped; the driver tries again later.
    // The client hands its events over in turns of the owner's loop: the refusal may reach the
    // log a turn after the driver has set its wait.
    ASSERT_TRUE(PumpUntil([&] { return Driver->ReconnectWait() == 1000 && !Log->LoginErrors.empty(); }));
    EXPECT_EQ(Log->LoginErrors, std::vector<std::uint8_t>{4});
    Advance(1000);
    LogInAndOpen(1);
    EXPECT_EQ(Driver->SessionInfo().RecordCount, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Driver->Buffer().EntryCount(), 0);

    // Answers without a request ID are dropped; garbage frames are delivered as they came.
    const std::size_t Before = Log->Answers.size();
    Driver->GetFrameIndexMetadata(Driver->GetNewRequestID(), ServerTen, rlmNext, false);
    Driver->GetNextKeyFrameIndex(Driver->GetNewRequestID(), 3, rlmNext);
    for (std::int64_t i = 0; i < 4; ++i) {
        const TFrameAnswer Garbage = Ask([&](std::int32_t ID) { Driver->GetFrame(ID, i); });
        EXPECT_EQ(Garbage.Data.size(), Frames[std::size_t(i)].Bytes.size());
    }
    EXPECT_EQ(Log->Answers.size(), Before + 4);
    // The fifth frame is the last before the server drops the connection in mid-session.
    Driver->GetFrame(Driver->GetNewRequestID(), 4);
    ASSERT_TRUE(PumpUntil([&] { return Count(u'D') == 2 && Driver->ReconnectWait() == 1000; }));
    EXPECT_FALSE(Driver->SessionOpen());
    for (const QString& File : FilesBelowTemp())
        EXPECT_TRUE(File.startsWith(QStringLiteral("Kestrova/Buffer/Player/"))) << File.toStdString();

    Advance(1000);
    LogInAndOpen(2);
    EXPECT_EQ(Server->Logins(), 2);
    EXPECT_EQ(Server->RefusedLogins(), 1);
    EXPECT_EQ(Ask([&](std::int32_t ID) { Driver->GetFrame(ID, 6); }).Data.size(), Frames[6].Bytes.size());
    const QString Folder = GetTempBufferFolder(tbkPlayer, QStringLiteral("../.."), QStringLiteral("Cam1"));
    EXPECT_TRUE(Folder.startsWith(GetTempBufferRoot() + QStringLiteral("Player/")));
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files).size(), 1);
    for (const QString& File : FilesBelowTemp())
        EXPECT_TRUE(File.startsWith(QStringLiteral("Kestrova/Buffer/Player/"))) << File.toStdString();
}

namespace {

// An export of three cameras in the player's own format: H.264 with a key frame every 10 frames at
// 25 frames a second; JPEG pictures (each showing its own number) at 10 a second, starting 1.3 s
// later; H.264 with a key frame every 7 frames at 12 a second, starting 0.7 s earlier.
struct TExportedCamera {
    QString Name;
    std::vector<TTestFrame> Frames;
    TDateTime Start = 0;
    int PerSecond = 0;
};

class LoopbackExportTest : public DriverTestBase {
protected:
    void SetUp() override {
        DriverTestBase::SetUp();
        ASSERT_TRUE(Export.isValid());
        Cameras = {
            {QStringLiteral("Cam1"), NumberedFrames(96, 64, 60, 10), ServerTen, 25},
            {QStringLiteral("Cam2"), NumberedFrames(96, 64, 40, 0), IncMilliSecond(ServerTen, 1300), 10},
            {QStringLiteral("Cam3"), NumberedFrames(96, 64, 30, 7), IncMilliSecond(ServerTen, -700), 12}};
        for (const TExportedCamera& Camera : Cameras) {
            ASSERT_FALSE(Camera.Frames.empty()) << "no encoder for " << Camera.Name.toStdString();
            ASSERT_TRUE(WriteFrames(Export.filePath(Camera.Name), mkVideo, Camera.Frames, Camera.Start,
                                    Camera.PerSecond));
        }
        Server = std::make_unique<TLoopbackPlaybackServer>(Export.path());
    }
    void TearDown() override {
        DriverTestBase::TearDown();
        Server.reset();
    }

    // Every frame of a camera's session, asked for one after the other by index until the driver
    // answers past the end.
    static std::vector<TFrameAnswer> ReadAll(TPlaybackCommDriver& Driver, TDriverLog& Log) {
        std::vector<TFrameAnswer> Frames;
        for (std::int64_t Index = 0; Index <= Driver.SessionInfo().RecordCount; ++Index) {
            const std::size_t Before = Log.Answers.size();
            Driver.GetFrame(Driver.GetNewRequestID(), Index);
            EXPECT_TRUE(PumpUntil([&] { return Log.Answers.size() > Before; })) << Index;
            if (Log.Answers.size() <= Before)
                break;
            Frames.push_back(Log.Answers.back());
        }
        return Frames;
    }

    QTemporaryDir Export;
    std::vector<TExportedCamera> Cameras;
    std::unique_ptr<TLoopbackPlaybackServer> Server;
};

} // namespace

TEST_F(LoopbackExportTest, EveryCameraReadsBackFrameByFrameAsTheLocalDriverReadsIt) {
    // One server driver per camera, all on the one server, open at the same time.
    struct TSide {
        std::unique_ptr<TPlaybackCommDriver> Driver;
        std::unique_ptr<TDriverLog> Log;
    };
    std::vector<TSide> Remote;
    std::vector<TSide> Local;
    for (const TExportedCamera& Camera : Cameras) {
        TSide& Served = Remote.emplace_back();
        Served.Driver = std::make_unique<TPlaybackCommDriverKestrova>();
        Served.Log = std::make_unique<TDriverLog>(*Served.Driver);
        Served.Driver->SetConnectionData(Server->ConnectionData());
        Served.Driver->Connect();
        TSide& Files = Local.emplace_back();
        Files.Driver = std::make_unique<TPlaybackCommDriverLocal>();
        Files.Log = std::make_unique<TDriverLog>(*Files.Driver);
        TServerConnectionData Folder;
        Folder.Address = Export.filePath(Camera.Name);
        Files.Driver->SetConnectionData(Folder);
        Files.Driver->Connect();
    }
    for (std::size_t i = 0; i < Cameras.size(); ++i) {
        ASSERT_TRUE(
            PumpUntil([&] { return Remote[i].Log->States.contains(u'L') && Local[i].Driver->Connected(); }));
        Remote[i].Driver->OpenPlaybackSession(ServerSessionOf(Cameras[i].Name));
        Local[i].Driver->OpenPlaybackSession(ServerSessionOf(Cameras[i].Name));
    }
    for (std::size_t i = 0; i < Cameras.size(); ++i)
        ASSERT_TRUE(
            PumpUntil([&] { return Remote[i].Driver->SessionOpen() && Local[i].Driver->SessionOpen(); }));
    EXPECT_EQ(Server->SessionsOpened(), int(Cameras.size()));

    for (std::size_t i = 0; i < Cameras.size(); ++i) {
        const TExportedCamera& Camera = Cameras[i];
        SCOPED_TRACE(Camera.Name.toStdString());
        const TPlaybackSessionInfo& Served = Remote[i].Driver->SessionInfo();
        const TPlaybackSessionInfo& Read = Local[i].Driver->SessionInfo();
        EXPECT_EQ(Served.RecordCount, int(Camera.Frames.size()));
        EXPECT_EQ(Served.RecordCount, Read.RecordCount);
        EXPECT_EQ(DateTimeToMilliseconds(Served.FirstTimestamp), DateTimeToMilliseconds(Read.FirstTimestamp));
        EXPECT_EQ(DateTimeToMilliseconds(Served.LastTimestamp), DateTimeToMilliseconds(Read.LastTimestamp));

        const std::vector<TFrameAnswer> FromServer = ReadAll(*Remote[i].Driver, *Remote[i].Log);
        const std::vector<TFrameAnswer> FromFiles = ReadAll(*Local[i].Driver, *Local[i].Log);
        ASSERT_EQ(FromServer.size(), Camera.Frames.size() + 1);
        ASSERT_EQ(FromServer.size(), FromFiles.size());
        for (std::size_t f = 0; f < Camera.Frames.size(); ++f) {
            SCOPED_TRACE(f);
            const TFrameAnswer& S = FromServer[f];
            const TFrameAnswer& L = FromFiles[f];
            EXPECT_EQ(S.Code, peNone);
            EXPECT_EQ(S.Code, L.Code);
            EXPECT_EQ(S.Data, L.Data);
            EXPECT_EQ(S.Data, Camera.Frames[f].Bytes);
            EXPECT_EQ(S.Metadata.FrameNum, L.Metadata.FrameNum);
            EXPECT_EQ(S.Metadata.FrameType, L.Metadata.FrameType);
            EXPECT_EQ(DateTimeToMilliseconds(S.Metadata.Timestamp),
                      DateTimeToMilliseconds(L.Metadata.Timestamp));
            EXPECT_EQ(DateTimeToMilliseconds(S.Metadata.Timestamp),
                      DateTimeToMilliseconds(
                          IncMilliSecond(Camera.Start, std::int64_t(f) * 1000 / Camera.PerSecond)));
            EXPECT_EQ(S.Metadata.Watermark, L.Metadata.Watermark);
            // The JPEG camera's pictures show their own number.
            if (Camera.Frames[f].FrameType == 1) {
                EXPECT_EQ(ReadFrameNumber(S.Data), int(f));
            }
        }
        // Past the last frame both answer alike, without data.
        EXPECT_NE(FromServer.back().Code, peNone);
        EXPECT_EQ(FromServer.back().Code, FromFiles.back().Code);
        EXPECT_TRUE(FromServer.back().Data.isEmpty());
    }
}
