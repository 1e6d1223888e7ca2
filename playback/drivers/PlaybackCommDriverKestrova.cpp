/*
 * Links a playback front end to a recording server through one client and one frame buffer.
 * Requests go out as command objects or as named commands with parameters, and the replies come
 * back through ClientCommCommand and ClientCommand, which turn them into the base driver's events.
 * The flag sessionOpen_ gates the requests: it is set by the server's session-opened reply, not by
 * the open request, and cleared in ClosePlaybackSession. Full frames pass through the buffer on
 * their way to the caller, so a later GetFrame or GetFrameMetadata for the same index can be
 * answered locally. A separate loop of client events, a shared timer and a growing delay keeps the
 * connection alive while Reconnect_ is set.
 */
#include "playback/drivers/PlaybackCommDriverKestrova.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/net/KestrovaClient.h"
#include "foundation/net/ServerInfoLibrary.h"
#include "foundation/params/CommParams.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/util/TempFolders.h"
#include "playback/drivers/PlaybackBuffer.h"
#include "playback/types/BookmarkQueryLibrary.h"
#include "playback/types/PlaybackCommands.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Both delays are in milliseconds. Doubling from the first to the last gives waits of 1000, 2000,
// 4000, 8000, 16000 and then 30000, because 32000 is capped.
constexpr std::int32_t FirstReconnectDelay = 1000;
constexpr std::int32_t LastReconnectDelay = 30000;

// Builds blank metadata that still tells the caller which frame it belongs to. FrameNum is set
// after Clear so that clearing cannot wipe it. The successful PLAYBACK_FRAME_INDEX_METADATA path
// also starts from this value and fills in the rest.
TPlaybackMetadata ServerErrorMetadata(std::int64_t FrameNum) {
    TPlaybackMetadata metadata;
    metadata.Clear();
    metadata.FrameNum = FrameNum;
    return metadata;
}

// An error number of the server as the driver's error code. Numbers the driver does not know stay
// errors: the 8-bit code must not wrap a foreign number into peNone.
TPlaybackErrorCode ErrorCodeFromWire(std::int32_t Number) {
    // The range is tested on the full 32-bit number, before the narrowing cast: 256 would
    // otherwise become 0. Negative numbers also end up as peErrorReadingFrame.
    if (Number >= peNone && Number <= peDecryptionError)
        return TPlaybackErrorCode(Number);
    return peErrorReadingFrame;
}

// The login error code of "ERRO_LOGIN"'s "EID": its low seven bits 0 to 5 give 1, 3, 4, 5, 6, 7.
std::uint8_t LoginErrorFromWire(std::int32_t Number) {
    // The mask drops bit 7 and everything above it, so 130 is handled as 2 and gives 4. The caller
    // passes -1 when "EID" cannot be read; that masks to 127 and falls through to the default, 0.
    switch (Number & 0x7F) {
    case 0:
        return LoginErrorInvalidAuthentication;
    case 1:
        return LoginErrorNotAllowedAtThisTime;
    case 2:
        return LoginErrorNotAllowedFromThisAddress;
    case 3:
        return LoginErrorUserBlocked;
    case 4:
        return LoginErrorUserExpired;
    case 5:
        return LoginErrorLoginLimitReached;
    default:
        return 0;
    }
}

// A field a command cannot go without: its value, or nothing when the field is missing or of
// another type, and the command is then dropped. A server that leaves one out is routine enough
// not to be met with an exception.
template <typename P>
std::optional<typename P::ValueType> RequiredField(const TCommParams& Params, QStringView Name) {
    // The value is copied into the optional, so the result does not depend on Params staying
    // alive.
    if (const P* param = Params.FindParamOfType<P>(Name))
        return param->Value;
    return std::nullopt;
}

} // namespace

