// TPlaybackCommDriverKestrova: the playback driver of a recording server (driver type
// pdKestrovaServer). It gives the transport stage the operations and the 25 events of every
// driver (PlaybackCommDriver.h): it connects and logs in with a TKestrovaClient of connection type
// ctPlayback, turns each request into a playback command or a named command, turns each answer
// of the server into the driver's event, and keeps the frames it received in a TPlaybackBuffer on
// disk, so that a frame fetched once is read from disk when it is asked for again.
//
// Contract:
//  1. Threads: the driver, its client and its buffer belong to the owner (main) thread, where
//     requests are called, the server's commands are handled and events are delivered. The client
//     connects on that thread, so its socket lives there too.
//  2. Connect connects at once and keeps reconnecting until Disconnect: after a lost connection
//     or a connection error the next attempt waits 1 s, doubling up to 30 s, until a login
//     succeeds, which starts the wait from 1 s again. The wait runs on a shared timer, so it
//     follows the timer engine's clock. A lost connection first closes the session
//     (PlaybackSessionClosedEvent), then raises DisconnectEvent.
//  3. The server's "LOGIN" is answered with the user, password and fingerprint of the connection
//     data; "LOGGED" asks for the server's identifier and raises LoginOKEvent. The identifier
//     replaces Server and, with the session's camera, names the buffer folder; names from the
//     server go through the temp-folder name rules, so the buffer stays inside its private root.
//  4. Session: OpenPlaybackSession raises Exception "Not logged" unless the client is logged in.
//     The session is open from the server's "session opened" answer to ClosePlaybackSession or
//     the loss of the connection. Without a session the frame, metadata, frame-index and key-frame
//     requests answer peSessionNotOpened and snapshots srError; the other requests do nothing.
//     A session that opens starts with an empty buffer; one that is updated keeps it.
//  5. A frame delivered once is answered from the buffer without asking the server; a frame that
//     cannot be kept is still delivered. The buffer is cleared with the session.
//  6. The server is not trusted: a command missing a required parameter is dropped, an error
//     number the driver does not know is an error (peErrorReadingFrame), never a success, and a
//     session count the server sends allocates nothing until frames arrive.
//  7. Destruction (owner thread): handlers are cleared first, then the buffer is cleared, and the
//     client closes without events.
#pragma once

#include "playback/drivers/PlaybackCommDriver.h"

#include <cstdint>
#include <memory>

class TCommCommand;
class TCommParams;
class TKestrovaClient;
class TPlaybackBuffer;
class TSharedTimer;

class TPlaybackCommDriverKestrova final : public TPlaybackCommDriver {
public:
    TPlaybackCommDriverKestrova();
    ~TPlaybackCommDriverKestrova() override;

    KESTROVA_PLAYBACK_COMM_DRIVER_REQUESTS()

    // Handles a command as the client hands one over: a registered name as its object, any other
    // by name. The client's events come here; tests and fuzzing call it directly.
    void HandleReceivedCommand(const QString& Command, TCommParams& Params);

    TKestrovaClient& Client() { return *Client_; }
    TPlaybackBuffer& Buffer() { return *Buffer_; }
    bool Reconnect() const { return Reconnect_; }
    // The wait in ms before the reconnection that is pending; 0 when none is.
    std::int32_t ReconnectWait() const;

private:
    // Client events.
    void ClientConnected(TObject* Sender);
    void ClientDisconnected(TObject* Sender);
    void ClientError(TObject* Sender, std::int32_t ErrorCode, const QString& ErrorText);
    void ClientCommand(TObject* Sender, const QString& Command, TCommParams& Params);
    void ClientCommCommand(TObject* Sender, TCommCommand& Command);
    void ClientLoginRequest(TObject* Sender);
    void ReconnectTimer(TObject* Sender);

    void ConnectClient();
    void ScheduleReconnect();
    void ProcessNamedCommand(const QString& Command, TCommParams& Params);
    void ProcessCommandObject(TCommCommand& Command);
    void ClearBuffer();
    // Sends a named command; Params may be null.
    void Send(const QString& Command, TCommParams* Params);

    std::unique_ptr<TKestrovaClient> Client_;
    std::unique_ptr<TPlaybackBuffer> Buffer_;
    bool IdentifyFrameType_ = false;
    bool Reconnect_ = false;
    // The session as the server announced it, ahead of the delivery of its events.
    bool sessionOpen_ = false;
    // Set while the client connects again, whose drop of a live session must not start a wait.
    bool restarting_ = false;
    TSharedTimer* reconnectTimer_ = nullptr;
    std::int32_t reconnectDelay_;
};

// Registers the driver as the creator of pdKestrovaServer drivers (start-up, main thread).
void RegisterPlaybackCommDriverKestrova();
