// TPlaybackCommDriver: the source of one playback session of one camera and one media kind. It
// hides where the recordings are: the local driver reads the media vault of a camera folder, the
// server driver talks to a server. Every layer chain owns exactly one driver.
//
// Contract:
//  1. Ownership and thread: the driver belongs to the thread that created it (its owner thread,
//     the main thread), which runs a Qt event loop, and is destroyed there. Requests are called on
//     the owner thread and return at once.
//  2. Every answer and every change of state comes back later as one of the 25 events. Events may
//     be raised on any thread (the `...Event` methods); they are delivered on the owner thread, one
//     at a time, in the order they were raised, and never inside the call that raised them (but
//     for a synchronous PlaybackMsgEvent, which waits for its handler and, raised on the owner
//     thread, runs it at once).
//  3. Delivery first applies the flag change of the event (`Connected` on DisconnectEvent and
//     LoginOKEvent, `SessionOpen` on PlaybackSessionOpenedEvent and PlaybackSessionClosedEvent),
//     then calls the handler when one is set, with the driver as sender. `Connected` and
//     `SessionOpen` therefore show the state as of the last delivered event.
//  4. Raising copies its arguments: a bookmark list is copied when raised (the caller keeps and may
//     change its own), a timeline item is taken over. Handlers receive them by reference, valid for
//     the call; delivery frees them afterwards, also when no handler is set.
//  5. Request IDs come from one generator per driver and are never pending twice, never negative.
//     `PendingRequests` has a lock of its own: answers 17 to 21 remove their ID on the raising
//     thread while the owner thread hands out new ones.
//  6. Events still queued when the driver is destroyed are dropped undelivered; a handler may
//     destroy the driver that calls it (the rest of the queue is dropped).
//  7. Exceptions raised by a handler are swallowed; later events are still delivered.
#pragma once

#include "foundation/params/IntegerList.h"
#include "media/camera/CameraConnection.h"
#include "media/camera/CameraData.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"
#include "playback/types/BookmarkLibrary.h"
#include "playback/types/PlaybackLibrary.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>

class TDeferredExecute;
class TPlaybackCommDriver;

// Login error codes of LoginErrorEvent; the player shows the text of the key (0 shows nothing).
inline constexpr std::uint8_t LoginErrorInvalidAuthentication = 1;
inline constexpr std::uint8_t LoginErrorInvalidVersion = 2;
inline constexpr std::uint8_t LoginErrorNotAllowedAtThisTime = 3;
inline constexpr std::uint8_t LoginErrorNotAllowedFromThisAddress = 4;
inline constexpr std::uint8_t LoginErrorUserBlocked = 5;
inline constexpr std::uint8_t LoginErrorUserExpired = 6;
inline constexpr std::uint8_t LoginErrorLoginLimitReached = 7;
// The text key of a login error code; empty for 0 and unknown codes.
QString GetPlaybackLoginErrorTextKey(std::uint8_t Code);

// Handler types; every handler receives the driver as sender first.
using TPlaybackCommDriverNotifyEvent = TMethod<void(TObject* Sender)>;
using TPlaybackConnectionErrorEvent =
    TMethod<void(TObject* Sender, std::int32_t ErrorCode, const QString& ErrorText)>;
using TPlaybackLoginErrorEvent = TMethod<void(TObject* Sender, std::uint8_t Code)>;
using TPlaybackTimelineDataEvent = TMethod<void(TObject* Sender, const TPlaybackTimelineData& Data)>;
using TPlaybackProgressEvent = TMethod<void(TObject* Sender, std::int32_t Progress)>;
using TPlaybackMotionSearchDataEvent = TMethod<void(TObject* Sender, const TPlaybackMotionSearchData& Data)>;
using TPlaybackMotionSearchProgressEvent =
    TMethod<void(TObject* Sender, const TPlaybackMotionSearchProgress& Progress)>;
// Code 1 (`MotionSearchReadError`): a record could not be read, or the search could not run;
// 2 (`MotionSearchDecryptionError`): a record could not be deciphered.
using TPlaybackMotionSearchErrorEvent = TMethod<void(TObject* Sender, std::uint8_t Code)>;
inline constexpr std::int32_t MotionSearchReadError = 1;
inline constexpr std::int32_t MotionSearchDecryptionError = 2;
using TPlaybackFrameReceivedEvent =
    TMethod<void(TObject* Sender, TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                 const TPlaybackMetadata& Metadata, const QByteArray& Data)>;
