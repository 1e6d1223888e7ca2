// TPlaybackTransportLayer: the base of the playback pipeline of one camera and one media kind. It
// owns the comm driver, forwards requests to it and turns the driver's 25 events into 25 virtual
// operations (the Do... slots), so that each later stage sees driver events by overriding them.
//
// Contract:
//  1. Ownership and thread: the layer belongs to the thread that creates it (the main thread,
//     which runs a Qt event loop) and is destroyed there. Create it, and every stage derived from
//     it, with NewSharedWndObject<T>(). It owns its driver; changing the driver type frees the old
//     driver with its session, and the old driver's undelivered events are dropped.
//  2. Every driver event reaches the most derived override of its slot, on the owner thread. An
//     override that does not consume an event calls the inherited slot; what reaches this base is
//     fired to the player's handler (connection, session, timeline, motion-search, message,
//     filter, privacy-mask and bookmark events) or dropped (frame, metadata, key-frame and
//     snapshot answers, which belong to the stages above).
//  3. Requests without a driver raise Exception "Driver not specified", except GetNewRequestID
//     (gives -1) and the queries and setters, which answer as if nothing were there or do nothing.
//     Exceptions raised by the driver pass to the caller.
//  4. Timeline data and bookmark lists given to handlers are valid for the call only: the driver
//     frees them after delivery, so a handler copies what it keeps.
#pragma once

#include "foundation/threads/SharedHandle.h"
#include "foundation/util/DUID.h"
#include "media/camera/CameraConnection.h"
#include "playback/drivers/PlaybackCommDriver.h"
#include "playback/pipeline/PlaybackRequests.h"

#include <QString>
#include <cstdint>
#include <memory>

// The player's handlers are the session handlers of the base, fired with the layer as sender.
class TPlaybackTransportLayer : public TSharedWndObject, public TPlaybackSessionHandlers {
public:
    TPlaybackTransportLayer();
    ~TPlaybackTransportLayer() override;

    // Frame requests; the answer arrives later through DoPlaybackFrameReceived or
    // DoPlaybackFrameMetadataReceived with the same RequestID.
    virtual void GetFrame(std::int32_t RequestID, std::int64_t Index);
    virtual void GetFrameMetadata(std::int32_t RequestID, std::int64_t Index);

    virtual void Connect();
    virtual void Disconnect();
    virtual void OpenPlaybackSession(const TPlaybackSessionData& Data);
    virtual void ExtendPlaybackSession(bool ExtendToMax, TDateTime FinalTimestamp);
    virtual void ClosePlaybackSession();
    virtual void StartMotionSearch(const QString& Areas, const TPlaybackMotionSearchConfigData& Data);
    virtual void StopMotionSearch();

    void GetPlaybackTimelineData(bool IdentifyFrameType);
    void GetPlaybackBookmarkData();
    void GetFrameIndexMetadata(std::int32_t RequestID, TDateTime Timestamp,
                               TPlaybackRecordLocateMethod Method, bool KeyFrameOnly);
    void GetNextKeyFrameIndex(std::int32_t RequestID, std::int64_t Index, TPlaybackRecordLocateMethod Method);
    void GetSnapshot(std::int32_t RequestID, TDateTime Timestamp, std::int32_t Width, std::int32_t Height);

    // Frees the current driver and creates one of the new type (none for pdNone), hands it the
    // connection data and encryption key and points its handlers at this layer.
    void SetDriverType(TPlaybackCommDriverType DriverType);
    TPlaybackCommDriverType GetDriverType() const { return driverType_; }
    void SetConnectionData(const TServerConnectionData& Data);
    const TServerConnectionData& GetConnectionData() const { return connectionData_; }
    void SetEncryptionKey(const QString& Key);
    const QString& GetEncryptionKey() const { return encryptionKey_; }
    // The driver's Server; set it after the driver type (without a driver it is lost).
    QString GetServer() const;
    void SetServer(const QString& S);
    bool IsConnected() const;
    bool IsSessionOpened() const;
    // A copy of the driver's session description; without a driver a cleared one with
    // RecordCount -1.
    TPlaybackSessionInfo GetPlaybackSessionInfo() const;
    std::int32_t GetNewRequestID();
    void CancelRequestID(std::int32_t RequestID);
    TPlaybackCommDriver* Driver() const { return driver_.get(); }

