/*
 * Runs the local playback driver against recordings written into temporary folders and checks the
 * events it delivers. The test's main thread owns each driver, and answers arrive only while that
 * thread pumps its event loop, so a test sends requests and then waits on the event log.
 * TLocalDriver joins a connected driver to its log, and TScriptedPrompt answers password requests
 * from a list. The prompt handler and the motion search creator are process-wide, so a test that
 * sets one has to take it away again.
 */
#include "playback/drivers/PlaybackCommDriverLocal.h"

#include "foundation/threads/TestEventLoop.h"
#include "playback/drivers/DriverTestLog.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/drivers/LocalPlaybackDecryptionControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <deque>

namespace {

const TDateTime Ten = EncodeDateTime(2021, 3, 1, 10, 0, 0, 0);
const QString RightPassword = QStringLiteral("right horse battery");

TPlaybackSessionData SessionOf(const QString& Camera, TDateTime From, TDateTime To) {
    TPlaybackSessionData Data;
    Data.Camera = Camera;
    Data.MediaKind = mkVideo;
    Data.TimePeriod = PeriodOf(From, To);
    return Data;
}

// A local driver over one camera folder, connected, with its events kept.
struct TLocalDriver {
    // Driver is declared before Log, so it exists when Log is built from it. The login arrives
    // through the event loop, and opening a session before then raises, hence the wait here.
    explicit TLocalDriver(const QString& CameraFolder) : Log(Driver) {
        TServerConnectionData Connection;
        Connection.Address = CameraFolder;
        Driver.SetConnectionData(Connection);
        Driver.Connect();
        EXPECT_TRUE(PumpUntil([&] { return Driver.Connected(); }));
    }
    void Open(const QString& Camera = QStringLiteral("Cam1"), TDateTime From = IncMilliSecond(Ten, -60000),
              TDateTime To = IncMilliSecond(Ten, 600000)) {
        // States keeps growing over the driver's life, so the wait is for one more 'O' than
        // before. Looking for just any 'O' would return at once on a second open.
        const int Opened = int(Log.States.count(u'O'));
        Driver.OpenPlaybackSession(SessionOf(Camera, From, To));
        EXPECT_TRUE(PumpUntil([&] { return Log.States.count(u'O') > Opened; }));
    }
    // The answer to a new frame request, after every answer before it.
    TFrameAnswer Frame(std::int64_t Index) {
        // The wait ends at the first further answer, and the last one logged is returned without
        // comparing IDs. Call this only with no other request outstanding, or an older request's
        // answer may be returned.
        const std::size_t Before = Log.Answers.size();
        Driver.GetFrame(Driver.GetNewRequestID(), Index);
        EXPECT_TRUE(PumpUntil([&] { return Log.Answers.size() > Before; }));
        return Log.Answers.empty() ? TFrameAnswer{} : Log.Answers.back();
    }

    TPlaybackCommDriverLocal Driver;
    TDriverLog Log;
};

// Frame i is 40 copies of one letter, different for each of the first 26, so a wrong record shows
// in its bytes. Indexes 0, 5, 10 and so on get type 300; these are the key frames the lookups
// find.
std::vector<TTestFrame> Tiny(int Count) {
    std::vector<TTestFrame> Frames;
    for (int i = 0; i < Count; ++i)
        Frames.push_back({QByteArray(40, char('a' + i % 26)), i % 5 == 0 ? 300 : 301});
    return Frames;
}

// A scripted prompt: answers from a list, counting how often it was shown.
struct TScriptedPrompt {
    // The handler captures this, so the object must stay in place until its destructor removes the
    // handler; declare it before the drivers so that it outlives them. A null entry or an
    // exhausted script cancels the prompt; any other entry is given as the password.
    explicit TScriptedPrompt(std::deque<QString> Script) : script(std::move(Script)) {
        TLocalPlaybackDecryptionControl::SetOnPasswordRequest([this](QString& Password, bool& Cancelled) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            ++Shown;
            if (script.empty() || script.front().isNull()) {
                Cancelled = true;
            } else {
                Password = script.front();
            }
            if (!script.empty())
                script.pop_front();
        });
    }
    ~TScriptedPrompt() { TLocalPlaybackDecryptionControl::SetOnPasswordRequest({}); }
    int Shown = 0;
    std::deque<QString> script;
};

