#include "foundation/net/PortPool.h"
#include "foundation/net/SRTPLibrary.h"
#include "foundation/net/Sockets.h"
#include "foundation/net/UDPSocketThread.h"
#include "foundation/net/testing/TestPeer.h"

#include <QUdpSocket>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <gtest/gtest.h>

namespace {

class TDatagramSink : public TObject {
public:
    void Data(TObject*, const void* data, std::int32_t length) {
        std::lock_guard guard(lock);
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
        TUDPSocketThread thread(&scheduler, &pool);
        thread.OnData = TMethod<void(TObject*, const void*, std::int32_t)>::Of<&TDatagramSink::Data>(&sink);
        ASSERT_NE(thread.Socket(), nullptr);
        thread.Socket()->LocalAddr = QStringLiteral("127.0.0.1");
        thread.Socket()->LocalPort = QStringLiteral("0");
        pool.ListenSocket(thread.Socket());
        ASSERT_TRUE(WaitWithEvents([&] { return thread.Socket()->BoundPort() != 0; }));
        EXPECT_EQ(thread.Socket()->GetState(), wsListening);

        QUdpSocket sender;
        for (const char* datagram : {"one", "two", "three"})
            sender.writeDatagram(QByteArray(datagram), QHostAddress::LocalHost, thread.Socket()->BoundPort());
        ASSERT_TRUE(WaitWithEvents([&] { return sink.Count() == 3; }));
    }
    EXPECT_EQ(sink.datagrams, (std::vector<QByteArray>{"one", "two", "three"}));
    EXPECT_EQ(pool.Worker(0).HostedSocketCount(), 0) << "the socket went back to its pool";
}

TEST(SocketServices, TheLibraryStartCreatesTheNamedPoolsAndTheRanges) {
    CreateSocketGlobals();
    CreatePortPools();
    ASSERT_NE(SocketThreadScheduler(), nullptr);
    EXPECT_EQ(SocketThreadScheduler()->ThreadCount(), 2);
    ASSERT_NE(TCPSocketPool(), nullptr);
    EXPECT_EQ(TCPSocketPool()->Worker(0).DebugName(), QStringLiteral("Socket Pool TCP #1"));
    EXPECT_EQ(UDPSocketPool()->Worker(0).DebugName(), QStringLiteral("Socket Pool UDP #1"));
    EXPECT_EQ(UDPPortPool()->FirstPort(), 3000);
    EXPECT_EQ(UDPPortPool()->LastPort(), 5000);
    EXPECT_EQ(TCPPortPool()->NextPort(), 3000);
    FreePortPools();
    FreeSocketGlobals();
    EXPECT_EQ(TCPSocketPool(), nullptr);
    EXPECT_EQ(UDPPortPool(), nullptr);
}

// A stand-in library: every entry a no-op, srtp_init answering what the test sets.
int fakeInitResult = 0;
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
        const auto previous = RegisterLibraryBinding(FakeSrtp(c.missing));
        fakeInitResult = c.initResult;
        fakeShutdowns = 0;
        LoadSRTPLibrary();
        EXPECT_EQ(IsSRTPLibraryLoaded(), c.loaded);
        EXPECT_EQ(SRTPEntry("srtp_protect") != nullptr, c.loaded);
        UnloadSRTPLibrary();
        EXPECT_FALSE(IsSRTPLibraryLoaded());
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
    ASSERT_FALSE(IsSRTPLibraryLoaded());
    LoadSRTPLibrary();
    ASSERT_TRUE(IsSRTPLibraryLoaded()) << "the package list installs libsrtp2-1";
    EXPECT_NE(SRTPEntry("srtp_protect"), nullptr);
    UnloadSRTPLibrary();
    EXPECT_FALSE(IsSRTPLibraryLoaded());
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

} // namespace
