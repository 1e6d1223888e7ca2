/*
 * Drives the protocol client against a loopback test peer and compares what its handlers saw, as a
 * list of strings in order, with what the contract promises. The peer sends encoded frames, the
 * client reads and queues them, and its delivery turns call the recording handlers. All of that
 * needs the test thread's event loop, so tests wait through WaitWithEvents or WaitFor instead of
 * blocking. Traffic counters show when bytes have been read or written, which lets a test act
 * between arrival and delivery. A separate test at the end covers how command dispatcher nodes and
 * their central let go of each other.
 */
#include "foundation/net/CustomKestrovaProtocolClient.h"
#include "foundation/net/testing/PrintQString.h"

#include "foundation/net/Sockets.h"
#include "foundation/net/TrafficCounters.h"
#include "foundation/net/UserAuthenticationLibrary.h"
#include "foundation/net/testing/TestPeer.h"
#include "foundation/params/CommandFrame.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// A client whose events are written down in order; "CONSUMED" names are kept from OnCommand.
class TRecordingClient : public TCustomKestrovaProtocolClient {
public:
    TRecordingClient() {
        OnConnected = TNotifyEvent::Of<&TRecordingClient::Connected>(this);
        OnDisconnected = TNotifyEvent::Of<&TRecordingClient::Disconnected>(this);
        OnError = TProtocolErrorEvent::Of<&TRecordingClient::Error>(this);
        OnCommand = TProtocolCommandEvent::Of<&TRecordingClient::Command>(this);
        OnCommCommand = TProtocolCommCommandEvent::Of<&TRecordingClient::CommCommand>(this);
    }

    // One entry per event: "connected", "disconnected", "error <code> <text>", "<name> <value of
    // V>" for a named command, or "object <name>" for a command object.
    std::vector<QString> events;
    // Runs after the command has been recorded, and for named commands only; command objects do
    // not reach it.
    std::function<void(const QString&)> onCommand;

