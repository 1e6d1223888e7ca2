/*
 * Passes playback requests down to one owned driver and carries the driver's events back up to the
 * handlers set on the layer. A request goes through RequireDriver, which throws when there is no
 * driver. An event enters the Hook method bound by HookDriver, moves to the matching virtual Do
 * slot, where a derived stage may take it, and ends in Fire or in an empty slot. Connection data
 * and encryption key are kept here as well as in the driver, so they survive a driver change; the
 * server name is kept in the driver alone and has to be set again after one.
 */
#include "playback/pipeline/PlaybackTransportLayer.h"

namespace {

// Calls a handler when one is set.
template <typename Handler, typename... Args>
void Fire(const Handler& handler, Args&&... args) {
    // An unset handler is a normal case, so an event without a listener simply ends here.
    // Arguments are forwarded as references, so Fire itself makes no copy of a large payload such
    // as frame or timeline data.
    if (handler)
        handler(std::forward<Args>(args)...);
}

} // namespace

TPlaybackTransportLayer::TPlaybackTransportLayer() = default;

// Frees the driver in the destructor body, while the other members still exist; left to member
// destruction it would go after encryptionKey_, which is declared behind it. The derived part is
// already destroyed by now, so an event raised at this point would reach the slots of this class
// and no override.
TPlaybackTransportLayer::~TPlaybackTransportLayer() {
    driver_.reset();
}

// Const covers only the pointer, so a const method can still hand out a modifiable driver. The
// reference ends with the next SetDriverType, which is why the callers here use it within one
// expression and do not store it.
TPlaybackCommDriver& TPlaybackTransportLayer::RequireDriver() const {
    if (!driver_)
        throw Exception(QStringLiteral("Driver not specified"));
    return *driver_;
}

void TPlaybackTransportLayer::GetFrame(std::int32_t RequestID, std::int64_t Index) {
    RequireDriver().GetFrame(RequestID, Index);
}

void TPlaybackTransportLayer::GetFrameMetadata(std::int32_t RequestID, std::int64_t Index) {
    RequireDriver().GetFrameMetadata(RequestID, Index);
}

void TPlaybackTransportLayer::Connect() {
    RequireDriver().Connect();
}

// Throws without a driver like the other requests, so cleanup code that may run with pdNone has to
// test Driver() first.
void TPlaybackTransportLayer::Disconnect() {
    RequireDriver().Disconnect();
}

void TPlaybackTransportLayer::OpenPlaybackSession(const TPlaybackSessionData& Data) {
    RequireDriver().OpenPlaybackSession(Data);
}

void TPlaybackTransportLayer::ExtendPlaybackSession(bool ExtendToMax, TDateTime FinalTimestamp) {
    RequireDriver().ExtendPlaybackSession(ExtendToMax, FinalTimestamp);
}

void TPlaybackTransportLayer::ClosePlaybackSession() {
    RequireDriver().ClosePlaybackSession();
}

void TPlaybackTransportLayer::StartMotionSearch(const QString& Areas,
                                                const TPlaybackMotionSearchConfigData& Data) {
    RequireDriver().StartMotionSearch(Areas, Data);
}

void TPlaybackTransportLayer::StopMotionSearch() {
    RequireDriver().StopMotionSearch();
}

// Not virtual, unlike GetFrame: a derived stage cannot step in on the request, only on the
// answers, by overriding the timeline slots.
void TPlaybackTransportLayer::GetPlaybackTimelineData(bool IdentifyFrameType) {
    RequireDriver().GetPlaybackTimelineData(IdentifyFrameType);
}

void TPlaybackTransportLayer::GetPlaybackBookmarkData() {
    RequireDriver().GetPlaybackBookmarkData();
}

// The base slot for this answer is empty, so the result is seen only by a stage that overrides
// DoPlaybackFrameIndexMetadataReceived.
void TPlaybackTransportLayer::GetFrameIndexMetadata(std::int32_t RequestID, TDateTime Timestamp,
                                                    TPlaybackRecordLocateMethod Method, bool KeyFrameOnly) {
    RequireDriver().GetFrameIndexMetadata(RequestID, Timestamp, Method, KeyFrameOnly);
}