TEST(PlaybackCommDriverLocal, AWrongPasswordAsksAgainARightOneServesEveryDriverACancelSilencesThem) {
    QTemporaryDir Dir;
    const std::vector<TTestFrame> Frames = Tiny(5);
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, Frames, Ten, 5, RightPassword));
    {
        TScriptedPrompt Prompt({QStringLiteral("wrong"), QStringLiteral("also wrong"), RightPassword});
        TLocalDriver A(Dir.path());
        TLocalDriver B(Dir.path());
        A.Open();
        B.Open();
        const TFrameAnswer First = A.Frame(2);
        EXPECT_EQ(First.Code, peNone);
        EXPECT_EQ(First.Data, Frames[2].Bytes);
        EXPECT_EQ(Prompt.Shown, 3) << "asked again after each wrong password";
        const TFrameAnswer Second = B.Frame(3);
        EXPECT_EQ(Second.Code, peNone) << "the other driver takes the shared password";
        EXPECT_EQ(Second.Data, Frames[3].Bytes);
        TLocalDriver C(Dir.path());
        C.Open();
        EXPECT_EQ(C.Frame(4).Code, peNone) << "a later session starts with it";
        EXPECT_EQ(Prompt.Shown, 3);
    }
    // The scope above has freed all three drivers, and the shared password lives only as long as
    // some local driver does. Without that scope the second half would start with the right
    // password and never prompt.
    EXPECT_EQ(TLocalPlaybackDecryptionControl::DriverCount(), 0);
    EXPECT_TRUE(TLocalPlaybackDecryptionControl::SharedPassword().isEmpty()) << "wiped with the last driver";
    {
        TScriptedPrompt Prompt({QString()});
        TLocalDriver A(Dir.path());
        TLocalDriver B(Dir.path());
        A.Open();
        B.Open();
        const TFrameAnswer Refused = A.Frame(1);
        EXPECT_EQ(Refused.Code, peDecryptionError);
        EXPECT_EQ(Refused.Metadata.FrameNum, 1);
        EXPECT_NE(Refused.Data, Frames[1].Bytes);
        EXPECT_EQ(B.Frame(1).Code, peDecryptionError);
        EXPECT_EQ(A.Frame(2).Code, peDecryptionError);
        EXPECT_EQ(Prompt.Shown, 1) << "no prompt after a cancel while any local driver lives";
    }
    EXPECT_FALSE(TLocalPlaybackDecryptionControl::PasswordCancelled());
}

// Frees a driver whose I/O thread is blocked on a password. No events are pumped between the
// request and the end of the scope, so the prompt cannot run. A destructor that merely joined the
// I/O thread would leave both threads waiting for each other.
TEST(PlaybackCommDriverLocal, ADriverFreedWhileItWaitsForAPasswordEndsAndNoPromptShows) {
    QTemporaryDir Dir;
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, Tiny(3), Ten, 5, RightPassword));
    TScriptedPrompt Prompt({RightPassword});
    {
        TLocalDriver A(Dir.path());
        A.Open();
        A.Driver.GetFrame(1, 0);
        // The I/O thread now waits for the owner thread, which does not run its events.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Prompt.Shown, 0);
}

