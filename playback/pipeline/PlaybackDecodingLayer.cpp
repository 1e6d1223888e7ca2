#include "playback/pipeline/PlaybackDecodingLayer.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/LibraryProcs.h"
#include "media/frames/MediaFrame.h"
#include "media/parsers/H265Parser.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Owned on the main thread; the pool's threads and the decoding jobs read the published pointer,
// which is set once the pool exists and cleared before it goes.
std::unique_ptr<TWorkerThreadsScheduler> playbackSchedulerOwner;
std::atomic<TWorkerThreadsScheduler*> playbackScheduler{nullptr};

const bool kPlaybackDecodingLayerRegistered = [] {
    RegisterLibraryInitProc(&CreatePlaybackScheduler);
    RegisterLibraryFinalizeProc(&FreePlaybackScheduler);
    return true;
}();

} // namespace

void CreatePlaybackScheduler() {
    if (playbackSchedulerOwner)
        return;
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    playbackSchedulerOwner =
        std::make_unique<TWorkerThreadsScheduler>(processors, tpNormal, QStringLiteral("Playback Scheduler"));
    playbackScheduler = playbackSchedulerOwner.get();
}

void FreePlaybackScheduler() {
    // Cleared first: the preparing of pictures, once stopped, then finds no pool to start on.
    playbackScheduler = nullptr;
    StopPreparingPictures();
    playbackSchedulerOwner.reset();
}

TWorkerThreadsScheduler* PlaybackScheduler() {
    return playbackScheduler.load();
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
    TPlaybackExportingLayer::RegisterMessages(Messages);
}

bool TPlaybackDecodingLayer::HandleMessage(TMessage& Msg) {
    if (Msg.Msg != decodeResultMsg_)
        return TPlaybackExportingLayer::HandleMessage(Msg);
    DecodeResultMessage();
    return true;
}

void TPlaybackDecodingLayer::RequestFrame(TPlaybackDirection Direction, std::int64_t Index) {
    const TMediaKind kind = GetPlaybackSessionInfo().Data.MediaKind;
    mediaKind_.store(kind);
    const bool forward = Direction == pdForward;
    const bool pictures = kind != mkAudio && kind != mkMetadata;
    // Playing forward the cache is given up; standing still, what is decoded is kept for backward
    // play (contract 11).
    keepForward_ = forward && pictures && !WantsNextFrame();
    extendsCache_ = false;
    keptRunFor_ = -1;
    standStill_ = false;
    if (nextAheadIndex_ >= 0) {
        if (Direction == pdForward && Index == nextAheadIndex_) {
            if (nextAheadResult_) {
                const TStoredResult result = std::move(*nextAheadResult_);
                nextAheadResult_.reset();
                nextAheadIndex_ = -1;
                AnswerFromAhead(result);
                return;
            }
            // Answered when its decoding ends.
            pendingFrameIndex_ = Index;
            pendingDirection_.store(pdForward);
            return;
        }
        AbandonNextAhead();
    }
    TPlaybackMetadata served;
    bool hit = false;
    bool held = false;
    {
        // Held while the picture is looked up and drawn, so the decode job cannot change the cache
        // meanwhile; not while the answer is reported, whose handler may ask for the next frame.
        TPlaybackDecodedBuffer::TGuard cache(decodedBuffer_);
        TPlaybackDecodedBuffer::TGuard ahead(aheadPictures_);
        // The cache serves backward play only, the pictures read ahead forward play only. Standing
        // still, a forward request to the frame after a cached one keeps the cache for the
        // backward play that may follow (contract 11).
        if (forward) {
            extendsCache_ = keepForward_ && decodedBuffer_.Locate(Index - 1);
            if (!extendsCache_ && decodedBuffer_.GetCount() > 0)
                decodedBuffer_.Clear();
        } else if (aheadPictures_.GetCount() > 0) {
            aheadPictures_.Clear();
        }
        TPlaybackDecodedBuffer& kept = forward ? aheadPictures_ : decodedBuffer_;
        const PPlaybackDecodingRecord record = pictures ? kept.Locate(Index) : nullptr;
        if (record) {
            TLockableFastDIB* output = outputBitmap_.load();
            if (!output)
                throw Exception(QStringLiteral("Output bitmap not assigned"));
            served = record->Data;
            hit = true;
            TLockableFastDIB::TGuard guard(*output);
            CopyDIB(record->Bitmap, *output);
            frameData_ = record->FrameData;
            if (!forward)
                decodedBuffer_.SetPosition(Index);
        }
        // Forward play never comes back to the frames before this one.
        if (forward)
            aheadPictures_.DropUpTo(Index);
        held = !hit && forward && Index <= queuedUpTo_ && IsHeld(Index);
    }
    // A group decoded aside where the stage above stands still ends where the decoder stood: the
    // frame after it follows it (contract 12).
    const bool followsGroup =
        groupForward_ && prefetchIndex_ >= 0 && forward && !hit && Index == prefetchIndex_ + 1;
    // Backward play from a paused picture whose group is still being decoded aside waits for it.
    const bool inGroup = groupForward_ && prefetchIndex_ >= 0 && !forward && !hit &&
                         Index <= prefetchIndex_ && Index >= groupFrom_;
    // Forward play never wants the previous group; a backward step keeps its decoding going.
    if (prefetchIndex_ >= 0 && !followsGroup && !inGroup && (forward || (!hit && Index != prefetchIndex_)))
        AbandonPrefetch();
    if (hit) {
        Answer(peNone, served);
        if (Direction == pdBackward)
            PrefetchPreviousGroup(Index);
        return;
    }
    pendingFrameIndex_ = Index;
    pendingDirection_.store(Direction);
    if (followsGroup) {
        // Asked for once the channel delivered the group's last frame.
        if (groupDelivered_)
            channel_->GetSequencedFrame(Index, pdForward);
        return;
    }
    // The frame is the last of the group being decoded ahead: its answer comes from there.
    if (prefetchIndex_ >= 0)
        return;
    // The decoder took the frame already, reading ahead for the one before: its picture comes
    // with the frames after the last one it took.
    if (held) {
        ReadAhead();
        return;
    }
    channel_->GetSequencedFrame(Index, Direction);
}

