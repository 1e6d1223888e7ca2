/*
 * Carries a driver's answers and state changes from whatever thread raises them to handlers on the
 * owner thread, and keeps the request IDs those answers refer to. An event method packs copies of
 * its arguments into a closure and hands it to the executor; when the closure runs there, it
 * updates the connection or session flag if the event has one and then calls the handler. Request
 * IDs take a shorter path: they are handed out and released under a lock, without passing through
 * the queue. A registry with its own lock maps driver types to the creators used by the factory at
 * the end.
 */
#include "playback/drivers/PlaybackCommDriver.h"

#include "foundation/threads/DeferredExecute.h"
#include "foundation/util/ModuleUtils.h"
#include "playback/drivers/PlaybackCommDriverLocal.h"

#include <map>

namespace {

// The upper bound is inclusive in the draw below, so IDs run from 0 to one less than the largest
// 32-bit value.
constexpr std::int32_t MaxRequestID = 2147483646;

std::mutex gCreatorsLock;
// The map is built on first use, so a creator can be registered from another file's static
// initialisation, whatever order the files start in. Callers must hold gCreatorsLock while they
// use the reference.
std::map<TPlaybackCommDriverType, TPlaybackCommDriverCreator>& Creators() {
    static std::map<TPlaybackCommDriverType, TPlaybackCommDriverCreator> creators;
    return creators;
}

} // namespace

QString GetPlaybackLoginErrorTextKey(std::uint8_t Code) {
    switch (Code) {
    case LoginErrorInvalidAuthentication:
        return QStringLiteral("IDS_25005");
    case LoginErrorInvalidVersion:
        return QStringLiteral("IDS_25007");
    case LoginErrorNotAllowedAtThisTime:
        return QStringLiteral("IDS_25008");
    case LoginErrorNotAllowedFromThisAddress:
        return QStringLiteral("IDS_25009");
    case LoginErrorUserBlocked:
        return QStringLiteral("IDS_25010");
    case LoginErrorUserExpired:
        return QStringLiteral("IDS_25011");
    case LoginErrorLoginLimitReached:
        return QStringLiteral("IDS_25028");
    default:
        return {};
    }
}

// The generator is seeded from the random device, so drivers do not all walk through the same
// sequence of IDs.
TPlaybackCommDriver::TPlaybackCommDriver()
    : executor_(std::make_unique<TDeferredExecute>()), requestIdGenerator_(std::random_device{}()) {
    sessionInfo_.Clear();
    sessionInfo_.RecordCount = -1;
}

// The reset is explicit because executor_ is declared before the other fields and would otherwise
// be destroyed after them, with closures still queued that refer to them.
TPlaybackCommDriver::~TPlaybackCommDriver() {
    // Dropping the executor drops the events it has not delivered: their closures name this driver.
    executor_.reset();
}

void TPlaybackCommDriver::SetEncryptionKey(const QString& Key) {
    encryptionKey_ = Key;
}

void TPlaybackCommDriver::OpenPlaybackSession(const TPlaybackSessionData&) {}

void TPlaybackCommDriver::ExtendPlaybackSession(bool, TDateTime) {}

void TPlaybackCommDriver::GetPlaybackTimelineData(bool) {}

// The empty base requests raise no answer, so an ID passed to one of them stays pending until
// CancelRequestID is called.
void TPlaybackCommDriver::GetFrame(std::int32_t, std::int64_t) {}

void TPlaybackCommDriver::GetFrameMetadata(std::int32_t, std::int64_t) {}

void TPlaybackCommDriver::GetFrameIndexMetadata(std::int32_t, TDateTime, TPlaybackRecordLocateMethod, bool) {}

void TPlaybackCommDriver::GetNextKeyFrameIndex(std::int32_t, std::int64_t, TPlaybackRecordLocateMethod) {}

void TPlaybackCommDriver::GetSnapshot(std::int32_t, TDateTime, std::int32_t, std::int32_t) {}

void TPlaybackCommDriver::StartMotionSearch(const QString&, const TPlaybackMotionSearchConfigData&) {}

// Disconnect runs first, while connectionData_ still describes the old connection, so an override
// can still read the address it is leaving.
void TPlaybackCommDriver::SetConnectionData(const TServerConnectionData& Data) {
    Disconnect();
    connectionData_ = Data;
}