TEST(PlaybackCommDriverLocal, AnswersInRequestOrderWithTheRecordOrTheErrorOfTheRequest) {
    QTemporaryDir Dir;
    const std::vector<TTestFrame> Frames = Tiny(12);
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, Frames, Ten, 4));
    TLocalDriver L(Dir.path());
    EXPECT_EQ(L.Frame(5).Code, peSessionNotOpened);
    EXPECT_EQ(L.Log.Answers.back().Metadata.FrameNum, 5);
    L.Open();
    EXPECT_EQ(L.Driver.SessionInfo().RecordCount, 12);
    EXPECT_EQ(L.Driver.SessionInfo().FirstTimestamp, Ten);

    // All 17 requests are queued before any event is pumped, so comparing the answers by position
    // checks that they keep request order.
    const std::size_t Before = L.Log.Answers.size();
    for (int i = 0; i < 12; ++i)
        L.Driver.GetFrame(100 + i, i);
    // The frames lie 250 ms apart, from 0 to 2750 ms, with key frames at 0, 5 and 10. One hour is
    // past them all and falls back to index 11. From 300 ms, a key-frame lookup passes 2, 3 and 4
    // and takes 5, at 1250 ms. After index 6 comes key frame 10, and index 12 is one past the end.
    L.Driver.GetFrameMetadata(200, 6);
    L.Driver.GetFrameIndexMetadata(201, IncMilliSecond(Ten, 3600000), rlmNext, false);
    L.Driver.GetFrameIndexMetadata(202, IncMilliSecond(Ten, 300), rlmNext, true);
    L.Driver.GetNextKeyFrameIndex(203, 6, rlmNext);
    L.Driver.GetFrame(204, 12);
    ASSERT_TRUE(PumpUntil([&] { return L.Log.Answers.size() == Before + 17; }));
    for (int i = 0; i < 12; ++i) {
        const TFrameAnswer& A = L.Log.Answers[Before + std::size_t(i)];
        EXPECT_EQ(A.RequestID, 100 + i);
        EXPECT_EQ(A.Code, peNone);
        EXPECT_EQ(A.Metadata.FrameNum, i);
        EXPECT_EQ(A.Data, Frames[std::size_t(i)].Bytes);
        EXPECT_EQ(MilliSecondsBetween(A.Metadata.Timestamp, IncMilliSecond(Ten, i * 250)), 0);
    }
    const auto& Meta = L.Log.Answers[Before + 12];
    EXPECT_EQ(Meta.Kind, "metadata");
    EXPECT_EQ(Meta.Metadata.FrameNum, 6);
    EXPECT_TRUE(Meta.Data.isEmpty());
    const auto& Last = L.Log.Answers[Before + 13];
    EXPECT_EQ(Last.Code, peNone);
    EXPECT_EQ(Last.Metadata.FrameNum, 11) << "after the last record, the last record";
    EXPECT_EQ(L.Log.Answers[Before + 14].Metadata.FrameNum, 5) << "the key frame at or after 0.3 s";
    EXPECT_EQ(L.Log.Answers[Before + 15].Metadata.FrameNum, 10);
    EXPECT_EQ(L.Log.Answers[Before + 16].Code, peInternalDatabaseError);
    // Only the first Frame() call drew its ID from GetNewRequestID(); 100 to 204 are chosen here.
    // Zero therefore shows that the error answer released that ID.
    EXPECT_EQ(L.Driver.PendingRequestCount(), 0);

    // An empty session locates nothing.
    L.Open(QStringLiteral("Cam1"), IncMilliSecond(Ten, 86400000), IncMilliSecond(Ten, 86460000));
    // This window is one minute long and starts a day after Ten. The lookup must fail with index
    // -1, not reach for a record outside the window.
    EXPECT_EQ(L.Driver.SessionInfo().RecordCount, 0);
    L.Driver.GetFrameIndexMetadata(300, Ten, rlmNext, false);
    ASSERT_TRUE(PumpUntil([&] { return L.Log.Answers.back().RequestID == 300; }));
    EXPECT_EQ(L.Log.Answers.back().Code, peInternalDatabaseError);
    EXPECT_EQ(L.Log.Answers.back().Metadata.FrameNum, -1);
}

TEST(PlaybackCommDriverLocal, ACloseFollowedAtOnceByAnOpenLeavesTheSessionOpen) {
    QTemporaryDir Dir;
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, Tiny(4), Ten, 4));
    TLocalDriver L(Dir.path());
    L.Open();
    L.Driver.ClosePlaybackSession();
    // The records lie at 0, 250, 500 and 750 ms. This window ends at 600 ms and holds three of
    // them, the next holds all four, so the count of 4 and frame 3 below can come only from the
    // last open.
    L.Driver.OpenPlaybackSession(
        SessionOf(QStringLiteral("Cam1"), IncMilliSecond(Ten, -1000), IncMilliSecond(Ten, 600)));
    L.Driver.OpenPlaybackSession(
        SessionOf(QStringLiteral("Cam1"), IncMilliSecond(Ten, -1000), IncMilliSecond(Ten, 60000)));
    ASSERT_TRUE(PumpUntil([&] { return L.Log.States.count(u'O') == 3; }));
    // The first C after an O comes from the explicit close, the second from the last open, which
    // closes the session it replaces.
    EXPECT_EQ(L.Log.States, QStringLiteral("GNLOCOCO"));
    EXPECT_TRUE(L.Driver.SessionOpen());
    EXPECT_EQ(L.Driver.SessionInfo().RecordCount, 4);
    EXPECT_EQ(L.Frame(3).Code, peNone);
}

