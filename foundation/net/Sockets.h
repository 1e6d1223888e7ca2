// The socket layer: asynchronous TCP and UDP sockets over QtNetwork, TLS over OpenSSL, name
// lookups on threads of their own, and socket pools whose workers host sockets on threads that
// run nothing else.
//
//   TBaseSocket, TTCPSocket, TUDPSocket   the facade the rest of the program uses: settings and
//                                         events kept on the facade, a fresh raw socket for every
//                                         connection (standalone or from a pool)
//   TRawSocket                            one connection: the Qt socket, its shadow settings, its
//                                         lookup and its traffic counting
//   TThreadedSocketPool                   workers ("<name> #1", ...) each running a Qt event loop
//                                         that hosts raw sockets
//   TDnsLookup                            one name lookup on a "DNS Lookup" thread
//   TSocketServer, TServerSocketClient    a listening TCP server and the connections it accepts
//
// Contract:
//  1. Threads. A standalone raw socket lives on the thread that created it (for a facade without
//     pool: the thread that calls Connect), which must run a Qt event loop; its events are raised
//     there. A pooled raw socket is created on the caller's thread but lives on its worker: it is
//     connected, closed, listened and freed only through the worker (queued calls), and its
//     events are raised on the worker thread. `Send` may be called from any thread: off the
//     socket's thread the bytes are queued and written on the socket's thread. `Receive` reads on
//     the socket's thread (from its data-available event); elsewhere it gives 0.
//  2. Every connection ends in bounded time: the name lookup and the connection (the TLS
//     handshake included) must finish within `TTCPIPConfig::ConnectTimeoutMs`, otherwise
//     `OnSessionConnected` reports 10060. A host that does not resolve gives 11001 without any
//     `OnSessionClosed`; a refused connection 10061. `OnSessionClosed` fires only for a session
//     that `OnSessionConnected` opened with code 0, after the bytes that arrived before the close
//     were offered through `OnDataAvailable`. Codes are the Winsock numbers peers and stored texts
//     know, or the codes of ours below.
//  3. TLS checks the server: its chain against the system's roots plus the "SSLRootCert" file of
//     the keys root, and its name against the host the connection was asked for (not the
//     address the lookup gave). TLS 1.2 is the lowest version ever offered, whatever the
//     settings ask. A session with TLS is connected (code 0, state 5) only after the check passed,
//     so nothing is written to a server that failed it. A private-key file that others than its
//     owner may read is refused and not used.
//  4. A facade and its events belong to one owner; destroying the facade (or connecting again)
//     unhooks the old raw socket before freeing it, so no event reaches the facade afterwards:
//     unhooking waits for an event running on the socket's thread to return, and a facade is
//     unhooked before any part of it is destroyed (a subclass's destructor releases first). A
//     raw socket freed from inside one of its own events is freed after that event returns.
//     Pooled sockets are freed by their worker; a destroy or a waiting close asked on the worker
//     thread itself runs at once instead of waiting for itself.
//  5. Nothing here raises to its caller, except `TBaseSocket` and `TThreadedSocketPool`
//     constructors ("Invalid socket pool class"). Exceptions raised by event handlers inside the
//     socket's thread reach `OnBgException` and leave the socket open unless the handler says.
//  6. Bytes sent and received are added to the global traffic counters (TrafficCounters.h) when
//     they exist.
#pragma once

#include "foundation/net/SSLVersionMethod.h"
#include "foundation/params/SimpleDataList.h"
#include "foundation/threads/SimpleThread.h"
#include "foundation/threads/WorkerThreadsScheduler.h"
#include "platform/base/Exception.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class QObject;
class QTcpServer;
class QSslSocket;
class TBuffer;
class TThreadedSocketPool;
class TThreadedSocketPoolWorker;
class TRawSocketHost;
struct TDnsLookupLink;

KESTROVA_DECLARE_EXCEPTION(ESocketException, Exception);

