#include "foundation/net/Sockets.h"

#include "foundation/graphics/Buffer.h"
#include "foundation/net/TrafficCounters.h"
#include "foundation/net/testing/TestCertificates.h"
#include "foundation/net/testing/TestPeer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>

namespace {

// Records a facade's events in the order they came.
class TSocketRecorder : public TObject {
public:
    // Takes over four of the facade's six events; OnError and OnBgException stay as they were.
    // Hooking has to come before Connect or Listen, or the first state changes go unrecorded.
    explicit TSocketRecorder(TBaseSocket& socket) : socket_(socket) {
        socket.OnSessionConnected =
            TMethod<void(TObject*, std::int32_t)>::Of<&TSocketRecorder::Connected>(this);
        socket.OnSessionClosed = TMethod<void(TObject*, std::int32_t)>::Of<&TSocketRecorder::Closed>(this);
        socket.OnDataAvailable = TMethod<void(TObject*, std::int32_t)>::Of<&TSocketRecorder::Data>(this);
        socket.OnChangeState =
            TMethod<void(TObject*, TSocketState, TSocketState)>::Of<&TSocketRecorder::StateChanged>(this);
    }

    // Holds "connected <code>", "closed" and "data" in order of arrival. It grows over the
    // recorder's whole life, so a second connection on the same facade appends to the history of
    // the first.
    std::vector<QString> events;
    std::vector<TSocketState> states;
    QByteArray received;
    // -1 means no outcome yet; 0 cannot serve for that because it is the code of a successful
    // connection.
    std::int32_t connectCode = -1;
    QThread* eventThread = nullptr;
    std::function<void()> onConnected;

    // Searches the whole history, so an event that came before the call satisfies it at once. The
    // lock is taken anew for each look and dropped in between, which lets a worker thread record
    // its event while the test waits.
    bool WaitFor(const QString& event) {
        return WaitWithEvents([&] {
            std::lock_guard guard(lock_);
            return std::find(events.begin(), events.end(), event) != events.end();
        });
    }

private:
    void Connected(TObject*, std::int32_t code) {
        std::lock_guard guard(lock_);
        connectCode = code;
        eventThread = QThread::currentThread();
        events.push_back(QStringLiteral("connected %1").arg(code));
        // Runs with lock_ still held and after the event is recorded, so a handler that closes the
        // socket finds its own "connected 0" already in the history.
        if (onConnected && code == 0)
            onConnected();
    }
    void Closed(TObject*, std::int32_t) {
        std::lock_guard guard(lock_);
        events.push_back(QStringLiteral("closed"));
    }
    // Drains the socket on the thread that raised the event, the one place where Receive gives
    // bytes. With 300 bytes waiting the loop takes 256, then 44, then gets 0 and stops. How a
    // stream is cut into events is not fixed, so tests compare the joined bytes and not the number
    // of "data" entries.
    void Data(TObject*, std::int32_t) {
        std::lock_guard guard(lock_);
        char buffer[256];
        std::int32_t n = 0;
        while ((n = socket_.Receive(buffer, sizeof(buffer))) > 0)
            received.append(buffer, n);
        events.push_back(QStringLiteral("data"));
    }
    void StateChanged(TObject*, TSocketState, TSocketState state) {
        std::lock_guard guard(lock_);
        states.push_back(state);
    }