    TDUID CameraID;
    QString Camera;
    QString Description;

protected:
    // One slot per driver event (see the contract).
    virtual void DoConnecting();
    virtual void DoConnect();
    virtual void DoDisconnect();
    virtual void DoConnectionError(std::int32_t ErrorCode, const QString& ErrorText);
    virtual void DoLoginOK();
    virtual void DoLoginError(std::uint8_t Code);
    virtual void DoPlaybackSessionOpened();
    virtual void DoPlaybackSessionUpdated();
    virtual void DoPlaybackSessionClosed();
    virtual void DoPlaybackTimelineData(const TPlaybackTimelineData& Data);
    virtual void DoPlaybackTimelineDataSearchProgress(std::int32_t Progress);
    virtual void DoPlaybackTimelineDataSearchEnded();
    virtual void DoPlaybackMotionSearchData(const TPlaybackMotionSearchData& Data);
    virtual void DoPlaybackMotionSearchProgress(const TPlaybackMotionSearchProgress& Progress);
    virtual void DoPlaybackMotionSearchError(std::uint8_t Code);
    virtual void DoPlaybackMotionSearchEnded();
    virtual void DoPlaybackFrameReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                         const TPlaybackMetadata& Metadata, const QByteArray& Data);
    virtual void DoPlaybackFrameMetadataReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                                 const TPlaybackMetadata& Metadata);
    virtual void DoPlaybackFrameIndexMetadataReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                                      const TPlaybackMetadata& Metadata);
    virtual void DoPlaybackKeyFrameIndexReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                                 std::int64_t KeyFrameIndex);
    virtual void DoPlaybackSnapshotReceived(TPlaybackSessionSnapshotErrorCode ErrorCode,
                                            std::int32_t RequestID, TDateTime Timestamp,
                                            const QByteArray& Data);
    virtual void DoPlaybackMsg(TPlaybackMsgType MsgType, const QString& Msg);
    virtual void DoPlaybackImageFilters(const TCameraDataImage& Image);
    virtual void DoPlaybackPrivacyMask(const TCameraDataPrivacyMask& PrivacyMask);
    virtual void DoPlaybackBookmark(const TSerializableBookmarkDataList& List);

    // The driver, raising "Driver not specified" without one.
    TPlaybackCommDriver& RequireDriver() const;

private:
    void HookDriver();
    // The driver's handlers: each drops the sender and calls its slot.
    void HookConnecting(TObject*) { DoConnecting(); }
    void HookConnect(TObject*) { DoConnect(); }
    void HookDisconnect(TObject*) { DoDisconnect(); }
    void HookConnectionError(TObject*, std::int32_t ErrorCode, const QString& ErrorText) {
        DoConnectionError(ErrorCode, ErrorText);
    }
    void HookLoginOK(TObject*) { DoLoginOK(); }
    void HookLoginError(TObject*, std::uint8_t Code) { DoLoginError(Code); }
    void HookPlaybackSessionOpened(TObject*) { DoPlaybackSessionOpened(); }
    void HookPlaybackSessionUpdated(TObject*) { DoPlaybackSessionUpdated(); }
    void HookPlaybackSessionClosed(TObject*) { DoPlaybackSessionClosed(); }
    void HookPlaybackTimelineData(TObject*, const TPlaybackTimelineData& Data) {
        DoPlaybackTimelineData(Data);
    }
    void HookPlaybackTimelineDataSearchProgress(TObject*, std::int32_t Progress) {
        DoPlaybackTimelineDataSearchProgress(Progress);
    }
    void HookPlaybackTimelineDataSearchEnded(TObject*) { DoPlaybackTimelineDataSearchEnded(); }
    void HookPlaybackMotionSearchData(TObject*, const TPlaybackMotionSearchData& Data) {
        DoPlaybackMotionSearchData(Data);
    }
    void HookPlaybackMotionSearchProgress(TObject*, const TPlaybackMotionSearchProgress& Progress) {
        DoPlaybackMotionSearchProgress(Progress);
    }
    void HookPlaybackMotionSearchError(TObject*, std::uint8_t Code) { DoPlaybackMotionSearchError(Code); }
    void HookPlaybackMotionSearchEnded(TObject*) { DoPlaybackMotionSearchEnded(); }
    void HookPlaybackFrameReceived(TObject*, TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                   const TPlaybackMetadata& Metadata, const QByteArray& Data) {
        DoPlaybackFrameReceived(ErrorCode, RequestID, Metadata, Data);
    }
    void HookPlaybackFrameMetadataReceived(TObject*, TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                           const TPlaybackMetadata& Metadata) {
        DoPlaybackFrameMetadataReceived(ErrorCode, RequestID, Metadata);
    }
    void HookPlaybackFrameIndexMetadataReceived(TObject*, TPlaybackErrorCode ErrorCode,
                                                std::int32_t RequestID, const TPlaybackMetadata& Metadata) {
        DoPlaybackFrameIndexMetadataReceived(ErrorCode, RequestID, Metadata);
    }
    void HookPlaybackKeyFrameIndexReceived(TObject*, TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                           std::int64_t KeyFrameIndex) {
        DoPlaybackKeyFrameIndexReceived(ErrorCode, RequestID, KeyFrameIndex);
    }
    void HookPlaybackSnapshotReceived(TObject*, TPlaybackSessionSnapshotErrorCode ErrorCode,
                                      std::int32_t RequestID, TDateTime Timestamp, const QByteArray& Data) {
        DoPlaybackSnapshotReceived(ErrorCode, RequestID, Timestamp, Data);
    }
    void HookPlaybackMsg(TObject*, TPlaybackMsgType MsgType, const QString& Msg) {
        DoPlaybackMsg(MsgType, Msg);
    }
    void HookPlaybackImageFilters(TObject*, const TCameraDataImage& Image) { DoPlaybackImageFilters(Image); }
    void HookPlaybackPrivacyMask(TObject*, const TCameraDataPrivacyMask& PrivacyMask) {
        DoPlaybackPrivacyMask(PrivacyMask);
    }
    void HookPlaybackBookmark(TObject*, const TSerializableBookmarkDataList& List) {
        DoPlaybackBookmark(List);
    }

    TServerConnectionData connectionData_;
    std::unique_ptr<TPlaybackCommDriver> driver_;
    TPlaybackCommDriverType driverType_ = pdNone;
    QString encryptionKey_;
};