// ---- States and error codes ---------------------------------------------------------------------

enum TSocketState {
    wsInvalid = 0,
    wsOpened = 1,
    wsBound = 2,
    wsConnecting = 3,
    wsSocksConnected = 4,
    wsConnected = 5,
    wsAccepting = 6,
    wsListening = 7,
    wsClosed = 8,
};

inline constexpr std::int32_t WSAEACCES = 10013;
inline constexpr std::int32_t WSAEMSGSIZE = 10040;
inline constexpr std::int32_t WSAEOPNOTSUPP = 10045;
inline constexpr std::int32_t WSAEADDRINUSE = 10048;
inline constexpr std::int32_t WSAEADDRNOTAVAIL = 10049;
inline constexpr std::int32_t WSAENETDOWN = 10050;
inline constexpr std::int32_t WSAECONNRESET = 10054;
inline constexpr std::int32_t WSAENOBUFS = 10055;
inline constexpr std::int32_t WSAETIMEDOUT = 10060;
inline constexpr std::int32_t WSAECONNREFUSED = 10061;
inline constexpr std::int32_t WSAHOST_NOT_FOUND = 11001;
// Codes of ours, outside the Winsock range. A refused TLS connection says why, when it can tell:
// the server's certificate has no chain to a trusted root, names another host, is outside its
// validity, or the server offers only protocol versions older than the lowest we accept; any
// other refusal is a handshake failure.
inline constexpr std::int32_t SocketErrorTLSHandshakeFailed = 20001;
inline constexpr std::int32_t SocketErrorUnknown = 20002;
inline constexpr std::int32_t SocketErrorTLSCertificateUntrusted = 20003;
inline constexpr std::int32_t SocketErrorTLSCertificateNameMismatch = 20004;
inline constexpr std::int32_t SocketErrorTLSCertificateExpired = 20005;
inline constexpr std::int32_t SocketErrorTLSProtocolTooOld = 20006;

// The text of a socket error code, for error events and messages; the TLS refusals in the
// program's language.
QString SocketErrorDesc(std::int32_t errorCode);

// ---- Network settings ---------------------------------------------------------------------------

// The network settings in force. Nothing loads or saves them: the defaults are the values used.
class TTCPIPConfig {
public:
    std::int32_t SocketThreadCount = 2;
    TThreadPriority SocketThreadPriority = tpNormal;
    std::int32_t SocketPoolThreadCount = 1;
    // Asked for; an unprivileged process keeps normal priority (SimpleThread.h).
    TThreadPriority SocketPoolThreadPriority = tpTimeCritical;
    bool DisableTcpNoDelay = false;
    std::int32_t UDPPortFirst = 3000;
    std::int32_t UDPPortLast = 5000;
    std::int32_t TCPPortFirst = 3000;
    std::int32_t TCPPortLast = 5000;
    // How long a connection (name lookup and TLS handshake included) may take before it fails
    // with 10060.
    std::int32_t ConnectTimeoutMs = 30000;
};

// The settings object: one for the process, alive as long as the process.
TTCPIPConfig* TCPIPConfig();

// ---- Name lookups -------------------------------------------------------------------------------

// Resolves `host` to the text of one address; false when it does not resolve. Runs on a lookup
// thread and may block.
using TSocketResolveProc = std::function<bool(const QString& host, QString& address)>;

// Replaces the resolver used by every lookup started afterwards; an empty procedure restores the
// system's resolver (numeric addresses taken as they are, names through the system's lookup).
// Tests install scripted resolvers.
void SetSocketResolver(TSocketResolveProc resolver);
// The system's resolver.
bool SystemResolve(const QString& host, QString& address);

using TLookupDoneEvent = std::function<void(bool success, const QString& address)>;

