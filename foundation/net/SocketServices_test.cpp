/*
 * Tests the services around the sockets: the thread that hands over datagrams, the process-wide
 * pools, the allocation of port numbers and the binding to the SRTP library. The socket and port
 * tests partly use real loopback sockets, while the allocation table replaces the system's answer
 * with a fixed list of busy ports. The SRTP tests first put fake entry points in place of the
 * library and then use the installed one. Several tests change process-wide state, so they restore
 * or free it before they end.
 */
#include "foundation/net/PortPool.h"
#include "foundation/net/SRTPLibrary.h"
#include "foundation/net/Sockets.h"
#include "foundation/net/UDPSocketThread.h"
#include "foundation/net/testing/TestPeer.h"

#include <QTcpServer>
#include <QUdpSocket>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Collects datagrams on the delivering thread while the test thread polls the count; the mutex
// covers both.
class TDatagramSink : public TObject {
public:
    void Data(TObject*, const void* data, std::int32_t length) {
        std::lock_guard guard(lock);
        // Builds an array that owns a copy of the bytes, so nothing here depends on the sender's
        // memory after the callback returns.
        datagrams.emplace_back(static_cast<const char*>(data), length);
    }
    int Count() {
        std::lock_guard guard(lock);
        return int(datagrams.size());
    }
    std::mutex lock;
    std::vector<QByteArray> datagrams;
};

TEST(SocketServices, TheUdpThreadHandsOverEachDatagramInOrder) {
    TWorkerThreadsScheduler scheduler(1, tpNormal, QStringLiteral("Socket Thread"));
    TThreadedSocketPool pool(1, QStringLiteral("Socket Pool UDP"), tpNormal);
    TDatagramSink sink;
    {
        // The thread object lives in an inner block, so it is destroyed before the sink, the pool
        // and the scheduler that it uses.
        TUDPSocketThread thread(&scheduler, &pool);
        thread.OnData = TMethod<void(TObject*, const void*, std::int32_t)>::Of<&TDatagramSink::Data>(&sink);
        ASSERT_NE(thread.Socket(), nullptr);
        thread.Socket()->LocalAddr = QStringLiteral("127.0.0.1");
        // Port 0 lets the system choose a free port, so the test cannot collide with another
        // program.
        thread.Socket()->LocalPort = QStringLiteral("0");
        pool.ListenSocket(thread.Socket());
        // Listening is only queued to the pool's worker thread. The port number stays 0 until that
        // thread has bound the socket, and the senders below need the real number.
        ASSERT_TRUE(WaitWithEvents([&] { return thread.Socket()->BoundPort() != 0; }));
        EXPECT_EQ(thread.Socket()->GetState(), wsListening);

        QUdpSocket sender;
        for (const char* datagram : {"one", "two", "three"})
            sender.writeDatagram(QByteArray(datagram), QHostAddress::LocalHost, thread.Socket()->BoundPort());
        // All three must have arrived before the block ends, because leaving it destroys the
        // thread object that delivers them.
        ASSERT_TRUE(WaitWithEvents([&] { return sink.Count() == 3; }));
    }
    EXPECT_EQ(sink.datagrams, (std::vector<QByteArray>{"one", "two", "three"}));
    // The pool counts the sockets it hosts; a count above 0 here would mean that destroying the
    // thread object left one behind.
    EXPECT_EQ(pool.Worker(0).HostedSocketCount(), 0) << "the socket went back to its pool";
}

TEST(SocketServices, TheLibraryStartCreatesTheNamedPoolsAndTheRanges) {
    CreateSocketGlobals();
    CreatePortPools();
    ASSERT_NE(SocketThreadScheduler(), nullptr);
    EXPECT_EQ(SocketThreadScheduler()->ThreadCount(), 2);
    ASSERT_NE(TCPSocketPool(), nullptr);
    // Worker indexes start at 0 but the numbers in the thread names start at 1.
    EXPECT_EQ(TCPSocketPool()->Worker(0).DebugName(), QStringLiteral("Socket Pool TCP #1"));
    EXPECT_EQ(UDPSocketPool()->Worker(0).DebugName(), QStringLiteral("Socket Pool UDP #1"));
    EXPECT_EQ(UDPPortPool()->FirstPort(), 3000);
    EXPECT_EQ(UDPPortPool()->LastPort(), 5000);
    EXPECT_EQ(TCPPortPool()->NextPort(), 3000);
    // Freed in the reverse order of creation. Afterwards the accessors must answer null instead of
    // a stale pointer.
    FreePortPools();
    FreeSocketGlobals();
    EXPECT_EQ(TCPSocketPool(), nullptr);
    EXPECT_EQ(UDPPortPool(), nullptr);
}