int TPlaybackDecodingLayer::QueuedFrameCount() {
    std::lock_guard guard(queueLock_);
    return int(decodeQueue_.size());
}

void TPlaybackDecodingLayer::ClearPendingRequest() {
    pendingFrameIndex_ = -1;
    // The frames decoded ahead go on: the stage above cancels before every request, also before
    // the one that takes them over.
    if (prefetchIndex_ < 0 && nextAheadIndex_ < 0)
        DropQueuedWork();
}

void TPlaybackDecodingLayer::AbandonPrefetch() {
    prefetchIndex_ = -1;
    DropQueuedWork();
}

void TPlaybackDecodingLayer::AbandonNextAhead() {
    nextAheadIndex_ = -1;
    nextAheadResult_.reset();
    // Beside a group decoded aside the next frame is decoded already (contract 12): what is
    // queued is the group's.
    if (prefetchIndex_ < 0)
        DropQueuedWork();
}

void TPlaybackDecodingLayer::DecodeNextFrameAhead(std::int64_t Index) {
    const std::int64_t next = Index + 1;
    TLockableFastDIB* ahead = aheadBitmap_.load();
    if (!ahead || ahead == outputBitmap_.load() || nextAheadIndex_ >= 0 || prefetchIndex_ >= 0 ||
        pendingFrameIndex_ >= 0 || mediaKind_.load() != mkVideo || decoderHoldsBack_.load() ||
        next >= GetPlaybackSessionInfo().RecordCount || !WantsNextFrame())
        return;
    nextAheadIndex_ = next;
    nextAheadResult_.reset();
    ++aheadSerial_;
    pendingDirection_.store(pdForward);
    channel_->GetSequencedFrame(next, pdForward);
}

void TPlaybackDecodingLayer::AnswerFromAhead(const TStoredResult& Result) {
    // The picture is not copied: the bitmap decoded into becomes the output, and the output the
    // bitmap for the next frame ahead.
    if (Result.ErrorCode == peNone && Result.Pictured)
        outputBitmap_.store(aheadBitmap_.exchange(outputBitmap_.load()));
    frameData_ = Result.FrameData;
    Answer(Result.ErrorCode, Result.Metadata);
    if (Result.ErrorCode == peNone)
        DecodeNextFrameAhead(Result.Metadata.FrameNum);
}

void TPlaybackDecodingLayer::DropQueuedWork() {
    // No further frame of the request may reach the decoder once the queued ones are gone.
    channel_->CancelCurrentRequests();
    bool dropped = false;
    {
        std::lock_guard guard(queueLock_);
        dropped = !decodeQueue_.empty();
        decodeQueue_.clear();
    }
    if (dropped) {
        channel_->ForgetLastFrame();
        queuedUpTo_ = -1;
    }
}

void TPlaybackDecodingLayer::Answer(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata) {
    lastAnswer_ = ErrorCode == peNone ? Metadata.FrameNum : -1;
    DoFrameDecoded(ErrorCode, Metadata);
}

void TPlaybackDecodingLayer::DoFrameDecoded(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata) {
    if (OnFrameDecoded)
        OnFrameDecoded(this, ErrorCode, Metadata);
}