    // Looks at the whole list, so an entry left from an earlier session satisfies it at once.
    // Clear `events`, or count entries, before waiting for a second "connected".
    bool WaitFor(const QString& event) {
        return WaitWithEvents([&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
    // Connects as the peer's `nth` client.
    bool ConnectTo(TTestPeer& peer, int nth = 1) {
        Host = QStringLiteral("127.0.0.1");
        Port = peer.Port();
        Connect();
        // Both ends are awaited because a TCP connection can be complete for the client before the
        // peer's program has accepted it. `nth` counts every connection the peer has taken,
        // including those of other clients.
        return WaitFor(QStringLiteral("connected")) && peer.WaitForConnection(nth);
    }

protected:
    // Returning true keeps the command from DoCommand, so OnCommand is not raised and nothing is
    // recorded.
    bool ProcessCommand(const QString& command, TCommParams&) override {
        return command == QLatin1String("CONSUMED");
    }

private:
    void Connected(TObject*) { events.push_back(QStringLiteral("connected")); }
    void Disconnected(TObject*) { events.push_back(QStringLiteral("disconnected")); }
    void Error(TObject*, std::int32_t code, const QString& text) {
        // The text is substituted last, so a percent sign inside it cannot be taken for a
        // placeholder.
        events.push_back(QStringLiteral("error %1 %2").arg(code).arg(text));
    }
    void Command(TObject*, const QString& command, TCommParams& params) {
        // The space is written even when the value is empty: Frame("LAST") is recorded as "LAST ",
        // and expectations must include that space.
        events.push_back(command + QLatin1Char(' ') +
                         params.ReadStringParam(u"V", rmUseDefaultOnException, {}));
        // A copy: the handler may free the client, and this function with it.
        if (auto call = onCommand)
            call(command);
    }
    void CommCommand(TObject*, TCommCommand& command) {
        events.push_back(QStringLiteral("object ") + command.CommandName());
    }
};

// V is present even when no value is given, so the Command handler finds the parameter it reads.
QByteArray Frame(const QString& command, const QString& value = {}) {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("V"), value);
    return EncodeCommandFrame(command, &params);
}

// Frames "F" whose value is their number from 0.
QByteArray NumberedFrames(int count) {
    QByteArray frames;
    for (int i = 0; i < count; ++i)
        frames += Frame(QStringLiteral("F"), QString::number(i));
    return frames;
}

// Must match the form written by the Error handler: "error 20101 Invalid command frame".
const QString kInvalidFrameError =
    QStringLiteral("error %1 Invalid command frame").arg(ProtocolErrorInvalidFrame);

class ProtocolClientTest : public testing::Test {
protected:
    // Fresh counters for each test, created before anything connects. The stalled peer test
    // depends on this, as it compares the input total with 12 without taking a baseline first.
    void SetUp() override { CreateTrafficCounters(); }
    void TearDown() override { FreeTrafficCounters(); }

    // Declared before the client, so the client is destroyed first, while its peer still exists.
    TTestPeer peer_;
    TRecordingClient client_;
};

TEST_F(ProtocolClientTest, FramesAreDeliveredOnceEachInArrivalOrder) {
    ASSERT_TRUE(client_.ConnectTo(peer_));
    // Both frames go out in one send, so a single read may hold the two of them and the parser has
    // to separate them.
    peer_.Send(Frame(QStringLiteral("FIRST"), QStringLiteral("1")) +
               Frame(QStringLiteral("SECOND"), QStringLiteral("2")));
    ASSERT_TRUE(client_.WaitFor(QStringLiteral("SECOND 2")));
    EXPECT_EQ(client_.events, (std::vector<QString>{QStringLiteral("connected"), QStringLiteral("FIRST 1"),
                                                    QStringLiteral("SECOND 2")}));

    // A frame split at every byte, each byte read on its own, is delivered once, after the last.
    const QByteArray split = Frame(QStringLiteral("SPLIT"), QStringLiteral("x"));
    for (qsizetype i = 0; i < split.size(); ++i) {
        // Waiting for the counter to pass this value before sending the next byte keeps the bytes
        // from being merged into one read.
        const std::uint64_t before = TrafficCounters()->InputTraffic();
        peer_.Send(split.mid(i, 1));
        ASSERT_TRUE(WaitWithEvents([&] { return TrafficCounters()->InputTraffic() > before; }));
        // Gives a delivery made too early the chance to show up before the count is checked.
        QCoreApplication::processEvents();
        // Three entries are already there: "connected", "FIRST 1" and "SECOND 2". The fourth may
        // appear only once the last byte is in.
        EXPECT_EQ(client_.events.size(), i + 1 == split.size() ? 4u : 3u) << "after byte " << i;
    }
    ASSERT_TRUE(client_.WaitFor(QStringLiteral("SPLIT x")));
    EXPECT_EQ(client_.PendingCommandCount(), 0) << "a delivered command is freed";
}

TEST_F(ProtocolClientTest, RegisteredNamesBecomeObjectsAndConsumedNamesStayHidden) {
    ASSERT_TRUE(client_.ConnectTo(peer_));
    TCommCommandOTPRequest request;
    peer_.Send(EncodeCommandFrame(request.CommandName(), &request.GetParams()) +
               Frame(QStringLiteral("CONSUMED")) + Frame(QStringLiteral("LAST")));
    // Delivery keeps arrival order, so once LAST is recorded, anything CONSUMED would have
    // produced is already in the list.
    ASSERT_TRUE(client_.WaitFor(QStringLiteral("LAST ")));
    EXPECT_EQ(client_.events, (std::vector<QString>{QStringLiteral("connected"),
                                                    QStringLiteral("object TCommCommandOTPRequest"),
                                                    QStringLiteral("LAST ")}));
}

TEST_F(ProtocolClientTest, AStreamThatStopsBeingFramesIsReportedAndClosed) {
    struct TCase {
        const char* name;
        QByteArray bytes;
        bool peerCloses;
        std::vector<QString> expected;
    } cases[] = {
        {"bad magic, then a good frame",
         QByteArray("\x01\x02\x03\x04", 4) + Frame(QStringLiteral("AFTER")),
         false,
         {QStringLiteral("connected"), kInvalidFrameError, QStringLiteral("disconnected")}},
        {"length beyond the bound",
         QByteArray::fromHex("D151F027") + QByteArray::fromHex("7FFFFFFF0104414243"),
         false,
         {QStringLiteral("connected"), kInvalidFrameError, QStringLiteral("disconnected")}},
        {"a whole frame, then a close inside the next",
         Frame(QStringLiteral("WHOLE")) + Frame(QStringLiteral("CUT")).left(9),
         true,
         {QStringLiteral("connected"), QStringLiteral("WHOLE "), kInvalidFrameError,
          QStringLiteral("disconnected")}},
        {"a frame, then an orderly close",
         Frame(QStringLiteral("BEFORE")),
         true,
         {QStringLiteral("connected"), QStringLiteral("BEFORE "), QStringLiteral("disconnected")}},
    };
    // Each case ends its session, so each gets its own peer and client; the fixture's pair stays
    // unconnected here.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTestPeer peer;
        TRecordingClient client;
        ASSERT_TRUE(client.ConnectTo(peer));
        // When the peer also closes, it does so right after sending, so the client may learn of
        // the close while frames still wait. They must come before "disconnected" all the same.
        peer.Send(c.bytes);
        if (c.peerCloses)
            peer.Close();
        ASSERT_TRUE(client.WaitFor(QStringLiteral("disconnected")));
        EXPECT_TRUE(peer.WaitForDisconnect()) << "the session is closed so that the owner reconnects";
        // One more run of the loop, so that anything wrongly delivered after the close, such as
        // AFTER, would be in the list before it is compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(client.events, c.expected);
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST_F(ProtocolClientTest, CommandsSentBeforeTheLoopRunsLeaveTogetherInOrder) {
    EXPECT_FALSE(client_.SendCommand(QStringLiteral("EARLY"), nullptr))
        << "nothing is sent without a session";
    ASSERT_TRUE(client_.ConnectTo(peer_));
    // No event loop runs between this reading and the second one, so any difference would mean
    // that a send call wrote to the socket itself.
    const std::uint64_t before = TrafficCounters()->OutputTraffic();
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("N"), 2);
    EXPECT_TRUE(client_.SendCommand(QStringLiteral("ONE"), nullptr));
    EXPECT_TRUE(client_.SendCommand(QStringLiteral("TWO"), &params));
    // This overload takes only the class; the frame must arrive under that class's command name.
    EXPECT_TRUE(client_.SendCommCommand(&TCommCommandOTPRequest::StaticClassInfo()));
    EXPECT_EQ(TrafficCounters()->OutputTraffic(), before)
        << "frames are written from the owner thread's loop";
    ASSERT_TRUE(peer_.WaitForFrames(3));
    const std::vector<TPeerFrame> frames = peer_.Frames();
    // Stops the test here if the count is wrong, because the lines below index the vector
    // directly.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].Command, QStringLiteral("ONE"));
    // A command sent with null parameters reads back as an empty parameter list.
    EXPECT_EQ(frames[0].Params->Count(), 0);
    EXPECT_EQ(frames[1].Command, QStringLiteral("TWO"));
    EXPECT_EQ(frames[1].Params->ReadIntegerParam(u"N", rmStrict, 0), 2);
    EXPECT_EQ(frames[2].Command, QStringLiteral("TCommCommandOTPRequest"));
}

TEST_F(ProtocolClientTest, EveryConnectedIsFollowedByOneDisconnected) {
    client_.Disconnect();
    EXPECT_TRUE(client_.events.empty()) << "a client that never connected reports no disconnection";

    ASSERT_TRUE(client_.ConnectTo(peer_));
    peer_.Close();
    ASSERT_TRUE(client_.WaitFor(QStringLiteral("disconnected")));
    // The peer's close has already ended the session, so this call must not add a second
    // "disconnected".
    client_.Disconnect();
    EXPECT_EQ(client_.events,
              (std::vector<QString>{QStringLiteral("connected"), QStringLiteral("disconnected")}));

    // Without this, ConnectTo would find the first session's "connected" and return before the new
    // session is up.
    client_.events.clear();
    ASSERT_TRUE(client_.ConnectTo(peer_, 2));
    // Commands queued for the owner when it disconnects belong to the dropped session.
    peer_.Send(Frame(QStringLiteral("STALE")));
    // Ends when STALE is either queued or already delivered. Both are legitimate, so the checks
    // below look only at the last event and at the number of disconnections.
    ASSERT_TRUE(
        WaitWithEvents([&] { return client_.PendingCommandCount() > 0 || client_.events.size() > 1; }));
    client_.Disconnect();
    QCoreApplication::processEvents();
    EXPECT_EQ(client_.events.back(), QStringLiteral("disconnected"));
    EXPECT_EQ(std::count(client_.events.begin(), client_.events.end(), QStringLiteral("disconnected")), 1);
    EXPECT_EQ(client_.PendingCommandCount(), 0);
}

TEST_F(ProtocolClientTest, APeerStalledInsideAFrameHoldsNothing) {
    ASSERT_TRUE(client_.ConnectTo(peer_));
    // A partial frame only: its twelve bytes are read, but no command can be made from them.
    peer_.Send(Frame(QStringLiteral("STALLED")).left(12));
    ASSERT_TRUE(WaitWithEvents([] { return TrafficCounters()->InputTraffic() >= 12; }));
    // Dropping the session from the owner's side discards the partial frame without an error,
    // unlike a peer that closes inside a frame.
    client_.Disconnect();
    EXPECT_EQ(client_.events,
              (std::vector<QString>{QStringLiteral("connected"), QStringLiteral("disconnected")}));
    EXPECT_TRUE(peer_.WaitForDisconnect());
    EXPECT_THROW(TReceivedCommand(QStringLiteral("X"), nullptr), EProtocolClientError);
}

TEST_F(ProtocolClientTest, HandlersMayReconnectOrFreeTheClient) {
    ASSERT_TRUE(client_.ConnectTo(peer_));
    // Connect is called from within a delivery, while DROPPED belongs to the session being
    // abandoned and so must not be delivered.
    client_.onCommand = [&](const QString& command) {
        if (command == QLatin1String("RECONNECT"))
            client_.Connect();
    };
    peer_.Send(Frame(QStringLiteral("RECONNECT")) + Frame(QStringLiteral("DROPPED")));
    ASSERT_TRUE(peer_.WaitForConnection(2));
    // Counts instead of using WaitFor, which the first "connected" would satisfy immediately.
    ASSERT_TRUE(WaitWithEvents([&] {
        return std::count(client_.events.begin(), client_.events.end(), QStringLiteral("connected")) == 2;
    }));
    EXPECT_EQ(std::count(client_.events.begin(), client_.events.end(), QStringLiteral("DROPPED ")), 0);

    auto owned = std::make_unique<TRecordingClient>();
    // Third connection of this peer: the fixture's client has used the first two.
    ASSERT_TRUE(owned->ConnectTo(peer_, 3));
    // Frees the client while its own handler is still on the stack. AFTER was sent together with
    // FREE, so it may be waiting at that moment.
    owned->onCommand = [&](const QString&) { owned.reset(); };
    peer_.Send(Frame(QStringLiteral("FREE")) + Frame(QStringLiteral("AFTER")));
    ASSERT_TRUE(WaitWithEvents([&] { return owned == nullptr; }));
    // Lets anything still posted for the freed client run now, inside the test.
    QCoreApplication::processEvents();
}

// A peer that floods small frames: the owner thread's loop (run as the program runs it) keeps
// firing its timers between delivery turns, every frame is delivered once and in order, and the
// commands waiting stay bounded however far ahead of the owner the peer is.
TEST_F(ProtocolClientTest, AFloodOfSmallFramesLeavesTheOwnersTimersRunning) {
    ASSERT_TRUE(client_.ConnectTo(peer_));
    constexpr int kFrames = 100000;
    const QByteArray flood = NumberedFrames(kFrames);
    ASSERT_LT(flood.size() / kFrames, 48) << "small frames";

    // A real exec() is used, not repeated processEvents calls, so timers and delivery turns
    // compete as they do in a running program.
    QEventLoop loop;
    int delivered = 0;
    int sinceTick = 0;
    int mostBetweenTicks = 0;
    int mostPending = 0;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        sinceTick = 0;
        mostPending = std::max(mostPending, client_.PendingCommandCount());
    });
    // The pause on the first command lets the flood pile up, so the limit on waiting commands is
    // really reached for. The pending count is sampled here as well as in the timer, to catch
    // peaks between ticks.
    client_.onCommand = [&](const QString&) {
        // The owner is busy elsewhere for a moment while the peer goes on sending.
        if (++delivered == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        mostBetweenTicks = std::max(mostBetweenTicks, ++sinceTick);
        mostPending = std::max(mostPending, client_.PendingCommandCount());
        if (delivered == kFrames)
            loop.quit();
    };
    // Only a client that never delivers everything meets this: the verdict is not taken from it.
    QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
    timer.start();
    peer_.Send(flood);
    loop.exec();
    timer.stop();

    ASSERT_EQ(delivered, kFrames);
    // One entry more than the frames, for "connected"; frame i therefore stands at index i + 1.
    ASSERT_EQ(client_.events.size(), std::size_t(kFrames) + 1);
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(client_.events[std::size_t(i) + 1], QStringLiteral("F %1").arg(i)) << "in arrival order";
    // Counted, not timed: a turn hands over a bounded batch and the loop runs the timer between
    // turns, so the timer fires throughout the flood however fast the machine is.
    EXPECT_LE(mostBetweenTicks, 1000) << "commands delivered without the timer firing";
    // Asks for at least 100 ticks. With at most 64 items per turn, 100000 frames need at least
    // 1563 turns, so the demand leaves a wide margin.
    EXPECT_GE(ticks, kFrames / 1000);
    // The limit here is 10000. The client stops reading at 2048 waiting commands, though the last
    // piece read can carry it somewhat past that.
    EXPECT_LE(mostPending, kFrames / 10) << "the client reads no further ahead of its owner than a bound";
    EXPECT_EQ(client_.PendingCommandCount(), 0);
}

TEST_F(ProtocolClientTest, FramesBeforeAPeersCloseAreAllDeliveredWhenTheOwnerIsFarBehind) {
    ASSERT_TRUE(client_.ConnectTo(peer_));
    // Nearly ten times the 2048 commands at which reading pauses, so the close can arrive while
    // much of the stream is still unread.
    constexpr int kFrames = 20000;
    peer_.Send(NumberedFrames(kFrames));
    peer_.Close();
    ASSERT_TRUE(client_.WaitFor(QStringLiteral("disconnected")));
    // The two extra entries are "connected" at index 0 and "disconnected" at the end, which puts
    // the last frame, "F 19999", at index 20000.
    ASSERT_EQ(client_.events.size(), std::size_t(kFrames) + 2);
    EXPECT_EQ(client_.events[std::size_t(kFrames)], QStringLiteral("F %1").arg(kFrames - 1));
    EXPECT_EQ(client_.events.back(), QStringLiteral("disconnected")) << "the close comes after every frame";
}

TEST_F(ProtocolClientTest, AFailedConnectionReportsTheSocketsError) {
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Closing the listener again leaves a port where
    // nothing answers, so the connection is refused.
    closed.listen(QHostAddress::LocalHost, 0);
    const std::uint16_t port = closed.serverPort();
    closed.close();
    client_.Host = QStringLiteral("127.0.0.1");
    client_.Port = port;
    client_.Connect();
    ASSERT_TRUE(WaitWithEvents([&] { return !client_.events.empty(); }));
    EXPECT_EQ(client_.events,
              (std::vector<QString>{
                  QStringLiteral("error %1 %2").arg(WSAECONNREFUSED).arg(SocketErrorDesc(WSAECONNREFUSED))}));
    // No session was ever open, so Disconnect must add no event after the error.
    client_.Disconnect();
    EXPECT_EQ(client_.events.size(), 1u);
}

} // namespace

namespace {

TEST(CommandDispatcher, TeardownLeavesNoReferenceToAFreedObject) {
    TObject connection;
    auto central = std::make_unique<TCommandDispatcherCentral>(&connection);
    // Held by pointer so that it can be freed while the central lives; `second` is a local that
    // outlives the central, for the opposite case.
    auto first = std::make_unique<TCommandDispatcherNode>(central.get());
    TCommandDispatcherNode second(central.get());
    EXPECT_EQ(central->NodeCount(), 2);
    first.reset();
    EXPECT_EQ(central->NodeCount(), 1) << "a node going away leaves its central";
    TCommParams params;
    // Dispatching after a node has gone would reach the freed node if the central still listed it.
    central->DispatchCommand(QStringLiteral("X"), params);
    central.reset();
    EXPECT_EQ(second.Central(), nullptr) << "a central going away is forgotten by its nodes";
    EXPECT_EQ(second.LinkCount(), 0);
}

} // namespace