TPlaybackCommDriverKestrova::TPlaybackCommDriverKestrova()
    : Client_(std::make_unique<TKestrovaClient>()), Buffer_(std::make_unique<TPlaybackBuffer>()),
      reconnectDelay_(FirstReconnectDelay) {
    using T = TPlaybackCommDriverKestrova;
    // These handlers hold a plain pointer to this driver, so the destructor has to empty them
    // before the client goes away.
    Client_->OnConnected = TNotifyEvent::Of<&T::ClientConnected>(this);
    Client_->OnDisconnected = TNotifyEvent::Of<&T::ClientDisconnected>(this);
    Client_->OnError = TProtocolErrorEvent::Of<&T::ClientError>(this);
    Client_->OnCommand = TProtocolCommandEvent::Of<&T::ClientCommand>(this);
    Client_->OnCommCommand = TProtocolCommCommandEvent::Of<&T::ClientCommCommand>(this);
    Client_->OnLoginRequest = TNotifyEvent::Of<&T::ClientLoginRequest>(this);
    reconnectTimer_ = NewSharedTimer();
    reconnectTimer_->SetOnTimer(TNotifyEvent::Of<&T::ReconnectTimer>(this));
}

TPlaybackCommDriverKestrova::~TPlaybackCommDriverKestrova() {
    // Handlers first: the layer that owns the driver may be going too.
    ClearEvents();
    // Cleared early so that neither ScheduleReconnect nor ReconnectTimer can start another attempt
    // during teardown.
    Reconnect_ = false;
    // The buffer is cleared directly rather than through ClosePlaybackSession, so teardown sends
    // no close command to the server.
    ClearBuffer();
    // The timer came from NewSharedTimer and is handed back the same way; the driver must not
    // delete it.
    ReleaseSharedTimer(reconnectTimer_);
    Client_->OnConnected = {};
    Client_->OnDisconnected = {};
    Client_->OnError = {};
    Client_->OnCommand = {};
    Client_->OnCommCommand = {};
    Client_->OnLoginRequest = {};
    Client_.reset();
}

std::int32_t TPlaybackCommDriverKestrova::ReconnectWait() const {
    // An enabled timer is what marks a pending attempt. Its interval is reported rather than
    // reconnectDelay_, which already holds the next, doubled wait.
    return reconnectTimer_->Enabled() ? reconnectTimer_->Interval() : 0;
}

// ---- Connection ---------------------------------------------------------------------------------

void TPlaybackCommDriverKestrova::Connect() {
    // Disconnect clears Reconnect_, so dropping the old connection cannot schedule a retry; the
    // flag is set again only afterwards. The grown delay is not reset here, as that happens on
    // "LOGGED".
    Disconnect();
    Reconnect_ = true;
    ConnectClient();
}

void TPlaybackCommDriverKestrova::Disconnect() {
    Reconnect_ = false;
    reconnectTimer_->Stop();
    Client_->Disconnect();
}

// Makes one attempt, called by Connect and by the timer. Host, port and SSL flag are read anew
// each time, so a change in the connection data takes effect at the next attempt. ConnectingEvent
// is raised after the client's Connect has returned.
void TPlaybackCommDriverKestrova::ConnectClient() {
    // An attempt is starting now, so a wait still pending must not fire a second one.
    reconnectTimer_->Stop();
    TKestrovaConnectionData data;
    data.Address = GetServerHost();
    data.Port = ConnectionData().Port;
    data.UseSSL = ConnectionData().UseSSL;
    data.ConnectionType = ctPlayback;
    Client_->SetConnectionData(data);
    // While this is set, ScheduleReconnect returns at once, so client events raised inside Connect
    // do not arm the timer.
    restarting_ = true;
    Client_->Connect();
    restarting_ = false;
    ConnectingEvent();
}

void TPlaybackCommDriverKestrova::ScheduleReconnect() {
    // One failure may arrive both as an error and as a disconnection. The Enabled test lets the
    // first arm the timer and ignores the second, so the delay doubles once per wait and a running
    // wait is not restarted.
    if (!Reconnect_ || restarting_ || reconnectTimer_->Enabled())
        return;
    // The current delay is used before it is doubled, so the first wait is 1000 ms and the second
    // 2000 ms.
    reconnectTimer_->SetInterval(reconnectDelay_);
    reconnectTimer_->Start();
    reconnectDelay_ = std::min(reconnectDelay_ * 2, LastReconnectDelay);
}

void TPlaybackCommDriverKestrova::ReconnectTimer(TObject*) {
    // Stopping first makes each wait give a single attempt and lets ScheduleReconnect arm the
    // timer again if that attempt fails.
    reconnectTimer_->Stop();
    if (Reconnect_)
        ConnectClient();
}