void TPlaybackTransportLayer::GetNextKeyFrameIndex(std::int32_t RequestID, std::int64_t Index,
                                                   TPlaybackRecordLocateMethod Method) {
    RequireDriver().GetNextKeyFrameIndex(RequestID, Index, Method);
}

void TPlaybackTransportLayer::GetSnapshot(std::int32_t RequestID, TDateTime Timestamp, std::int32_t Width,
                                          std::int32_t Height) {
    RequireDriver().GetSnapshot(RequestID, Timestamp, Width, Height);
}

// Replaces the driver even when the type is unchanged, so calling it with the current type still
// ends the old session and loses the server name. The type is recorded first, so GetDriverType
// gives the requested type even when no driver results.
void TPlaybackTransportLayer::SetDriverType(TPlaybackCommDriverType DriverType) {
    driverType_ = DriverType;
    // Assigning the new driver directly would build it while the old one still existed. reset also
    // clears the pointer before it deletes, so a call back into the layer from the driver's
    // destructor finds no driver instead of a half-destroyed one.
    driver_.reset();
    driver_ = CreatePlaybackCommDriver(DriverType);
    if (!driver_)
        return;
    // The stored settings are replayed because the new driver has not seen them, whether they were
    // set before the first driver or during an earlier one.
    driver_->SetConnectionData(connectionData_);
    driver_->SetEncryptionKey(encryptionKey_);
    // Hooked after the settings, so the first event a slot sees comes from a driver that already
    // has its connection data and key.
    HookDriver();
}

// Needs a non-null driver_, which SetDriverType has checked. The handlers hold a plain pointer to
// this layer; no unhook step is needed because the layer owns the driver and frees it first. A
// driver event not bound here would never reach its slot, and nothing would report that.
void TPlaybackTransportLayer::HookDriver() {
    using T = TPlaybackTransportLayer;
    TPlaybackCommDriver& d = *driver_;
    // The bound method is the private hook, not the slot. The virtual call happens inside the
    // hook, so an override in a later stage is picked without binding again.
    d.OnConnecting = TPlaybackCommDriverNotifyEvent::Of<&T::HookConnecting>(this);
    d.OnConnect = TPlaybackCommDriverNotifyEvent::Of<&T::HookConnect>(this);
    d.OnDisconnect = TPlaybackCommDriverNotifyEvent::Of<&T::HookDisconnect>(this);
    d.OnConnectionError = TPlaybackConnectionErrorEvent::Of<&T::HookConnectionError>(this);
    d.OnLoginOK = TPlaybackCommDriverNotifyEvent::Of<&T::HookLoginOK>(this);
    d.OnLoginError = TPlaybackLoginErrorEvent::Of<&T::HookLoginError>(this);
    d.OnPlaybackSessionOpened = TPlaybackCommDriverNotifyEvent::Of<&T::HookPlaybackSessionOpened>(this);
    d.OnPlaybackSessionUpdated = TPlaybackCommDriverNotifyEvent::Of<&T::HookPlaybackSessionUpdated>(this);
    d.OnPlaybackSessionClosed = TPlaybackCommDriverNotifyEvent::Of<&T::HookPlaybackSessionClosed>(this);
    d.OnPlaybackTimelineData = TPlaybackTimelineDataEvent::Of<&T::HookPlaybackTimelineData>(this);
    d.OnPlaybackTimelineDataSearchProgress =
        TPlaybackProgressEvent::Of<&T::HookPlaybackTimelineDataSearchProgress>(this);
    d.OnPlaybackTimelineDataSearchEnded =
        TPlaybackCommDriverNotifyEvent::Of<&T::HookPlaybackTimelineDataSearchEnded>(this);
    d.OnPlaybackMotionSearchData = TPlaybackMotionSearchDataEvent::Of<&T::HookPlaybackMotionSearchData>(this);
    d.OnPlaybackMotionSearchProgress =
        TPlaybackMotionSearchProgressEvent::Of<&T::HookPlaybackMotionSearchProgress>(this);
    d.OnPlaybackMotionSearchError =
        TPlaybackMotionSearchErrorEvent::Of<&T::HookPlaybackMotionSearchError>(this);
    d.OnPlaybackMotionSearchEnded =
        TPlaybackCommDriverNotifyEvent::Of<&T::HookPlaybackMotionSearchEnded>(this);
    d.OnPlaybackFrameReceived = TPlaybackFrameReceivedEvent::Of<&T::HookPlaybackFrameReceived>(this);
    d.OnPlaybackFrameMetadataReceived =
        TPlaybackFrameMetadataReceivedEvent::Of<&T::HookPlaybackFrameMetadataReceived>(this);
    // Same event type as the frame metadata event above, so the compiler would accept the two
    // hooks swapped; only the method name keeps the two kinds of answer apart.
    d.OnPlaybackFrameIndexMetadataReceived =
        TPlaybackFrameMetadataReceivedEvent::Of<&T::HookPlaybackFrameIndexMetadataReceived>(this);
    d.OnPlaybackKeyFrameIndexReceived =
        TPlaybackKeyFrameIndexReceivedEvent::Of<&T::HookPlaybackKeyFrameIndexReceived>(this);
    d.OnPlaybackSnapshotReceived = TPlaybackSnapshotReceivedEvent::Of<&T::HookPlaybackSnapshotReceived>(this);
    d.OnPlaybackMsg = TPlaybackMsgEvent::Of<&T::HookPlaybackMsg>(this);
    d.OnPlaybackImageFilters = TPlaybackImageFiltersEvent::Of<&T::HookPlaybackImageFilters>(this);
    d.OnPlaybackPrivacyMask = TPlaybackPrivacyMaskEvent::Of<&T::HookPlaybackPrivacyMask>(this);
    d.OnPlaybackBookmark = TPlaybackBookmarkEvent::Of<&T::HookPlaybackBookmark>(this);
}