void TPlaybackDecodingLayer::ChannelFrameReceived(TPlaybackSequencedChannel*, TPlaybackErrorCode ErrorCode,
                                                  const TPlaybackMetadata& Metadata, const QByteArray& Data) {
    // The frame the channel's request is for: the one asked for, or the last of the group decoded
    // ahead, which nobody waits for yet.
    // A group decoded where the stage above stands still stays aside whoever waits for it.
    const bool aside = prefetchIndex_ >= 0 &&
                       (pendingFrameIndex_ < 0 || (groupForward_ && Metadata.FrameNum <= prefetchIndex_));
    if (aside && groupForward_ && groupFrom_ < 0)
        groupFrom_ = Metadata.FrameNum;
    // Or the next frame decoded ahead, asked for meanwhile or not (kept decoded while a group is
    // decoded aside, contract 12).
    const bool intoAhead =
        !aside && nextAheadIndex_ >= 0 && (pendingFrameIndex_ < 0 || pendingFrameIndex_ == nextAheadIndex_);
    const std::int64_t awaited = aside ? prefetchIndex_ : intoAhead ? nextAheadIndex_ : pendingFrameIndex_;
    const bool readAhead = !aside && pendingFrameIndex_ >= 0 && Metadata.FrameNum > pendingFrameIndex_;
    if (ErrorCode != peNone) {
        // A frame read ahead cannot be given: the decoder gives up the requested frame's picture
        // instead. The error belongs to that later frame and is reported when it is asked for.
        if (readAhead) {
            TQueuedFrame drain;
            drain.Role = qrDrain;
            drain.Awaited = pendingFrameIndex_;
            QueueFrame(std::move(drain));
            return;
        }
        prefetchIndex_ = -1;
        // A group decoded ahead that cannot be read is asked for again when its turn comes; the
        // frame that was to follow it is asked for now.
        if (aside) {
            if (pendingFrameIndex_ >= 0)
                channel_->GetSequencedFrame(pendingFrameIndex_, pendingDirection_.load());
            return;
        }
        // The next frame that cannot be read answers its request when it comes.
        if (intoAhead && pendingFrameIndex_ < 0) {
            nextAheadResult_ = TStoredResult{ErrorCode, Metadata, {}};
            return;
        }
        nextAheadIndex_ = -1;
        pendingFrameIndex_ = -1;
        Answer(ErrorCode, Metadata);
        return;
    }
    const TPlaybackSessionInfo session = GetPlaybackSessionInfo();
    const TMediaKind kind = session.Data.MediaKind;
    mediaKind_.store(kind);
    if (kind == mkMetadata) {
        // Nothing to decode; the result still travels through the owner thread's queue, so it is
        // reported after RequestFrame returned, like every other answer.
        frameData_ = Data;
        metadataFrameType_ = Metadata.MetadataFrameType();
        metadataFrameData_ = Data;
        PostDecodeResult(TStoredResult{peNone, Metadata, Data});
        return;
    }
    TQueuedFrame item;
    item.Metadata = Metadata;
    item.Data = Data;
    item.Awaited = awaited;
    item.Aside = aside;
    // Decoded aside, a picture is only ever kept for the cache.
    item.Keep = aside;
    item.IntoAhead = intoAhead && kind == mkVideo;
    item.AheadSerial = aheadSerial_;
    item.Epoch = pictureEpoch_.load();
    // The channel delivers the requested frame after the frames on its way, and the frames read
    // ahead after both.
    item.Role = awaited < 0 || Metadata.FrameNum < awaited ? qrOnTheWay
                : Metadata.FrameNum == awaited             ? qrTarget
                                                           : qrAhead;
    item.MoreFrames = Metadata.FrameNum + 1 < session.RecordCount;
    // Standing still, a forward request keeps the pictures of its run from the key frame, and the
    // frame after a cached one (contract 11).
    if (kind == mkVideo && keepForward_ && !aside && !intoAhead && awaited >= 0 &&
        awaited == pendingFrameIndex_) {
        if (item.Role == qrOnTheWay) {
            item.Keep = true;
            keptRunFor_ = awaited;
        } else if (item.Role == qrTarget) {
            item.Keep = keptRunFor_ == awaited || extendsCache_;
        }
    }
    const bool follows = queuedUpTo_ >= 0 && Metadata.FrameNum == queuedUpTo_ + 1;
    if (kind == mkVideo && !follows) {
        // A frame that does not follow the last one refers to pictures the decoder does not
        // have; it can only be decoded from its key frame (a request superseded on its way from
        // the key frame left frames the channel does not know of in the queue). The key frame
        // then comes with queuedUpTo_ at -1, so this never asks twice.
        if (queuedUpTo_ >= 0 && !IsVideoKeyFrame(Metadata.VideoFrameType())) {
            queuedUpTo_ = -1;
            channel_->ForgetLastFrame();
            if (awaited >= 0)
                channel_->GetSequencedFrame(awaited, pendingDirection_.load());
            return;
        }
        item.Restart = true;
    }
    if (kind == mkVideo) {
        if (item.Restart)
            runStart_ = Metadata.FrameNum;
        if (IsVideoKeyFrame(Metadata.VideoFrameType()))
            lastKeyQueued_ = Metadata.FrameNum;
        // An H.265 leading picture of an open group refers to the group before its key frame,
        // which a decoder that started at that key frame never had: it gives no picture.
        item.Skipped = lastKeyQueued_ == runStart_ && Metadata.FrameNum > runStart_ &&
                       VideoFrameTypeToCompressionType(Metadata.VideoFrameType()) == vcH265 &&
                       IsH265SkippedLeadingPicture(H265PictureUnitType(
                           reinterpret_cast<const std::uint8_t*>(Data.constData()), int(Data.size())));
        if (item.Role == qrTarget) {
            // Asked for, it is decoded from the key frame before (once, in case there is none).
            if (item.Skipped && runStart_ > 0 && earlierGroupFor_ != awaited) {
                earlierGroupFor_ = awaited;
                channel_->GetSequencedFrame(awaited, pendingDirection_.load(), runStart_ - 1);
                return;
            }
            earlierGroupFor_ = -1;
        }
    }
    queuedUpTo_ = Metadata.FrameNum;
    QueueFrame(std::move(item));
    if (aside && Metadata.FrameNum == prefetchIndex_) {
        groupDelivered_ = true;
        // The frame that follows the group was asked for meanwhile.
        if (groupForward_ && pendingFrameIndex_ == prefetchIndex_ + 1)
            channel_->GetSequencedFrame(pendingFrameIndex_, pdForward);
    }
}