void TPlaybackCommDriverKestrova::ClientConnected(TObject*) {
    ConnectEvent();
}

void TPlaybackCommDriverKestrova::ClientDisconnected(TObject*) {
    // Does nothing when no session was open; otherwise it keeps sessionOpen_ and the buffered
    // frames from outliving the connection they came from.
    ClosePlaybackSession();
    DisconnectEvent();
    ScheduleReconnect();
}

void TPlaybackCommDriverKestrova::ClientError(TObject*, std::int32_t ErrorCode, const QString& ErrorText) {
    // An error alone leaves the session open; closing it is left to ClientDisconnected.
    ConnectionErrorEvent(ErrorCode, ErrorText);
    ScheduleReconnect();
}

void TPlaybackCommDriverKestrova::ClientLoginRequest(TObject*) {
    Client_->SendLogin(ConnectionData().User, ConnectionData().Password, ConnectionData().Fingerprint);
}

// ---- Requests -----------------------------------------------------------------------------------

void TPlaybackCommDriverKestrova::Send(const QString& Command, TCommParams* Params) {
    Client_->SendCommand(Command, Params);
}

void TPlaybackCommDriverKestrova::OpenPlaybackSession(const TPlaybackSessionData& Data) {
    // Checked before the progress message, so a refused call raises the exception without
    // announcing anything. After a successful call sessionOpen_ is still false, and requests that
    // need a session are turned away until the server's reply arrives.
    if (!Client_->LoggedIn())
        throw Exception(QStringLiteral("Not logged"));
    PlaybackMsgEvent(pmInfo, GetLocalizedText(QStringLiteral("IDS_9001")));
    TCommCommandPlaybackOpenSession command(Data);
    Client_->SendCommCommand(command);
}

void TPlaybackCommDriverKestrova::ExtendPlaybackSession(bool ExtendToMax, TDateTime FinalTimestamp) {
    if (!sessionOpen_)
        return;
    TCommCommandPlaybackExtendSession command(ExtendToMax, FinalTimestamp);
    Client_->SendCommCommand(command);
}

void TPlaybackCommDriverKestrova::ClosePlaybackSession() {
    if (!sessionOpen_)
        return;
    // Cleared before anything else, so a nested call returns at the test above and the session is
    // closed and announced once.
    sessionOpen_ = false;
    ClearBuffer();
    // -1 marks that there is no record count, as distinct from a session holding 0 records.
    MutableSessionInfo().RecordCount = -1;
    Client_->SendCommCommand(&TCommCommandPlaybackCloseSession::StaticClassInfo());
    PlaybackSessionClosedEvent();
}

void TPlaybackCommDriverKestrova::ClearBuffer() {
    // Shared by the destructor and ClosePlaybackSession. The folder name is taken from the buffer
    // and the files are removed before Buffer_->Clear, while the buffer still describes the folder
    // in use. With no buffer path set there is nothing on disk to clean.
    PlaybackMsgEvent(pmWarning, GetLocalizedText(QStringLiteral("IDS_9000")),
                     TPlaybackMsgDelivery::pmdSynchronous);
    // The folder the files were made in, whatever the server calls itself now.
    if (!Buffer_->BufferPath().isEmpty())
        CleanTempBufferFolder(tbkPlayer, Buffer_->FolderName(), Buffer_->FolderSub());
    Buffer_->Clear();
}

void TPlaybackCommDriverKestrova::GetPlaybackTimelineData(bool IdentifyFrameType) {
    if (!sessionOpen_)
        return;
    // Kept because the scan is fetched in pieces: ProcessCommandObject sends the tdoContinue
    // requests itself and must repeat the flag given here.
    IdentifyFrameType_ = IdentifyFrameType;
    TCommCommandPlaybackGetTimelineData command(tdoStart, IdentifyFrameType);
    Client_->SendCommCommand(command);
}

void TPlaybackCommDriverKestrova::GetPlaybackBookmarkData() {
    if (sessionOpen_)
        Client_->SendCommCommand(&TCommCommandGetBookmarkPlayback::StaticClassInfo());
}

