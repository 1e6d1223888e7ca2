/*
 * Keeps a copy of the bookmark list the driver reports and filters it by period into a per-camera
 * export file; it also hands out snapshot requesters and routes each answer back by request ID.
 * Layer and requester point at each other without ownership, so whichever dies first must unhook
 * itself from the other. An answer is matched against PendingRequestID alone.
 */
#include "playback/pipeline/PlaybackBookmarkLayer.h"

#include "foundation/fs/SafePath.h"

#include <algorithm>

bool BookmarkTouchesPeriod(TDateTime Start, TDateTime End, TDateTime InitialTime, TDateTime FinalTime) {
    if (Start == End)
        return InitialTime <= Start && End <= FinalTime;
    // Both bounds count as inside. An end of -1.0 is never within an ordinary period, so such a
    // bookmark counts by its start only.
    const auto within = [&](TDateTime t) { return InitialTime <= t && t <= FinalTime; };
    return within(Start) || within(End) || (Start <= InitialTime && FinalTime <= End);
}

void TPlaybackBookmarkLayer::DoPlaybackBookmark(const TSerializableBookmarkDataList& List) {
    // Stored before the base call, so whatever that call sets off already finds the new list in
    // Bookmarks.
    Bookmarks.Assign(&List);
    TPlaybackTransportLayer::DoPlaybackBookmark(List);
}

bool TPlaybackBookmarkLayer::ExportBookmarks(const QString& Folder, TDateTime InitialTime,
                                             TDateTime FinalTime) {
    // This counts the reported bookmarks, not the matching ones: if none touches the period, a
    // file without bookmarks is still written.
    if (Bookmarks.Count() == 0)
        return true;
    TBookmarkExportFile file;
    for (const TBookmarkData& bookmark : Bookmarks) {
        if (BookmarkTouchesPeriod(bookmark.Bookmark.StartDate, bookmark.Bookmark.EndDate, InitialTime,
                                  FinalTime))
            file.AddBookmark(bookmark);
    }
    // The camera name comes from the recordings: it may hold delimiters or "..".
    const QString path = PathInsideRoot(Folder, Camera + QStringLiteral(".bkm"));
    return !path.isEmpty() && file.SaveToFile(path);
}

TPlaybackSnapshotLayer::~TPlaybackSnapshotLayer() {
    // Without this, a requester that outlives the layer would call RemoveRequester on a destroyed
    // object.
    DetachRequesters();
}

std::unique_ptr<TPlaybackSnapshotRequester> TPlaybackSnapshotLayer::NewSnapshotRequester() {
    auto requester = std::make_unique<TPlaybackSnapshotRequester>();
    requester->layer_ = this;
    requesters_.push_back(requester.get());
    return requester;
}

void TPlaybackSnapshotLayer::RemoveRequester(TPlaybackSnapshotRequester* Requester) {
    requesters_.erase(std::remove(requesters_.begin(), requesters_.end(), Requester), requesters_.end());
}

bool TPlaybackSnapshotLayer::RequestSnapshot(TPlaybackSnapshotRequester*, TDateTime Timestamp,
                                             std::int32_t Width, std::int32_t Height,
                                             std::int32_t& RequestID) {
    if (!IsSessionOpened())
        return false;
    // The ID reaches the requester through the reference before the request goes out, so even an
    // answer given inside GetSnapshot would match.
    RequestID = GetNewRequestID();
    GetSnapshot(RequestID, Timestamp, Width, Height);
    return true;
}

void TPlaybackSnapshotLayer::ClearPendingSnapshots() {
    GetSnapshot(-1, -1.0, -1, -1);
}

void TPlaybackSnapshotLayer::DoPlaybackSnapshotReceived(TPlaybackSessionSnapshotErrorCode ErrorCode,
                                                        std::int32_t RequestID, TDateTime Timestamp,
                                                        const QByteArray& Data) {
    // A handler may free its own or another requester: walk a copy and check each is still there.
    const std::vector<TPlaybackSnapshotRequester*> requesters = requesters_;
    for (TPlaybackSnapshotRequester* requester : requesters) {
        // The search must come first: a requester freed by an earlier handler is no longer in
        // requesters_, and its pointer must not be read.
        if (std::find(requesters_.begin(), requesters_.end(), requester) == requesters_.end() ||
            requester->PendingRequestID != RequestID)
            continue;
        // Cleared before the handler runs, so a handler that calls GetSnapshot again keeps the new
        // ID.
        requester->PendingRequestID = -1;
        if (requester->OnSnapshot)
            requester->OnSnapshot(requester, ErrorCode, Timestamp, Data);
    }
}

void TPlaybackSnapshotLayer::DetachRequesters() {
    for (TPlaybackSnapshotRequester* requester : requesters_)
        requester->layer_ = nullptr;
    requesters_.clear();
}

TPlaybackSnapshotRequester::~TPlaybackSnapshotRequester() {
    if (layer_)
        layer_->RemoveRequester(this);
}

bool TPlaybackSnapshotRequester::GetSnapshot(TDateTime Timestamp, std::int32_t Width, std::int32_t Height) {
    // Reset first, so that after a refused request the answer to an earlier one no longer matches.
    PendingRequestID = -1;
    return layer_ && layer_->RequestSnapshot(this, Timestamp, Width, Height, PendingRequestID);
}