// A pool whose system holds the ports listed.
class TBusyPortPool final : public TPortPool {
public:
    TBusyPortPool(std::int32_t first, std::int32_t last, std::vector<std::int32_t> busy)
        : TPortPool(first, last), busy_(std::move(busy)) {}

protected:
    // Replaces the question to the operating system, so the table's results do not depend on which
    // ports this machine has in use.
    bool SystemPortFree(std::int32_t port) const override {
        return std::find(busy_.begin(), busy_.end(), port) == busy_.end();
    }

private:
    std::vector<std::int32_t> busy_;
};

TEST(SocketServices, PortsAreAllocatedByParityAndSequence) {
    struct Case {
        const char* name;
        std::int32_t first, last;
        std::vector<std::int32_t> busy; // held by others in the system
        int count;
        TPortRangeType range;
        TPortSequenceType sequence;
        std::vector<std::int32_t> expected;
    };
    // An empty expected list means the request is refused as a whole. With 3002 busy, two even
    // ports in sequence are 3004 and 3006, so the step is two. With the range 3000 to 3002 and an
    // odd first port, 3000 is passed over, 3001 and 3002 are taken, and the search wraps to 3000
    // for the third.
    const Case cases[] = {
        {"any two from the start", 3000, 3009, {}, 2, prAny, sqDontCare, {3000, 3001}},
        {"an RTP pair skips an odd first port", 3001, 3009, {}, 2, prFirstEven, sqSequence, {3002, 3003}},
        {"all even in sequence", 3000, 3009, {3002}, 2, prAllEven, sqSequence, {3004, 3006}},
        {"all odd, busy ones skipped", 3000, 3009, {3001, 3005}, 2, prAllOdd, sqDontCare, {3003, 3007}},
        {"a sequence broken by a busy port", 3000, 3003, {3001}, 2, prAny, sqSequence, {3002, 3003}},
        {"a sequence does not wrap", 3000, 3003, {3000, 3001, 3002}, 2, prAny, sqSequence, {}},
        {"more than the range holds", 3000, 3003, {}, 5, prAny, sqDontCare, {}},
        {"more than the free ports", 3000, 3003, {3001, 3002}, 3, prAny, sqDontCare, {}},
        {"first odd, then any round the range",
         3000,
         3002,
         {},
         3,
         prFirstOdd,
         sqDontCare,
         {3001, 3002, 3000}},
        {"nothing asked", 3000, 3003, {}, 0, prAny, sqDontCare, {}},
    };
    for (const Case& c : cases) {
        TBusyPortPool pool(c.first, c.last, c.busy);
        EXPECT_EQ(pool.AllocatePorts(c.count, c.range, c.sequence), c.expected) << c.name;
        // Exactly the returned ports may be marked. In the broken sequence, 3000 is free but 3001
        // is busy, so 3000 must not stay reserved once the search has moved on to 3002 and 3003.
        for (std::int32_t port = c.first; port <= c.last; ++port)
            EXPECT_EQ(pool.PortInUse(port),
                      std::find(c.expected.begin(), c.expected.end(), port) != c.expected.end())
                << c.name << " " << port;
    }
}

TEST(SocketServices, AllocationMovesOnAndAsksTheSystem) {
    TPortPool pool(3000, 3003);
    EXPECT_EQ(pool.AllocatePorts(2, prAny, sqSequence), (std::vector<std::int32_t>{3000, 3001}));
    EXPECT_EQ(pool.NextPort(), 3002);
    // Giving ports back does not move the next position, which stays at 3002. The request for
    // three therefore takes 3002 and 3003, wraps to 3000 and leaves 3001 as the next one.
    pool.ReleasePorts({3000, 3001});
    EXPECT_FALSE(pool.PortInUse(3000));
    EXPECT_EQ(pool.AllocatePorts(3, prAny, sqDontCare), (std::vector<std::int32_t>{3002, 3003, 3000}))
        << "ports just given back come last";
    EXPECT_EQ(pool.NextPort(), 3001);

    // A pool of the settings' kind over the one port given.
    const auto poolOf = [](std::int32_t port, std::int32_t TTCPIPConfig::*first,
                           std::int32_t TTCPIPConfig::*last, auto make) {
        // The two pool classes are created without arguments and take their range from the shared
        // settings, so the settings are narrowed to one port during creation and put back right
        // after.
        const std::int32_t savedFirst = TCPIPConfig()->*first;
        const std::int32_t savedLast = TCPIPConfig()->*last;
        TCPIPConfig()->*first = port;
        TCPIPConfig()->*last = port;
        auto made = make();
        TCPIPConfig()->*first = savedFirst;
        TCPIPConfig()->*last = savedLast;
        return made;
    };

    // The TCP pool takes no port that another socket of the system listens on.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    const std::int32_t held = holder.serverPort();
    auto tcp = poolOf(held, &TTCPIPConfig::TCPPortFirst, &TTCPIPConfig::TCPPortLast,
                      [] { return std::make_unique<TTCPPortPool>(); });
    // The range holds just this port, so a refusal can only come from the check for other sockets.
    EXPECT_TRUE(tcp->AllocatePorts(1, prAny, sqDontCare).empty());
    holder.close();
    // The same pool object now gives the port out: the earlier refusal neither marked it as used
    // nor was remembered.
    EXPECT_EQ(tcp->AllocatePorts(1, prAny, sqDontCare), std::vector<std::int32_t>{held});

    QUdpSocket udpHolder;
    // A shared binding would let a second shared bind succeed, so this case shows that the pool's
    // check is stricter than that.
    ASSERT_TRUE(udpHolder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress));
    auto udp = poolOf(udpHolder.localPort(), &TTCPIPConfig::UDPPortFirst, &TTCPIPConfig::UDPPortLast,
                      [] { return std::make_unique<TUDPPortPool>(); });
    EXPECT_TRUE(udp->AllocatePorts(1, prAny, sqDontCare).empty()) << "a shared binding is taken too";
}