// Answers from the buffer when it can and otherwise asks the server, whose reply reaches the same
// event through ProcessCommandObject. RequestID is passed along on each path so that the caller
// can match the answer.
void TPlaybackCommDriverKestrova::GetFrame(std::int32_t RequestID, std::int64_t Index) {
    if (!sessionOpen_) {
        PlaybackFrameReceivedEvent(peSessionNotOpened, RequestID, ServerErrorMetadata(Index), {});
        return;
    }
    const TPlaybackBufferedData cached = Buffer_->GetData(Index);
    // Empty data is the sign that the buffer does not hold the frame.
    if (!cached.Data.isEmpty()) {
        PlaybackFrameReceivedEvent(peNone, RequestID, cached.Metadata, cached.Data);
        return;
    }
    TCommCommandPlaybackGetFrame command(RequestID, Index, false);
    Client_->SendCommCommand(command);
}

void TPlaybackCommDriverKestrova::GetFrameMetadata(std::int32_t RequestID, std::int64_t Index) {
    if (!sessionOpen_) {
        PlaybackFrameMetadataReceivedEvent(peSessionNotOpened, RequestID, ServerErrorMetadata(Index));
        return;
    }
    const TPlaybackMetadata cached = Buffer_->GetMetadata(Index);
    // There is no image data to test here, so a hit is recognised by the stored frame number
    // matching the requested one. Metadata-only replies are not added to the buffer, so entries
    // come from full frames fetched earlier.
    if (cached.FrameNum == Index) {
        PlaybackFrameMetadataReceivedEvent(peNone, RequestID, cached);
        return;
    }
    // The last argument asks for metadata without the image; GetFrame sends the same command with
    // false.
    TCommCommandPlaybackGetFrame command(RequestID, Index, true);
    Client_->SendCommCommand(command);
}

void TPlaybackCommDriverKestrova::GetFrameIndexMetadata(std::int32_t RequestID, TDateTime Timestamp,
                                                        TPlaybackRecordLocateMethod Method,
                                                        bool KeyFrameOnly) {
    if (!sessionOpen_) {
        // The search is by time, so there is no index to hand back and -1 is used.
        PlaybackFrameIndexMetadataReceivedEvent(peSessionNotOpened, RequestID, ServerErrorMetadata(-1));
        return;
    }
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("RID"), RequestID);
    // The moment travels as two fields, whole part and fraction: 45000.75 is sent as "DTE" 45000
    // and "TME" 0.75. Adding the two gives the original value.
    params.CreateDateTimeParam(QStringLiteral("DTE"), std::trunc(Timestamp));
    params.CreateDateTimeParam(QStringLiteral("TME"), Timestamp - std::trunc(Timestamp));
    params.CreateIntegerParam(QStringLiteral("LMD"), Method);
    params.CreateBooleanParam(QStringLiteral("KEY"), KeyFrameOnly);
    Send(QStringLiteral("GET_PLAYBACK_FRAME_INDEX_METADATA"), &params);
}

void TPlaybackCommDriverKestrova::GetNextKeyFrameIndex(std::int32_t RequestID, std::int64_t Index,
                                                       TPlaybackRecordLocateMethod Method) {
    if (!sessionOpen_) {
        // Without a session the requested index is echoed back, whereas an error reported by the
        // server yields -1.
        PlaybackKeyFrameIndexReceivedEvent(peSessionNotOpened, RequestID, Index);
        return;
    }
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("RID"), RequestID);
    params.CreateInt64Param(QStringLiteral("IDX"), Index);
    params.CreateIntegerParam(QStringLiteral("LMD"), Method);
    Send(QStringLiteral("GET_PLAYBACK_KEY_FRAME_INDEX"), &params);
}

void TPlaybackCommDriverKestrova::GetSnapshot(std::int32_t RequestID, TDateTime Timestamp, std::int32_t Width,
                                              std::int32_t Height) {
    if (!sessionOpen_) {
        // The requested time is returned with an empty image, so the caller can still tell which
        // snapshot failed.
        PlaybackSnapshotReceivedEvent(srError, RequestID, Timestamp, {});
        return;
    }
    TCommCommandPlaybackGetSnapshot command(RequestID, Timestamp, Width, Height);
    Client_->SendCommCommand(command);
}

