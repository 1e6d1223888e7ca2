// TLoopbackPlaybackServer: a playback server on 127.0.0.1 for tests and benchmarks of the server
// playback driver and of the pipelines above it.
//
// It speaks the server's side of the protocol on the scripted test peer (TestPeer.h): it sends
// "LOGIN" to each client, checks the "PASS" it gets back (the password deciphered under the key
// both sides derive) and answers "LOGGED" or "ERRO_LOGIN"; it tells its identifier; and it serves
// the camera folders under Folder (camera "Cam1" is Folder/Cam1) by asking a local playback
// driver on the same vault and sending its answers back as commands: sessions, frames and their
// metadata, frame indexes by time, key frames, the timeline (one chunk per request to continue),
// snapshots, bookmarks and motion searches (one chunk per "RESUME_PLAYBACK_MOTION_SEARCH"). So a
// pipeline over the server driver can be compared with one over the local driver, frame by frame.
//
// It can be scripted to misbehave (TLoopbackMisbehaviour): another identifier, a huge record
// count, answers without their request ID, garbage in place of frames, a close in the middle of a
// session, refused logins, cameras that cannot be opened; and OnRequest lets a test take over any
// command.
//
// Contract:
//  1. Test support only. The server runs on the peer's thread, which owns the local drivers (one
//     per connection with a session); the API may be called from any thread.
//  2. Each connection is its own client: sessions, logins and timeline and motion-search flows
//     are per connection. A connection's driver goes when the connection closes.
//  3. Destruction stops every session on the peer's thread before the peer goes.
#pragma once

#include "foundation/net/testing/TestPeer.h"
#include "media/camera/CameraConnection.h"
#include "playback/types/PlaybackLibrary.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TLoopbackPlaybackSession;

struct TLoopbackMisbehaviour {
    // The identifier the server gives for itself.
    QString ServerID = QStringLiteral("LOOPBACK");
    // When not negative, the record count every opened session announces.
    std::int32_t RecordCount = -1;
    // Named answers ("PLAYBACK_FRAME_INDEX_METADATA", "PLAYBACK_KEY_FRAME_INDEX") leave out "RID".
    bool OmitRequestIDs = false;
    // Frames carry random bytes of their length in place of their data.
    bool GarbageFrames = false;
    // When not negative: once that many frames have been answered on a connection, it is closed
    // (once; the count is then -1 again).
    int CloseAfterFrames = -1;
    // When not negative: the next login is refused with "ERRO_LOGIN" carrying this "EID" and the
    // connection is closed (once).
    int RefuseLogin = -1;
    // Cameras whose session is answered with an error message instead of opening.
    QStringList FailingCameras;
};

class TLoopbackPlaybackServer {
public:
    // Serves the camera folders under Folder to User with Password.
    explicit TLoopbackPlaybackServer(const QString& Folder, const QString& User = QStringLiteral("operador"),
                                     const QString& Password = QStringLiteral("senha"));
    ~TLoopbackPlaybackServer();
    TLoopbackPlaybackServer(const TLoopbackPlaybackServer&) = delete;
    TLoopbackPlaybackServer& operator=(const TLoopbackPlaybackServer&) = delete;

    std::uint16_t Port() const { return peer_.Port(); }
    // Address, port, user and password that log a driver in here.
    TServerConnectionData ConnectionData() const;
    TTestPeer& Peer() { return peer_; }

    TLoopbackMisbehaviour Misbehaviour() const;
    void SetMisbehaviour(const TLoopbackMisbehaviour& Misbehaviour);

    // Runs before the server handles a command of a connection (peer thread); true takes it over.
    std::function<bool(TTestPeer& Peer, int Connection, const QString& Command, TCommParams& Params)>
        OnRequest;

    // What happened so far, over every connection.
    int Logins() const { return logins_; }
    int RefusedLogins() const { return refusedLogins_; }
    int SessionsOpened() const { return sessionsOpened_; }
    // Frame requests that reached the server (metadata-only ones too).
    int FrameRequests() const { return frameRequests_; }
    int ConnectionsClosed() const { return connectionsClosed_; }

private:
    friend class TLoopbackPlaybackSession;

    void Connected(TTestPeer& Peer);
    void Frame(TTestPeer& Peer, const QString& Command, TCommParams& Params);
    void Closed(TTestPeer& Peer, int Connection);
    // Takes the one-shot misbehaviours: whether to refuse this login (and with which number), and
    // whether the frame answered now is the one after which to close.
    int TakeLoginRefusal();
    bool TakeCloseAfterFrame();
    QString CameraFolder(const QString& Camera) const;

    const QString folder_;
    const QString user_;
    const QString password_;
    mutable std::mutex lock_; // guards misbehaviour_ and framesSent_
    TLoopbackMisbehaviour misbehaviour_;
    int framesSent_ = 0;
    std::atomic<int> logins_{0};
    std::atomic<int> refusedLogins_{0};
    std::atomic<int> sessionsOpened_{0};
    std::atomic<int> frameRequests_{0};
    std::atomic<int> connectionsClosed_{0};
    bool stopping_ = false; // peer thread only
    // Peer thread only: the state of each open connection.
    std::map<int, std::unique_ptr<TLoopbackPlaybackSession>> sessions_;
    std::vector<std::unique_ptr<TLoopbackPlaybackSession>> closed_;
    // Declared last: its thread stops first when the server goes.
    TTestPeer peer_;
};

// The writers of the motion-search blobs, which live on servers: the list as "CO" and "REC" + i
// entries (ST, ET, MD, MF), deflated when asked; the progress as ANF and TTF.
QByteArray SerializeMotionSearchDataList(const TPlaybackMotionSearchDataList& List,
                                         TBlobCompression Compress);
QByteArray SerializeMotionSearchProgress(const TPlaybackMotionSearchProgress& Progress);