QString TPlaybackCommDriver::GetServerHost() const {
    return GetURLHost(connectionData_.Address);
}

// Draws at random until the ID is not pending: if 7 is drawn while 7 is pending, it draws again.
// One lock spans the draw, the test and the Add, so two callers cannot get the same ID and the
// generator is not used by two threads at once. The mutex is not recursive: do not call the other
// request ID methods from here.
std::int32_t TPlaybackCommDriver::GetNewRequestID() {
    std::lock_guard guard(pendingLock_);
    std::uniform_int_distribution<std::int32_t> draw(0, MaxRequestID);
    std::int32_t id = draw(requestIdGenerator_);
    while (pendingRequests_.ItemExists(id))
        id = draw(requestIdGenerator_);
    pendingRequests_.Add(id);
    return id;
}

// Only the bookkeeping changes. An answer already queued is still delivered, since delivery does
// not consult the pending list.
void TPlaybackCommDriver::CancelRequestID(std::int32_t RequestID) {
    ReleaseRequestID(RequestID);
}

// Reading needs the full lock too, because the list may sort itself during a read.
bool TPlaybackCommDriver::IsRequestPending(std::int32_t RequestID) const {
    std::lock_guard guard(pendingLock_);
    return pendingRequests_.ItemExists(RequestID);
}

int TPlaybackCommDriver::PendingRequestCount() const {
    std::lock_guard guard(pendingLock_);
    return pendingRequests_.Count();
}

void TPlaybackCommDriver::ReleaseRequestID(std::int32_t RequestID) {
    std::lock_guard guard(pendingLock_);
    pendingRequests_.Remove(RequestID);
}

// Assigning an empty base part resets the 20 session handlers in one step; the five frame handlers
// belong to this class and are reset one by one. A handler added to this class needs a line here,
// one added to the base struct does not.
void TPlaybackCommDriver::ClearEvents() {
    static_cast<TPlaybackSessionHandlers&>(*this) = {};
    OnPlaybackFrameReceived = {};
    OnPlaybackFrameMetadataReceived = {};
    OnPlaybackFrameIndexMetadataReceived = {};
    OnPlaybackKeyFrameIndexReceived = {};
    OnPlaybackSnapshotReceived = {};
}

void TPlaybackCommDriver::Raise(std::function<void()> Delivery) {
    executor_->Execute(std::move(Delivery), etPost);
}

// Uses the same queue as the events, which is what keeps Proc behind those raised earlier.
void TPlaybackCommDriver::PostToOwner(std::function<void()> Proc) {
    Raise(std::move(Proc));
}

// Each delivery reads its handler when it runs, not when it was raised: handlers cleared in
// between (ClearEvents) are not called. Nothing of the driver is touched after the handler
// returns, because a handler may free the driver.
template <auto Handler, typename... TArgs>
void TPlaybackCommDriver::RaiseTo(TArgs... Args) {
    // The parameters are taken by value, so a const QString& from the caller becomes a QString
    // held by the closure, and the caller's object may be gone by delivery. For a QByteArray the
    // copy shares its bytes, so passing on a frame stays cheap.
    Raise([this, Args...] { Deliver<Handler>(Args...); });
}

// Handler is a member pointer fixed at compile time, so one template serves handlers of every
// signature; the arguments after the sender must match that handler's type.
template <auto Handler, typename... TArgs>
void TPlaybackCommDriver::Deliver(const TArgs&... Args) {
    if (this->*Handler)
        (this->*Handler)(this, Args...);
}

void TPlaybackCommDriver::ConnectingEvent() {
    RaiseTo<&TPlaybackCommDriver::OnConnecting>();
}

// Does not set connected_; that waits for LoginOKEvent.
void TPlaybackCommDriver::ConnectEvent() {
    RaiseTo<&TPlaybackCommDriver::OnConnect>();
}

// The flag changes inside the closure, not here, because it is a plain bool without a lock: this
// way it is written on the owner thread only, and the handler already sees the new value.
void TPlaybackCommDriver::DisconnectEvent() {
    Raise([this] {
        connected_ = false;
        Deliver<&TPlaybackCommDriver::OnDisconnect>();
    });
}