void TPlaybackCommDriverKestrova::StartMotionSearch(const QString& Areas,
                                                    const TPlaybackMotionSearchConfigData& Data) {
    if (!sessionOpen_)
        return;
    // No request number is sent, so the results, progress and end of a search carry nothing here
    // that ties them to a particular call. Unlike in GetFrameIndexMetadata, both times go out
    // whole.
    TCommParams params;
    params.CreateStringParam(QStringLiteral("ARE"), Areas);
    params.CreateDateTimeParam(QStringLiteral("INT"), Data.InitialTime);
    params.CreateDateTimeParam(QStringLiteral("FIT"), Data.FinalTime);
    params.CreateIntegerParam(QStringLiteral("SEN"), Data.Sensitivity);
    params.CreateBooleanParam(QStringLiteral("KFO"), Data.KeyFrameOnly);
    Send(QStringLiteral("START_PLAYBACK_MOTION_SEARCH"), &params);
}

void TPlaybackCommDriverKestrova::StopMotionSearch() {
    if (sessionOpen_)
        Send(QStringLiteral("STOP_PLAYBACK_MOTION_SEARCH"), nullptr);
}

// ---- The server's commands ----------------------------------------------------------------------

void TPlaybackCommDriverKestrova::ClientCommand(TObject*, const QString& Command, TCommParams& Params) {
    // RequiredField signals a missing field by an empty optional, not by throwing. This block
    // keeps an Exception raised elsewhere in the handling from travelling up into the client; the
    // command is abandoned at that point.
    try {
        ProcessNamedCommand(Command, Params);
    } catch (const Exception&) {
        // A command without a required parameter is dropped.
    }
}

void TPlaybackCommDriverKestrova::ClientCommCommand(TObject*, TCommCommand& Command) {
    ProcessCommandObject(Command);
}

void TPlaybackCommDriverKestrova::HandleReceivedCommand(const QString& Command, TCommParams& Params) {
    // A null result means the name has no command object and is handled by name instead. The
    // object is destroyed when this block ends, so what outlives the call has to be copied or
    // moved out of it.
    if (const std::unique_ptr<TCommCommand> object = CreateCommandFromName(Command, Params)) {
        ClientCommCommand(Client_.get(), *object);
        return;
    }
    ClientCommand(Client_.get(), Command, Params);
}