void TPlaybackDecodingLayer::QueueFrame(TQueuedFrame Item) {
    {
        std::lock_guard guard(queueLock_);
        decodeQueue_.push_back(std::move(Item));
    }
    decodeJob_->Work();
}

void TPlaybackDecodingLayer::ReadAhead() {
    const std::int64_t next = queuedUpTo_ + 1;
    // The channel asks for the next frame alone only when it delivered the frame before last.
    if (queuedUpTo_ >= 0 && channel_->LastIndex == queuedUpTo_ && channel_->LastDirection == pdForward &&
        next < GetPlaybackSessionInfo().RecordCount) {
        channel_->GetSequencedFrame(next, pdForward);
        return;
    }
    TQueuedFrame drain;
    drain.Role = qrDrain;
    drain.Awaited = pendingFrameIndex_;
    QueueFrame(std::move(drain));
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
    TStoredResult result{peNone, item.Metadata, item.Data};
    result.Aside = item.Aside;
    result.IntoAhead = item.IntoAhead;
    result.AheadSerial = item.AheadSerial;
    bool success = false;
    if (mediaKind_.load() == mkAudio) {
        TAudioFrame frame;
        frame.Data = reinterpret_cast<const std::uint8_t*>(item.Data.constData());
        frame.Len = std::int32_t(item.Data.size());
        frame.Timestamp = item.Metadata.Timestamp;
        frame.FrameType = item.Metadata.AudioFrameType();
        success = audioDecoder_.DecodeAudioFrame(frame, audioOutput_);
    } else if (TLockableFastDIB* output = outputBitmap_.load()) {
        // Frames decoded ahead must not overwrite the pictures the stage above shows or holds
        // meanwhile.
        TLockableFastDIB* ahead = aheadBitmap_.load();
        TLockableFastDIB& into = item.Aside ? asidePicture_ : item.IntoAhead && ahead ? *ahead : *output;
        if (!item.IntoAhead || ahead)
            success = DecodeVideo(item, into, result);
        decoderHoldsBack_.store(videoDecoder_.GetFrameDecodingLatency() > 0);
    } else if (item.Role != qrTarget && item.Role != qrOnTheWay) {
        // Without an output bitmap the awaited frame cannot be decoded; the result must name it.
        result.Metadata.Clear();
        result.Metadata.FrameNum = item.Awaited;
        result.FrameData.clear();
    }
    // Without an output bitmap the frame cannot be decoded: reported as a decoding error, since
    // an unanswered request would stop the pipeline.
    if (!success)
        result.ErrorCode = peDecodingError;
    PostDecodeResult(std::move(result));
}

