// TCustomKestrovaProtocolClient: the client side of the server protocol. It owns one TCP
// connection, turns the bytes that arrive into commands (command frames, CommandFrame.h) and
// hands each to its owner thread, and sends commands as frames. It knows nothing of login or of
// any particular command.
//
// Contract:
//  1. Threads. The client belongs to the thread that creates it (its owner thread, which runs a
//     Qt event loop) and is destroyed there; Connect and Disconnect are called there. Its socket
//     belongs to no pool: it lives on the thread that calls Connect. Every event, every delivery
//     and the processing operations run on the owner thread, posted in the order their causes
//     arrived; none runs inside the call that caused it. `SendCommand` may be called from any
//     thread while a session lasts.
//  2. Delivery. Received commands are delivered in arrival order. A registered name becomes a
//     command object (`ProcessCommCommand`, else `DoCommCommand`), any other name stays a named
//     command (`ProcessCommand`, else `DoCommand`). What a handler is given is freed when it
//     returns: handlers copy what they keep. A session's events and commands not delivered yet
//     when Disconnect or Connect is called are dropped; those before a peer's close are
//     delivered, then `OnDisconnected`.
//  3. A stream that stops being frames (bad magic or version, a length beyond the bound, a blob
//     that does not read) or a session that closes inside a frame raises `OnError` with
//     `ProtocolErrorInvalidFrame` and "Invalid command frame"; nothing after the bad bytes is
//     delivered, and the session is closed so that the owner reconnects.
//  4. Every `OnConnected` is followed by exactly one `OnDisconnected` (peer close or Disconnect).
//     A connection that fails raises `OnError` with the socket's code and text; the client does
//     not retry.
//  5. Handlers may call Connect and Disconnect, and may free the client.
//  6. A burst never freezes the owner thread. Each command costs the same to queue and to hand
//     over however many wait, and one delivery turn hands over at most `kDeliveryBatch` of them
//     (events included) before it returns to the event loop, so the owner's timers, painting and
//     other work run between turns. While `kPendingHighWater` commands wait, the client takes no
//     more bytes from its socket, which then holds at most `kSocketReadLimit` bytes: a peer that
//     sends faster than the owner takes is held back by the connection's flow control instead of
//     filling memory, and nothing it sent is lost.
#pragma once

#include "foundation/graphics/Buffer.h"
#include "foundation/net/CommandDispatcher.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/CommParams.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QTimer;
class TDeferredExecute;
class TTCPSocket;

KESTROVA_DECLARE_EXCEPTION(EProtocolClientError, Exception);

// The error a client reports when the stream stops being command frames.
inline constexpr std::int32_t ProtocolErrorInvalidFrame = 20101;

// One received command: its name, its parameters and, when the name is registered, its object.
class TReceivedCommand final : public TObject {
public:
    // Raises EProtocolClientError "Parameters not provided" without parameters.
    TReceivedCommand(const QString& command, std::unique_ptr<TCommParams> params);
    ~TReceivedCommand() override;

    const QString Command;
    TCommParams& Params() const { return *params_; }
    TCommCommand* CommandObject() const { return object_.get(); }
    bool IsCommCommand() const { return object_ != nullptr; }

private:
    std::unique_ptr<TCommParams> params_;
    std::unique_ptr<TCommCommand> object_;
};

// What waits for the owner thread, oldest first: received commands and, between them, the events
// of their session. Owns its commands. Every operation takes the list's lock and costs the same
// however many items wait.
class TReceivedCommandList final {
public:
    struct TItem {
        // The session the item belongs to (the client's count of Connect and Disconnect calls).
        std::uint64_t Generation = 0;
        // A command, or else an event.
        std::unique_ptr<TReceivedCommand> Command;
        std::function<void()> Event;
    };

    void Add(TItem item);
    // Takes the oldest item; false when none waits.
    bool TakeFirst(TItem& item);
    int CommandCount();
    int Count();
    void Clear();

private:
    std::mutex lock_; // guards the fields below
    std::deque<TItem> items_;
    int commands_ = 0;
};

// Takes every whole command frame at the front of `buffer`, in order, handing each as a received
// command (its object created when the name is registered) to `take`; a partial frame stays for
// more bytes. False when the bytes stop being frames: the buffer is then emptied and nothing
// after the bad bytes is taken. `wanted` is set to the size the buffer must reach before another
// call can take a frame or fail (0 after a failure): a reader that appends what it receives may
// wait until then instead of decoding the partial frame again for every piece.
bool TakeReceivedCommands(TBuffer& buffer, const std::function<void(std::unique_ptr<TReceivedCommand>)>& take,
                          std::int32_t& wanted);

using TProtocolErrorEvent = TMethod<void(TObject* sender, std::int32_t errorCode, const QString& errorText)>;
using TProtocolCommandEvent = TMethod<void(TObject* sender, const QString& command, TCommParams& params)>;
using TProtocolCommCommandEvent = TMethod<void(TObject* sender, TCommCommand& command)>;