// Leaves connected_ as it is; DisconnectEvent is the one event that clears it.
void TPlaybackCommDriver::ConnectionErrorEvent(std::int32_t ErrorCode, const QString& ErrorText) {
    RaiseTo<&TPlaybackCommDriver::OnConnectionError>(ErrorCode, ErrorText);
}

void TPlaybackCommDriver::LoginOKEvent() {
    Raise([this] {
        connected_ = true;
        Deliver<&TPlaybackCommDriver::OnLoginOK>();
    });
}

void TPlaybackCommDriver::LoginErrorEvent(std::uint8_t Code) {
    RaiseTo<&TPlaybackCommDriver::OnLoginError>(Code);
}

void TPlaybackCommDriver::PlaybackSessionOpenedEvent() {
    Raise([this] {
        sessionOpen_ = true;
        Deliver<&TPlaybackCommDriver::OnPlaybackSessionOpened>();
    });
}

void TPlaybackCommDriver::PlaybackSessionUpdatedEvent() {
    RaiseTo<&TPlaybackCommDriver::OnPlaybackSessionUpdated>();
}

// The only event that clears sessionOpen_. DisconnectEvent leaves it alone, so a driver that loses
// its connection with a session open has to raise both.
void TPlaybackCommDriver::PlaybackSessionClosedEvent() {
    Raise([this] {
        sessionOpen_ = false;
        Deliver<&TPlaybackCommDriver::OnPlaybackSessionClosed>();
    });
}

void TPlaybackCommDriver::PlaybackTimelineDataEvent(std::unique_ptr<TPlaybackTimelineData> Data) {
    // Shared so that the closure stays copyable; the item dies with the closure, after delivery.
    std::shared_ptr<TPlaybackTimelineData> Item(std::move(Data));
    // A null item raises no event at all, which lets the closure dereference Item without a test.
    if (!Item)
        return;
    Raise([this, Item] { Deliver<&TPlaybackCommDriver::OnPlaybackTimelineData>(*Item); });
}

void TPlaybackCommDriver::PlaybackTimelineDataSearchProgressEvent(std::int32_t Progress) {
    RaiseTo<&TPlaybackCommDriver::OnPlaybackTimelineDataSearchProgress>(Progress);
}

void TPlaybackCommDriver::PlaybackTimelineDataSearchEndedEvent() {
    RaiseTo<&TPlaybackCommDriver::OnPlaybackTimelineDataSearchEnded>();
}

void TPlaybackCommDriver::PlaybackMotionSearchDataEvent(const TPlaybackMotionSearchData& Data) {
    RaiseTo<&TPlaybackCommDriver::OnPlaybackMotionSearchData>(Data);
}

void TPlaybackCommDriver::PlaybackMotionSearchProgressEvent(const TPlaybackMotionSearchProgress& Progress) {
    RaiseTo<&TPlaybackCommDriver::OnPlaybackMotionSearchProgress>(Progress);
}

void TPlaybackCommDriver::PlaybackMotionSearchErrorEvent(std::uint8_t Code) {
    RaiseTo<&TPlaybackCommDriver::OnPlaybackMotionSearchError>(Code);
}

void TPlaybackCommDriver::PlaybackMotionSearchEndedEvent() {
    RaiseTo<&TPlaybackCommDriver::OnPlaybackMotionSearchEnded>();
}

// The answers 17 to 21 release their request ID at once, on the raising thread.
void TPlaybackCommDriver::PlaybackFrameReceivedEvent(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                                     const TPlaybackMetadata& Metadata,
                                                     const QByteArray& Data) {
    // The ID leaves the pending list before the answer is queued. A handler therefore cannot
    // recognise its answer with IsRequestPending and has to compare RequestID.
    ReleaseRequestID(RequestID);
    RaiseTo<&TPlaybackCommDriver::OnPlaybackFrameReceived>(ErrorCode, RequestID, Metadata, Data);
}

void TPlaybackCommDriver::PlaybackFrameMetadataReceivedEvent(TPlaybackErrorCode ErrorCode,
                                                             std::int32_t RequestID,
                                                             const TPlaybackMetadata& Metadata) {
    ReleaseRequestID(RequestID);
    RaiseTo<&TPlaybackCommDriver::OnPlaybackFrameMetadataReceived>(ErrorCode, RequestID, Metadata);
}

