/*
 * Serves frames from a sorted window and tops that window up from the driver. A miss parks the
 * caller in waitingRequests_ and sends a read-ahead request under an ID of its own; its answer is
 * stored, lets FillBuffer ask for more, and is then replayed to the parked callers.
 * requestedFrames_ keeps a frame in flight from being asked for twice. Because answering a caller
 * may re-enter the stage, entries are removed before the caller is told.
 */
#include "playback/pipeline/PlaybackBufferingLayer.h"

#include "foundation/config/Config.h"
#include "foundation/util/LibraryProcs.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr std::int32_t DefaultBufferSize = 100;
std::atomic<std::int32_t> bufferSize{DefaultBufferSize};

// The constant exists for the side effect of its initialiser, which registers the reader during
// static initialisation. Until that reader runs, BufferSize gives 100.
const bool kPlaybackBufferingLayerRegistered = [] {
    RegisterLibraryInitProc(&ReadBufferSize);
    return true;
}();

} // namespace

std::int32_t BufferSize() {
    return bufferSize.load();
}

void SetBufferSize(std::int32_t Size) {
    // The lower bound of 1 leaves room for the current frame. A setting of 0 becomes 1 and 5000
    // becomes 1000.
    bufferSize.store(std::clamp(Size, 1, 1000));
}

void ReadBufferSize() {
    SetBufferSize(ReadRegistryIntegerAt(HKEY_CURRENT_USER, QStringLiteral("Software\\Kestrova\\Playback"),
                                        QStringLiteral("BufferSize"), DefaultBufferSize));
}

int TPlaybackDataBuffer::Compare(const TPlaybackData& A, const TPlaybackData& B) const {
    // Compared rather than subtracted, since the difference of two 64-bit frame numbers may not
    // fit the int result.
    return A.Metadata.FrameNum < B.Metadata.FrameNum ? -1
                                                     : (A.Metadata.FrameNum > B.Metadata.FrameNum ? 1 : 0);
}

int TPlaybackDataBuffer::Add(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata,
                             const QByteArray& Data) {
    return Add(TPlaybackData{ErrorCode, Metadata, Data});
}

int TPlaybackDataBuffer::Locate(std::int64_t Index) const {
    // A probe with only the frame number set is enough, as Compare reads nothing else.
    TPlaybackData wanted;
    wanted.Metadata.FrameNum = Index;
    return BinarySearch(
        wanted, [this](const TPlaybackData& a, const TPlaybackData& b) { return Compare(a, b); }, bsExact);
}

void TPlaybackBufferingLayer::RequestReadAhead(std::int64_t Index) {
    if (requestedFrames_.Localizar(Index) >= 0)
        return;
    // Both lists are filled before the request goes out, so an answer would be recognised even if
    // it came inside the call.
    requestedFrames_.Add(Index);
    const std::int32_t id = GetNewRequestID();
    readAheadRequests_.AddRequest(id);
    // The driver itself: the window's own requests must not come back into this stage.
    TPlaybackTransportLayer::GetFrame(id, Index);
}

void TPlaybackBufferingLayer::StoreFrame(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata,
                                         const QByteArray& Data) {
    if (buffer_.Locate(Metadata.FrameNum) < 0)
        buffer_.Add(ErrorCode, Metadata, Data);
    // This also drops stragglers: after a jump from 10 to 500, a late frame 12 is stored, frame
    // 500 is not found, and the window is emptied again.
    FillBuffer();
}

void TPlaybackBufferingLayer::GetFrame(std::int32_t RequestID, std::int64_t Index) {
    if (!BufferingEnabled) {
        TPlaybackSnapshotLayer::GetFrame(RequestID, Index);
        return;
    }
    // Asking for the same frame again keeps the direction. The index starts at -1, so a first
    // request for frame 0 counts as forward.
    if (Index > currentIndex_)
        direction_ = pdForward;
    else if (Index < currentIndex_)
        direction_ = pdBackward;
    currentIndex_ = Index;
    const int position = buffer_.Locate(Index);
    if (position < 0) {
        waitingRequests_.Add(RequestID, Index);
        RequestReadAhead(Index);
        return;
    }
    CancelRequestID(RequestID);
    // A copy: the answer may re-enter this stage and change the window.
    const TPlaybackData stored = buffer_.GetItem(position);
    DoPlaybackFrameReceived(stored.ErrorCode, RequestID, stored.Metadata, stored.Data);
    // Runs after the answer and reads the current frame anew, so a caller that asked for another
    // frame meanwhile steers the refill.
    FillBuffer();
}

