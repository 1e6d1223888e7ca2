/*
 * Serves the playback protocol to a client under test, with recordings read from a local folder.
 * Each connection gets a session that sends a nonce, checks the login and then turns client
 * commands into calls on its own local driver, whose events it turns back into answers. Timeline
 * and motion results are queued and sent when the client asks for more, while progress goes out at
 * once. Sessions live on the peer's thread; the misbehaviour settings, which make the server
 * refuse, falsify or break off on purpose, are shared with the test's thread under a lock.
 */
#include "playback/drivers/testing/LoopbackPlaybackServer.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/fs/SafePath.h"
#include "foundation/net/ServerInfoLibrary.h"
#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"
#include "playback/drivers/PlaybackCommDriverLocal.h"
#include "playback/types/BookmarkQueryLibrary.h"
#include "playback/types/PlaybackCommands.h"

#include <QRandomGenerator>

#include <cmath>
#include <deque>

namespace {

QString Md5(const QString& Text) {
    return TCrypt::Hash(Text, hiMD5);
}

// The user name as the key derivation lowers it: A to Z only.
QString LowerAscii(QString Text) {
    for (QChar& c : Text) {
        // Letters beyond ASCII stay as they are, which a general lowering would not ensure, and
        // another spelling would give another key. Adding 32 turns A (65) into a (97).
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return Text;
}

} // namespace

// ---- One connection -----------------------------------------------------------------------------

class TLoopbackPlaybackSession final : public TObject {
public:
    // The nonce is made once per connection and stays fixed, because Login has to derive the key
    // from the same value that Greet sent.
    TLoopbackPlaybackSession(TLoopbackPlaybackServer& Server, int Connection)
        : server_(Server), connection_(Connection), nonce_(GenerateRandomToken()) {}

    // The driver's events are bound to this object, and the queues are destroyed before driver_
    // because they are declared after it. Clearing the events first keeps a late event from
    // reaching members that are already gone.
    ~TLoopbackPlaybackSession() override {
        if (driver_)
            driver_->ClearEvents();
    }

    // Starts the login exchange. The client answers with PASS, which carries its own nonce and the
    // encrypted password for Login.
    void Greet() {
        TCommParams params;
        params.CreateStringParam(QStringLiteral("NONCE"), nonce_);
        Send(QStringLiteral("LOGIN"), &params);
    }

    void Handle(const QString& Command, TCommParams& Params);

private:
    // Params may be null for a command without parameters, as with LOGGED.
    void Send(const QString& Command, TCommParams* Params) {
        server_.peer_.SendFrameTo(connection_, Command, Params);
    }
    void Send(TCommCommand& Command) { Send(Command.CommandName(), &Command.GetParams()); }
    // The server's Closed moves this session to a waiting list instead of freeing it, so a handler
    // may still return normally after calling this.
    void Close() { server_.peer_.CloseConnection(connection_); }

    void Login(TCommParams& Params);
    void Open(const TPlaybackSessionData& Data);
    void AnswerFrame(TPlaybackErrorCode ErrorCode, std::int32_t RequestID, const TPlaybackMetadata& Metadata,
                     const QByteArray& Data, bool MetadataOnly);
    void PumpTimeline();
    void PumpMotion();