// One lookup on a thread named "DNS Lookup". Its result is posted to the thread of `context`
// (a QObject living there) and delivered there unless the lookup was cancelled first. The thread
// is detached: nothing waits for a lookup, and one that is cancelled runs to its end unseen.
class TDnsLookup final {
public:
    TDnsLookup() = delete;
    // Starts the lookup; the returned link cancels it.
    static std::shared_ptr<TDnsLookupLink> Start(const QString& host, QObject* context,
                                                 TLookupDoneEvent done);
    // After Cancel the done event is never called. On the context's thread, before the context
    // goes away.
    static void Cancel(const std::shared_ptr<TDnsLookupLink>& link);
};

// Lookups whose threads still run (tests wait for 0 before they end).
int RunningDnsLookups();

// ---- TLS ----------------------------------------------------------------------------------------

class TSSLSettings {
public:
    // The folder of "SSLCert", "SSLKey" and "SSLRootCert": the keys root when set, else the
    // user's settings folder (never the program's folder, which may be an export from elsewhere).
    static QString GetKeysRoot();
    static void SetKeysRoot(const QString& path);
    static QString CipherList;
    static QString CryptoGroups;
    static TSSLVersionMethod MinVersion;
    static TSSLVersionMethod MaxVersion;

private:
    static QString keysRoot_;
};

struct TSSLFiles {
    QString CertFile;
    QString KeyFile;
    QString RootCertFile;
};

// The three files found under the keys root (paths empty for files that are missing). Looked up
// again whenever the keys root changes.
TSSLFiles FindSSLFiles();

// The version in the order the settings of the former socket pack used (SSL3 0 ... TLS 1.3 4,
// highest available 5); kept for the records that store it.
int MapSSLVersionMethod(TSSLVersionMethod method);

// A TLS client configuration. Immutable once made; shared by the sockets of one facade.
class TSSLContext {
public:
    QSslConfiguration Configuration;
    // False when the key file was refused (readable by others) or did not read.
    bool KeyAccepted = true;
};

class TSSLContextFactory {
public:
    static std::shared_ptr<const TSSLContext> CreateSSLContext();
};

// ---- Raw sockets --------------------------------------------------------------------------------

// Where a socket connects or listens: kept on the facade and copied into each raw socket.
struct TSocketAddressSettings {
    QString Addr = QStringLiteral("0.0.0.0");
    QString Port;
    QString LocalAddr = QStringLiteral("0.0.0.0");
    QString LocalPort = QStringLiteral("0");
    QString Proto = QStringLiteral("tcp");
    bool MultiCast = false;
    QString MultiCastAddr;
    std::int32_t MultiCastIpTTL = 1;
    bool UseNameLookup = true;
    bool ReuseAddr = false;
};

// What a raw socket tells its facade. Called on the socket's thread.
struct TRawSocketEvents {
    std::function<void(std::int32_t errorCode)> SessionConnected;
    std::function<void(std::int32_t errorCode)> SessionClosed;
    std::function<void(TSocketState oldState, TSocketState newState)> ChangeState;
    std::function<void(std::int32_t errorCode)> DataAvailable;
    std::function<void()> Error;
    std::function<void(const std::exception& e, bool& canClose)> BgException;
};

class TRawSocket final : public TObject, public TSocketAddressSettings {
public:
    // `host` is a QObject living on the thread the socket will live on (a pool worker's); null
    // for a standalone socket, which lives on the calling thread.
    explicit TRawSocket(QObject* host = nullptr);
    // On the socket's thread.
    ~TRawSocket() override;
    TRawSocket(const TRawSocket&) = delete;
    TRawSocket& operator=(const TRawSocket&) = delete;

    // The address settings are shadow copies, read by the Qt socket on the socket's thread.
    TThreadedSocketPoolWorker* Worker = nullptr;

    void SetEvents(TRawSocketEvents events);
    // No event starts after it returns, and none still runs on another thread: it waits for
    // those (an event of this socket running on the calling thread is not waited for).
    void ClearEvents();