    TBaseSocket& socket_;
    // Recursive because onConnected runs under it: a close made in there can raise further events
    // on the same thread, and these take the lock again before the outer event has returned.
    std::recursive_mutex lock_;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t ClosedPort() {
    // The system picks a free port, and the server stops listening when it is destroyed on return.
    // The number then names a port that was free a moment ago, which is what makes a connection to
    // it refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Holds lookups until released; answers from a table.
class TScriptedResolver {
public:
    TScriptedResolver() {
        // Runs on the lookup threads. The question is recorded before the wait, so a test can see
        // that a lookup has started while it is still held. The table is read after the wait, so
        // an answer added during the hold still counts.
        SetSocketResolver([this](const QString& host, QString& address) {
            std::unique_lock guard(lock_);
            asked_.push_back(host);
            signal_.notify_all();
            // Waiting gives up lock_, without which Release, Answer and Asked would block on a
            // held lookup. After a minute the lookup goes on unreleased, so a failed test cannot
            // hold its thread for good.
            signal_.wait_for(guard, std::chrono::minutes(1), [this] { return released_; });
            if (!answers_.contains(host))
                return false;
            address = answers_.value(host);
            return true;
        });
    }
    // The order matters: held lookups are let go first, then new ones are sent to the system's
    // resolver, and last the running threads are waited for, because the procedure they execute
    // uses this object's members.
    ~TScriptedResolver() {
        Release();
        SetSocketResolver({});
        WaitWithEvents([] { return RunningDnsLookups() == 0; });
    }
    void Answer(const QString& host, const QString& address) {
        std::lock_guard guard(lock_);
        answers_.insert(host, address);
    }
    // Stops lookups that have not yet passed the wait; one that has passed it still delivers its
    // answer. The hold lasts until the next Release, across several connections if need be.
    void Hold() {
        std::lock_guard guard(lock_);
        released_ = false;
    }
    void Release() {
        std::lock_guard guard(lock_);
        released_ = true;
        signal_.notify_all();
    }
    QStringList Asked() {
        std::lock_guard guard(lock_);
        return asked_;
    }

private:
    std::mutex lock_;
    std::condition_variable signal_;
    QHash<QString, QString> answers_;
    QStringList asked_;
    bool released_ = true;
};

class SocketsTest : public testing::Test {
protected:
    void SetUp() override {
        CreateTrafficCounters();
        resolver_.Answer(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"));
        resolver_.Answer(QStringLiteral("server.test"), QStringLiteral("127.0.0.1"));
        savedTimeout_ = TCPIPConfig()->ConnectTimeoutMs;
        // Points at an empty folder made for this test, so certificates and keys in the user's
        // settings folder cannot change the outcome.
        TSSLSettings::SetKeysRoot(keys_.path());
    }
    // Runs after the sockets local to the test body are destroyed but before resolver_ and keys_
    // are, so the counters go away when no socket of the body is left to add to them.
    void TearDown() override {
        TCPIPConfig()->ConnectTimeoutMs = savedTimeout_;
        TSSLSettings::SetKeysRoot({});
        FreeTrafficCounters();
    }

    // ASSERT_TRUE leaves just this helper when the file does not open; the calling test continues.
    // Opening for writing empties an existing file, so a second call replaces the contents as well
    // as the permissions.
    void WriteKeyFile(const char* name, const QByteArray& bytes, QFile::Permissions permissions) {
        QFile file(keys_.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        file.setPermissions(permissions);
    }

    TScriptedResolver resolver_;
    QTemporaryDir keys_;
    std::int32_t savedTimeout_ = 0;
};

TEST_F(SocketsTest, AFacadeWithoutSocketAnswersNeutralValues) {
    // Before the first Connect or Listen the facade has no raw socket, so each call below has to
    // be answered by the facade itself.
    TTCPSocket socket;
    char byte = 0;
    EXPECT_EQ(socket.Send(&byte, 1), -1);
    EXPECT_EQ(socket.Receive(&byte, 1), 0);
    EXPECT_EQ(socket.GetState(), wsClosed);
    EXPECT_EQ(socket.LastError(), 0);
    socket.Close();

    // The argument's type selects the constructor taking a TObject*, which has to find out at run
    // time whether the object is a pool.
    TObject notAPool;
    EXPECT_THROW(TTCPSocket{&notAPool}, ESocketException);
}

TEST_F(SocketsTest, ConnectionOutcomesCarryTheirCodes) {
    TTestPeer stalledTls(
        {MakeTestCertificates(QStringLiteral("server.test")).ServerCertificatePem, {}, true});
    // Port 1 is never contacted in the two cases that use it: one fails in its lookup, the other
    // is still held in it when the limit of 200 ms passes. The last case resolves its name and
    // reaches the peer, so there the limit has to cover the handshake too.
    struct TCase {
        const char* name;
        QString host;
        std::uint16_t port;
        bool holdLookup;
        bool tls;
        std::int32_t code;
    } cases[] = {
        {"refused", QStringLiteral("127.0.0.1"), ClosedPort(), false, false, WSAECONNREFUSED},
        {"host not found", QStringLiteral("nowhere.test"), 1, false, false, WSAHOST_NOT_FOUND},
        {"lookup never ends", QStringLiteral("server.test"), 1, true, false, WSAETIMEDOUT},
        {"handshake never ends", QStringLiteral("server.test"), stalledTls.Port(), false, true, WSAETIMEDOUT},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the connections that never end wait for the limit; the others end on their own
        // however slowly the machine runs.
        TCPIPConfig()->ConnectTimeoutMs = c.code == WSAETIMEDOUT ? 200 : 60000;
        if (c.holdLookup)
            resolver_.Hold();
        TTCPSocket socket;
        TSocketRecorder recorder(socket);
        socket.Addr = c.host;
        socket.Port = QString::number(c.port);
        socket.SetSslEnable(c.tls);
        socket.Connect();
        ASSERT_TRUE(WaitWithEvents([&] { return !recorder.events.empty(); }));
        // Comes after the outcome has been seen: releasing earlier would let the held lookup
        // finish and replace the expected 10060 by the result of a real connect. It also lifts the
        // hold for the next case.
        resolver_.Release();
        EXPECT_EQ(recorder.events.front(), QStringLiteral("connected %1").arg(c.code))
            << "no session-closed event comes before a failed connection";
        EXPECT_EQ(socket.LastError(), c.code);
        EXPECT_EQ(socket.GetState(), wsClosed);
        EXPECT_FALSE(SocketErrorDesc(c.code).isEmpty());
    }
}

TEST_F(SocketsTest, ANumericAddressIsLookedUpAndTheSocketConnectsMeanwhile) {
    TTestPeer peer;
    resolver_.Hold();
    TTCPSocket socket;
    TSocketRecorder recorder(socket);
    socket.Addr = QStringLiteral("127.0.0.1");
    socket.Port = QString::number(peer.Port());
    socket.Connect();
    // Once the question is recorded the lookup thread is inside the resolver and held, so the
    // state read next is the one during a lookup, not one from before it started.
    ASSERT_TRUE(WaitWithEvents([&] { return resolver_.Asked().contains(QStringLiteral("127.0.0.1")); }));
    EXPECT_EQ(socket.GetState(), wsConnecting);
    resolver_.Release();
    ASSERT_TRUE(recorder.WaitFor(QStringLiteral("connected 0")));
    EXPECT_EQ(socket.GetState(), wsConnected);
    // Compares the complete list: the end of the lookup and the start of the TCP connect must not
    // show as a state change of their own.
    EXPECT_EQ(recorder.states, (std::vector<TSocketState>{wsConnecting, wsConnected}));

    int noDelay = 0;
    socklen_t size = sizeof(noDelay);
    // Reading the option from the descriptor asks the system itself. The call is allowed here
    // because a standalone socket lives on the test's thread.
    ASSERT_EQ(::getsockopt(int(socket.RawSocket()->Descriptor()), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size),
              0);
    EXPECT_NE(noDelay, 0) << "Nagle's algorithm is off unless the settings disable it";
}

TEST_F(SocketsTest, ACancelledLookupNeverCallsBack) {
    resolver_.Hold();
    TTCPSocket socket;
    TSocketRecorder recorder(socket);
    socket.Addr = QStringLiteral("server.test");
    socket.Port = QStringLiteral("1");
    socket.Connect();
    ASSERT_TRUE(WaitWithEvents([&] { return resolver_.Asked().contains(QStringLiteral("server.test")); }));
    socket.Close();
    EXPECT_EQ(socket.GetState(), wsClosed);
    resolver_.Release();
    // The cancelled lookup runs to its end first, then the event loop gets a turn. A result posted
    // to this thread would be delivered there, so the empty history shows that cancelling holds
    // and not that the test looked too early.
    ASSERT_TRUE(WaitWithEvents([] { return RunningDnsLookups() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(SocketsTest, BytesSentBeforeThePeerClosesArriveBeforeTheClose) {
    TTestPeer peer;
    TTCPSocket socket;
    TSocketRecorder recorder(socket);
    socket.Addr = QStringLiteral("127.0.0.1");
    socket.Port = QString::number(peer.Port());
    socket.Connect();
    ASSERT_TRUE(recorder.WaitFor(QStringLiteral("connected 0")));
    ASSERT_TRUE(peer.WaitForConnection());
    EXPECT_EQ(socket.Send("hello", 5), 5);
    ASSERT_TRUE(peer.WaitForReceived(5));
    EXPECT_EQ(peer.Received(), QByteArray("hello"));
    EXPECT_GE(TrafficCounters()->OutputTraffic(), 5u);

    // Sending and closing back to back makes the bytes and the end of the stream likely to wait
    // together, the situation in which a close reported too soon would lose the 10 bytes.
    peer.Send("last words");
    peer.Close();
    ASSERT_TRUE(recorder.WaitFor(QStringLiteral("closed")));
    EXPECT_EQ(recorder.received, QByteArray("last words"));
    EXPECT_EQ(recorder.events.back(), QStringLiteral("closed"));
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), QStringLiteral("closed")), 1);
    EXPECT_EQ(socket.GetState(), wsClosed);
    EXPECT_GE(TrafficCounters()->InputTraffic(), 10u);
}

TEST_F(SocketsTest, TlsChecksTheServerAndSaysWhyItRefusedIt) {
    const TTestCertificates certificates = MakeTestCertificates(QStringLiteral("server.test"));
    const TTestCertificates expired = MakeTestCertificates(QStringLiteral("server.test"), -2 * 86400, -86400);
    TTestPeerOptions oldTls{certificates.ServerCertificatePem, certificates.ServerKeyPem, false};
    oldTls.OldTlsOnly = true;
    TTestPeer peer({certificates.ServerCertificatePem, certificates.ServerKeyPem, false});
    TTestPeer expiredPeer({expired.ServerCertificatePem, expired.ServerKeyPem, false});
    TTestPeer oldPeer(oldTls);
    TTestPeer plainPeer;
    struct TCase {
        const char* name;
        TTestPeer& peer;
        QByteArray root; // the "SSLRootCert" file, none when empty
        QString host;
        std::int32_t code;
        const char* text; // the built-in text
    } cases[] = {
        {"unknown root",
         peer,
         {},
         QStringLiteral("server.test"),
         SocketErrorTLSCertificateUntrusted,
         "Falha na conexão segura (TLS): o certificado do servidor não é confiável"},
        {"root file, other name", peer, certificates.RootCertificatePem, QStringLiteral("127.0.0.1"),
         SocketErrorTLSCertificateNameMismatch,
         "Falha na conexão segura (TLS): o certificado do servidor foi emitido para outro nome"},
        {"expired", expiredPeer, expired.RootCertificatePem, QStringLiteral("server.test"),
         SocketErrorTLSCertificateExpired,
         "Falha na conexão segura (TLS): o certificado do servidor está vencido ou ainda não é válido"},
        {"TLS 1.0 and 1.1 only, good certificate", oldPeer, certificates.RootCertificatePem,
         QStringLiteral("server.test"), SocketErrorTLSProtocolTooOld,
         "Falha na conexão segura (TLS): o servidor só oferece versões antigas do protocolo (TLS 1.0/1.1)"},
        {"no TLS at all", plainPeer, certificates.RootCertificatePem, QStringLiteral("server.test"),
         SocketErrorTLSHandshakeFailed, "Falha na conexão segura (TLS): a negociação com o servidor falhou"},
        {"root file, right name", peer, certificates.RootCertificatePem, QStringLiteral("server.test"), 0,
         "No Error"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the root left by the case before, which would otherwise remain trusted in a case
        // that installs none. A missing file makes the removal fail without harm.
        QFile::remove(keys_.path() + QStringLiteral("/SSLRootCert"));
        if (!c.root.isEmpty())
            WriteKeyFile("SSLRootCert", c.root, QFile::ReadOwner | QFile::WriteOwner);
        if (&c.peer == &plainPeer)
            // A server that answers the handshake with bytes that are not TLS.
            plainPeer.OnConnection = [](TTestPeer& p) { p.Send(QByteArray(64, 'x')); };
        TTCPSocket socket;
        TSocketRecorder recorder(socket);
        socket.Addr = c.host;
        socket.Port = QString::number(c.peer.Port());
        socket.SetSslEnable(true);
        socket.Connect();
        ASSERT_TRUE(WaitWithEvents([&] { return !recorder.events.empty(); }));
        EXPECT_EQ(recorder.connectCode, c.code);
        EXPECT_EQ(SocketErrorDesc(c.code), QString::fromUtf8(c.text));
        // A refused connection has no session to send on; the sends below belong to the one
        // accepted case.
        if (c.code != 0)
            continue;
        char empty = 0;
        // Zero bytes on an open session count as a send of 0, unlike the -1 a facade without a
        // socket gives.
        EXPECT_EQ(socket.Send(&empty, 0), 0);
        EXPECT_EQ(socket.Send("secret", 6), 6);
        ASSERT_TRUE(peer.WaitForReceived(6));
        EXPECT_EQ(peer.Received(), QByteArray("secret"));
    }
}

TEST_F(SocketsTest, AKeyFileOthersCanReadIsRefused) {
    const TTestCertificates certificates = MakeTestCertificates(QStringLiteral("client.test"));
    WriteKeyFile("SSLCert", certificates.ServerCertificatePem, QFile::ReadOwner | QFile::WriteOwner);
    WriteKeyFile("SSLKey", certificates.ServerKeyPem, QFile::ReadOwner | QFile::WriteOwner);
    const auto privateKey = TSSLContextFactory::CreateSSLContext();
    EXPECT_TRUE(privateKey->KeyAccepted);
    EXPECT_FALSE(privateKey->Configuration.privateKey().isNull());

    // Same key, same owner rights, with reading by others added, so the permission is the one
    // thing that can turn acceptance into refusal.
    WriteKeyFile("SSLKey", certificates.ServerKeyPem,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const auto readableKey = TSSLContextFactory::CreateSSLContext();
    EXPECT_FALSE(readableKey->KeyAccepted);
    EXPECT_TRUE(readableKey->Configuration.privateKey().isNull());
}

TEST_F(SocketsTest, TlsNeverOffersLessThanVersion12) {
    // The version settings are static and shared by the process. EXPECT_EQ does not leave the
    // function on a failure, so the restoring lines after the loop are still reached.
    const TSSLVersionMethod savedMin = TSSLSettings::MinVersion;
    const TSSLVersionMethod savedMax = TSSLSettings::MaxVersion;
    struct TCase {
        TSSLVersionMethod min, max;
        QSsl::SslProtocol expected;
    } cases[] = {
        {sslVerSSL3, sslVerMax, QSsl::TlsV1_2OrLater},
        {sslVerTLS1, sslVerTLS1_1, QSsl::TlsV1_2},
        {sslVerTLS1_2, sslVerTLS1_2, QSsl::TlsV1_2},
        {sslVerTLS1_3, sslVerMax, QSsl::TlsV1_3OrLater},
    };
    for (const TCase& c : cases) {
        TSSLSettings::MinVersion = c.min;
        TSSLSettings::MaxVersion = c.max;
        EXPECT_EQ(TSSLContextFactory::CreateSSLContext()->Configuration.protocol(), c.expected);
    }
    TSSLSettings::MinVersion = savedMin;
    TSSLSettings::MaxVersion = savedMax;
    EXPECT_EQ(MapSSLVersionMethod(sslVerMax), 5);
    EXPECT_EQ(MapSSLVersionMethod(sslVerSSL3), 0);
    EXPECT_EQ(MapSSLVersionMethod(sslVerTLS1_3), 4);
}

TEST_F(SocketsTest, PoolsHaveAtLeastOneWorkerAndBalanceTheirSockets) {
    TThreadedSocketPool single(0, QStringLiteral("Single"), tpNormal);
    EXPECT_EQ(single.WorkerCount(), 1);
    EXPECT_EQ(single.Worker(0).DebugName(), QStringLiteral("Single #1"));

    TThreadedSocketPool pool(2, QStringLiteral("Pair"), tpNormal);
    // Hosted counts go from 0 and 0 to 1 and 0, then 1 and 1, then 2 and 1: a tie picks worker 0,
    // next worker 1 has fewer, and the third call meets a tie again.
    TRawSocket* first = pool.GetSocket();
    TRawSocket* second = pool.GetSocket();
    TRawSocket* third = pool.GetSocket();
    EXPECT_EQ(first->Worker, &pool.Worker(0));
    EXPECT_EQ(second->Worker, &pool.Worker(1));
    EXPECT_EQ(third->Worker, &pool.Worker(0));
    EXPECT_EQ(pool.Worker(0).HostedSocketCount(), 2);

    // DestroySocket clears the reference it is given, so the address is kept apart to ask about it
    // afterwards. It may be compared but not dereferenced from then on.
    TRawSocket* again = first;
    pool.DestroySocket(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_FALSE(pool.Worker(0).IsAlive(again));
    pool.Worker(0).DestroySocket(again); // already gone: the caller is still released
    EXPECT_EQ(pool.Worker(0).HostedSocketCount(), 1);
    pool.DestroySocket(second);
    pool.DestroySocket(third);
}

TEST_F(SocketsTest, APooledSocketRaisesItsEventsOnItsWorker) {
    TTestPeer peer;
    TThreadedSocketPool pool(1, QStringLiteral("Socket Pool Test"), tpNormal);
    // Declared after the pool, so it is destroyed before it: the facade's raw socket is freed by
    // its worker, which must still be running then.
    TTCPSocket socket(&pool);
    TSocketRecorder recorder(socket);
    // A waiting close asked from the worker's own event runs at once instead of waiting for itself.
    std::atomic<bool> closedFromHandler{false};
    recorder.onConnected = [&] {
        pool.DisconnectSocket(socket.RawSocket(), true);
        closedFromHandler = true;
    };
    socket.Addr = QStringLiteral("127.0.0.1");
    socket.Port = QString::number(peer.Port());
    socket.Connect();
    ASSERT_TRUE(WaitWithEvents([&] { return closedFromHandler.load(); }));
    EXPECT_NE(recorder.eventThread, QThread::currentThread());
    ASSERT_TRUE(peer.WaitForDisconnect());

    // Without this the second connection would be closed by the same handler as soon as it opened.
    recorder.onConnected = nullptr;
    socket.Connect();
    // Asks for the state because the history already holds "connected 0" from the first connection
    // and a WaitFor would return at once.
    ASSERT_TRUE(WaitWithEvents([&] { return socket.IsConnected(); }));
    EXPECT_EQ(socket.Send("from main", 9), 9) << "a send from another thread is written on the worker";
    ASSERT_TRUE(peer.WaitForReceived(9));
    EXPECT_EQ(peer.Received(), QByteArray("from main"));
}

// Holds the worker inside a facade's state event until the facade's owner has begun to free it.
class TSlowStateEvent : public TObject {
public:
    // The flags are atomic because the worker and the test thread pass them to each other without
    // a lock.
    std::atomic<bool> entered{false};
    std::atomic<bool> freeing{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> facadeWhole{false};

    void StateChanged(TObject* sender, TSocketState, TSocketState state) {
        // The state is tested first, so wsListening leaves the flag untouched. The exchange lets
        // the first wsClosed through and turns later ones away, which keeps a state change raised
        // during freeing from being held as well.
        if (state != wsClosed || entered.exchange(true))
            return;
        while (!freeing)
            QThread::usleep(100);
        // Time for the owner to go on freeing the facade, had it not waited for this event.
        QThread::msleep(50);
        // Read before returned is set: the raw socket pointer must still be in place while the
        // event runs, which shows that the owner is waiting and has not begun to take the facade
        // apart.
        facadeWhole = static_cast<TBaseSocket*>(sender)->RawSocket() != nullptr;
        returned = true;
    }
};

TEST_F(SocketsTest, FreeingAPooledFacadeWaitsForTheEventItsWorkerIsRaising) {
    TThreadedSocketPool pool(1, QStringLiteral("Socket Pool Free"), tpNormal);
    TSlowStateEvent event;
    auto socket = std::make_unique<TUDPSocket>(&pool);
    socket->OnChangeState =
        TMethod<void(TObject*, TSocketState, TSocketState)>::Of<&TSlowStateEvent::StateChanged>(&event);
    socket->LocalAddr = QStringLiteral("127.0.0.1");
    socket->LocalPort = QStringLiteral("0");
    socket->Listen();
    ASSERT_TRUE(WaitWithEvents([&] { return socket->GetState() == wsListening; }));
    // Close has to return while the worker is still inside the event. The handler waits for a flag
    // that is set two steps further on, so a close that waited for the worker would hang here.
    socket->Close();
    ASSERT_TRUE(WaitWithEvents([&] { return event.entered.load(); }));
    // Must precede the reset: freeing waits for the event and the event waits for this flag, so
    // the other order would block both threads.
    event.freeing = true;
    socket.reset();
    EXPECT_TRUE(event.returned) << "the facade outlives the event raised on it";
    EXPECT_TRUE(event.facadeWhole) << "nothing of the facade is taken while its event runs";
}

TEST_F(SocketsTest, StreamSocketsListenOnTheirLocalPortStandaloneOrPooled) {
    TThreadedSocketPool pool(1, QStringLiteral("Socket Pool Listen"), tpNormal);
    // Keeps its port for the whole test, so the two cases with an empty port meet an address in
    // use each time.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    struct Case {
        const char* name;
        TThreadedSocketPool* pool;
        QString port; // "" for the occupied one
        std::int32_t error;
    };
    const Case cases[] = {
        {"standalone, a port of the system's choice", nullptr, QStringLiteral("0"), 0},
        {"pooled, a port of the system's choice", &pool, QStringLiteral("0"), 0},
        {"a port another socket listens on", nullptr, QString(), WSAEADDRINUSE},
        {"pooled, a port another socket listens on", &pool, QString(), WSAEADDRINUSE},
    };
    for (const Case& c : cases) {
        TTCPSocket socket(c.pool);
        socket.LocalAddr = QStringLiteral("127.0.0.1");
        socket.LocalPort = c.port.isEmpty() ? QString::number(occupant.serverPort()) : c.port;
        socket.Listen();
        if (c.error != 0) {
            // Waits on the error code because Listen returns before a worker has tried to bind;
            // the standalone case passes through the same wait.
            ASSERT_TRUE(WaitWithEvents([&] { return socket.LastError() != 0; })) << c.name;
            EXPECT_EQ(socket.LastError(), c.error) << c.name;
            EXPECT_NE(socket.GetState(), wsListening) << c.name;
            continue;
        }
        ASSERT_TRUE(WaitWithEvents([&] { return socket.GetState() == wsListening; })) << c.name;
        // LocalPort is "0" in these cases, so the number the system chose has to be read from the
        // raw socket.
        const std::uint16_t port = socket.RawSocket()->BoundPort();
        ASSERT_NE(port, 0) << c.name;
        // A client's connection is taken into the listening socket's queue.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(WaitWithEvents([&] { return client.state() == QAbstractSocket::ConnectedState; }))
            << c.name;
        socket.Close();
        ASSERT_TRUE(WaitWithEvents([&] { return socket.GetState() == wsClosed; })) << c.name;
        // Listening again on the same number proves that Close gave the port back to the system
        // and did not merely change the state.
        QTcpServer again;
        EXPECT_TRUE(again.listen(QHostAddress::LocalHost, port))
            << c.name << ": the port is free after Close";
    }
}

TEST_F(SocketsTest, UdpSocketsEnlargeTheirBuffersOnceConnected) {
    // Reads the size the system has in force, not the one asked for. Both sockets measured are
    // standalone, so their descriptors may be used on this thread.
    auto receiveBuffer = [](const TBaseSocket& socket) {
        int size = 0;
        socklen_t length = sizeof(size);
        ::getsockopt(int(socket.RawSocket()->Descriptor()), SOL_SOCKET, SO_RCVBUF, &size, &length);
        return size;
    };
    TUDPSocket socket;
    TSocketRecorder recorder(socket);
    socket.Addr = QStringLiteral("127.0.0.1");
    // Nothing needs to listen there: connecting a UDP socket just fixes its peer address and sends
    // no datagram, so the outcome is code 0.
    socket.Port = QStringLiteral("9");
    socket.Connect();
    ASSERT_TRUE(recorder.WaitFor(QStringLiteral("connected 0")));
    const int enlarged = receiveBuffer(socket);

    // The cast chooses between the two pointer constructors, which a bare nullptr would leave
    // ambiguous. A plain TBaseSocket set to "udp" lacks the TUDPSocket step that enlarges the
    // buffers, so it shows the size the system gives by default.
    TBaseSocket reference(static_cast<TThreadedSocketPool*>(nullptr));
    reference.Proto = QStringLiteral("udp");
    reference.Addr = QStringLiteral("127.0.0.1");
    reference.Port = QStringLiteral("9");
    TSocketRecorder referenceRecorder(reference);
    reference.Connect();
    ASSERT_TRUE(referenceRecorder.WaitFor(QStringLiteral("connected 0")));
    EXPECT_GT(enlarged, receiveBuffer(reference))
        << "the kernel may cap the 5 MiB asked for, but the buffer grows beyond the default";
}

} // namespace