// Works with or without a driver: the copy kept here is what SetDriverType hands to the next
// driver, and a present driver gets the data at once.
void TPlaybackTransportLayer::SetConnectionData(const TServerConnectionData& Data) {
    connectionData_ = Data;
    if (driver_)
        driver_->SetConnectionData(Data);
}

// Change the key through here and not on Driver() directly, or the next SetDriverType would bring
// back the older stored key.
void TPlaybackTransportLayer::SetEncryptionKey(const QString& Key) {
    encryptionKey_ = Key;
    if (driver_)
        driver_->SetEncryptionKey(Key);
}

// An empty result may mean either no driver or a driver whose Server is empty.
QString TPlaybackTransportLayer::GetServer() const {
    return driver_ ? driver_->Server : QString();
}

void TPlaybackTransportLayer::SetServer(const QString& S) {
    if (driver_)
        driver_->Server = S;
}

bool TPlaybackTransportLayer::IsConnected() const {
    return driver_ && driver_->Connected();
}

bool TPlaybackTransportLayer::IsSessionOpened() const {
    return driver_ && driver_->SessionOpen();
}

TPlaybackSessionInfo TPlaybackTransportLayer::GetPlaybackSessionInfo() const {
    if (driver_)
        return driver_->SessionInfo();
    TPlaybackSessionInfo info;
    info.Clear();
    // Set after Clear so that Clear cannot overwrite it. The -1 tells a missing driver apart from
    // a session that holds 0 records.
    info.RecordCount = -1;
    return info;
}

// A caller need not test for -1 before a request: without a driver, GetFrame(-1, Index) throws in
// RequireDriver anyway.
std::int32_t TPlaybackTransportLayer::GetNewRequestID() {
    return driver_ ? driver_->GetNewRequestID() : -1;
}

// Does nothing without a driver instead of throwing, so a stage can drop its pending requests
// after the driver is gone.
void TPlaybackTransportLayer::CancelRequestID(std::int32_t RequestID) {
    if (driver_)
        driver_->CancelRequestID(RequestID);
}

void TPlaybackTransportLayer::DoConnecting() {
    Fire(OnConnecting, this);
}

void TPlaybackTransportLayer::DoConnect() {
    Fire(OnConnect, this);
}

void TPlaybackTransportLayer::DoDisconnect() {
    Fire(OnDisconnect, this);
}