// Shares its handler type with the frame metadata answer but has a handler of its own, so the
// receiver can tell a lookup by time from one by index.
void TPlaybackCommDriver::PlaybackFrameIndexMetadataReceivedEvent(TPlaybackErrorCode ErrorCode,
                                                                  std::int32_t RequestID,
                                                                  const TPlaybackMetadata& Metadata) {
    ReleaseRequestID(RequestID);
    RaiseTo<&TPlaybackCommDriver::OnPlaybackFrameIndexMetadataReceived>(ErrorCode, RequestID, Metadata);
}

void TPlaybackCommDriver::PlaybackKeyFrameIndexReceivedEvent(TPlaybackErrorCode ErrorCode,
                                                             std::int32_t RequestID,
                                                             std::int64_t KeyFrameIndex) {
    ReleaseRequestID(RequestID);
    RaiseTo<&TPlaybackCommDriver::OnPlaybackKeyFrameIndexReceived>(ErrorCode, RequestID, KeyFrameIndex);
}

void TPlaybackCommDriver::PlaybackSnapshotReceivedEvent(TPlaybackSessionSnapshotErrorCode ErrorCode,
                                                        std::int32_t RequestID, TDateTime Timestamp,
                                                        const QByteArray& Data) {
    ReleaseRequestID(RequestID);
    RaiseTo<&TPlaybackCommDriver::OnPlaybackSnapshotReceived>(ErrorCode, RequestID, Timestamp, Data);
}

// Goes to the executor directly because Raise can only post. With synchronous delivery a worker
// thread blocks until the owner thread has run the handler, so the owner must not be waiting for
// that worker at the same time.
void TPlaybackCommDriver::PlaybackMsgEvent(TPlaybackMsgType MsgType, const QString& Msg,
                                           TPlaybackMsgDelivery Delivery) {
    executor_->Execute([this, MsgType, Msg] { Deliver<&TPlaybackCommDriver::OnPlaybackMsg>(MsgType, Msg); },
                       Delivery == TPlaybackMsgDelivery::pmdSynchronous ? etSend : etPost);
}

void TPlaybackCommDriver::PlaybackImageFiltersEvent(const TCameraDataImage& Image) {
    RaiseTo<&TPlaybackCommDriver::OnPlaybackImageFilters>(Image);
}

void TPlaybackCommDriver::PlaybackPrivacyMaskEvent(const TCameraDataPrivacyMask& PrivacyMask) {
    RaiseTo<&TPlaybackCommDriver::OnPlaybackPrivacyMask>(PrivacyMask);
}

// The list is copied with Assign before this returns. The shared pointer lets copies of the
// closure refer to that one list instead of duplicating it.
void TPlaybackCommDriver::PlaybackBookmarkEvent(const TSerializableBookmarkDataList& List) {
    auto Copy = std::make_shared<TSerializableBookmarkDataList>();
    Copy->Assign(&List);
    Raise([this, Copy] { Deliver<&TPlaybackCommDriver::OnPlaybackBookmark>(*Copy); });
}

// The local type is decided before the registry is read, so a creator registered for pdLocal is
// not used.
std::unique_ptr<TPlaybackCommDriver> CreatePlaybackCommDriver(TPlaybackCommDriverType DriverType) {
    // Named here, not registered, so that linking the factory always links the local driver.
    if (DriverType == pdLocal)
        return std::make_unique<TPlaybackCommDriverLocal>();
    TPlaybackCommDriverCreator creator;
    {
        // The creator is copied under the lock but called after its release. Creating a driver may
        // take time or use the registry itself, which would deadlock on this mutex if it were
        // still held.
        std::lock_guard guard(gCreatorsLock);
        auto it = Creators().find(DriverType);
        if (it != Creators().end())
            creator = it->second;
    }
    // Reached with an empty creator when nothing is registered for the type; calling it would
    // throw.
    if (!creator)
        return nullptr;
    return creator();
}

// A second registration for a type replaces the first. An empty creator erases the entry rather
// than being stored, so a type found in the map has a callable creator.
void RegisterPlaybackCommDriverCreator(TPlaybackCommDriverType DriverType,
                                       TPlaybackCommDriverCreator Creator) {
    std::lock_guard guard(gCreatorsLock);
    if (Creator)
        Creators()[DriverType] = std::move(Creator);
    else
        Creators().erase(DriverType);
}