void TPlaybackCommDriverKestrova::ProcessNamedCommand(const QString& Command, TCommParams& Params) {
    if (Command == u"INVVER") {
        LoginErrorEvent(LoginErrorInvalidVersion);
    } else if (Command == u"ERRO_LOGIN") {
        LoginErrorEvent(LoginErrorFromWire(Params.ReadIntegerParam(u"EID", rmUseDefaultOnException, -1)));
    } else if (Command == u"LOGGED") {
        // The delay is reset on login and not on connection, so a server that accepts connections
        // but refuses the login still sees growing waits.
        reconnectDelay_ = FirstReconnectDelay;
        // Sent before LoginOKEvent, so it goes ahead of a session request made in response to that
        // event. The reply sets Server, which names the buffer folder when a session opens.
        Client_->SendCommCommand(&TCommCommandGetServerID::StaticClassInfo());
        LoginOKEvent();
    } else if (Command == u"PING") {
        // The parameters received are sent back unchanged.
        Send(QStringLiteral("PONG"), &Params);
    } else if (Command == u"PLAYBACK_MOTION_SEARCH_DATA") {
        TPlaybackMotionSearchDataList list;
        if (DeserializeMotionSearchDataList(Params.ReadBytesParam(u"DAT", rmUseDefaultOnException, {}), list,
                                            TBlobCompression::bcZlib)) {
            for (const TPlaybackMotionSearchData& item : list)
                PlaybackMotionSearchDataEvent(item);
        }
        // Sent after the items have been passed on, and also when the block could not be decoded,
        // so one bad block does not leave the search without its resume request.
        Send(QStringLiteral("RESUME_PLAYBACK_MOTION_SEARCH"), nullptr);
    } else if (Command == u"PLAYBACK_MOTION_SEARCH_PROGRESS") {
        TPlaybackMotionSearchProgress progress;
        if (DeserializeMotionSearchProgress(Params.ReadBytesParam(u"DAT", rmUseDefaultOnException, {}),
                                            progress))
            PlaybackMotionSearchProgressEvent(progress);
    } else if (Command == u"PLAYBACK_MOTION_SEARCH_ERROR") {
        if (const auto error = RequiredField<TCommParamInteger>(Params, u"ERR"))
            PlaybackMotionSearchErrorEvent(std::uint8_t(*error));
    } else if (Command == u"PLAYBACK_MOTION_SEARCH_ENDED") {
        PlaybackMotionSearchEndedEvent();
    } else if (Command == u"PLAYBACK_FRAME_INDEX_METADATA") {
        const auto requestID = RequiredField<TCommParamInteger>(Params, u"RID");
        const auto error = RequiredField<TCommParamInteger>(Params, u"ERR");
        const auto frameNum = RequiredField<TCommParamInt64>(Params, u"FNO");
        // These three fields are needed for success and failure alike. If one is missing no event
        // is raised, not even an error, because the request cannot be answered reliably.
        if (!requestID || !error || !frameNum)
            return;
        TPlaybackMetadata metadata = ServerErrorMetadata(*frameNum);
        // The remaining fields are demanded only on success. On an error the event carries
        // metadata with nothing but the frame number filled in.
        if (*error == 0) {
            const auto frameType = RequiredField<TCommParamInteger>(Params, u"FTY");
            const auto timestamp = RequiredField<TCommParamDateTime>(Params, u"TSP");
            const auto fps = RequiredField<TCommParamInteger>(Params, u"FPS");
            const auto prior = RequiredField<TCommParamDateTime>(Params, u"PTM");
            const auto next = RequiredField<TCommParamDateTime>(Params, u"NTM");
            if (!frameType || !timestamp || !fps || !prior || !next)
                return;
            // The one optional field here: when it cannot be read it counts as false instead of
            // dropping the reply.
            metadata.Watermark = Params.ReadBooleanParam(u"WTM", rmUseDefaultOnException, false);
            metadata.FrameType = *frameType;
            metadata.Timestamp = *timestamp;
            metadata.FPS = *fps;
            metadata.PriorTimestamp = *prior;
            metadata.NextTimestamp = *next;
        }
        PlaybackFrameIndexMetadataReceivedEvent(ErrorCodeFromWire(*error), *requestID, metadata);
    } else if (Command == u"PLAYBACK_KEY_FRAME_INDEX") {
        const auto requestID = RequiredField<TCommParamInteger>(Params, u"RID");
        const auto error = RequiredField<TCommParamInteger>(Params, u"ERR");
        if (!requestID || !error)
            return;
        // "IDX" is looked at only on success, so an error reply without it is still delivered,
        // with index -1.
        if (*error != 0) {
            PlaybackKeyFrameIndexReceivedEvent(ErrorCodeFromWire(*error), *requestID, -1);
            return;
        }
        if (const auto index = RequiredField<TCommParamInt64>(Params, u"IDX"))
            PlaybackKeyFrameIndexReceivedEvent(peNone, *requestID, *index);
    } else if (Command == u"CAMERA_IMAGE_FILTERS") {
        TCameraData camera;
        const auto bytes = RequiredField<TCommParamBytes>(Params, u"DTA");
        if (bytes && camera.Deserialize(*bytes))
            PlaybackImageFiltersEvent(camera.Image);
    } else if (Command == u"PRIVACY_MASK") {
        TCameraDataPrivacyMask mask;
        mask.ReadParams(Params, QStringLiteral("DTA"));
        PlaybackPrivacyMaskEvent(mask);
    }
}

