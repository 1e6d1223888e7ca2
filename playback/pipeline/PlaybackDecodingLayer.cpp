#include "playback/pipeline/PlaybackDecodingLayer.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/LibraryProcs.h"
#include "media/frames/MediaFrame.h"

#include <algorithm>
#include <thread>

namespace {

std::unique_ptr<TWorkerThreadsScheduler> playbackScheduler;

const bool registered = [] {
    RegisterLibraryInitProc(&CreatePlaybackScheduler);
    RegisterLibraryFinalizeProc(&FreePlaybackScheduler);
    return true;
}();

} // namespace

void CreatePlaybackScheduler() {
    if (playbackScheduler)
        return;
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    playbackScheduler =
        std::make_unique<TWorkerThreadsScheduler>(processors, tpNormal, QStringLiteral("Playback Scheduler"));
}

void FreePlaybackScheduler() {
    playbackScheduler.reset();
}

TWorkerThreadsScheduler* PlaybackScheduler() {
    return playbackScheduler.get();
}

TPlaybackDecodingLayer::TPlaybackDecodingLayer()
    : decodeJob_(std::make_unique<TWorkerThread>(PlaybackScheduler())), channel_(NewChannel()) {
    decodeJob_->OnExecute = TNotifyEvent::Of<&TPlaybackDecodingLayer::DecodeNext>(this);
    channel_->OnFrame = [this](TPlaybackSequencedChannel* sender, TPlaybackErrorCode errorCode,
                               const TPlaybackMetadata& metadata, const QByteArray& data) {
        ChannelFrameReceived(sender, errorCode, metadata, data);
    };
}

TPlaybackDecodingLayer::~TPlaybackDecodingLayer() {
    ReleaseChannel(channel_);
    // Waits out a running pass, which may still queue the job again; the decoders and the cache
    // go after it.
    decodeJob_->Terminate();
    decodeJob_.reset();
}

void TPlaybackDecodingLayer::RegisterMessages(TMessageArray& Messages) {
    Messages.push_back(&decodeResultMsg_);
    TPlaybackSequencedTransportLayer::RegisterMessages(Messages);
}

bool TPlaybackDecodingLayer::HandleMessage(TMessage& Msg) {
    if (Msg.Msg != decodeResultMsg_)
        return TPlaybackSequencedTransportLayer::HandleMessage(Msg);
    DecodeResultMessage();
    return true;
}

void TPlaybackDecodingLayer::RequestFrame(TPlaybackDirection Direction, std::int64_t Index) {
    const TMediaKind kind = GetPlaybackSessionInfo().Data.MediaKind;
    mediaKind_.store(kind);
    TPlaybackMetadata served;
    bool hit = false;
    {
        // Held while the picture is looked up and drawn, so the decode job cannot change the cache
        // meanwhile; not while the answer is reported, whose handler may ask for the next frame.
        TPlaybackDecodedBuffer::TGuard cache(decodedBuffer_);
        // The cache serves backward play only.
        if (Direction == pdForward && decodedBuffer_.GetCount() > 0)
            decodedBuffer_.Clear();
        const PPlaybackDecodingRecord record =
            kind == mkAudio || kind == mkMetadata ? nullptr : decodedBuffer_.Locate(Index);
        if (record) {
            TLockableFastDIB* output = outputBitmap_.load();
            if (!output)
                throw Exception(QStringLiteral("Output bitmap not assigned"));
            served = record->Data;
            hit = true;
            // A decoder that holds pictures back shows a key frame's picture only later: the
            // picture on screen stays until then.
            const bool keepPicture = decodingLatency_.load() > 0 && pendingDirection_.load() == pdBackward &&
                                     IsVideoKeyFrame(record->Data.VideoFrameType());
            if (!keepPicture) {
                TLockableFastDIB::TGuard guard(*output);
                CopyDIB(record->Bitmap, *output);
                frameData_ = record->FrameData;
            }
        }
    }
    if (hit) {
        DoFrameDecoded(peNone, served);
        return;
    }
    pendingFrameIndex_ = Index;
    pendingDirection_.store(Direction);
    channel_->GetSequencedFrame(Index, Direction);
}

int TPlaybackDecodingLayer::QueuedFrameCount() {
    std::lock_guard guard(queueLock_);
    return int(decodeQueue_.size());
}

void TPlaybackDecodingLayer::ClearPendingRequest() {
    pendingFrameIndex_ = -1;
    // No further frame of the request may reach the decoder once the queued ones are gone.
    channel_->CancelCurrentRequests();
    bool dropped = false;
    {
        std::lock_guard guard(queueLock_);
        dropped = !decodeQueue_.empty();
        decodeQueue_.clear();
    }
    if (dropped)
        channel_->ForgetLastFrame();
}

void TPlaybackDecodingLayer::DoFrameDecoded(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata) {
    if (OnFrameDecoded)
        OnFrameDecoded(this, ErrorCode, Metadata);
}