using TPlaybackFrameMetadataReceivedEvent =
    TMethod<void(TObject* Sender, TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                 const TPlaybackMetadata& Metadata)>;
using TPlaybackKeyFrameIndexReceivedEvent = TMethod<void(TObject* Sender, TPlaybackErrorCode ErrorCode,
                                                         std::int32_t RequestID, std::int64_t KeyFrameIndex)>;
using TPlaybackSnapshotReceivedEvent =
    TMethod<void(TObject* Sender, TPlaybackSessionSnapshotErrorCode ErrorCode, std::int32_t RequestID,
                 TDateTime Timestamp, const QByteArray& Data)>;
using TPlaybackMsgEvent = TMethod<void(TObject* Sender, TPlaybackMsgType MsgType, const QString& Msg)>;
using TPlaybackImageFiltersEvent = TMethod<void(TObject* Sender, const TCameraDataImage& Image)>;
using TPlaybackPrivacyMaskEvent = TMethod<void(TObject* Sender, const TCameraDataPrivacyMask& PrivacyMask)>;
using TPlaybackBookmarkEvent = TMethod<void(TObject* Sender, const TSerializableBookmarkDataList& List)>;

// Whether PlaybackMsgEvent waits for its handler (the local driver never does).
enum class TPlaybackMsgDelivery { pmdPost, pmdSynchronous };

// The requests a concrete driver answers, declared in its class (owner thread).
#define KESTROVA_PLAYBACK_COMM_DRIVER_REQUESTS()                                                             \
    void Connect() override;                                                                                 \
    void Disconnect() override;                                                                              \
    void OpenPlaybackSession(const TPlaybackSessionData& Data) override;                                     \
    void ExtendPlaybackSession(bool ExtendToMax, TDateTime FinalTimestamp) override;                         \
    void ClosePlaybackSession() override;                                                                    \
    void GetPlaybackTimelineData(bool IdentifyFrameType) override;                                           \
    void GetPlaybackBookmarkData() override;                                                                 \
    void GetFrame(std::int32_t RequestID, std::int64_t Index) override;                                      \
    void GetFrameMetadata(std::int32_t RequestID, std::int64_t Index) override;                              \
    void GetFrameIndexMetadata(std::int32_t RequestID, TDateTime Timestamp,                                  \
                               TPlaybackRecordLocateMethod Method, bool KeyFrameOnly) override;              \
    void GetNextKeyFrameIndex(std::int32_t RequestID, std::int64_t Index,                                    \
                              TPlaybackRecordLocateMethod Method) override;                                  \
    void GetSnapshot(std::int32_t RequestID, TDateTime Timestamp, std::int32_t Width, std::int32_t Height)   \
        override;                                                                                            \
    void StartMotionSearch(const QString& Areas, const TPlaybackMotionSearchConfigData& Data) override;      \
    void StopMotionSearch() override;

// The handlers of a driver's connection, session, timeline, motion-search, message, filter,
// privacy-mask and bookmark events, in event order; the transport layer offers the player the same
// handlers under the same names (the frame answers' handlers are the driver's own). Owner thread.
struct TPlaybackSessionHandlers {
    TPlaybackCommDriverNotifyEvent OnConnecting;
    TPlaybackCommDriverNotifyEvent OnConnect;
    TPlaybackCommDriverNotifyEvent OnDisconnect;
    TPlaybackConnectionErrorEvent OnConnectionError;
    TPlaybackCommDriverNotifyEvent OnLoginOK;
    TPlaybackLoginErrorEvent OnLoginError;
    TPlaybackCommDriverNotifyEvent OnPlaybackSessionOpened;
    TPlaybackCommDriverNotifyEvent OnPlaybackSessionUpdated;
    TPlaybackCommDriverNotifyEvent OnPlaybackSessionClosed;
    TPlaybackTimelineDataEvent OnPlaybackTimelineData;
    TPlaybackProgressEvent OnPlaybackTimelineDataSearchProgress;
    TPlaybackCommDriverNotifyEvent OnPlaybackTimelineDataSearchEnded;
    TPlaybackMotionSearchDataEvent OnPlaybackMotionSearchData;
    TPlaybackMotionSearchProgressEvent OnPlaybackMotionSearchProgress;
    TPlaybackMotionSearchErrorEvent OnPlaybackMotionSearchError;
    TPlaybackCommDriverNotifyEvent OnPlaybackMotionSearchEnded;
    TPlaybackMsgEvent OnPlaybackMsg;
    TPlaybackImageFiltersEvent OnPlaybackImageFilters;
    TPlaybackPrivacyMaskEvent OnPlaybackPrivacyMask;
    TPlaybackBookmarkEvent OnPlaybackBookmark;
};