namespace {

// Both picture buffers of a layer locked in their order for one scope, with a gap where needed.
class TCacheLocks {
public:
    TCacheLocks(TPlaybackDecodedBuffer& Cache, TPlaybackDecodedBuffer& Ahead) : cache_(Cache), ahead_(Ahead) {
        Lock();
    }
    ~TCacheLocks() {
        if (locked_)
            Unlock();
    }
    TCacheLocks(const TCacheLocks&) = delete;
    TCacheLocks& operator=(const TCacheLocks&) = delete;
    void Lock() {
        cache_.Lock();
        ahead_.Lock();
        locked_ = true;
    }
    void Unlock() {
        ahead_.Unlock();
        cache_.Unlock();
        locked_ = false;
    }

private:
    TPlaybackDecodedBuffer& cache_;
    TPlaybackDecodedBuffer& ahead_;
    bool locked_ = false;
};

} // namespace

bool TPlaybackDecodingLayer::DecodeVideo(const TQueuedFrame& Item, TLockableFastDIB& Output,
                                         TStoredResult& Result) {
    const bool backward = pendingDirection_.load() == pdBackward;
    const std::int64_t awaited = Item.Awaited;
    // The cache before the bitmap, in the order RequestFrame takes them.
    TCacheLocks caches(decodedBuffer_, aheadPictures_);
    TLockableFastDIB::TGuard guard(Output);
    if (Item.Restart)
        StartAgain();
    if (Item.Role == qrAhead || Item.Role == qrDrain) {
        // The result is the awaited frame's, whose data the decoder's list keeps.
        Result.Metadata.Clear();
        Result.Metadata.FrameNum = awaited;
        Result.FrameData.clear();
        for (const THeldFrame& frame : heldFrames_) {
            if (frame.Metadata.FrameNum == awaited) {
                Result.Metadata = frame.Metadata;
                Result.FrameData = frame.Data;
            }
        }
    }
    // The awaited frame's picture is in the output.
    bool found = false;
    bool drain = Item.Role == qrDrain;
    if (!drain) {
        TVideoFrame frame;
        frame.Data = reinterpret_cast<const std::uint8_t*>(Item.Data.constData());
        frame.Len = std::int32_t(Item.Data.size());
        frame.Timestamp = Item.Metadata.Timestamp;
        frame.FrameType = Item.Metadata.VideoFrameType();
        // Tags count frames over the layer's life, so a picture a decoder still holds from an
        // earlier session or request can never pass for a frame of this one.
        const std::int64_t tag = ++lastTag_;
        // A frame decoded ahead leaves the caches free while it is decoded, and the memory its
        // picture takes in the cache is found before they are locked again: the stage above is
        // served from the cache meanwhile and must not wait for it. Its output is the layer's
        // own picture, written only here; it is let go until the caches are locked again, so
        // that the caches are always taken before a picture.
        if (Item.Aside)
            caches.Unlock();
        // A frame the decoder would skip is not given to it: no picture of it ever comes.
        const ::TDecodeResult decoded =
            Item.Skipped ? drNotEnoughData : videoDecoder_.DecodeVideoFrame(frame, &Output, tag);
        if (Item.Aside)
            Output.Unlock();
        // A picture for the cache (playing backward, or kept standing still): memory for it is
        // found first, and new memory the cache grows into is prepared ahead from here on.
        if ((backward || Item.Keep) && decoded == drOK)
            decodedBuffer_.Reserve(Output, Item.Metadata.FrameNum);
        if (Item.Aside) {
            caches.Lock();
            Output.Lock();
        }
        const THeldFrame taken{tag, Item.Metadata, Item.Data, Item.Epoch, Item.Keep};
        bool own = false;
        if (decoded == drOK) {
            THeldFrame picture;
            own = videoDecoder_.PictureTag() == tag;
            if (own)
                picture = taken;
            if (own || TakeHeldFrame(videoDecoder_.PictureTag(), picture)) {
                KeepPicture(picture, Output, awaited, backward);
                found = picture.Metadata.FrameNum == awaited;
            }
        }
        // Taken by the decoder: its picture may come out with a later frame.
        if (!own && decoded != drFailed && !Item.Skipped) {
            heldFrames_.push_back(taken);
            if (heldFrames_.size() > MaxHeldFrames)
                heldFrames_.pop_front();
        }
        const bool holdsBack = videoDecoder_.GetFrameDecodingLatency() > 0;
        if (found) {
            // Without reordering every picture is its own frame's: the path of every decoder
            // that holds nothing back ends here. Playing backward the decoder may still hold
            // pictures of frames shown after this one, which the next steps want from the cache.
            Result.Pictured = true;
            if (!(backward && holdsBack))
                return true;
            drain = true;
        } else if (Item.Role == qrOnTheWay) {
            return true;
        } else if (Item.Aside && !backward) {
            // A group decoded where the stage above stands still ends where the decoder stood:
            // pictures it still holds come out with the frames that follow, and are cached then.
            return decoded != drFailed;
        } else if (Item.Role == qrTarget && (decoded == drFailed || Item.Skipped)) {
            return false;
        } else if (Item.Role == qrTarget && !holdsBack) {
            // A decoder that says it holds nothing back and gave no picture needs more data: that
            // is no failure, and the picture on screen stays. Another frame's picture is one.
            return decoded == drNotEnoughData;
        } else if (!backward && Item.MoreFrames && IsHeld(awaited) &&
                   Item.Metadata.FrameNum - awaited < MaxReadAhead) {
            Result.ReadAhead = true;
            return true;
        } else {
            drain = true;
        }
    }
    // The requested frame's picture is still held, reading ahead cannot go on, or (playing
    // backward) pictures of frames shown after it are held: the decoder gives up all it holds.
    // The output ends with the requested frame's picture; once it is there, the rest are drawn
    // aside, only to be kept.
    Result.Drained = true;
    TFastDIB* into = found ? &drainPicture_ : &Output;
    while (videoDecoder_.DrainVideoFrame(into) == drOK) {
        THeldFrame picture;
        if (!TakeHeldFrame(videoDecoder_.PictureTag(), picture))
            continue;
        KeepPicture(picture, *into, awaited, backward);
        if (!found && picture.Metadata.FrameNum == awaited) {
            found = true;
            into = &drainPicture_;
        }
    }
    heldFrames_.clear();
    Result.Pictured = found;
    return found;
}