// A stand-in library: every entry a no-op, srtp_init answering what the test sets.
int fakeInitResult = 0;
// Counts the stop calls, to prove that the library is stopped exactly when it was started.
int fakeShutdowns = 0;
int FakeInit() {
    return fakeInitResult;
}
int FakeShutdown() {
    ++fakeShutdowns;
    return 0;
}
int FakeOther() {
    return 0;
}

TLibraryBinding FakeSrtp(const char* missing) {
    TLibraryBinding binding;
    binding.FileName = QString::fromLatin1(kSRTPLibraryFileName);
    // With a null `missing` the whole list is bound. Otherwise that one name is left out, unless
    // it is one of the two set again after the loop.
    for (const char* name : kSRTPEntryNames)
        if (!missing || std::strcmp(name, missing) != 0)
            binding.EntryPoints.insert(QByteArray(name), reinterpret_cast<TLibraryEntry>(&FakeOther));
    binding.EntryPoints[QByteArray("srtp_init")] = reinterpret_cast<TLibraryEntry>(&FakeInit);
    binding.EntryPoints[QByteArray("srtp_shutdown")] = reinterpret_cast<TLibraryEntry>(&FakeShutdown);
    return binding;
}

TEST(SocketServices, TheSrtpBindingNeedsEveryEntryAndASuccessfulStart) {
    struct TCase {
        const char* name;
        const char* missing;
        int initResult;
        bool loaded;
    } cases[] = {
        {"complete", nullptr, 0, true},
        {"one entry missing", "srtp_get_stream_roc", 0, false},
        {"start refused", nullptr, 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering returns the binding that was there before, if there was one; it is put back
        // at the end of the round so other tests see the process unchanged.
        const auto previous = RegisterLibraryBinding(FakeSrtp(c.missing));
        fakeInitResult = c.initResult;
        fakeShutdowns = 0;
        LoadSRTPLibrary();
        EXPECT_EQ(IsSRTPLibraryLoaded(), c.loaded);
        // After a failed load no entry may be handed out, even though most of them were found in
        // the binding.
        EXPECT_EQ(SRTPEntry("srtp_protect") != nullptr, c.loaded);
        UnloadSRTPLibrary();
        EXPECT_FALSE(IsSRTPLibraryLoaded());
        // Unloading is also called after a failed load, and then must not stop a library whose
        // start was refused or never reached.
        EXPECT_EQ(fakeShutdowns, c.loaded ? 1 : 0);
        UnregisterLibraryBinding(QString::fromLatin1(kSRTPLibraryFileName));
        if (previous)
            RegisterLibraryBinding(*previous);
    }

    // Without a binding of that name the system's libsrtp 2 stands in: it has all 48 entries.
    // (It is not started here: its start allocates tables that its stop keeps.)
    TLibraryHandle* system = LoadSystemLibrary(QString::fromLatin1(kSRTPSystemLibraryName));
    ASSERT_NE(system, nullptr) << "the package list installs libsrtp2-1";
    for (const char* name : kSRTPEntryNames)
        EXPECT_NE(GetLibraryEntry(system, name), nullptr) << name;
    ReleaseLibrary(system);
}

// The system's libsrtp 2 started and stopped as the library start and stop do. Its start leaves
// the runtime of its crypto library allocated; with the library unmapped at the stop, nothing
// would point to that memory any more and the leak checker would report it.
TEST(SocketServices, TheSystemSrtpLibraryStopsWithoutStrandingWhatItsStartAllocated) {
    // The leak check below says something about this start and stop only if the library was not
    // loaded already.
    ASSERT_FALSE(IsSRTPLibraryLoaded());
    LoadSRTPLibrary();
    ASSERT_TRUE(IsSRTPLibraryLoaded()) << "the package list installs libsrtp2-1";
    EXPECT_NE(SRTPEntry("srtp_protect"), nullptr);
    UnloadSRTPLibrary();
    EXPECT_FALSE(IsSRTPLibraryLoaded());
#if defined(__SANITIZE_ADDRESS__)
    // Checks for leaks at this point and lets the process go on; 0 means that none were found.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

} // namespace
