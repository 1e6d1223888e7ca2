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
            TLockableFastDIB::TGuard guard(*output);
            CopyDIB(record->Bitmap, *output);
            frameData_ = record->FrameData;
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
        PostDecodeResult(true, Metadata, Data, false);
        return;
    }
    {
        std::lock_guard guard(queueLock_);
        // The channel delivers the requested frame last, after the frames on its way.
        decodeQueue_.push_back(TQueuedFrame{Metadata, Data, Metadata.FrameNum == pendingFrameIndex_});
    }
    decodeJob_->Work();
}

void TPlaybackDecodingLayer::DecodeNext(TObject*) {
    TQueuedFrame item;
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
    bool drained = false;
    if (mediaKind_.load() == mkAudio) {
        TAudioFrame frame;
        frame.Data = reinterpret_cast<const std::uint8_t*>(item.Data.constData());
        frame.Len = std::int32_t(item.Data.size());
        frame.Timestamp = item.Metadata.Timestamp;
        frame.FrameType = item.Metadata.AudioFrameType();
        success = audioDecoder_.DecodeAudioFrame(frame, audioOutput_);
    } else if (TLockableFastDIB* output = outputBitmap_.load()) {
        success = DecodeVideo(item, *output, drained);
    }
    // Without an output bitmap the frame cannot be decoded: reported as a decoding error, since
    // an unanswered request would stop the pipeline.
    PostDecodeResult(success, item.Metadata, item.Data, drained);
}

bool TPlaybackDecodingLayer::DecodeVideo(const TQueuedFrame& Item, TLockableFastDIB& Output, bool& Drained) {
    TVideoFrame frame;
    frame.Data = reinterpret_cast<const std::uint8_t*>(Item.Data.constData());
    frame.Len = std::int32_t(Item.Data.size());
    frame.Timestamp = Item.Metadata.Timestamp;
    frame.FrameType = Item.Metadata.VideoFrameType();
    const bool backward = pendingDirection_.load() == pdBackward;
    // The cache before the bitmap, in the order RequestFrame takes them.
    TPlaybackDecodedBuffer::TGuard cache(decodedBuffer_);
    TLockableFastDIB::TGuard guard(Output);
    // Tags count frames over the layer's life, so a picture a decoder still holds from an
    // earlier session or request can never pass for a frame of this one.
    const std::int64_t tag = ++lastTag_;
    const ::TDecodeResult result = videoDecoder_.DecodeVideoFrame(frame, &Output, tag);
    bool own = result == drOK && videoDecoder_.PictureTag() == tag;
    if (own && backward)
        decodedBuffer_.Add(Output, Item.Data, Item.Metadata);
    // Without reordering every picture is its own frame's: the path of every decoder that holds
    // nothing back ends here.
    if (own && !(Item.Target && backward && videoDecoder_.GetFrameDecodingLatency() > 0))
        return true;
    if (!own) {
        if (result == drOK)
            TakeHeldPicture(videoDecoder_.PictureTag(), Output, backward);
        if (result == drFailed)
            return false;
        // Taken by the decoder: its picture may come out with a later frame.
        heldFrames_.push_back({tag, Item.Metadata, Item.Data});
        if (heldFrames_.size() > MaxHeldFrames)
            heldFrames_.pop_front();
        if (!Item.Target)
            return true;
        // A decoder that says it holds nothing back and gave no picture needs more data: that is
        // no failure, and the picture on screen stays. Another frame's picture is one.
        if (videoDecoder_.GetFrameDecodingLatency() <= 0)
            return result == drNotEnoughData;
    }
    // The requested frame's picture is still held, or (playing backward) pictures of frames shown
    // after it are, which the next backward steps want from the cache: the decoder gives up all
    // it holds. The output ends with the requested frame's picture; once it is there, the rest
    // are drawn aside, only to be cached.
    Drained = true;
    TFastDIB* into = own ? &drainPicture_ : &Output;
    while (videoDecoder_.DrainVideoFrame(into) == drOK) {
        if (videoDecoder_.PictureTag() != tag) {
            TakeHeldPicture(videoDecoder_.PictureTag(), *into, backward);
            continue;
        }
        own = true;
        if (!backward)
            break;
        decodedBuffer_.Add(*into, Item.Data, Item.Metadata);
        into = &drainPicture_;
    }
    // The decoder dropped whatever it still held when the drain stopped early.
    heldFrames_.clear();
    return own;
}

void TPlaybackDecodingLayer::TakeHeldPicture(std::int64_t Tag, const TFastDIB& Picture, bool Backward) {
    const auto held = std::find_if(heldFrames_.begin(), heldFrames_.end(),
                                   [Tag](const THeldFrame& frame) { return frame.Tag == Tag; });
    if (held == heldFrames_.end())
        return;
    if (Backward)
        decodedBuffer_.Add(Picture, held->Data, held->Metadata);
    heldFrames_.erase(held);
}

void TPlaybackDecodingLayer::PostDecodeResult(bool Success, const TPlaybackMetadata& Metadata,
                                              const QByteArray& FrameData, bool Drained) {
    std::lock_guard guard(queueLock_);
    resultPending_ = true;
    // Metadata results are stored on the owner thread, several before one is handled: the newest
    // (the target, delivered last) replaces the others, and one message carries it.
    result_ = TStoredResult{Success ? peNone : peDecodingError, Metadata, FrameData, Drained};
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
    if (result.Drained)
        DecoderDrained(result.Metadata.FrameNum);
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

void TPlaybackDecodingLayer::DecoderDrained(std::int64_t FrameNum) {
    // The drain took the decoder's reference pictures with it: the next frame must come through
    // its key frame.
    channel_->ForgetLastFrame();
    if (pendingFrameIndex_ < 0 || pendingFrameIndex_ == FrameNum)
        return;
    // A newer request went down the channel before the drain: its frames were meant to follow
    // the ones just drained, so it starts again from its key frame. Nothing of it was decoded yet,
    // since the job waited for this result.
    {
        std::lock_guard guard(queueLock_);
        decodeQueue_.clear();
    }
    channel_->GetSequencedFrame(pendingFrameIndex_, pendingDirection_.load());
}

void TPlaybackDecodingLayer::ForgetPictures() {
    // Pictures are kept by frame number, which means nothing in another session.
    TPlaybackDecodedBuffer::TGuard cache(decodedBuffer_);
    decodedBuffer_.Release();
    heldFrames_.clear();
}

void TPlaybackDecodingLayer::DoPlaybackSessionOpened() {
    ForgetPictures();
    TPlaybackSequencedTransportLayer::DoPlaybackSessionOpened();
}

void TPlaybackDecodingLayer::DoPlaybackSessionClosed() {
    ForgetPictures();
    TPlaybackSequencedTransportLayer::DoPlaybackSessionClosed();
}