void TPlaybackDecodingLayer::StartAgain() {
    // Pictures kept from the other place are never asked for in this run.
    aheadPictures_.Clear();
    if (heldFrames_.empty() && videoDecoder_.GetFrameDecodingLatency() <= 0)
        return;
    while (videoDecoder_.DrainVideoFrame(&drainPicture_) == drOK) {
    }
    heldFrames_.clear();
}

bool TPlaybackDecodingLayer::TakeHeldFrame(std::int64_t Tag, THeldFrame& Frame) {
    const auto held = std::find_if(heldFrames_.begin(), heldFrames_.end(),
                                   [Tag](const THeldFrame& frame) { return frame.Tag == Tag; });
    if (held == heldFrames_.end())
        return false;
    Frame = std::move(*held);
    heldFrames_.erase(held);
    return true;
}

bool TPlaybackDecodingLayer::IsHeld(std::int64_t Index) const {
    return std::any_of(heldFrames_.begin(), heldFrames_.end(),
                       [Index](const THeldFrame& frame) { return frame.Metadata.FrameNum == Index; });
}

void TPlaybackDecodingLayer::KeepPicture(const THeldFrame& Frame, const TFastDIB& Picture,
                                         std::int64_t Awaited, bool Backward) {
    if (Frame.Epoch != pictureEpoch_.load())
        return;
    if (Backward || Frame.Keep)
        decodedBuffer_.Add(Picture, Frame.Data, Frame.Metadata);
    else if (Frame.Metadata.FrameNum > Awaited && Awaited >= 0)
        aheadPictures_.Add(Picture, Frame.Data, Frame.Metadata);
}