// Picks the branch by the command's dynamic type; a type not listed here is ignored.
void TPlaybackCommDriverKestrova::ProcessCommandObject(TCommCommand& Command) {
    if (auto* opened = dynamic_cast<TCommCommandPlaybackSessionOpened*>(&Command)) {
        // The session data, the flag and the buffer are all set up before
        // PlaybackSessionOpenedEvent, so a handler can request frames straight away.
        MutableSessionInfo() = opened->SessionInfo;
        sessionOpen_ = true;
        // A new session numbers its frames anew: nothing of an earlier one may answer for them.
        Buffer_->Clear();
        // The folder combines the server identifier known at this moment with the session's
        // camera. A later TCommCommandServerID changes Server but does not move the buffer.
        Buffer_->SetBufferFolder(Server, opened->SessionInfo.Data.Camera);
        Buffer_->SetCount(opened->SessionInfo.RecordCount);
        PlaybackSessionOpenedEvent();
    } else if (auto* updated = dynamic_cast<TCommCommandPlaybackSessionUpdated*>(&Command)) {
        MutableSessionInfo() = updated->SessionInfo;
        // Only the count is adjusted, so frames already buffered remain available under their
        // indexes.
        Buffer_->SetCount(updated->SessionInfo.RecordCount);
        PlaybackSessionUpdatedEvent();
    } else if (auto* message = dynamic_cast<TCommCommandPlaybackSessionMessage*>(&Command)) {
        PlaybackMsgEvent(message->MsgType, message->Msg);
    } else if (auto* frame = dynamic_cast<TCommCommandPlaybackFrame*>(&Command)) {
        // MetadataOnly selects the event for failures as well as for successes, so the reply
        // reaches the event that matches the original request. Failed frames are delivered with
        // empty data and are not buffered.
        if (frame->ErrorCode != peNone) {
            if (frame->MetadataOnly)
                PlaybackFrameMetadataReceivedEvent(frame->ErrorCode, frame->RequestID, frame->Metadata);
            else
                PlaybackFrameReceivedEvent(frame->ErrorCode, frame->RequestID, frame->Metadata, {});
        } else if (frame->MetadataOnly) {
            PlaybackFrameMetadataReceivedEvent(peNone, frame->RequestID, frame->Metadata);
        } else {
            // Buffered before the event is raised, so a handler that asks for the same frame again
            // can already be served from the buffer.
            Buffer_->Add(frame->Data, frame->Metadata);
            PlaybackFrameReceivedEvent(peNone, frame->RequestID, frame->Metadata, frame->Data);
        }
    } else if (auto* timeline = dynamic_cast<TCommCommandPlaybackTimelineData*>(&Command)) {
        // An error code ends the scan whatever the response type says, and no further piece is
        // requested.
        if (timeline->ErrorCode != peNone) {
            PlaybackTimelineDataSearchEndedEvent();
            return;
        }
        switch (timeline->ResponseType) {
        case tdrContainsData: {
            // Ownership of each item moves to the event, leaving empty pointers in the command's
            // list. Empty entries are skipped.
            for (std::unique_ptr<TPlaybackTimelineData>& item : timeline->Data) {
                if (item)
                    PlaybackTimelineDataEvent(std::move(item));
            }
            // The scan is driven from this side: each piece of data triggers one request for the
            // next, even if its list was empty, until tdrEnd, tdrError or an error code arrives.
            // Progress replies trigger no request.
            TCommCommandPlaybackGetTimelineData next(tdoContinue, IdentifyFrameType_);
            Client_->SendCommCommand(next);
            break;
        }
        case tdrContainsProgress:
            PlaybackTimelineDataSearchProgressEvent(timeline->Progress);
            break;
        case tdrEnd:
        case tdrError:
            // A failed scan ends too, so that no one waits for the rest of it.
            PlaybackTimelineDataSearchEndedEvent();
            break;
        }
    } else if (auto* snapshot = dynamic_cast<TCommCommandPlaybackSnapshot*>(&Command)) {
        PlaybackSnapshotReceivedEvent(snapshot->ErrorCode, snapshot->RequestID, snapshot->Timestamp,
                                      snapshot->JPEGSnapshot);
    } else if (auto* serverID = dynamic_cast<TCommCommandServerID*>(&Command)) {
        // Replaces the identifier used for the folder of the next session that opens.
        Server = serverID->ID;
    } else if (auto* bookmarks = dynamic_cast<TCommCommandBookmarkPlayback*>(&Command)) {
        PlaybackBookmarkEvent(bookmarks->List);
    }
}

void RegisterPlaybackCommDriverKestrova() {
    // The creator captures nothing and makes a new driver on each call, with its own client,
    // buffer and timer, owned by the caller.
    RegisterPlaybackCommDriverCreator(pdKestrovaServer,
                                      [] { return std::make_unique<TPlaybackCommDriverKestrova>(); });
}