    // On the socket's thread.
    void Connect();
    void Listen();
    void Close();
    std::int32_t Receive(void* buffer, std::int32_t length);
    // Receives one datagram (UDP); -1 when none waits.
    std::int32_t ReceiveFrom(void* buffer, std::int32_t length, QString* fromAddress = nullptr,
                             std::uint16_t* fromPort = nullptr);
    // Any thread (see the contract).
    std::int32_t Send(const void* data, std::int32_t length);
    std::int32_t SendTo(const QString& address, std::uint16_t port, const void* data, std::int32_t length);

    // Any thread.
    TSocketState GetState() const;
    std::int32_t LastError() const { return lastError_.load(); }
    bool IsCurrentThread() const;
    // The system descriptor, -1 without one (for options the layer does not name). On the
    // socket's thread.
    std::intptr_t Descriptor() const;
    // The local port once bound by Listen (0 before).
    std::uint16_t BoundPort() const { return boundPort_.load(); }

    void SetSslEnable(bool enable, std::shared_ptr<const TSSLContext> context);
    bool SslEnable() const { return sslEnable_; }
    void SetNoReceiveLoop(bool value) { noReceiveLoop_ = value; }
    // Before Connect: see TBaseSocket::SetReadBufferLimit.
    void SetReadBufferLimit(std::int64_t bytes) { readBufferLimit_ = bytes; }
    void SetReceiveBufferSize(std::int32_t bytes);
    void SetSendBufferSize(std::int32_t bytes);

    // Frees the socket now, or after the event it is running returns.
    static void Release(TRawSocket* socket);

private:
    friend class TRawSocketHost;
    void ApplySettings();
    void StartDnsLookup(const QString& host);
    void CancelDnsLookup();
    void DnsLookupDone(bool success, const QString& address);
    void StartConnect(const QString& address);
    void ConnectFailed(std::int32_t errorCode);
    void SetState(TSocketState state);
    void FlushPendingSend();
    // Runs `call` on the socket's thread (now when already there) unless the socket is freed first.
    void RunOnOwnThread(std::function<void()> call);
    template <typename Member, typename... Args>
    void Notify(Member member, Args... args);

    std::unique_ptr<TRawSocketHost> host_;
    std::atomic<TSocketState> state_{wsInvalid};
    std::atomic<std::int32_t> lastError_{0};
    std::atomic<bool> sslEnable_{false};
    std::atomic<std::uint16_t> boundPort_{0};
    bool noReceiveLoop_ = false;
    std::int64_t readBufferLimit_ = 0;
    std::shared_ptr<const TSSLContext> sslContext_;
    QString verifyName_;
    std::shared_ptr<TDnsLookupLink> lookup_;
    bool sessionOpen_ = false;
    // Why the server's certificate was refused during the current handshake (0: it was not).
    std::int32_t certificateRefusal_ = 0;
    int dispatchDepth_ = 0;
    bool releaseRequested_ = false;

    std::mutex eventsLock_; // guards events_ and dispatching_
    TRawSocketEvents events_;
    // The thread of each event that is running (one entry per nested event).
    std::vector<std::thread::id> dispatching_;
    std::condition_variable eventReturned_;
    std::mutex sendLock_; // guards pendingSend_
    QByteArray pendingSend_;
    // Expires when the socket is freed, on its own thread: queued calls check it there.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// ---- Socket pools -------------------------------------------------------------------------------

class TThreadedSocketPoolWorker final : public TSimpleThread {
public:
    TThreadedSocketPoolWorker(const QString& debugName, TThreadPriority priority);
    ~TThreadedSocketPoolWorker() override;

    // A new raw socket hosted by this worker; null when it cannot be made.
    TRawSocket* GetSocket();
    void ConnectSocket(TRawSocket* socket);
    void ListenSocket(TRawSocket* socket);
    void DisconnectSocket(TRawSocket* socket, bool wait);
    // Frees the socket on the worker and clears the reference; returns when it is gone.
    void DestroySocket(TRawSocket*& socket);
    int HostedSocketCount() const { return hosted_.load(); }
    bool IsAlive(TRawSocket* socket);

protected:
    void Execute() override;

private:
    QObject* WaitForWindow();
    void Post(TRawSocket* socket, void (*action)(TRawSocket&), bool wait);

