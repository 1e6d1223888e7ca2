// TPlaybackBookmarkLayer keeps the bookmarks the driver last reported for the camera and writes
// those that touch an exported period into the export's bookmark file. TPlaybackSnapshotLayer lets
// any number of clients take still pictures (JPEG) of the recording, each through its own
// TPlaybackSnapshotRequester, which receives the answers to its own requests only.
//
// Contract:
//  1. Main thread only, like every stage (see TPlaybackTransportLayer).
//  2. ExportBookmarks writes nothing and gives true when no bookmark was ever reported. The file
//     is named after the camera through the shared path sanitiser and must resolve inside the
//     export folder; a name that does not, or a file that cannot be written, gives false.
//  3. A requester belongs to its client, who frees it; it may outlive the layer, and then answers
//     false to every request. Requesting without an open session answers false and sends nothing.
#pragma once

#include "playback/pipeline/PlaybackTransportLayer.h"

#include <functional>
#include <vector>

class TPlaybackBookmarkLayer : public TPlaybackTransportLayer {
public:
    // Writes "<Camera>.bkm" into Folder with every bookmark that touches InitialTime..FinalTime.
    bool ExportBookmarks(const QString& Folder, TDateTime InitialTime, TDateTime FinalTime);

    TSerializableBookmarkDataList Bookmarks;

protected:
    void DoPlaybackBookmark(const TSerializableBookmarkDataList& List) override;
};

// Whether a bookmark from Start to End belongs to an export of InitialTime..FinalTime: a bookmark
// of one instant when it lies in the period, a span when it starts or ends in it or covers it.
bool BookmarkTouchesPeriod(TDateTime Start, TDateTime End, TDateTime InitialTime, TDateTime FinalTime);

class TPlaybackSnapshotRequester;

class TPlaybackSnapshotLayer : public TPlaybackBookmarkLayer {
public:
    ~TPlaybackSnapshotLayer() override;

    // A new requester bound to this layer; the caller owns it.
    std::unique_ptr<TPlaybackSnapshotRequester> NewSnapshotRequester();
    void RemoveRequester(TPlaybackSnapshotRequester* Requester);
    // False without an open session; otherwise asks the driver under a new ID.
    bool RequestSnapshot(TPlaybackSnapshotRequester* Sender, TDateTime Timestamp, std::int32_t Width,
                         std::int32_t Height, std::int32_t& RequestID);
    // Asks the driver to drop every snapshot job still pending.
    void ClearPendingSnapshots();

protected:
    void DoPlaybackSnapshotReceived(TPlaybackSessionSnapshotErrorCode ErrorCode, std::int32_t RequestID,
                                    TDateTime Timestamp, const QByteArray& Data) override;

private:
    void DetachRequesters();

    std::vector<TPlaybackSnapshotRequester*> requesters_; // not owned
};

using TPlaybackSnapshotEvent =
    std::function<void(TPlaybackSnapshotRequester* Sender, TPlaybackSessionSnapshotErrorCode ErrorCode,
                       TDateTime Timestamp, const QByteArray& Data)>;

class TPlaybackSnapshotRequester {
public:
    TPlaybackSnapshotRequester() = default;
    // Tells the layer (when it still lives) to forget this requester.
    ~TPlaybackSnapshotRequester();
    TPlaybackSnapshotRequester(const TPlaybackSnapshotRequester&) = delete;
    TPlaybackSnapshotRequester& operator=(const TPlaybackSnapshotRequester&) = delete;

    // Replaces the request in flight: only the answer to the newest request is delivered.
    bool GetSnapshot(TDateTime Timestamp, std::int32_t Width, std::int32_t Height);

    std::int32_t PendingRequestID = -1;
    TPlaybackSnapshotEvent OnSnapshot;

private:
    friend class TPlaybackSnapshotLayer;
    TPlaybackSnapshotLayer* layer_ = nullptr;
};
