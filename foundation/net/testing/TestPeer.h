// TTestPeer: a scripted server on 127.0.0.1 for tests of clients of the server protocol.
//
// The peer listens on 127.0.0.1 at a port of the system's choice (Port()) and runs on a thread
// of its own, so a step of the script never waits for the test's thread and the test's thread
// never waits for the peer longer than a step. Clients connect to it like to a server; the
// script then says what the server does.
//
// Script API (call from the test's thread; each step has happened when it returns):
//   WaitForConnection(n)      until n clients have connected (TLS: finished their handshake)
//   Send(bytes)               raw bytes to the latest connection, written at once
//   SendFrame(name, params)   one command frame (no blob when params is null)
//   SendInPieces(bytes, n)    bytes in writes of n bytes, each pushed out before the next
//   Close()                   orderly close of the latest connection after its pending bytes
//   Reset()                   abortive close (the client sees the connection reset)
//   Stall                     is doing nothing: the peer never answers unless told
//   Received()                every byte the latest connection received (TLS: deciphered)
//   WaitForReceived(n)        until the latest connection received n bytes
//   Frames()                  the command frames in Received(), decoded, in order
//   WaitForFrames(n)          until Frames() holds n frames
//   WaitForDisconnect()       until the latest connection was closed by the client
//   Run(step)                 runs step on the peer's thread
// Several clients: connections are numbered from 0 in order of arrival; SendTo, SendFrameTo and
// CloseConnection address one of them (one that has closed takes nothing), and inside a hook
// CurrentConnection() names the connection whose event runs (-1 elsewhere).
// Hooks (run on the peer's thread; they may call Send, SendFrame and Close and their To forms):
//   OnConnection(peer)                  a client connected (after the TLS handshake)
//   OnFrame(peer, name, params)         a whole frame arrived
//   OnClosed(peer, connection)          a connection closed, from either side
// Options: TLS with a certificate and key (PEM) given at construction; StallHandshake accepts
// TCP connections but never answers the TLS handshake; OldTlsOnly offers TLS 1.0 and 1.1 only (a
// server too old for clients that require TLS 1.2); Echo writes every byte received back at
// once (and keeps none for Received()), for benchmarks.
//
// Contract: every wait is bounded by a safety limit (a minute, which only a peer or client that
// never answers reaches on a loaded machine) and answers false when the limit passes; the waits
// run the calling thread's posted events meanwhile, so clients on that thread make progress. The
// peer closes everything when destroyed. Test support only.
#pragma once

#include "foundation/params/CommParams.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TTestPeerThread;

struct TPeerFrame {
    QString Command;
    std::shared_ptr<TCommParams> Params;
};

struct TTestPeerOptions {
    QByteArray CertificatePem; // TLS when set
    QByteArray KeyPem;
    bool StallHandshake = false;
    bool Echo = false;
    bool OldTlsOnly = false;
};

class TTestPeer {
public:
    explicit TTestPeer(TTestPeerOptions options = {});
    ~TTestPeer();
    TTestPeer(const TTestPeer&) = delete;
    TTestPeer& operator=(const TTestPeer&) = delete;

    std::uint16_t Port() const;
    int ConnectionCount() const;
    bool WaitForConnection(int count = 1);

    void Send(const QByteArray& bytes);
    void SendFrame(const QString& command, const TCommParams* params = nullptr);
    void SendInPieces(const QByteArray& bytes, int pieceSize);
    void Close();
    void Reset();

    QByteArray Received() const;
    bool WaitForReceived(qsizetype bytes);
    std::vector<TPeerFrame> Frames() const;
    bool WaitForFrames(int count);
    bool WaitForDisconnect();

    void Run(const std::function<void()>& step);
    int CurrentConnection() const;
    void SendTo(int connection, const QByteArray& bytes);
    void SendFrameTo(int connection, const QString& command, const TCommParams* params = nullptr);
    void CloseConnection(int connection);

    std::function<void(TTestPeer& peer)> OnConnection;
    std::function<void(TTestPeer& peer, const QString& command, TCommParams& params)> OnFrame;
    std::function<void(TTestPeer& peer, int connection)> OnClosed;

private:
    friend class TTestPeerThread;
    std::unique_ptr<TTestPeerThread> thread_;
};

// Waits up to the safety limit for `condition`, running the calling thread's posted events.
bool WaitWithEvents(const std::function<bool()>& condition);