class TPlaybackCommDriver : public TObject, public TPlaybackSessionHandlers {
public:
    // Creates the executor (on the calling thread, which becomes the owner thread), clears
    // SessionInfo with RecordCount -1.
    TPlaybackCommDriver();
    // Drops every event still queued.
    ~TPlaybackCommDriver() override;
    TPlaybackCommDriver(const TPlaybackCommDriver&) = delete;
    TPlaybackCommDriver& operator=(const TPlaybackCommDriver&) = delete;

    // Requests (owner thread). The base does nothing but store the key.
    virtual void SetEncryptionKey(const QString& Key);
    virtual void Connect() {}
    virtual void Disconnect() {}
    virtual void OpenPlaybackSession(const TPlaybackSessionData& Data);
    virtual void ExtendPlaybackSession(bool ExtendToMax, TDateTime FinalTimestamp);
    virtual void ClosePlaybackSession() {}
    virtual void GetPlaybackTimelineData(bool IdentifyFrameType);
    virtual void GetPlaybackBookmarkData() {}
    virtual void GetFrame(std::int32_t RequestID, std::int64_t Index);
    virtual void GetFrameMetadata(std::int32_t RequestID, std::int64_t Index);
    virtual void GetFrameIndexMetadata(std::int32_t RequestID, TDateTime Timestamp,
                                       TPlaybackRecordLocateMethod Method, bool KeyFrameOnly);
    virtual void GetNextKeyFrameIndex(std::int32_t RequestID, std::int64_t Index,
                                      TPlaybackRecordLocateMethod Method);
    virtual void GetSnapshot(std::int32_t RequestID, TDateTime Timestamp, std::int32_t Width,
                             std::int32_t Height);
    virtual void StartMotionSearch(const QString& Areas, const TPlaybackMotionSearchConfigData& Data);
    virtual void StopMotionSearch() {}

    // Disconnect (virtual), then copies Data. The local driver reads Address as the camera folder.
    void SetConnectionData(const TServerConnectionData& Data);
    const TServerConnectionData& ConnectionData() const { return connectionData_; }
    // The host part of ConnectionData.Address read as a URL.
    QString GetServerHost() const;

    // A new ID in 0..2147483646 that is not pending; it becomes pending.
    std::int32_t GetNewRequestID();
    // Forgets a pending ID; an answer may still arrive, and the layers ignore it.
    void CancelRequestID(std::int32_t RequestID);
    bool IsRequestPending(std::int32_t RequestID) const;
    int PendingRequestCount() const;

    // Sets all 25 handlers to none. Concrete drivers call it first in their destructors.
    void ClearEvents();

    bool Connected() const { return connected_; }
    bool SessionOpen() const { return sessionOpen_; }
    const QString& EncryptionKey() const { return encryptionKey_; }
    const TPlaybackSessionInfo& SessionInfo() const { return sessionInfo_; }

    // Kept for the layer above, read and written by it.
    QString Server;

    // The frame answers' handlers; with the session handlers of the base, the 25 handlers of the
    // driver's events (owner thread).
    TPlaybackFrameReceivedEvent OnPlaybackFrameReceived;
    TPlaybackFrameMetadataReceivedEvent OnPlaybackFrameMetadataReceived;
    TPlaybackFrameMetadataReceivedEvent OnPlaybackFrameIndexMetadataReceived;
    TPlaybackKeyFrameIndexReceivedEvent OnPlaybackKeyFrameIndexReceived;
    TPlaybackSnapshotReceivedEvent OnPlaybackSnapshotReceived;