    TThreadPriority priority_;
    std::atomic<int> hosted_{0};
    std::mutex lock_; // guards window_ and live_
    std::condition_variable windowReady_;
    QObject* window_ = nullptr;
    std::set<TRawSocket*> live_;
};

class TThreadedSocketPool final : public TObject {
public:
    TThreadedSocketPool(int workerThreads, const QString& debugName, TThreadPriority priority);
    ~TThreadedSocketPool() override;
    TThreadedSocketPool(const TThreadedSocketPool&) = delete;
    TThreadedSocketPool& operator=(const TThreadedSocketPool&) = delete;

    // From the worker hosting the fewest sockets (the first on a tie); null without workers.
    TRawSocket* GetSocket();
    void ConnectSocket(TRawSocket* socket);
    void ListenSocket(TRawSocket* socket);
    void DisconnectSocket(TRawSocket* socket, bool wait);
    void DestroySocket(TRawSocket*& socket);

    int WorkerCount() const { return int(workers_.size()); }
    TThreadedSocketPoolWorker& Worker(int index) const { return *workers_[size_t(index)]; }

private:
    std::vector<std::unique_ptr<TThreadedSocketPoolWorker>> workers_;
};

// ---- The facade ---------------------------------------------------------------------------------

class TBaseSocket : public TObject, public TSocketAddressSettings {
public:
    // `pool` may be null (standalone sockets on the connecting thread).
    explicit TBaseSocket(TThreadedSocketPool* pool = nullptr);
    // Raises ESocketException "Invalid socket pool class" for any object that is not a pool.
    explicit TBaseSocket(TObject* pool);
    ~TBaseSocket() override;
    TBaseSocket(const TBaseSocket&) = delete;
    TBaseSocket& operator=(const TBaseSocket&) = delete;

    TMethod<void(TObject* sender, std::int32_t errorCode)> OnSessionConnected;
    TMethod<void(TObject* sender, std::int32_t errorCode)> OnSessionClosed;
    TMethod<void(TObject* sender, TSocketState oldState, TSocketState newState)> OnChangeState;
    TMethod<void(TObject* sender, std::int32_t errorCode)> OnDataAvailable;
    TMethod<void(TObject* sender)> OnError;
    TMethod<void(TObject* sender, const std::exception& e, bool& canClose)> OnBgException;

    // A fresh raw socket for Addr:Port; the outcome arrives as OnSessionConnected.
    void Connect();
    // Binds (UDP) and listens on LocalAddr:LocalPort.
    void Listen();
    void Close();
    std::int32_t Receive(void* buffer, std::int32_t length);
    std::int32_t Send(const void* data, std::int32_t length);
    std::int32_t LastError() const;
    TSocketState GetState() const;
    bool IsConnected() const { return GetState() == wsConnected; }

    void SetSslEnable(bool value);
    bool SslEnable() const { return sslEnable_; }
    void SetNoReceiveLoop(bool value);
    // How many received bytes a stream socket holds for `Receive` (0, the default: no limit).
    // When that many wait, the socket stops taking bytes from the system, so a peer that sends
    // faster than its reader takes is held back by the connection's flow control instead of
    // filling memory. Applies to the connections made after the call.
    void SetReadBufferLimit(std::int64_t bytes) { readBufferLimit_ = bytes; }
    void SetReceiveBufferSize(std::int32_t bytes);
    void SetSendBufferSize(std::int32_t bytes);