void TPlaybackDecodingLayer::ChannelFrameReceived(TPlaybackSequencedChannel*, TPlaybackErrorCode ErrorCode,
                                                  const TPlaybackMetadata& Metadata, const QByteArray& Data) {
    if (ErrorCode != peNone) {
        pendingFrameIndex_ = -1;
        DoFrameDecoded(ErrorCode, Metadata);
        return;
    }
    const TMediaKind kind = GetPlaybackSessionInfo().Data.MediaKind;
    mediaKind_.store(kind);
    if (kind == mkMetadata) {
        // Nothing to decode; the result still travels through the owner thread's queue, so it is
        // reported after RequestFrame returned, like every other answer.
        frameData_ = Data;
        metadataFrameType_ = Metadata.MetadataFrameType();
        metadataFrameData_ = Data;
        PostDecodeResult(true, Metadata, Data);
        return;
    }
    {
        std::lock_guard guard(queueLock_);
        decodeQueue_.push_back(TPlaybackData{ErrorCode, Metadata, Data});
    }
    decodeJob_->Work();
}

void TPlaybackDecodingLayer::DecodeNext(TObject*) {
    TPlaybackData item;
    {
        std::lock_guard guard(queueLock_);
        if (resultPending_) {
            // The owner thread queues the job again once it took the result; a refused post is
            // retried here.
            if (!resultPosted_)
                resultPosted_ = PostStoredResult();
            if (!resultPosted_)
                decodeJob_->Work(1);
            return;
        }
        if (decodeQueue_.empty())
            return;
        item = std::move(decodeQueue_.front());
        decodeQueue_.pop_front();
        if (!decodeQueue_.empty())
            decodeJob_->Work();
    }
    bool success = false;
    if (mediaKind_.load() == mkAudio) {
        TAudioFrame frame;
        frame.Data = reinterpret_cast<const std::uint8_t*>(item.Data.constData());
        frame.Len = std::int32_t(item.Data.size());
        frame.Timestamp = item.Metadata.Timestamp;
        frame.FrameType = item.Metadata.AudioFrameType();
        success = audioDecoder_.DecodeAudioFrame(frame, audioOutput_);
    } else if (TLockableFastDIB* output = outputBitmap_.load()) {
        TVideoFrame frame;
        frame.Data = reinterpret_cast<const std::uint8_t*>(item.Data.constData());
        frame.Len = std::int32_t(item.Data.size());
        frame.Timestamp = item.Metadata.Timestamp;
        frame.FrameType = item.Metadata.VideoFrameType();
        // The cache before the bitmap, in the order RequestFrame takes them.
        TPlaybackDecodedBuffer::TGuard cache(decodedBuffer_);
        TLockableFastDIB::TGuard guard(*output);
        const ::TDecodeResult result = videoDecoder_.DecodeVideoFrame(frame, output);
        decodingLatency_.store(videoDecoder_.GetFrameDecodingLatency());
        // A decoder that needs more data has taken the frame: that is no failure, but there is
        // no picture of it to keep.
        success = result != drFailed;
        if (result == drOK && pendingDirection_.load() == pdBackward)
            decodedBuffer_.Add(*output, item.Data, item.Metadata);
    }
    // Without an output bitmap the frame cannot be decoded: reported as a decoding error, since
    // an unanswered request would stop the pipeline.
    PostDecodeResult(success, item.Metadata, item.Data);
}

void TPlaybackDecodingLayer::PostDecodeResult(bool Success, const TPlaybackMetadata& Metadata,
                                              const QByteArray& FrameData) {
    std::lock_guard guard(queueLock_);
    resultPending_ = true;
    // Metadata results are stored on the owner thread, several before one is handled: the newest
    // (the target, delivered last) replaces the others, and one message carries it.
    result_ = TStoredResult{Success ? peNone : peDecodingError, Metadata, FrameData};
    if (resultPosted_)
        return;
    resultPosted_ = PostStoredResult();
    if (!resultPosted_)
        decodeJob_->Work(1);
}

bool TPlaybackDecodingLayer::PostStoredResult() {
    return PostMessage(decodeResultMsg_);
}

void TPlaybackDecodingLayer::DecodeResultMessage() {
    TStoredResult result;
    {
        std::lock_guard guard(queueLock_);
        result = std::move(result_);
    }
    if (result.Metadata.FrameNum == pendingFrameIndex_ && pendingFrameIndex_ >= 0) {
        pendingFrameIndex_ = -1;
        frameData_ = result.FrameData;
        DoFrameDecoded(result.ErrorCode, result.Metadata);
    }
    // Only now may the job decode the next frame: the handler above has read the outputs.
    bool more = false;
    {
        std::lock_guard guard(queueLock_);
        resultPending_ = false;
        resultPosted_ = false;
        more = !decodeQueue_.empty();
    }
    if (more)
        decodeJob_->Work();
}

void TPlaybackDecodingLayer::DoPlaybackSessionOpened() {
    // Pictures are kept by frame number, which means nothing in another session.
    decodedBuffer_.Release();
    TPlaybackSequencedTransportLayer::DoPlaybackSessionOpened();
}

void TPlaybackDecodingLayer::DoPlaybackSessionClosed() {
    decodedBuffer_.Release();
    TPlaybackSequencedTransportLayer::DoPlaybackSessionClosed();
}