    // Raising events: callable on any thread, returns at once (see contract 2 to 4).
    void ConnectingEvent();
    void ConnectEvent();
    void DisconnectEvent();
    void ConnectionErrorEvent(std::int32_t ErrorCode, const QString& ErrorText);
    void LoginOKEvent();
    void LoginErrorEvent(std::uint8_t Code);
    void PlaybackSessionOpenedEvent();
    void PlaybackSessionUpdatedEvent();
    void PlaybackSessionClosedEvent();
    void PlaybackTimelineDataEvent(std::unique_ptr<TPlaybackTimelineData> Data);
    void PlaybackTimelineDataSearchProgressEvent(std::int32_t Progress);
    void PlaybackTimelineDataSearchEndedEvent();
    void PlaybackMotionSearchDataEvent(const TPlaybackMotionSearchData& Data);
    void PlaybackMotionSearchProgressEvent(const TPlaybackMotionSearchProgress& Progress);
    void PlaybackMotionSearchErrorEvent(std::uint8_t Code);
    void PlaybackMotionSearchEndedEvent();
    void PlaybackFrameReceivedEvent(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                    const TPlaybackMetadata& Metadata, const QByteArray& Data);
    void PlaybackFrameMetadataReceivedEvent(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                            const TPlaybackMetadata& Metadata);
    void PlaybackFrameIndexMetadataReceivedEvent(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                                 const TPlaybackMetadata& Metadata);
    void PlaybackKeyFrameIndexReceivedEvent(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                            std::int64_t KeyFrameIndex);
    void PlaybackSnapshotReceivedEvent(TPlaybackSessionSnapshotErrorCode ErrorCode, std::int32_t RequestID,
                                       TDateTime Timestamp, const QByteArray& Data);
    // pmdSynchronous waits until the handler has returned (at once on the owner thread).
    void PlaybackMsgEvent(TPlaybackMsgType MsgType, const QString& Msg,
                          TPlaybackMsgDelivery Delivery = TPlaybackMsgDelivery::pmdPost);
    void PlaybackImageFiltersEvent(const TCameraDataImage& Image);
    void PlaybackPrivacyMaskEvent(const TCameraDataPrivacyMask& PrivacyMask);
    void PlaybackBookmarkEvent(const TSerializableBookmarkDataList& List);

protected:
    // Owner thread only, and only by concrete drivers.
    TPlaybackSessionInfo& MutableSessionInfo() { return sessionInfo_; }
    void StoreEncryptionKey(const QString& Key) { encryptionKey_ = Key; }
    // Runs Proc on the owner thread after every event raised before it (any thread).
    void PostToOwner(std::function<void()> Proc);

private:
    void Raise(std::function<void()> Delivery);
    // Raises the event of that handler member with copies of the arguments.
    template <auto Handler, typename... TArgs>
    void RaiseTo(TArgs... Args);
    // Owner thread: calls the handler member when one is set.
    template <auto Handler, typename... TArgs>
    void Deliver(const TArgs&... Args);
    void ReleaseRequestID(std::int32_t RequestID);

    std::unique_ptr<TDeferredExecute> executor_;
    TServerConnectionData connectionData_;
    bool connected_ = false;
    bool sessionOpen_ = false;
    QString encryptionKey_;
    TPlaybackSessionInfo sessionInfo_;

    // The following fields are protected by pendingLock_.
    mutable std::mutex pendingLock_;
    mutable TIntegerList pendingRequests_; // its reads sort lazily
    std::mt19937 requestIdGenerator_;
};

// A new driver of that type: pdLocal the local driver, other types the driver registered for
// them; null for pdNone and any type without a driver. The server driver lives in a component of
// its own, which registers its creator at start-up.
std::unique_ptr<TPlaybackCommDriver> CreatePlaybackCommDriver(TPlaybackCommDriverType DriverType);
using TPlaybackCommDriverCreator = std::function<std::unique_ptr<TPlaybackCommDriver>()>;
// Owner thread (start-up); an empty creator removes the registration.
void RegisterPlaybackCommDriverCreator(TPlaybackCommDriverType DriverType,
                                       TPlaybackCommDriverCreator Creator);
