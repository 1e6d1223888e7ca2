/*
 * Checks the base driver on its own: how raised events reach their handlers, how request IDs are
 * drawn and released, and how driver types and login error codes are looked up. Raising an event,
 * from whatever thread, only queues it; the handler runs later, when the owner thread pumps its
 * event loop. TEventLog turns each delivered event into a line of text, so a test raises events,
 * pumps, and compares the lines.
 */
#include "playback/drivers/PlaybackCommDriver.h"

#include "foundation/threads/TestEventLoop.h"
#include "playback/drivers/PlaybackCommDriverLocal.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// Records every delivered event as a line, in delivery order.
class TEventLog : public TObject {
public:
    // The handlers point at this log, so no events may be pumped for the driver once the log is
    // gone.
    void Attach(TPlaybackCommDriver& Driver) {
        Driver.OnLoginOK = TPlaybackCommDriverNotifyEvent::Of<&TEventLog::LoginOK>(this);
        Driver.OnDisconnect = TPlaybackCommDriverNotifyEvent::Of<&TEventLog::Disconnect>(this);
        Driver.OnPlaybackSessionOpened = TPlaybackCommDriverNotifyEvent::Of<&TEventLog::Opened>(this);
        Driver.OnPlaybackFrameReceived = TPlaybackFrameReceivedEvent::Of<&TEventLog::Frame>(this);
        Driver.OnPlaybackBookmark = TPlaybackBookmarkEvent::Of<&TEventLog::Bookmarks>(this);
        Driver.OnPlaybackTimelineData = TPlaybackTimelineDataEvent::Of<&TEventLog::Timeline>(this);
    }
    // Connected() is read inside the handler, so the line records the flag as it stood at
    // delivery.
    void LoginOK(TObject* Sender) {
        Lines.push_back(
            QStringLiteral("login connected=%1").arg(static_cast<TPlaybackCommDriver*>(Sender)->Connected()));
    }
    void Disconnect(TObject* Sender) {
        Lines.push_back(QStringLiteral("disconnect connected=%1")
                            .arg(static_cast<TPlaybackCommDriver*>(Sender)->Connected()));
    }
    void Opened(TObject* Sender) {
        Lines.push_back(
            QStringLiteral("opened open=%1").arg(static_cast<TPlaybackCommDriver*>(Sender)->SessionOpen()));
    }
    void Frame(TObject*, TPlaybackErrorCode, std::int32_t RequestID, const TPlaybackMetadata&,
               const QByteArray&) {
        Lines.push_back(QStringLiteral("frame %1").arg(RequestID));
    }
    void Bookmarks(TObject*, const TSerializableBookmarkDataList& List) {
        Lines.push_back(QStringLiteral("bookmarks %1").arg(List.Count()));
    }
    void Timeline(TObject*, const TPlaybackTimelineData& Data) {
        auto* range = dynamic_cast<const TPlaybackTimelineRecordingData*>(&Data);
        Lines.push_back(QStringLiteral("range %1").arg(range ? range->StartTime : -1));
    }
    std::vector<QString> Lines;
};

TEST(PlaybackCommDriver, DeliversOnTheOwnerThreadInRaisingOrderAndSetsFlagsBeforeTheHandler) {
    TPlaybackCommDriver driver;
    TEventLog log;
    log.Attach(driver);

    driver.LoginOKEvent();
    // The join fixes the raising order across threads: login, 50 frames, opened, disconnect, 53
    // events in all.
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            driver.PlaybackFrameReceivedEvent(peNone, i, TPlaybackMetadata{}, QByteArray("x"));
    });
    worker.join();
    driver.PlaybackSessionOpenedEvent();
    driver.DisconnectEvent();
    EXPECT_TRUE(log.Lines.empty()) << "never delivered inside the raising call";
    EXPECT_FALSE(driver.Connected());

    ASSERT_TRUE(PumpUntil([&] { return log.Lines.size() == 53; }));
    // The disconnect had already been raised when this login was delivered, yet the line says
    // connected=1: flags change as each event is delivered, not as it is raised.
    EXPECT_EQ(log.Lines.front(), "login connected=1");
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(log.Lines[std::size_t(i) + 1], QStringLiteral("frame %1").arg(i));
    EXPECT_EQ(log.Lines[51], "opened open=1");
    EXPECT_EQ(log.Lines[52], "disconnect connected=0");
}

TEST(PlaybackCommDriver, RaisedArgumentsAreCopiesTakenAtRaiseTime) {
    TPlaybackCommDriver driver;
    TEventLog log;
    log.Attach(driver);

    TSerializableBookmarkDataList list;
    list.Add(TBookmarkData{});
    // One bookmark is in the list now and three by the time of delivery. The expected "bookmarks
    // 1" shows that the handler gets the list as it was here.
    driver.PlaybackBookmarkEvent(list);
    list.Add(TBookmarkData{});
    list.Add(TBookmarkData{});
    auto range = std::make_unique<TPlaybackTimelineRecordingData>();
    range->StartTime = 45000.5;
    // Ownership of the range passes to the driver, which has to keep it alive until delivery.
    driver.PlaybackTimelineDataEvent(std::move(range));

    ASSERT_TRUE(PumpUntil([&] { return log.Lines.size() == 2; }));
    EXPECT_EQ(log.Lines[0], "bookmarks 1");
    EXPECT_EQ(log.Lines[1], "range 45000.5");
}

