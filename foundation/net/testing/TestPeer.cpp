/*
 * Runs a small TCP or TLS server on a thread of its own and lets a test steer it. The script
 * methods hand their steps to that thread's event loop, where the sockets live, and block until
 * the step has run. Accept records each new client and connects its signals, which store the
 * received bytes and state flags under a lock. The test's thread reads those under the same lock,
 * and the waits poll them while running the caller's events. Hooks run on the peer's thread
 * without the lock, so they can call back into the peer.
 */
#include "foundation/net/testing/TestPeer.h"

#include "foundation/net/Sockets.h"
#include "foundation/params/CommandFrame.h"
#include "platform/base/HandOff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslKey>
#include <QSslSocket>
#include <QThread>

#include <atomic>
#include <mutex>
#include <sys/socket.h>

bool WaitWithEvents(const std::function<bool()>& condition) {
    QElapsedTimer safety;
    safety.start();
    while (!condition()) {
        // The limit is in milliseconds. The condition gets one last look, because it may have
        // become true since the loop tested it.
        if (safety.elapsed() > 60000)
            return condition();
        // Handles events for at most 5 ms, then sleeps 0.2 ms, so the loop neither starves the
        // condition nor spins at full load.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// The peer's side: a thread with its own event loop and the server living there.
class TTestPeerThread final : public QThread {
public:
    TTestPeerThread(TTestPeer& owner, TTestPeerOptions options)
        : owner_(owner), options_(std::move(options)) {}

    // Runs `step` on the peer's thread and returns after it ran.
    void Run(const std::function<void()>& step) {
        // A hook already runs on this thread. A blocking queued call from here would wait for the
        // very loop it is holding up, so the step is called directly.
        if (QThread::currentThread() == this) {
            step();
            return;
        }
        InvokeHandedOff(context_.load(), step, Qt::BlockingQueuedConnection);
    }

    // `client` and its socket are touched on the peer's thread only; `received`, `ready` and
    // `closed` are written there under `lock`, because the test's thread reads them.
    struct TConnection {
        std::unique_ptr<TServerSocketClient> client;
        QByteArray received;
        bool ready = false;
        bool closed = false;
        int index = 0;
        qsizetype decodedUpTo = 0; // peer thread only
    };

    TConnection* Latest() { return connections_.empty() ? nullptr : connections_.back().get(); }
    // Peer thread: connection `index`, unless it has closed.
    TConnection* Open(int index) {
        std::lock_guard guard(lock);
        if (index < 0 || index >= int(connections_.size()) || connections_[std::size_t(index)]->closed)
            return nullptr;
        // The pointer stays usable after the lock is released: steps run on the peer's thread,
        // which is also the one that closes and destroys connections.
        return connections_[std::size_t(index)].get();
    }

    // Runs a hook of connection `c` with it as the current connection.
    template <typename Hook>
    void AsCurrent(const TConnection* c, Hook hook) {
        // The previous value is put back rather than -1, so that hooks can nest: if a hook of
        // connection 1 sets off one of connection 0, `current` goes -1, 1, 0, 1, -1.
        const int previous = current.exchange(c->index);
        hook();
        current = previous;
    }

    mutable std::mutex lock; // guards the fields read from the test's thread below
    // A connection's index is its position here. Closed ones stay until the thread ends, so
    // numbers remain stable, and growth moves only the owning pointers, so a TConnection* held by
    // a signal handler stays valid.
    std::vector<std::unique_ptr<TConnection>> connections_;
    // Set once the server listens; read from any thread.
    std::atomic<std::uint16_t> port{0};
    std::atomic<int> current{-1};

    void Start() {
        // run() needs this lock to publish `context_`, so its notification cannot slip by before
        // the wait begins. The port is stored before `context_` and is therefore known when the
        // wait ends.
        std::unique_lock guard(startLock_);
        start();
        started_.wait(guard, [this] { return context_ != nullptr; });
    }

    void Stop() {
        // The quit is posted to the peer's own loop, so it stays queued until that loop runs, even
        // if exec() has not been entered yet.
        InvokeHandedOff(
            context_.load(), [this] { quit(); }, Qt::QueuedConnection);
        wait();
        // Qt's wait orders the thread's end before this: told to the thread sanitizer.
        NoteTakeOver(this);
    }

protected:
    void run() override {
        // The QThread object itself belongs to the thread that created it. This object is made
        // inside run() and so lives on the peer's thread, which makes it the target for posted
        // steps.
        QObject context;
        TSocketServer server;
        server.OnClientConnect = [this](std::unique_ptr<TServerSocketClient> client) {
            Accept(std::move(client));
        };
        // Port 0 lets the system pick a free port, which is read back below.
        server.Listen(QStringLiteral("127.0.0.1"), 0);
        {
            std::lock_guard guard(startLock_);
            port = server.ServerPort();
            context_ = &context;
        }
        started_.notify_all();
        exec();
        {
            std::lock_guard guard(lock);
            connections_.clear();
        }
        // The last thing the thread does (Stop takes it over).
        NoteHandOff(this);
    }

private:
    void Accept(std::unique_ptr<TServerSocketClient> client) {
        auto connection = std::make_unique<TConnection>();
        connection->client = std::move(client);
        TConnection* c = connection.get();
        QSslSocket& socket = c->client->Socket();
        {
            std::lock_guard guard(lock);
            c->index = int(connections_.size());
            connections_.push_back(std::move(connection));
        }
        QObject::connect(&socket, &QSslSocket::readyRead, &socket, [this, c] {
            const QByteArray bytes = c->client->Socket().readAll();
            // Echo returns before anything is stored, so Received() and Frames() stay empty and
            // OnFrame is not called in this mode.
            if (options_.Echo) {
                c->client->Send(bytes.constData(), std::int32_t(bytes.size()));
                return;
            }
            {
                std::lock_guard guard(lock);
                c->received += bytes;
            }
            if (owner_.OnFrame)
                DecodeNewFrames(c);
        });
        QObject::connect(&socket, &QSslSocket::disconnected, &socket, [this, c] {
            {
                std::lock_guard guard(lock);
                if (c->closed)
                    return;
                // Set before the hook runs, so OnClosed is called at most once per connection, and
                // a SendTo for this index from inside the hook does nothing.
                c->closed = true;
            }
            if (owner_.OnClosed)
                AsCurrent(c, [&] { owner_.OnClosed(owner_, c->index); });
        });
        if (options_.CertificatePem.isEmpty()) {
            Ready(c);
            return;
        }
        // The TCP connection stays open, but encryption is never started and `ready` stays false,
        // so WaitForConnection does not count this client.
        if (options_.StallHandshake)
            return;
        QObject::connect(&socket, &QSslSocket::encrypted, &socket, [this, c] { Ready(c); });
        socket.setLocalCertificate(QSslCertificate(options_.CertificatePem, QSsl::Pem));
        QSslKey key(options_.KeyPem, QSsl::Ec, QSsl::Pem);
        socket.setPrivateKey(key);
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (options_.OldTlsOnly) {
            // The versions are set through the TLS library's own settings, which also lower its
            // security level so that it still speaks them at all.
            QSslConfiguration configuration = socket.sslConfiguration();
            configuration.setBackendConfigurationOption("MinProtocol", QStringLiteral("TLSv1"));
            configuration.setBackendConfigurationOption("MaxProtocol", QStringLiteral("TLSv1.1"));
            configuration.setBackendConfigurationOption("CipherString",
                                                        QStringLiteral("DEFAULT:@SECLEVEL=0"));
            // The configuration was read after the certificate, key and verify mode were set, so
            // writing it back keeps them. It has to be in place before the handshake starts.
            socket.setSslConfiguration(configuration);
        }
        socket.startServerEncryption();
    }

    void Ready(TConnection* c) {
        {
            std::lock_guard guard(lock);
            // Set before the hook, so OnConnection already finds this connection in
            // ConnectionCount(). A test waiting for the connection may therefore go on before the
            // hook has finished.
            c->ready = true;
        }
        if (owner_.OnConnection)
            AsCurrent(c, [&] { owner_.OnConnection(owner_); });
    }

    // Delivers each whole frame once. With 50 bytes received and a first frame of 30,
    // `decodedUpTo` becomes 30 and the next round tries the other 20; if nothing can be taken from
    // them, they are tried again when more bytes arrive.
    void DecodeNewFrames(TConnection* c) {
        for (;;) {
            QByteArray pending;
            {
                std::lock_guard guard(lock);
                // Copied so that decoding and the hook run without the lock; the mutex is not
                // recursive, and a hook that calls Received() would otherwise block on it.
                pending = c->received.mid(c->decodedUpTo);
            }
            QString command;
            TCommParams params;
            const std::int32_t taken =
                DecodeCommandFrame(reinterpret_cast<const std::uint8_t*>(pending.constData()),
                                   std::int32_t(pending.size()), command, params);
            if (taken <= 0)
                return;
            // Moved on before the hook runs, so that the frame is not decoded again if the hook
            // causes another pass.
            c->decodedUpTo += taken;
            AsCurrent(c, [&] { owner_.OnFrame(owner_, command, params); });
        }
    }

    TTestPeer& owner_;
    TTestPeerOptions options_;
    std::mutex startLock_;
    std::condition_variable started_;
    // Set once the thread's event loop is about to run; read from any thread.
    std::atomic<QObject*> context_{nullptr};
};

// Returns once the server listens, so Port() is valid at once. The hooks are read on the peer's
// thread without a lock; assign them before the first client connects.
TTestPeer::TTestPeer(TTestPeerOptions options)
    : thread_(std::make_unique<TTestPeerThread>(*this, std::move(options))) {
    thread_->Start();
}

TTestPeer::~TTestPeer() {
    // Waits for the thread to end while the hooks and `thread_` still exist, since the thread may
    // use them until then.
    thread_->Stop();
}

std::uint16_t TTestPeer::Port() const {
    return thread_->port;
}

int TTestPeer::ConnectionCount() const {
    std::lock_guard guard(thread_->lock);
    int ready = 0;
    // `ready` is not cleared on closing, so this counts every connection that ever became ready,
    // including closed ones.
    for (const auto& c : thread_->connections_)
        ready += c->ready ? 1 : 0;
    return ready;
}

bool TTestPeer::WaitForConnection(int count) {
    return WaitWithEvents([&] { return ConnectionCount() >= count; });
}

void TTestPeer::Send(const QByteArray& bytes) {
    thread_->Run([&] {
        if (auto* c = thread_->Latest()) {
            c->client->Send(bytes.constData(), std::int32_t(bytes.size()));
            c->client->Socket().flush();
        }
    });
}

void TTestPeer::SendFrame(const QString& command, const TCommParams* params) {
    Send(EncodeCommandFrame(command, params));
}

void TTestPeer::SendInPieces(const QByteArray& bytes, int pieceSize) {
    // `pieceSize` must be above zero, or the loop would not advance. Ten bytes in pieces of 4 go
    // out as 4, 4 and 2; the pause gives the client a chance to read each piece by itself.
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
        Send(bytes.mid(at, pieceSize));
        QThread::usleep(500);
    }
}

void TTestPeer::Close() {
    thread_->Run([&] {
        if (auto* c = thread_->Latest())
            c->client->Socket().disconnectFromHost();
    });
}

void TTestPeer::Reset() {
    thread_->Run([&] {
        if (auto* c = thread_->Latest()) {
            // An abortive close: linger on with a zero time-out sends a reset.
            const linger option{1, 0};
            ::setsockopt(int(c->client->Socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &option,
                         sizeof(option));
            // The linger option must be set first, while the descriptor is still open.
            c->client->Socket().abort();
        }
    });
}

void TTestPeer::Run(const std::function<void()>& step) {
    thread_->Run(step);
}

int TTestPeer::CurrentConnection() const {
    return thread_->current;
}

void TTestPeer::SendTo(int connection, const QByteArray& bytes) {
    thread_->Run([&] {
        if (auto* c = thread_->Open(connection)) {
            c->client->Send(bytes.constData(), std::int32_t(bytes.size()));
            c->client->Socket().flush();
        }
    });
}

void TTestPeer::SendFrameTo(int connection, const QString& command, const TCommParams* params) {
    SendTo(connection, EncodeCommandFrame(command, params));
}

void TTestPeer::CloseConnection(int connection) {
    thread_->Run([&] {
        if (auto* c = thread_->Open(connection))
            c->client->Socket().disconnectFromHost();
    });
}

QByteArray TTestPeer::Received() const {
    std::lock_guard guard(thread_->lock);
    const auto& connections = thread_->connections_;
    return connections.empty() ? QByteArray() : connections.back()->received;
}

bool TTestPeer::WaitForReceived(qsizetype bytes) {
    return WaitWithEvents([&] { return Received().size() >= bytes; });
}

// Decodes everything from the first byte on each call, independently of `decodedUpTo`, so it gives
// the same frames whether or not OnFrame is set. An incomplete tail is left out.
std::vector<TPeerFrame> TTestPeer::Frames() const {
    const QByteArray bytes = Received();
    std::vector<TPeerFrame> frames;
    qsizetype at = 0;
    for (;;) {
        TPeerFrame frame;
        frame.Params = std::make_shared<TCommParams>();
        const std::int32_t taken =
            DecodeCommandFrame(reinterpret_cast<const std::uint8_t*>(bytes.constData()) + at,
                               std::int32_t(bytes.size() - at), frame.Command, *frame.Params);
        if (taken <= 0)
            return frames;
        at += taken;
        frames.push_back(std::move(frame));
    }
}

bool TTestPeer::WaitForFrames(int count) {
    return WaitWithEvents([&] { return int(Frames().size()) >= count; });
}

bool TTestPeer::WaitForDisconnect() {
    return WaitWithEvents([&] {
        std::lock_guard guard(thread_->lock);
        // The flag is set whichever side closed, so this also returns true after Close() or
        // Reset().
        return !thread_->connections_.empty() && thread_->connections_.back()->closed;
    });
}