    // The local driver's events (peer thread).
    void LoginOK(TObject*) {
        // The request is dropped once it has been passed on, so a further login event of the
        // driver opens nothing.
        if (pendingOpen_)
            driver_->OpenPlaybackSession(*pendingOpen_);
        pendingOpen_.reset();
    }
    void SessionOpened(TObject*) {
        // Works on a copy, so a falsified count does not reach the driver. A negative RecordCount
        // setting leaves the true count, while 0 announces an empty session.
        TPlaybackSessionInfo info = driver_->SessionInfo();
        const TLoopbackMisbehaviour misbehaviour = server_.Misbehaviour();
        if (misbehaviour.RecordCount >= 0)
            info.RecordCount = misbehaviour.RecordCount;
        TCommCommandPlaybackSessionOpened answer(info);
        Send(answer);
        ++server_.sessionsOpened_;
    }
    void SessionUpdated(TObject*) {
        // Updates carry the driver's own figures, even when the opening answer was given a false
        // record count.
        TCommCommandPlaybackSessionUpdated answer(driver_->SessionInfo());
        Send(answer);
    }
    void Message(TObject*, TPlaybackMsgType Type, const QString& Text) {
        // Information messages stay on the server; the other types are passed to the client.
        if (Type == pmInfo)
            return;
        TCommCommandPlaybackSessionMessage answer(Type, Text);
        Send(answer);
    }
    void FrameReceived(TObject*, TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                       const TPlaybackMetadata& Metadata, const QByteArray& Data) {
        // The last argument marks a full frame answer. It decides whether the answer counts
        // towards the closing of the connection in AnswerFrame.
        AnswerFrame(ErrorCode, RequestID, Metadata, Data, false);
    }
    void MetadataReceived(TObject*, TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                          const TPlaybackMetadata& Metadata) {
        AnswerFrame(ErrorCode, RequestID, Metadata, {}, true);
    }
    void IndexMetadataReceived(TObject*, TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                               const TPlaybackMetadata& Metadata) {
        TCommParams params;
        // OmitRequestIDs leaves the parameter out altogether instead of sending 0. It acts here
        // and on the key-frame index answer, while frame and snapshot answers keep their IDs.
        if (!server_.Misbehaviour().OmitRequestIDs)
            params.CreateIntegerParam(QStringLiteral("RID"), RequestID);
        params.CreateIntegerParam(QStringLiteral("ERR"), ErrorCode);
        params.CreateInt64Param(QStringLiteral("FNO"), Metadata.FrameNum);
        // An error answer stops after the request ID, the code and the frame number, so the client
        // must look at ERR before it reads the rest.
        if (ErrorCode == peNone) {
            params.CreateBooleanParam(QStringLiteral("WTM"), Metadata.Watermark);
            params.CreateIntegerParam(QStringLiteral("FTY"), Metadata.FrameType);
            params.CreateDateTimeParam(QStringLiteral("TSP"), Metadata.Timestamp);
            params.CreateIntegerParam(QStringLiteral("FPS"), Metadata.FPS);
            params.CreateDateTimeParam(QStringLiteral("PTM"), Metadata.PriorTimestamp);
            params.CreateDateTimeParam(QStringLiteral("NTM"), Metadata.NextTimestamp);
        }
        Send(QStringLiteral("PLAYBACK_FRAME_INDEX_METADATA"), &params);
    }
    void KeyFrameIndexReceived(TObject*, TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                               std::int64_t Index) {
        TCommParams params;
        if (!server_.Misbehaviour().OmitRequestIDs)
            params.CreateIntegerParam(QStringLiteral("RID"), RequestID);
        params.CreateIntegerParam(QStringLiteral("ERR"), ErrorCode);
        params.CreateInt64Param(QStringLiteral("IDX"), Index);
        Send(QStringLiteral("PLAYBACK_KEY_FRAME_INDEX"), &params);
    }
    void SnapshotReceived(TObject*, TPlaybackSessionSnapshotErrorCode ErrorCode, std::int32_t RequestID,
                          TDateTime Timestamp, const QByteArray& Data) {
        TCommCommandPlaybackSnapshot answer(ErrorCode, RequestID, Timestamp, Data);
        Send(answer);
    }
    void Bookmarks(TObject*, const TSerializableBookmarkDataList& List) {
        TCommCommandBookmarkPlayback answer;
        answer.List.Assign(&List);
        Send(answer);
    }
    void TimelineData(TObject*, const TPlaybackTimelineData& Data) {
        // The event hands over a reference, so the queue stores a copy of its own that lasts until
        // the client asks for the next chunk.
        auto item = std::make_unique<TPlaybackTimelineRecordingData>();
        item->Assign(Data);
        timeline_.push_back(std::move(item));
        PumpTimeline();
    }
    void TimelineProgress(TObject*, std::int32_t Progress) {
        // Progress does not wait for timelineWanted_, so it can reach the client ahead of ranges
        // that are still queued.
        TCommCommandPlaybackTimelineData answer(peNone, tdrContainsProgress, {}, Progress);
        Send(answer);
    }
    void TimelineEnded(TObject*) {
        // The end is noted rather than sent, because queued ranges have to go first and the client
        // may not have asked yet.
        timelineEnded_ = true;
        PumpTimeline();
    }
    void MotionData(TObject*, const TPlaybackMotionSearchData& Data) {
        motion_.push_back(Data);
        PumpMotion();
    }
    void MotionProgress(TObject*, const TPlaybackMotionSearchProgress& Progress) {
        TCommParams params;
        params.CreateBytesParam(QStringLiteral("DAT"), SerializeMotionSearchProgress(Progress));
        Send(QStringLiteral("PLAYBACK_MOTION_SEARCH_PROGRESS"), &params);
    }
    void MotionError(TObject*, std::uint8_t Code) {
        TCommParams params;
        params.CreateIntegerParam(QStringLiteral("ERR"), Code);
        Send(QStringLiteral("PLAYBACK_MOTION_SEARCH_ERROR"), &params);
    }
    void MotionEnded(TObject*) {
        motionEnded_ = true;
        PumpMotion();
    }