TEST(PlaybackCommDriverLocal, OpeningBeforeTheLoginWasDeliveredRaisesNotConnected) {
    QTemporaryDir Dir;
    // TLocalDriver would wait for the login, so the driver is used directly. No events are pumped
    // after Connect(), so the login is still undelivered, and the failure comes out of the call
    // itself, not as an event.
    TPlaybackCommDriverLocal Driver;
    TServerConnectionData Connection;
    Connection.Address = Dir.path();
    Driver.SetConnectionData(Connection);
    Driver.Connect();
    try {
        Driver.OpenPlaybackSession(SessionOf(QStringLiteral("Cam1"), Ten, Ten + 1));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Not connected"));
    }
}

TEST(PlaybackCommDriverLocal, RecordCountsBeyondTheThirtyTwoBitRangeAreClamped) {
    // Cut to 32 bits, 2147483648 and 6442450944 would both wrap to -2147483648. The limit itself
    // passes unchanged.
    const std::vector<std::pair<std::int64_t, std::int32_t>> Cases = {
        {0, 0}, {12, 12}, {2147483647LL, 2147483647}, {2147483648LL, 2147483647}, {6442450944LL, 2147483647}};
    for (const auto& [Count, Expected] : Cases)
        EXPECT_EQ(SessionRecordCount(Count), Expected) << Count;
}

TEST(PlaybackCommDriverLocal, BookmarksComeFromTheCameraFileInsideTheVaultFolderOnly) {
    QTemporaryDir Dir;
    const QString Cam = Dir.path() + QStringLiteral("/Cam1");
    ASSERT_TRUE(WriteFrames(Cam, mkVideo, Tiny(2), Ten, 1));
    TBookmarkExportFile File;
    File.AddBookmark(TBookmarkData{});
    File.AddBookmark(TBookmarkData{});
    // A file outside the camera folder that a crafted camera name would reach.
    ASSERT_TRUE(File.SaveToFile(Dir.path() + QStringLiteral("/Outside.bkm")));
    TLocalDriver L(Cam);

    struct TCase {
        QString Camera;
        std::vector<int> Counts;
    };
    ASSERT_TRUE(File.SaveToFile(Cam + QStringLiteral("/Cam1.bkm")));
    // From Cam, the name ../Outside leads to Outside.bkm in Dir. The last name climbs two levels,
    // above Dir, and comes down again through Dir's own name to the same file. Neither may deliver
    // bookmarks, and a camera without a file gives no event at all, not a count of 0.
    const std::vector<TCase> Cases = {
        {QStringLiteral("Cam1"), {2}},
        {QStringLiteral("NoBookmarks"), {}},
        {QStringLiteral("../Outside"), {}},
        {QStringLiteral("/../../") + QDir(Dir.path()).dirName() + QStringLiteral("/Outside"), {}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Camera.toStdString());
        L.Log.BookmarkCounts.clear();
        L.Open(Case.Camera);
        L.Driver.GetPlaybackBookmarkData();
        L.Frame(0); // answered after the bookmarks, if any
        EXPECT_EQ(L.Log.BookmarkCounts, Case.Counts);
    }
}

TEST(PlaybackCommDriverLocal, ExtendingAfterNewRecordsUpdatesTheSessionAndResumesTheTimeline) {
    QTemporaryDir Dir;
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, Tiny(5), Ten, 5));
    TLocalDriver L(Dir.path());
    L.Open();
    L.Driver.GetPlaybackTimelineData(false);
    // The scan must have ended before new records are written, or a second 'E' would not prove
    // that an ended scan was resumed.
    ASSERT_TRUE(PumpUntil([&] { return L.Log.States.count(u'E') == 1; }));
    const int Ranges = L.Log.RangeCount;
    EXPECT_GE(Ranges, 1);

    // The first batch ends at 800 ms, so this one follows a gap of more than 119 s. Its last
    // record lies at 120000 + 6 * 200 = 121200 ms.
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, Tiny(7), IncMilliSecond(Ten, 120000), 5));
    // This is the same end the session was opened with. The window does not grow; the count rises
    // from 5 to 12 through the newly written records alone.
    L.Driver.ExtendPlaybackSession(false, IncMilliSecond(Ten, 600000));
    ASSERT_TRUE(PumpUntil([&] { return L.Log.States.contains(u'U'); }));
    EXPECT_EQ(L.Driver.SessionInfo().RecordCount, 12);
    EXPECT_EQ(MilliSecondsBetween(L.Driver.SessionInfo().LastTimestamp, IncMilliSecond(Ten, 121200)), 0);
    ASSERT_TRUE(PumpUntil([&] { return L.Log.States.count(u'E') == 2; })) << "the ended scan goes on";
    EXPECT_GT(L.Log.RangeCount, Ranges);
    EXPECT_EQ(L.Frame(11).Data, Tiny(7)[6].Bytes);
}