TEST(PlaybackCommDriver, EventsQueuedForADestroyedDriverAreDropped) {
    // Declared outside the driver's scope so that the log outlives it and could still record a
    // late event.
    TEventLog log;
    {
        TPlaybackCommDriver driver;
        log.Attach(driver);
        for (int i = 0; i < 10; ++i)
            driver.PlaybackFrameReceivedEvent(peNone, i, TPlaybackMetadata{}, QByteArray(100, 'x'));
        driver.LoginOKEvent();
    }
    // Delivering any of them now would touch the freed driver (AddressSanitizer reports it).
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(log.Lines.empty());
}

TEST(PlaybackCommDriver, ClearedHandlersAreNotCalledForEventsAlreadyQueued) {
    TPlaybackCommDriver driver;
    TEventLog log;
    log.Attach(driver);
    driver.LoginOKEvent();
    // The login is queued but not delivered at this point, so the handler must be looked up at
    // delivery, not when the event is raised.
    driver.ClearEvents();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(log.Lines.empty());
    EXPECT_TRUE(driver.Connected()) << "the flag change is the driver's own and still applies";
}

TEST(PlaybackCommDriver, RequestIDsAreNeverPendingTwiceNeverNegativeAndAnswersReleaseThem) {
    TPlaybackCommDriver driver;
    std::set<std::int32_t> ids;
    for (int i = 0; i < 2000; ++i) {
        std::int32_t id = driver.GetNewRequestID();
        EXPECT_GE(id, 0);
        EXPECT_LE(id, 2147483646);
        EXPECT_TRUE(ids.insert(id).second) << "pending ID handed out again: " << id;
    }
    EXPECT_EQ(driver.PendingRequestCount(), 2000);

    // Answers remove their IDs on the raising thread while the owner thread hands out new ones.
    std::vector<std::int32_t> answered(ids.begin(), ids.end());
    std::thread answering([&] {
        for (std::int32_t id : answered)
            driver.PlaybackKeyFrameIndexReceivedEvent(peNone, id, 0);
    });
    // These IDs are not checked against the set, since a number whose answer has already released
    // it may be drawn again.
    for (int i = 0; i < 2000; ++i)
        driver.GetNewRequestID();
    answering.join();
    // 2000 drawn, 2000 more drawn and 2000 answered leaves 2000. No events were pumped, so the
    // release happens in the raising call and does not wait for delivery.
    EXPECT_EQ(driver.PendingRequestCount(), 2000);
    for (std::int32_t id : answered)
        EXPECT_FALSE(driver.IsRequestPending(id) && ids.count(id) == 0);

    std::int32_t id = driver.GetNewRequestID();
    // Cancelling frees an ID for which no answer was raised.
    driver.CancelRequestID(id);
    EXPECT_FALSE(driver.IsRequestPending(id));
}

TEST(PlaybackCommDriver, TwoDriversCreatedAtOnceDrawDifferentRequestIDs) {
    // Seeding from the clock gave drivers created in the same tick the same sequence.
    TPlaybackCommDriver a;
    TPlaybackCommDriver b;
    std::vector<std::int32_t> fromA, fromB;
    for (int i = 0; i < 8; ++i) {
        fromA.push_back(a.GetNewRequestID());
        fromB.push_back(b.GetNewRequestID());
    }
    // Whole sequences are compared, so a number that happens to turn up in both does not fail the
    // test.
    EXPECT_NE(fromA, fromB);
}

TEST(PlaybackCommDriver, CreatesOnlyRegisteredDriverTypes) {
    EXPECT_EQ(CreatePlaybackCommDriver(pdNone), nullptr);
    EXPECT_EQ(CreatePlaybackCommDriver(TPlaybackCommDriverType(7)), nullptr);
    EXPECT_NE(dynamic_cast<TPlaybackCommDriverLocal*>(CreatePlaybackCommDriver(pdLocal).get()), nullptr);
    // Registrations are process-wide. Registering an empty creator removes the type again, which
    // also keeps this one from reaching other tests.
    RegisterPlaybackCommDriverCreator(pdKestrovaServer,
                                      [] { return std::make_unique<TPlaybackCommDriver>(); });
    EXPECT_NE(CreatePlaybackCommDriver(pdKestrovaServer), nullptr);
    RegisterPlaybackCommDriverCreator(pdKestrovaServer, {});
    EXPECT_EQ(CreatePlaybackCommDriver(pdKestrovaServer), nullptr);
}

TEST(PlaybackCommDriver, LoginErrorTextKeys) {
    // The keys skip 25006 and jump from 25011 to 25028, so they cannot be computed from the code.
    // Codes 0 and 8, on either side of the known range, have no key.
    const std::vector<std::pair<std::uint8_t, QString>> cases = {
        {0, {}},          {1, "IDS_25005"}, {2, "IDS_25007"}, {3, "IDS_25008"}, {4, "IDS_25009"},
        {5, "IDS_25010"}, {6, "IDS_25011"}, {7, "IDS_25028"}, {8, {}},
    };
    for (const auto& [code, key] : cases)
        EXPECT_EQ(GetPlaybackLoginErrorTextKey(code), key) << int(code);
}

} // namespace