    TRawSocket* RawSocket() const { return socket_; }
    TThreadedSocketPool* Pool() const { return pool_; }

protected:
    virtual void DoChangeState(TSocketState oldState, TSocketState newState);
    // Unhooks and frees the raw socket, after its running event returned. Every subclass calls it
    // first in its destructor, so that no event reaches a part already destroyed.
    void ReleaseSocket();

private:
    // A fresh raw socket, then the pool's or the socket's own start of a connect or a listen.
    void StartSocket(void (TThreadedSocketPool::*pooled)(TRawSocket*), void (TRawSocket::*standalone)());
    void AllocateSocket();

    TThreadedSocketPool* pool_ = nullptr;
    TRawSocket* socket_ = nullptr;
    bool noReceiveLoop_ = false;
    std::int64_t readBufferLimit_ = 0;
    bool sslEnable_ = false;
    std::shared_ptr<const TSSLContext> sslContext_;
};

// Appends to a buffer that a stream fills piece by piece, doubling its storage ahead of need, so
// that each byte is copied a bounded number of times however small the pieces.
void AppendToStreamBuffer(TBuffer& buffer, const void* data, std::int32_t length);

class TTCPSocket : public TBaseSocket {
public:
    using TBaseSocket::Receive;
    using TBaseSocket::TBaseSocket;
    ~TTCPSocket() override;
    // Receives every pending byte in pieces of up to 65,536 bytes, appending them to `buffer`
    // (under its lock) when one is given, discarding them otherwise; the total. With a positive
    // `limit` it stops at the first piece that brings the total to `limit` or more.
    std::int32_t Receive(TBuffer* buffer, std::int32_t limit = 0);

private:
    std::unique_ptr<std::uint8_t[]> scratch_;
};

class TUDPSocket : public TBaseSocket {
public:
    explicit TUDPSocket(TThreadedSocketPool* pool = nullptr);
    explicit TUDPSocket(TObject* pool);
    ~TUDPSocket() override;

    static constexpr std::int32_t kReceiveBufferSize = 0x500000;
    static constexpr std::int32_t kSendBufferSize = 0x100000;

protected:
    // Sets the buffer sizes on the way to connected or listening.
    void DoChangeState(TSocketState oldState, TSocketState newState) override;
};

// Sorted by object address; owning or not as chosen.
using TTCPSocketList = TSortedObjectList<TTCPSocket>;
using TUDPSocketList = TSortedObjectList<TUDPSocket>;

// ---- Server -------------------------------------------------------------------------------------

// An accepted connection: a TLS-capable socket that counts its traffic. Lives on the server's
// thread.
class TServerSocketClient {
public:
    explicit TServerSocketClient(QSslSocket* socket);
    ~TServerSocketClient();
    TServerSocketClient(const TServerSocketClient&) = delete;
    TServerSocketClient& operator=(const TServerSocketClient&) = delete;

    std::int32_t Send(const void* data, std::int32_t length);
    QSslSocket& Socket() const { return *socket_; }

private:
    QSslSocket* socket_;
};

// A listening TCP server on the creating thread (which runs a Qt event loop); TLS off unless the
// owner starts it on an accepted client. Accepted clients are handed to OnClientConnect, which
// takes them over.
class TSocketServer final {
public:
    TSocketServer();
    ~TSocketServer();
    TSocketServer(const TSocketServer&) = delete;
    TSocketServer& operator=(const TSocketServer&) = delete;

    bool Listen(const QString& address, std::uint16_t port);
    std::uint16_t ServerPort() const;
    void Close();

    std::function<void(std::unique_ptr<TServerSocketClient> client)> OnClientConnect;

private:
    std::unique_ptr<QTcpServer> server_;
};

// ---- Globals ------------------------------------------------------------------------------------

// Exist between CreateSocketGlobals and FreeSocketGlobals, which this component puts on the
// library start and stop lists; null outside.
TWorkerThreadsScheduler* SocketThreadScheduler();
TThreadedSocketPool* TCPSocketPool();
TThreadedSocketPool* UDPSocketPool();
void CreateSocketGlobals();
void FreeSocketGlobals();