TEST(PlaybackCommDriverLocal, SnapshotsAnswerWithTheirRequestIDAndAnErrorWithoutASession) {
    QTemporaryDir Dir;
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, NumberedFrames(64, 32, 5, 0), Ten, 5));
    TLocalDriver L(Dir.path());
    const std::int32_t Early = L.Driver.GetNewRequestID();
    L.Driver.GetSnapshot(Early, Ten, 64, 32);
    L.Open();
    const std::int32_t Late = L.Driver.GetNewRequestID();
    // At 5 frames a second, 600 ms is frame 3, the number read back from the picture below.
    L.Driver.GetSnapshot(Late, IncMilliSecond(Ten, 600), 64, 32);
    ASSERT_TRUE(PumpUntil([&] { return L.Log.Answers.size() == 2; }));
    // The log keeps snapshot answers among the frame answers, with the snapshot's result code in
    // Metadata.FrameNum.
    EXPECT_EQ(L.Log.Answers[0].RequestID, Early);
    EXPECT_EQ(L.Log.Answers[0].Metadata.FrameNum, srError);
    EXPECT_EQ(L.Log.Answers[1].RequestID, Late);
    EXPECT_EQ(L.Log.Answers[1].Metadata.FrameNum, srNone);
    EXPECT_EQ(ReadFrameNumber(L.Log.Answers[1].Data), 3);
    EXPECT_EQ(L.Driver.PendingRequestCount(), 0);
}

// A motion search that reports one finding and ends as soon as it starts.
class TFakeMotionSearch final : public TPlaybackLocalMotionSearch {
public:
    TFakeMotionSearch(QString Areas, TPlaybackMotionSearchHandlers Handlers)
        : areas_(std::move(Areas)), handlers_(std::move(Handlers)) {}
    // Both reports are made before Start() returns, so the driver has to accept handler calls
    // while it is still starting the search.
    void Start() override {
        TPlaybackMotionSearchData Data;
        Data.MotionFrames = areas_;
        handlers_.OnData(Data);
        handlers_.OnEnded();
    }

private:
    QString areas_;
    TPlaybackMotionSearchHandlers handlers_;
};

TEST(PlaybackCommDriverLocal, MotionSearchesRunThroughTheRegisteredCreatorOnlyWithASession) {
    QTemporaryDir Dir;
    ASSERT_TRUE(WriteFrames(Dir.path(), mkVideo, Tiny(3), Ten, 3));
    int Created = 0;
    // The lambda refers to the local Created but is registered for the whole process, so it must
    // be replaced before this test returns; the empty creator registered further down does that.
    RegisterPlaybackLocalMotionSearchCreator(
        [&Created](TMediaVault& Vault, const QString& Areas, const TPlaybackMotionSearchConfigData&,
                   TPlaybackMotionSearchHandlers Handlers) -> std::unique_ptr<TPlaybackLocalMotionSearch> {
            EXPECT_EQ(Vault.MediaKind(), mkVideo);
            ++Created;
            return std::make_unique<TFakeMotionSearch>(Areas, std::move(Handlers));
        });
    TLocalDriver L(Dir.path());
    // Without a session the search cannot run: it says so instead of never ending.
    L.Driver.StartMotionSearch(QStringLiteral("before"), {});
    ASSERT_TRUE(PumpUntil([&] { return L.Log.MotionErrors.size() == 1; }));
    EXPECT_EQ(L.Log.MotionErrors[0], MotionSearchReadError);
    L.Open();
    L.Driver.StartMotionSearch(QStringLiteral("areas"), {});
    ASSERT_TRUE(PumpUntil([&] { return L.Log.States.contains(u'M'); }));
    // Still one: the request made without a session was answered without asking the creator.
    EXPECT_EQ(Created, 1);
    EXPECT_EQ(L.Log.MotionFrames, std::vector<QString>{QStringLiteral("areas")});
    EXPECT_EQ(L.Log.MotionErrors.size(), 1U);
    L.Driver.StopMotionSearch();
    // Nor without a search engine.
    RegisterPlaybackLocalMotionSearchCreator({});
    L.Driver.StartMotionSearch(QStringLiteral("no engine"), {});
    ASSERT_TRUE(PumpUntil([&] { return L.Log.MotionErrors.size() == 2; }));
    EXPECT_EQ(L.Log.MotionErrors[1], MotionSearchReadError);
}

} // namespace