void TPlaybackBufferingLayer::GetFrameMetadata(std::int32_t RequestID, std::int64_t Index) {
    // A metadata request leaves the current frame and the direction alone; a miss goes straight to
    // the driver's path instead of waiting for the window.
    const int position = BufferingEnabled ? buffer_.Locate(Index) : -1;
    if (position < 0) {
        TPlaybackSnapshotLayer::GetFrameMetadata(RequestID, Index);
        return;
    }
    CancelRequestID(RequestID);
    const TPlaybackData stored = buffer_.GetItem(position);
    DoPlaybackFrameMetadataReceived(stored.ErrorCode, RequestID, stored.Metadata);
}

void TPlaybackBufferingLayer::DoPlaybackFrameReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                                      const TPlaybackMetadata& Metadata,
                                                      const QByteArray& Data) {
    TProcessRequestResult result = prOK;
    if (!readAheadRequests_.ProcessRequest(RequestID, result)) {
        TPlaybackSnapshotLayer::DoPlaybackFrameReceived(ErrorCode, RequestID, Metadata, Data);
        return;
    }
    requestedFrames_.Remove(Metadata.FrameNum);
    // ResetWindow cancelled this request, so its frame is neither stored nor delivered.
    if (result == prCancelled)
        return;
    // Class 1 answers carry no frame. Storing is skipped together with its FillBuffer call, which
    // would at once ask again for a current frame that keeps failing.
    if (ClassifyPlaybackErrorCode(ErrorCode) != 1)
        StoreFrame(ErrorCode, Metadata, Data);
    // Walking from the end keeps the remaining positions valid after a deletion.
    for (int i = waitingRequests_.Count() - 1; i >= 0; --i) {
        if (i >= waitingRequests_.Count())
            continue; // an answer above re-entered and took waiting requests away
        const TPlaybackRequestData waiting = waitingRequests_.GetItem(i);
        if (waiting.FrameIndex != Metadata.FrameNum)
            continue;
        waitingRequests_.Delete(i);
        CancelRequestID(waiting.RequestID);
        DoPlaybackFrameReceived(ErrorCode, waiting.RequestID, Metadata, Data);
    }
}

void TPlaybackBufferingLayer::FillBuffer() {
    const int position = buffer_.Locate(currentIndex_);
    if (position < 0) {
        buffer_.Clear();
        RequestReadAhead(currentIndex_);
        return;
    }
    const std::int64_t size = BufferSize();
    if (direction_ == pdForward) {
        // Frames behind the current one go first. With size 5, stepping from 20 to 21 turns 20..24
        // into 21..24; one is missing, so frame 25 is requested.
        for (int i = 0; i < position; ++i)
            buffer_.Delete(0);
        if (buffer_.Count() > size)
            return;
        const std::int64_t missing = size - buffer_.Count();
        const std::int64_t recordCount = GetPlaybackSessionInfo().RecordCount;
        const std::int64_t last = buffer_.GetItem(buffer_.Count() - 1).Metadata.FrameNum;
        // Frames still in flight count as missing too, but RequestReadAhead skips them.
        for (std::int64_t i = 1; i <= missing && last + i < recordCount; ++i)
            RequestReadAhead(last + i);
        return;
    }
    // The mirror case: everything after the current frame goes, and requests run down to frame 0.
    while (buffer_.Count() > position + 1)
        buffer_.Delete(buffer_.Count() - 1);
    if (buffer_.Count() > size)
        return;
    const std::int64_t missing = size - buffer_.Count();
    const std::int64_t first = buffer_.GetItem(0).Metadata.FrameNum;
    for (std::int64_t i = 1; i <= missing && first - i >= 0; ++i)
        RequestReadAhead(first - i);
}

void TPlaybackBufferingLayer::ResetWindow() {
    buffer_.Clear();
    requestedFrames_.Clear();
    // The active IDs are withdrawn at the driver before the list that holds them is cancelled.
    for (int i = 0; i < readAheadRequests_.ActiveRequests.Count(); ++i)
        CancelRequestID(*readAheadRequests_.ActiveRequests.Items(i));
    readAheadRequests_.CancelRequests();
    currentIndex_ = -1;
    direction_ = pdForward;
    // The frames they wait for will never arrive: the callers hear so instead of waiting forever.
    while (waitingRequests_.Count() > 0) {
        const TPlaybackRequestData waiting = waitingRequests_.GetItem(0);
        waitingRequests_.Delete(0);
        CancelRequestID(waiting.RequestID);
        TPlaybackMetadata metadata;
        metadata.Clear();
        metadata.FrameNum = waiting.FrameIndex;
        DoPlaybackFrameReceived(peSessionNotOpened, waiting.RequestID, metadata, QByteArray());
    }
}

void TPlaybackBufferingLayer::DoPlaybackSessionOpened() {
    // Resetting before the base call keeps requests made in response to the opening from being
    // wiped.
    ResetWindow();
    TPlaybackSnapshotLayer::DoPlaybackSessionOpened();
}

void TPlaybackBufferingLayer::DoPlaybackSessionClosed() {
    ResetWindow();
    TPlaybackSnapshotLayer::DoPlaybackSessionClosed();
}