void TPlaybackDecodingLayer::PostDecodeResult(TStoredResult Result) {
    std::lock_guard guard(queueLock_);
    resultPending_ = true;
    // Metadata results are stored on the owner thread, several before one is handled: the newest
    // (the target, delivered last) replaces the others, and one message carries it.
    result_ = std::move(Result);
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
    // The last frame of the group decoded aside ends it; a result of a group given up since
    // answers nothing (a frame of the same number asked for meanwhile is decoded for its request).
    const std::int64_t groupLast = prefetchIndex_;
    const bool groupEnd = result.Metadata.FrameNum == prefetchIndex_ && !result.ReadAhead;
    if (groupEnd)
        prefetchIndex_ = -1;
    if (result.Aside && groupForward_ && pendingFrameIndex_ >= 0 && pendingFrameIndex_ <= groupLast &&
        pendingDirection_.load() == pdBackward) {
        // Backward play waits in the group decoded aside: answered once its picture is cached, or
        // decoded for itself when the group ended without it.
        TPlaybackMetadata served;
        if (DrawCached(pendingFrameIndex_, &served)) {
            pendingFrameIndex_ = -1;
            Answer(peNone, served);
            PrefetchPreviousGroup(served.FrameNum);
        } else if (groupEnd) {
            channel_->GetSequencedFrame(pendingFrameIndex_, pdBackward);
        }
        result = {};
    } else if (result.Aside && !groupEnd) {
        result.Metadata.FrameNum = -1;
    }
    bool fromAhead = false;
    if (result.IntoAhead && (result.AheadSerial != aheadSerial_ || nextAheadIndex_ < 0 ||
                             result.Metadata.FrameNum != nextAheadIndex_)) {
        // A frame on the way to the one decoded ahead, or one of a round given up: its picture
        // went to the ahead bitmap, so it never answers a request, not even a later one for the
        // same frame.
        result = {};
    } else if (result.IntoAhead) {
        if (pendingFrameIndex_ != nextAheadIndex_) {
            // Nobody asked for it yet: kept for the request. A picture the decoder held back
            // is not waited for; the request will go the usual way.
            if (result.ReadAhead || result.Drained) {
                AbandonNextAhead();
            } else {
                nextAheadResult_ = std::move(result);
            }
            result = {};
        } else {
            nextAheadIndex_ = -1;
            fromAhead = !result.ReadAhead;
        }
    }
    if (fromAhead) {
        pendingFrameIndex_ = -1;
        AnswerFromAhead(result);
    } else if (result.Metadata.FrameNum == pendingFrameIndex_ && pendingFrameIndex_ >= 0) {
        const bool backward = pendingDirection_.load() == pdBackward;
        const bool standing = keepForward_;
        const bool pictured = result.ErrorCode == peNone;
        if (result.ReadAhead) {
            ReadAhead();
        } else if (result.Aside && pictured && !DrawCached(result.Metadata.FrameNum)) {
            // Decoded aside, the picture went to the cache only and is drawn from there; where the
            // decoder still holds it back, the frame is decoded for its request instead.
            channel_->GetSequencedFrame(pendingFrameIndex_, pendingDirection_.load());
        } else {
            pendingFrameIndex_ = -1;
            if (!result.Aside) {
                frameData_ = result.FrameData;
                if (backward && pictured)
                    decodedBuffer_.SetPosition(result.Metadata.FrameNum);
                else if (standing && pictured)
                    KeptPosition(result.Metadata.FrameNum);
            }
            Answer(result.ErrorCode, result.Metadata);
            if (backward && pictured)
                PrefetchPreviousGroup(result.Metadata.FrameNum);
            else if (pictured)
                DecodeNextFrameAhead(result.Metadata.FrameNum);
            // A step forward to a frame inside a group that is not cached: the group up to it is
            // decoded aside (contract 12). A key frame needs none of its own group.
            if (standing && pictured && !IsVideoKeyFrame(result.Metadata.VideoFrameType()))
                CacheGroupAside();
        }
    }
    // Asked to stand still while a frame was on its way (contract 12).
    if (standStill_ && pendingFrameIndex_ < 0 && !DecodingNextAheadNow()) {
        standStill_ = false;
        CacheGroupAside();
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
    queuedUpTo_ = -1;
    const std::int64_t awaited = pendingFrameIndex_ >= 0 ? pendingFrameIndex_ : prefetchIndex_;
    if (awaited < 0 || awaited == FrameNum)
        return;
    // A frame to follow a group decoded aside is decoded for itself, and the group given up.
    if (awaited != prefetchIndex_)
        prefetchIndex_ = -1;
    // A newer request went down the channel before the drain: its frames were meant to follow
    // the ones just drained, so it starts again from its key frame. Nothing of it was decoded yet,
    // since the job waited for this result.
    {
        std::lock_guard guard(queueLock_);
        decodeQueue_.clear();
    }
    channel_->GetSequencedFrame(awaited, pendingDirection_.load());
}

bool TPlaybackDecodingLayer::DrawCached(std::int64_t Index, TPlaybackMetadata* Served) {
    TPlaybackDecodedBuffer::TGuard cache(decodedBuffer_);
    const PPlaybackDecodingRecord record = decodedBuffer_.Locate(Index);
    TLockableFastDIB* output = outputBitmap_.load();
    if (!record || !output)
        return false;
    {
        TLockableFastDIB::TGuard guard(*output);
        CopyDIB(record->Bitmap, *output);
    }
    frameData_ = record->FrameData;
    if (Served)
        *Served = record->Data;
    decodedBuffer_.SetPosition(Index);
    return true;
}

void TPlaybackDecodingLayer::StandStill() {
    if (pendingFrameIndex_ >= 0 || DecodingNextAheadNow()) {
        standStill_ = true;
        return;
    }
    CacheGroupAside();
}

void TPlaybackDecodingLayer::CacheGroupAside() {
    const std::int64_t answered = lastAnswer_;
    const std::int64_t upTo = std::max(queuedUpTo_, answered);
    if (answered <= 0 || queuedUpTo_ < 0 || prefetchIndex_ >= 0 || pendingFrameIndex_ >= 0 ||
        DecodingNextAheadNow() || mediaKind_.load() != mkVideo || !outputBitmap_.load())
        return;
    {
        TPlaybackDecodedBuffer::TGuard cache(decodedBuffer_);
        // Backward play asks for the frame before the one answered first: done when the cache holds
        // it and every frame down to its key frame.
        const std::int64_t start = decodedBuffer_.RunStart(answered - 1);
        if (start == 0 || (start > 0 && IsVideoKeyFrame(decodedBuffer_.Locate(start)->Data.VideoFrameType())))
            return;
        // The frames from the one answered down are the run still to be shown (see
        // TPlaybackDecodedBuffer): the budget keeps them.
        decodedBuffer_.SetPosition(answered);
    }
    // Up to the frame the decoder took last, and in the direction it went: the decoder and the
    // channel end where they stood, so that forward play goes on from there without a key frame.
    prefetchIndex_ = upTo;
    groupForward_ = true;
    groupDelivered_ = false;
    groupFrom_ = -1;
    channel_->GetSequencedFrame(upTo, pdForward, answered - 1);
}

void TPlaybackDecodingLayer::KeptPosition(std::int64_t Index) {
    TPlaybackDecodedBuffer::TGuard cache(decodedBuffer_);
    if (decodedBuffer_.Locate(Index))
        decodedBuffer_.SetPosition(Index);
}

void TPlaybackDecodingLayer::PrefetchPreviousGroup(std::int64_t Index) {
    const std::int64_t previous = lastBackwardAnswer_;
    lastBackwardAnswer_ = Index;
    // Only while the stage above steps one frame at a time: at key-frame speeds it never asks
    // for the frames between key frames.
    if (previous != Index + 1 || prefetchIndex_ >= 0 || pendingFrameIndex_ >= 0 ||
        mediaKind_.load() != mkVideo || !outputBitmap_.load())
        return;
    std::int64_t target = -1;
    {
        TPlaybackDecodedBuffer::TGuard cache(decodedBuffer_);
        // The key frame of the group being shown, all of whose pictures down to it are cached;
        // the group before it is decoded ahead only when nothing of it is cached yet, so never
        // more than one group ahead.
        const std::int64_t start = decodedBuffer_.RunStart(Index);
        if (start < 0)
            return;
        std::int64_t key = Index;
        while (key >= start && !IsVideoKeyFrame(decodedBuffer_.Locate(key)->Data.VideoFrameType()))
            --key;
        if (key != start || key == 0)
            return;
        // The previous group is taken to be as long as this one; it is decoded only when it fits
        // beside the pictures still to be shown, in the count and in the budget.
        std::int64_t group = 1;
        while (const PPlaybackDecodingRecord next = decodedBuffer_.Locate(key + group)) {
            if (IsVideoKeyFrame(next->Data.VideoFrameType()))
                break;
            ++group;
        }
        const std::int64_t pictureBytes = std::int64_t(decodedBuffer_.Locate(key)->Bitmap.SizeImage());
        if (Index - key + 1 + group > TPlaybackDecodedBuffer::Capacity ||
            ProtectedPicturesBytes() + group * pictureBytes > DecodedPicturesBudget()) {
            return;
        }
        target = key - 1;
    }
    prefetchIndex_ = target;
    groupForward_ = false;
    groupDelivered_ = false;
    pendingDirection_.store(pdBackward);
    channel_->GetSequencedFrame(target, pdBackward);
}

void TPlaybackDecodingLayer::ForgetPictures() {
    // Pictures are kept by frame number, which means nothing in another session.
    if (prefetchIndex_ >= 0)
        AbandonPrefetch();
    if (nextAheadIndex_ >= 0)
        AbandonNextAhead();
    lastBackwardAnswer_ = -1;
    lastAnswer_ = -1;
    standStill_ = false;
    TPlaybackDecodedBuffer::TGuard cache(decodedBuffer_);
    ++pictureEpoch_;
    decodedBuffer_.Release();
    aheadPictures_.Release();
    heldFrames_.clear();
    queuedUpTo_ = -1;
}

void TPlaybackDecodingLayer::DoPlaybackSessionOpened() {
    ForgetPictures();
    TPlaybackExportingLayer::DoPlaybackSessionOpened();
}

void TPlaybackDecodingLayer::DoPlaybackSessionClosed() {
    ForgetPictures();
    TPlaybackExportingLayer::DoPlaybackSessionClosed();
}