    TLoopbackPlaybackServer& server_;
    const int connection_;
    const QString nonce_;
    // Until Login sets this, Handle reacts to PASS alone.
    bool loggedIn_ = false;
    // Null until an Open gets past its checks, so the commands that need a session test it first.
    std::unique_ptr<TPlaybackCommDriverLocal> driver_;
    // Holds the request between Open and LoginOK, since the driver can open a session only after
    // its own login.
    std::unique_ptr<TPlaybackSessionData> pendingOpen_;
    // The timeline flow: items found and not sent yet, whether the client waits for the next
    // chunk, whether the scan has ended.
    std::deque<std::unique_ptr<TPlaybackTimelineData>> timeline_;
    // One request buys one answer: a timeline command sets this, and sending a chunk or the end
    // clears it.
    bool timelineWanted_ = false;
    bool timelineEnded_ = false;
    // The motion-search flow, likewise.
    std::deque<TPlaybackMotionSearchData> motion_;
    bool motionWanted_ = false;
    bool motionEnded_ = false;
};

// Dispatches one client command. A command that needs a session also tests driver_ in its
// condition, so without a session it matches no branch and gets no answer; frame requests are the
// exception and are answered with an error.
void TLoopbackPlaybackSession::Handle(const QString& Command, TCommParams& Params) {
    if (Command == u"PASS") {
        Login(Params);
        return;
    }
    // Commands before a successful login are dropped without an answer, and the connection stays
    // open.
    if (!loggedIn_)
        return;
    if (Command == TCommCommandGetServerID::StaticClassInfo().ClassName) {
        TCommCommandServerID answer;
        answer.ID = server_.Misbehaviour().ServerID;
        Send(answer);
    } else if (Command == TCommCommandPlaybackOpenSession::StaticClassInfo().ClassName) {
        TCommCommandPlaybackOpenSession request;
        // A request whose parameters cannot be loaded is ignored without an answer, here and in
        // the branches below.
        if (request.LoadParams(Params))
            Open(request.SessionData);
    } else if (Command == TCommCommandPlaybackGetFrame::StaticClassInfo().ClassName) {
        TCommCommandPlaybackGetFrame request;
        if (!request.LoadParams(Params))
            return;
        // Counts every frame request that could be loaded, including those for metadata only and
        // those made without a session.
        ++server_.frameRequests_;
        if (!driver_) {
            TPlaybackMetadata none;
            none.Clear();
            // The requested index is returned with otherwise cleared metadata, so the client can
            // match the error to its request.
            none.FrameNum = request.FrameIndex;
            AnswerFrame(peSessionNotOpened, request.RequestID, none, {}, request.MetadataOnly);
        } else if (request.MetadataOnly) {
            driver_->GetFrameMetadata(request.RequestID, request.FrameIndex);
        } else {
            driver_->GetFrame(request.RequestID, request.FrameIndex);
        }
    } else if (Command == u"GET_PLAYBACK_FRAME_INDEX_METADATA" && driver_) {
        // Date and time of day arrive as two parameters and are added to one moment; 0 is the
        // default for either.
        const TDateTime time = Params.ReadDateTimeParam(u"DTE", rmUseDefaultOnException, 0) +
                               Params.ReadDateTimeParam(u"TME", rmUseDefaultOnException, 0);
        driver_->GetFrameIndexMetadata(
            Params.ReadIntegerParam(u"RID", rmUseDefaultOnException, 0), time,
            TPlaybackRecordLocateMethod(Params.ReadIntegerParam(u"LMD", rmUseDefaultOnException, 0)),
            Params.ReadBooleanParam(u"KEY", rmUseDefaultOnException, false));
    } else if (Command == u"GET_PLAYBACK_KEY_FRAME_INDEX" && driver_) {
        driver_->GetNextKeyFrameIndex(
            Params.ReadIntegerParam(u"RID", rmUseDefaultOnException, 0),
            Params.ReadInt64Param(u"IDX", rmUseDefaultOnException, 0),
            TPlaybackRecordLocateMethod(Params.ReadIntegerParam(u"LMD", rmUseDefaultOnException, 0)));
    } else if (Command == TCommCommandPlaybackGetSnapshot::StaticClassInfo().ClassName && driver_) {
        TCommCommandPlaybackGetSnapshot request;
        if (request.LoadParams(Params))
            driver_->GetSnapshot(request.RequestID, request.Timestamp, request.Width, request.Height);
    } else if (Command == TCommCommandPlaybackGetTimelineData::StaticClassInfo().ClassName && driver_) {
        TCommCommandPlaybackGetTimelineData request;
        if (!request.LoadParams(Params))
            return;
        if (request.Operation == tdoStart) {
            // The remains of an earlier scan are dropped before the driver starts, not after, so
            // that nothing the new scan reports is lost with them.
            timeline_.clear();
            timelineEnded_ = false;
            driver_->GetPlaybackTimelineData(request.IdentifyFrameType);
        }
        // Start and continue both ask for a chunk. If ranges are already queued they go out now;
        // otherwise the next TimelineData or TimelineEnded sends the answer.
        timelineWanted_ = true;
        PumpTimeline();
    } else if (Command == TCommCommandGetBookmarkPlayback::StaticClassInfo().ClassName && driver_) {
        driver_->GetPlaybackBookmarkData();
    } else if (Command == TCommCommandPlaybackExtendSession::StaticClassInfo().ClassName && driver_) {
        TCommCommandPlaybackExtendSession request;
        if (request.LoadParams(Params))
            driver_->ExtendPlaybackSession(request.ExtendToMax, request.FinalTimestamp);
    } else if (Command == TCommCommandPlaybackCloseSession::StaticClassInfo().ClassName && driver_) {
        // driver_ stays set after the close, so later requests still go to the driver, which
        // decides the answer.
        driver_->ClosePlaybackSession();
    } else if (Command == u"START_PLAYBACK_MOTION_SEARCH" && driver_) {
        TPlaybackMotionSearchConfigData config;
        config.InitialTime = Params.ReadDateTimeParam(u"INT", rmUseDefaultOnException, -1.0);
        config.FinalTime = Params.ReadDateTimeParam(u"FIT", rmUseDefaultOnException, -1.0);
        config.Sensitivity = Params.ReadIntegerParam(u"SEN", rmUseDefaultOnException, 0);
        config.KeyFrameOnly = Params.ReadBooleanParam(u"KFO", rmUseDefaultOnException, false);
        // Reset before the search starts, so its first events meet clean queues. The start itself
        // counts as the request for the first item, and each RESUME asks for another.
        motion_.clear();
        motionEnded_ = false;
        motionWanted_ = true;
        driver_->StartMotionSearch(Params.ReadStringParam(u"ARE", rmUseDefaultOnException, {}), config);
    } else if (Command == u"RESUME_PLAYBACK_MOTION_SEARCH") {
        motionWanted_ = true;
        PumpMotion();
    } else if (Command == u"STOP_PLAYBACK_MOTION_SEARCH" && driver_) {
        driver_->StopMotionSearch();
        // Cleared after the stop, so that items queued up to that point are dropped too.
        motion_.clear();
        motionEnded_ = false;
    }
}

void TLoopbackPlaybackSession::Login(TCommParams& Params) {
    // Taken before the credentials are looked at, so a planned refusal is used up by the next
    // attempt whether or not that attempt was valid.
    const int refusal = server_.TakeLoginRefusal();
    const QString user = Params.ReadStringParam(u"USR", rmUseDefaultOnException, {});
    const QString clientNonce = Params.ReadStringParam(u"CNO", rmUseDefaultOnException, {});
    // Both sides derive this key from the user name and the two nonces. The server's nonce comes
    // first in the joined text; another order or another lowering of the name gives a different
    // key, and the password below would not decrypt.
    const QString sessionKey = Md5(Md5(LowerAscii(user)) + Md5(Md5(nonce_ + clientNonce)));
    const QString inner =
        QString::fromUtf8(Base64ToBytes(Params.ReadStringParam(u"ATH", rmUseDefaultOnException, {})));
    // The tests run from left to right, so decryption is tried only for a known user with no
    // refusal planned. The name is compared without regard to case.
    const bool accepted = refusal < 0 && user.compare(server_.user_, Qt::CaseInsensitive) == 0 &&
                          TCrypt::Decrypt(inner, sessionKey, ciBlowfish, hiSHA1) == server_.password_;
    if (!accepted) {
        ++server_.refusedLogins_;
        TCommParams answer;
        // A planned refusal sends its own number, so 5 gives EID 5; wrong credentials give 0.
        answer.CreateIntegerParam(QStringLiteral("EID"), refusal < 0 ? 0 : refusal);
        Send(QStringLiteral("ERRO_LOGIN"), &answer);
        Close();
        return;
    }
    loggedIn_ = true;
    ++server_.logins_;
    Send(QStringLiteral("LOGGED"), nullptr);
}

// Starts a local driver on the camera's folder, replacing the one of an earlier session. The
// client gets its answer later, through LoginOK and then SessionOpened.
void TLoopbackPlaybackSession::Open(const TPlaybackSessionData& Data) {
    const QString folder = server_.CameraFolder(Data.Camera);
    // An empty folder means the camera name was empty or gave no usable path. The refusal comes
    // before the driver is touched, so a session that was already open continues.
    if (folder.isEmpty() || server_.Misbehaviour().FailingCameras.contains(Data.Camera)) {
        TCommCommandPlaybackSessionMessage answer(
            pmError, QStringLiteral("Camera %1 cannot be opened").arg(Data.Camera));
        Send(answer);
        return;
    }
    // The assignment below destroys the old driver, and its events must not be taken for those of
    // the new one.
    if (driver_)
        driver_->ClearEvents();
    driver_ = std::make_unique<TPlaybackCommDriverLocal>();
    using T = TLoopbackPlaybackSession;
    TPlaybackCommDriverLocal& d = *driver_;
    d.OnLoginOK = TPlaybackCommDriverNotifyEvent::Of<&T::LoginOK>(this);
    d.OnPlaybackSessionOpened = TPlaybackCommDriverNotifyEvent::Of<&T::SessionOpened>(this);
    d.OnPlaybackSessionUpdated = TPlaybackCommDriverNotifyEvent::Of<&T::SessionUpdated>(this);
    d.OnPlaybackMsg = TPlaybackMsgEvent::Of<&T::Message>(this);
    d.OnPlaybackFrameReceived = TPlaybackFrameReceivedEvent::Of<&T::FrameReceived>(this);
    d.OnPlaybackFrameMetadataReceived = TPlaybackFrameMetadataReceivedEvent::Of<&T::MetadataReceived>(this);
    d.OnPlaybackFrameIndexMetadataReceived =
        TPlaybackFrameMetadataReceivedEvent::Of<&T::IndexMetadataReceived>(this);
    d.OnPlaybackKeyFrameIndexReceived =
        TPlaybackKeyFrameIndexReceivedEvent::Of<&T::KeyFrameIndexReceived>(this);
    d.OnPlaybackSnapshotReceived = TPlaybackSnapshotReceivedEvent::Of<&T::SnapshotReceived>(this);
    d.OnPlaybackBookmark = TPlaybackBookmarkEvent::Of<&T::Bookmarks>(this);
    d.OnPlaybackTimelineData = TPlaybackTimelineDataEvent::Of<&T::TimelineData>(this);
    d.OnPlaybackTimelineDataSearchProgress = TPlaybackProgressEvent::Of<&T::TimelineProgress>(this);
    d.OnPlaybackTimelineDataSearchEnded = TPlaybackCommDriverNotifyEvent::Of<&T::TimelineEnded>(this);
    d.OnPlaybackMotionSearchData = TPlaybackMotionSearchDataEvent::Of<&T::MotionData>(this);
    d.OnPlaybackMotionSearchProgress = TPlaybackMotionSearchProgressEvent::Of<&T::MotionProgress>(this);
    d.OnPlaybackMotionSearchError = TPlaybackMotionSearchErrorEvent::Of<&T::MotionError>(this);
    d.OnPlaybackMotionSearchEnded = TPlaybackCommDriverNotifyEvent::Of<&T::MotionEnded>(this);
    TServerConnectionData connection;
    // For the local driver the address is the path of the recordings, not a host.
    connection.Address = folder;
    d.SetConnectionData(connection);
    // The local driver opens once its own login has been delivered.
    pendingOpen_ = std::make_unique<TPlaybackSessionData>(Data);
    // Comes last, because the login event may follow at once and needs both the bound handlers and
    // pendingOpen_.
    d.Connect();
}

void TLoopbackPlaybackSession::AnswerFrame(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                           const TPlaybackMetadata& Metadata, const QByteArray& Data,
                                           bool MetadataOnly) {
    TCommCommandPlaybackFrame answer(RequestID, ErrorCode, MetadataOnly);
    answer.FrameIndex = Metadata.FrameNum;
    answer.Metadata = Metadata;
    answer.Data = Data;
    // Overwrites the bytes but keeps their number and the metadata, so the answer looks well
    // formed and fails only when decoded. Writing through answer.Data detaches it from the shared
    // buffer, so the caller's Data is unchanged.
    if (server_.Misbehaviour().GarbageFrames && !Data.isEmpty()) {
        for (char& byte : answer.Data)
            byte = char(QRandomGenerator::global()->generate() & 0xFF);
    }
    Send(answer);
    // The order of the condition matters: TakeCloseAfterFrame counts its calls, so metadata
    // answers must not reach it. Frame answers with an error do count.
    if (!MetadataOnly && server_.TakeCloseAfterFrame())
        Close();
}

// Sends at most one answer per request. It is called when the client asks, when a range arrives
// and when the scan ends, so the order of these events does not matter.
void TLoopbackPlaybackSession::PumpTimeline() {
    if (!timelineWanted_)
        return;
    if (!timeline_.empty()) {
        TPlaybackTimelineDataList items;
        // The whole queue goes into one chunk: three ranges found since the last request make one
        // answer with three items.
        while (!timeline_.empty()) {
            items.push_back(std::move(timeline_.front()));
            timeline_.pop_front();
        }
        TCommCommandPlaybackTimelineData answer(peNone, tdrContainsData, std::move(items), 0);
        // Cleared before sending, so that a request arriving in the course of the sending would
        // not be wiped out.
        timelineWanted_ = false;
        Send(answer);
        return;
    }
    // Reached only with an empty queue, so the end follows the last range. Both flags are cleared,
    // which lets a scan that resumes after an extension report its end again.
    if (timelineEnded_) {
        TCommCommandPlaybackTimelineData answer(peNone, tdrEnd, {}, 100);
        timelineWanted_ = false;
        timelineEnded_ = false;
        Send(answer);
    }
}

void TLoopbackPlaybackSession::PumpMotion() {
    if (!motionWanted_)
        return;
    if (!motion_.empty()) {
        TCommParams params;
        // Unlike the timeline, a motion answer carries a single item, so three queued items need
        // three requests. The item is copied into the list before it is removed from the queue.
        params.CreateBytesParam(QStringLiteral("DAT"),
                                SerializeMotionSearchDataList({motion_.front()}, TBlobCompression::bcZlib));
        motion_.pop_front();
        motionWanted_ = false;
        Send(QStringLiteral("PLAYBACK_MOTION_SEARCH_DATA"), &params);
        return;
    }
    if (motionEnded_) {
        motionEnded_ = false;
        Send(QStringLiteral("PLAYBACK_MOTION_SEARCH_ENDED"), nullptr);
    }
}

// ---- The server ---------------------------------------------------------------------------------

TLoopbackPlaybackServer::TLoopbackPlaybackServer(const QString& Folder, const QString& User,
                                                 const QString& Password)
    : folder_(Folder), user_(User), password_(Password) {
    // The handlers are set on the peer's own thread, where they also run, so no event can meet a
    // half-finished set.
    peer_.Run([this] {
        peer_.OnConnection = [this](TTestPeer& peer) { Connected(peer); };
        peer_.OnFrame = [this](TTestPeer& peer, const QString& command, TCommParams& params) {
            Frame(peer, command, params);
        };
        peer_.OnClosed = [this](TTestPeer& peer, int connection) { Closed(peer, connection); };
    });
}

TLoopbackPlaybackServer::~TLoopbackPlaybackServer() {
    // The local drivers belong to the peer's thread and go there, before it stops.
    peer_.Run([this] {
        // New sessions are barred and the handlers removed before the sessions are freed, so an
        // event caused by freeing them finds nothing to call.
        stopping_ = true;
        peer_.OnConnection = nullptr;
        peer_.OnFrame = nullptr;
        peer_.OnClosed = nullptr;
        sessions_.clear();
        closed_.clear();
    });
}

TServerConnectionData TLoopbackPlaybackServer::ConnectionData() const {
    TServerConnectionData data;
    data.Address = QStringLiteral("127.0.0.1");
    data.Port = Port();
    data.User = user_;
    data.Password = password_;
    return data;
}

// Returns a copy, so the caller sees one consistent state even if a test changes the settings
// meanwhile.
TLoopbackMisbehaviour TLoopbackPlaybackServer::Misbehaviour() const {
    std::lock_guard guard(lock_);
    return misbehaviour_;
}

void TLoopbackPlaybackServer::SetMisbehaviour(const TLoopbackMisbehaviour& Misbehaviour) {
    std::lock_guard guard(lock_);
    misbehaviour_ = Misbehaviour;
    // CloseAfterFrames therefore counts from the latest change of settings, not from the start of
    // the server.
    framesSent_ = 0;
}

// Reading and resetting under one lock makes a refusal hit a single login: a setting of 5 returns
// 5 once, then -1, which stands for no refusal.
int TLoopbackPlaybackServer::TakeLoginRefusal() {
    std::lock_guard guard(lock_);
    const int refusal = misbehaviour_.RefuseLogin;
    misbehaviour_.RefuseLogin = -1;
    return refusal;
}

bool TLoopbackPlaybackServer::TakeCloseAfterFrame() {
    std::lock_guard guard(lock_);
    if (misbehaviour_.CloseAfterFrames < 0)
        return false;
    // With CloseAfterFrames at 2 the first frame counts 1 and stays below it; the second reaches
    // 2, returns true and switches the setting off. Both 0 and 1 close after the first frame.
    if (++framesSent_ < misbehaviour_.CloseAfterFrames)
        return false;
    misbehaviour_.CloseAfterFrames = -1;
    framesSent_ = 0;
    return true;
}

QString TLoopbackPlaybackServer::CameraFolder(const QString& Camera) const {
    return Camera.isEmpty() ? QString() : PathInsideRoot(folder_, Camera);
}

void TLoopbackPlaybackServer::Connected(TTestPeer& Peer) {
    // Frees the sessions that Closed set aside. This is a new event of the peer, so none of their
    // handlers is still running.
    closed_.clear();
    if (stopping_)
        return;
    const int connection = Peer.CurrentConnection();
    auto session = std::make_unique<TLoopbackPlaybackSession>(*this, connection);
    TLoopbackPlaybackSession& greeted = *session;
    // Stored before greeting, so the session can be found as soon as the client reacts. Moving the
    // pointer does not move the object, so the reference stays valid.
    sessions_[connection] = std::move(session);
    greeted.Greet();
}

void TLoopbackPlaybackServer::Frame(TTestPeer& Peer, const QString& Command, TCommParams& Params) {
    closed_.clear();
    const int connection = Peer.CurrentConnection();
    // A test's hook sees the request first; when it returns true the session does not get the
    // command.
    if (OnRequest && OnRequest(Peer, connection, Command, Params))
        return;
    const auto it = sessions_.find(connection);
    if (it != sessions_.end())
        it->second->Handle(Command, Params);
}

void TLoopbackPlaybackServer::Closed(TTestPeer&, int Connection) {
    ++connectionsClosed_;
    // A session may close its own connection from inside one of its handlers: it is freed at the
    // next event of the peer instead of under its own feet.
    const auto it = sessions_.find(Connection);
    if (it == sessions_.end())
        return;
    closed_.push_back(std::move(it->second));
    // The entry holds a null pointer after the move and has to go, or Frame would call through it.
    sessions_.erase(it);
}

// ---- Motion-search blobs ------------------------------------------------------------------------

QByteArray SerializeMotionSearchDataList(const TPlaybackMotionSearchDataList& List,
                                         TBlobCompression Compress) {
    TCommParams blob;
    // The count comes first and the records are named from 1: two items give CO 2 with REC1 and
    // REC2. Each record is a serialized parameter set of its own, stored as bytes.
    blob.CreateIntegerParam(QStringLiteral("CO"), std::int32_t(List.size()));
    for (std::size_t i = 0; i < List.size(); ++i) {
        TCommParams item;
        item.CreateDateTimeParam(QStringLiteral("ST"), List[i].StartTime);
        item.CreateDateTimeParam(QStringLiteral("ET"), List[i].EndTime);
        item.CreateBytesParam(QStringLiteral("MD"), List[i].MotionData);
        item.CreateStringParam(QStringLiteral("MF"), List[i].MotionFrames);
        blob.CreateBytesParam(QStringLiteral("REC%1").arg(i + 1), item.Serialize());
    }
    // Compression covers the finished blob as a whole, not the single records.
    return Compress == TBlobCompression::bcZlib ? CompressBytes(blob.Serialize()) : blob.Serialize();
}

// Progress blobs are sent uncompressed, unlike the motion data that PumpMotion sends.
QByteArray SerializeMotionSearchProgress(const TPlaybackMotionSearchProgress& Progress) {
    TCommParams blob;
    blob.CreateInt64Param(QStringLiteral("ANF"), Progress.AnalyzedFrames);
    blob.CreateInt64Param(QStringLiteral("TTF"), Progress.TotalFrames);
    return blob.Serialize();
}