// For example, a driver error with code 5 runs HookConnectionError, then DoConnectionError(5,
// text), then the player's handler with the layer, 5 and the text.
void TPlaybackTransportLayer::DoConnectionError(std::int32_t ErrorCode, const QString& ErrorText) {
    Fire(OnConnectionError, this, ErrorCode, ErrorText);
}

void TPlaybackTransportLayer::DoLoginOK() {
    Fire(OnLoginOK, this);
}

void TPlaybackTransportLayer::DoLoginError(std::uint8_t Code) {
    Fire(OnLoginError, this, Code);
}

void TPlaybackTransportLayer::DoPlaybackSessionOpened() {
    Fire(OnPlaybackSessionOpened, this);
}

void TPlaybackTransportLayer::DoPlaybackSessionUpdated() {
    Fire(OnPlaybackSessionUpdated, this);
}

void TPlaybackTransportLayer::DoPlaybackSessionClosed() {
    Fire(OnPlaybackSessionClosed, this);
}

void TPlaybackTransportLayer::DoPlaybackTimelineData(const TPlaybackTimelineData& Data) {
    Fire(OnPlaybackTimelineData, this, Data);
}

void TPlaybackTransportLayer::DoPlaybackTimelineDataSearchProgress(std::int32_t Progress) {
    Fire(OnPlaybackTimelineDataSearchProgress, this, Progress);
}

void TPlaybackTransportLayer::DoPlaybackTimelineDataSearchEnded() {
    Fire(OnPlaybackTimelineDataSearchEnded, this);
}

void TPlaybackTransportLayer::DoPlaybackMotionSearchData(const TPlaybackMotionSearchData& Data) {
    Fire(OnPlaybackMotionSearchData, this, Data);
}

void TPlaybackTransportLayer::DoPlaybackMotionSearchProgress(const TPlaybackMotionSearchProgress& Progress) {
    Fire(OnPlaybackMotionSearchProgress, this, Progress);
}

void TPlaybackTransportLayer::DoPlaybackMotionSearchError(std::uint8_t Code) {
    Fire(OnPlaybackMotionSearchError, this, Code);
}

void TPlaybackTransportLayer::DoPlaybackMotionSearchEnded() {
    Fire(OnPlaybackMotionSearchEnded, this);
}

// Frame, metadata, key-frame and snapshot answers belong to the stages above: what reaches the
// base was asked for by nobody who still waits for it.
void TPlaybackTransportLayer::DoPlaybackFrameReceived(TPlaybackErrorCode, std::int32_t,
                                                      const TPlaybackMetadata&, const QByteArray&) {}

// Empty rather than pure virtual, so the base can be created on its own and a stage overrides only
// the answers it uses.
void TPlaybackTransportLayer::DoPlaybackFrameMetadataReceived(TPlaybackErrorCode, std::int32_t,
                                                              const TPlaybackMetadata&) {}

void TPlaybackTransportLayer::DoPlaybackFrameIndexMetadataReceived(TPlaybackErrorCode, std::int32_t,
                                                                   const TPlaybackMetadata&) {}

void TPlaybackTransportLayer::DoPlaybackKeyFrameIndexReceived(TPlaybackErrorCode, std::int32_t,
                                                              std::int64_t) {}

// Failed answers end here too, since the error code is dropped with the rest; a stage that asks
// for snapshots must override this to learn of either outcome.
void TPlaybackTransportLayer::DoPlaybackSnapshotReceived(TPlaybackSessionSnapshotErrorCode, std::int32_t,
                                                         TDateTime, const QByteArray&) {}

void TPlaybackTransportLayer::DoPlaybackMsg(TPlaybackMsgType MsgType, const QString& Msg) {
    Fire(OnPlaybackMsg, this, MsgType, Msg);
}

void TPlaybackTransportLayer::DoPlaybackImageFilters(const TCameraDataImage& Image) {
    Fire(OnPlaybackImageFilters, this, Image);
}

void TPlaybackTransportLayer::DoPlaybackPrivacyMask(const TCameraDataPrivacyMask& PrivacyMask) {
    Fire(OnPlaybackPrivacyMask, this, PrivacyMask);
}

void TPlaybackTransportLayer::DoPlaybackBookmark(const TSerializableBookmarkDataList& List) {
    Fire(OnPlaybackBookmark, this, List);
}