class TCustomKestrovaProtocolClient : public TObject {
public:
    // Items handed over by one delivery turn.
    static constexpr int kDeliveryBatch = 64;
    // Waiting commands at which the client stops reading its socket, and at which it reads again.
    static constexpr int kPendingHighWater = 2048;
    static constexpr int kPendingLowWater = 512;
    // Bytes taken from the socket at a time, and bytes the socket holds while the client waits.
    static constexpr std::int32_t kReadPiece = 65536;
    static constexpr std::int64_t kSocketReadLimit = 262144;

    TCustomKestrovaProtocolClient();
    ~TCustomKestrovaProtocolClient() override;
    TCustomKestrovaProtocolClient(const TCustomKestrovaProtocolClient&) = delete;
    TCustomKestrovaProtocolClient& operator=(const TCustomKestrovaProtocolClient&) = delete;

    QString Host;
    std::int32_t Port = 0;
    bool UseSSL = false;

    TNotifyEvent OnConnecting;
    TNotifyEvent OnConnected;
    TNotifyEvent OnDisconnected;
    TProtocolErrorEvent OnError;
    TProtocolCommandEvent OnCommand;
    TProtocolCommCommandEvent OnCommCommand;

    bool IsConnected() const;
    // Drops any session, then connects to Host:Port (with TLS when UseSSL); the outcome comes as
    // OnConnected or OnError.
    virtual void Connect();
    // Closes the session at once; OnDisconnected only when a session was open.
    virtual void Disconnect();
    // False (nothing sent) without a session; otherwise the frame is queued and written from the
    // owner thread, frames queued together going out in one write.
    virtual bool SendCommand(const QString& command, TCommParams* parameters);
    virtual bool SendCommCommand(TCommCommand& command);
    virtual bool SendCommCommand(TCommCommandClass command);

    TCommandDispatcherCentral& Dispatcher() const { return *dispatcher_; }
    // Commands received and not yet delivered.
    int PendingCommandCount();

protected:
    virtual void ClearBuffers();
    virtual void ReportError(std::int32_t errorCode, const QString& errorText);
    // A subclass consumes a command by returning true; the base consumes nothing.
    virtual bool ProcessCommand(const QString& command, TCommParams& params);
    virtual bool ProcessCommCommand(TCommCommand& command);
    virtual void DoConnecting();
    virtual void DoConnected();
    virtual void DoDisconnected();
    virtual void DoError(std::int32_t errorCode, const QString& errorText);
    virtual void DoCommand(const QString& command, TCommParams& params);
    virtual void DoCommCommand(TCommCommand& command);

private:
    void SessionConnected(TObject* sender, std::int32_t errorCode);
    void DataAvailable(TObject* sender, std::int32_t errorCode);
    void SessionClosed(TObject* sender, std::int32_t errorCode);
    void SocketError(TObject* sender);
    void BgException(TObject* sender, const std::exception& e, bool& canClose);
    // Takes bytes from the socket and queues the commands they hold, piece by piece, until the
    // socket holds no more or (unless `all`) the owner has fallen behind by kPendingHighWater.
    void ReadSocket(bool all);
    void ParseReceiveBuffer();
    void StreamFailed();
    void QueueReceivedCommand(std::unique_ptr<TReceivedCommand> command);
    void DeliverReceivedCommand(TReceivedCommand& command);
    // One turn on the owner thread: hands over up to kDeliveryBatch items, reads on when the
    // owner has caught up, and asks for another turn while items wait.
    void DeliveryTurn();
    // Asks for a delivery turn from the owner thread's event loop unless one is asked for already.
    void ScheduleTurn();
    void FlushSendBuffer();
    // Runs `proc` on the owner thread after what was queued before it, unless the session it
    // belongs to has been dropped.
    void PostSessionEvent(std::function<void()> proc);

    std::unique_ptr<TTCPSocket> socket_;
    std::unique_ptr<TDeferredExecute> executor_;
    TBuffer receiveBuffer_;
    // The size receiveBuffer_ must reach before a parse can take a frame or fail; 0 when emptied.
    // Set on the socket's thread, and emptied with the buffer.
    std::atomic<std::int32_t> receiveWanted_{0};
    TBuffer sendBuffer_;
    TReceivedCommandList received_;
    // The next delivery turn: a timer of no delay on the owner thread. A timer, not a posted
    // message: a loop that runs every posted message before returning would otherwise run turn
    // after turn while timers wait.
    std::unique_ptr<QTimer> turnTimer_;
    std::atomic<bool> turnScheduled_{false};
    // Set while the owner is kPendingHighWater commands behind: the socket is left unread.
    std::atomic<bool> readPaused_{false};
    std::unique_ptr<TCommandDispatcherCentral> dispatcher_;
    bool disconnecting_ = false;
    // The session as the owner has seen it: OnConnected delivered and OnDisconnected not yet.
    bool ownerSession_ = false;
    // Set when the stream stopped being frames: the rest of the session is discarded.
    bool discarding_ = false;
    std::atomic<std::uint64_t> generation_{0};
    // Expires when the client is freed (a handler may free it).
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
