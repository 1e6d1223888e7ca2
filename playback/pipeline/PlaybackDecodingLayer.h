// TPlaybackDecodingLayer: the stage that turns compressed frames into pictures and sound. The stage
// above asks it for one frame by index and direction (RequestFrame); it serves the picture at once
// from its backward-play cache, or asks its own sequenced channel for the frame, decodes it on the
// process-wide "Playback Scheduler" pool and reports the result on the owner thread through
// DoFrameDecoded.
//
// Contract:
//  1. The layer belongs to the thread that creates it (the main thread) like every stage; only the
//     decode job runs elsewhere, on a "Playback Scheduler" thread, and never on two at once. The
//     pool must exist (CreatePlaybackScheduler) before the first layer and outlive the last.
//  2. Every RequestFrame is answered later through DoFrameDecoded, never inside the call, except a
//     picture served from the cache or kept from reading ahead (5), and a next frame already
//     decoded ahead (9), which are reported before RequestFrame returns. Only the answer for the
//     frame last asked for is reported: frames decoded on the way from a key frame or read ahead,
//     and results of superseded or cancelled requests, are dropped. At most one result per layer
//     waits on the owner thread; the next frame is decoded only after it was taken, so a slow
//     owner throttles decoding instead of queueing pictures.
//  3. Failures are reported, never swallowed: a decoder failure, and a video pipeline without an
//     output bitmap at decode time, give peDecodingError; errors of the channel (session not
//     open, read, database, decryption) pass up unchanged. RequestFrame raises Exception "Output
//     bitmap not assigned" when it would draw a cached picture without an output bitmap.
//  4. ClearPendingRequest drops the outstanding request and the compressed frames queued for it;
//     since the decoder then misses those frames, the channel's next request starts again from a
//     key frame.
//  5. A decoder may hand pictures out later than their frames and in display order (B-frames,
//     frame threads, hardware latency). Each frame goes into the decoder with a tag, and each
//     picture is taken (and, playing backward, cached) as the picture of the frame its tag names,
//     never as that of the frame just decoded. Playing forward, when the requested frame's
//     picture is still held once the frame is decoded, the stage reads ahead: it asks its channel
//     for the following frames one by one and decodes them until that picture comes out (at most
//     MaxReadAhead frames). Pictures of later frames that come out meanwhile are kept until those
//     frames are asked for, and a frame the decoder already took is not asked for again, so
//     forward play costs one decode per frame. The decoder is drained only when reading ahead
//     cannot go on (the end of the recording, a frame that cannot be read, the limit), and
//     playing backward when it still holds pictures of frames shown after the requested one,
//     which the next backward steps want from the cache. A drain empties its references, so the
//     next frame not yet given goes through its key frame again. A requested frame whose picture
//     does not come out even then is reported as peDecodingError. A decoder that holds nothing
//     back costs nothing of this.
//  6. Frames reach the decoder in recording order from the last key frame on. When a frame does
//     not follow the one the decoder took last (a jump), a decoder that may hold references of
//     the other place is emptied first; a frame that does not follow and is no key frame is
//     asked for again through its key frame instead of being decoded against the wrong
//     references.
//  7. Playing backward one frame at a time (each answer the frame before the last), once the
//     pictures from the frame shown down to its group's key frame are all cached and nothing of
//     the group before is, the stage decodes that previous group ahead while this one is shown
//     from the cache: the channel fetches it as for a request, each picture is decoded into the
//     layer's own picture (never the output bitmap, which shows the frames answered meanwhile)
//     and cached, and nothing is reported. It does so only while the pictures still to be shown
//     plus one more group fit in the cache's count and, over every cache of the process, in the
//     byte budget. A request for the last frame of that group takes its decoding over and is
//     answered when it is done; any other request that the cache cannot serve, a forward
//     request and a session change abandon it, dropping its queued frames. ClearPendingRequest
//     leaves it running. Without this, every group boundary of backward play waited for a whole
//     group to be decoded.
//  8. Outputs, valid on the owner thread after DoFrameDecoded reported peNone: OutputBitmap (video;
//     the decode job and the cache hold its lock while writing it, and every reader takes it too;
//     after an answer decoded ahead (9) it is the bitmap that was AheadBitmap before),
//     AudioOutput (audio, until the next result), MetadataFrameType and MetadataFrameData
//     (metadata), FrameData (any kind).
//  9. Given a second bitmap (SetAheadBitmap), a video layer whose decoder holds nothing back
//     decodes the next frame ahead into it while the stage above holds the frame just answered,
//     as long as that stage says it will ask for it (WantsNextFrame: playing forward one frame at
//     a time). A request for that frame takes the decoding over, or is answered at once when it is
//     done: the picture is not copied, the two bitmaps change roles (OutputBitmap holds the
//     answer, AheadBitmap is the bitmap that was the output). Any other request, and a session
//     change, give it up. So the stage above must keep the shown picture out of both: after
//     showing OutputBitmap it points the output at a third bitmap, never AheadBitmap. Without an
//     ahead bitmap nothing of this happens. A failure is answered like any other once asked for.
// 10. A frame that refers to pictures before its key frame (an H.265 leading picture of an open
//     group, RASL) gives no picture from a decoder that started at that key frame: on the way to
//     another frame it is passed over, and asked for it is decoded from the key frame before
//     instead, so that it has its own picture in either direction. Where there is no key frame
//     before, it is reported as peDecodingError.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/threads/WorkerThreadsScheduler.h"
#include "media/codecs/AudioDecoder.h"
#include "media/codecs/VideoDecoder.h"
#include "playback/pipeline/PlaybackDecodedBuffer.h"
#include "playback/pipeline/PlaybackExportingLayer.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

// The "Playback Scheduler" pool: one thread per processor, normal priority. The library start and
// stop create and free it; PlaybackScheduler() is null outside that time.
void CreatePlaybackScheduler();
void FreePlaybackScheduler();
TWorkerThreadsScheduler* PlaybackScheduler();

using TPlaybackFrameDecodedEvent =
    TMethod<void(TObject* Sender, TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata)>;

class TPlaybackDecodingLayer : public TPlaybackExportingLayer {
public:
    TPlaybackDecodingLayer();
    ~TPlaybackDecodingLayer() override;

    // Asks for the frame at Index; the answer arrives through DoFrameDecoded.
    virtual void RequestFrame(TPlaybackDirection Direction, std::int64_t Index);
    // Virtual with RequestFrame: a stage that answers frame requests in place of decoding (the
    // playback rule check's scripted answers) drops its own outstanding request here.
    virtual void ClearPendingRequest();

    // Not owned; set on the video pipeline before it plays, and must outlive the layer.
    void SetOutputBitmap(TLockableFastDIB* Bitmap) { outputBitmap_.store(Bitmap); }
    TLockableFastDIB* OutputBitmap() const { return outputBitmap_.load(); }
    // Not owned; the video pipeline's bitmap for the next frame decoded ahead (contract 9). Set it
    // before playing, to a bitmap that outlives the layer and is never OutputBitmap.
    void SetAheadBitmap(TLockableFastDIB* Bitmap) { aheadBitmap_.store(Bitmap); }
    TLockableFastDIB* AheadBitmap() const { return aheadBitmap_.load(); }
    const TPCMAudioData& AudioOutput() const { return audioOutput_; }
    std::uint8_t MetadataFrameType() const { return metadataFrameType_; }
    const QByteArray& MetadataFrameData() const { return metadataFrameData_; }
    const QByteArray& FrameData() const { return frameData_; }
    std::int64_t PendingFrameIndex() const { return pendingFrameIndex_; }
    TPlaybackDecodedBuffer& DecodedBuffer() { return decodedBuffer_; }
    // Pictures a decoder gave out ahead of their frames in forward play (contract 5).
    TPlaybackDecodedBuffer& AheadPictures() { return aheadPictures_; }
    // Compressed frames waiting for the decode job (any thread).
    int QueuedFrameCount();
    // The group before the one shown is being decoded ahead (contract 7).
    bool DecodingAhead() const { return prefetchIndex_ >= 0; }
    // The frame after the one answered last is being decoded ahead, or waits decoded (contract 9).
    bool DecodingNextAhead() const { return nextAheadIndex_ >= 0; }
    bool NextAheadReady() const { return nextAheadIndex_ >= 0 && nextAheadResult_.has_value(); }
    // It is being decoded and not done yet: the owner's clock waits for it where decoding takes
    // no time of its own (the synchronisation's first start, virtual-time runs).
    bool DecodingNextAheadNow() const { return nextAheadIndex_ >= 0 && !nextAheadResult_.has_value(); }

    TPlaybackFrameDecodedEvent OnFrameDecoded;

protected:
    virtual void DoFrameDecoded(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata);
    // Whether the stage above will ask for the frame after the one just answered (contract 9);
    // asked after each answer. The base never says so.
    virtual bool WantsNextFrame() const { return false; }
    void RegisterMessages(TMessageArray& Messages) override;
    bool HandleMessage(TMessage& Msg) override;
    void DoPlaybackSessionOpened() override;
    void DoPlaybackSessionClosed() override;

private:
    struct TStoredResult {
        TPlaybackErrorCode ErrorCode = peNone;
        TPlaybackMetadata Metadata;
        QByteArray FrameData;
        // The decoder was drained while decoding this frame.
        bool Drained = false;
        // The requested frame's picture is still held: the owner thread asks for the next frame.
        bool ReadAhead = false;
        // Decoded ahead into the layer's own picture, not the output bitmap.
        bool Aside = false;
        // The next frame decoded ahead into the ahead bitmap, in the round of this serial.
        bool IntoAhead = false;
        std::uint32_t AheadSerial = 0;
        // The awaited frame's picture is in the bitmap decoded into.
        bool Pictured = false;
    };
    // What a queued frame is to the request it was delivered for.
    enum TQueuedRole : std::uint8_t {
        qrOnTheWay, // a frame between the key frame and the requested one
        qrTarget,   // the requested frame
        qrAhead,    // a frame after it, read so that its picture comes out
        qrDrain,    // no frame: the decoder gives up what it holds
    };
    struct TQueuedFrame {
        TPlaybackMetadata Metadata;
        QByteArray Data;
        TQueuedRole Role = qrOnTheWay;
        // The frame requested when this one was delivered.
        std::int64_t Awaited = -1;
        // The frame does not follow the one the decoder took last.
        bool Restart = false;
        // A frame the decoder skips, since it refers to pictures before the key frame the decoder
        // started from (contract 10).
        bool Skipped = false;
        // Another frame follows this one in the recording.
        bool MoreFrames = false;
        // Delivered for the group decoded ahead while nobody waited for it (see the contract).
        bool Aside = false;
        // Delivered for the next frame decoded ahead (contract 9), in the round of this serial.
        bool IntoAhead = false;
        std::uint32_t AheadSerial = 0;
        // The session's pictures it belongs to (pictureEpoch_ when it was delivered).
        std::uint32_t Epoch = 0;
    };
    // A frame the decoder took whose picture has not come out yet.
    struct THeldFrame {
        std::int64_t Tag = 0;
        TPlaybackMetadata Metadata;
        QByteArray Data;
        std::uint32_t Epoch = 0;
    };
    // More than any decoder holds back; frames whose pictures never come out (a B-frame without
    // its references) drop out beyond it.
    static constexpr std::size_t MaxHeldFrames = 64;
    // Frames read past the requested one before the decoder is drained instead: the most
    // pictures a stream may reorder (H.264's sixteen).
    static constexpr std::int64_t MaxReadAhead = 16;

    void ChannelFrameReceived(TPlaybackSequencedChannel* Sender, TPlaybackErrorCode ErrorCode,
                              const TPlaybackMetadata& Metadata, const QByteArray& Data);
    void DecodeNext(TObject* Sender);
    // Pool thread: decodes one video frame, or drains the decoder, into Output (see the contract)
    // and fills Result for the awaited frame; false when that frame gave no picture of its own.
    bool DecodeVideo(const TQueuedFrame& Item, TLockableFastDIB& Output, TStoredResult& Result);
    // Pool thread, cache lock held: empties a decoder that may hold frames of another place.
    void StartAgain();
    // Pool thread, cache lock held: the held frame of this tag, taken off the list; false when
    // the picture belongs to no frame the decoder took in this session.
    bool TakeHeldFrame(std::int64_t Tag, THeldFrame& Frame);
    // Cache lock held: whether the decoder holds frame Index back.
    bool IsHeld(std::int64_t Index) const;
    // Pool thread, cache lock held: keeps a picture that came out (see the contract).
    void KeepPicture(const THeldFrame& Frame, const TFastDIB& Picture, std::int64_t Awaited, bool Backward);
    // Pool thread: hands the result to the owner thread.
    void PostDecodeResult(TStoredResult Result);
    // Pool thread: posts the stored result; false when the owner thread refused the post.
    bool PostStoredResult();
    void DecodeResultMessage();
    // Owner thread: feeds the decoder the frame after the last one it took, or drains it when
    // there is none.
    void ReadAhead();
    void QueueFrame(TQueuedFrame Item);
    // Owner thread: the decoder was drained at frame FrameNum.
    void DecoderDrained(std::int64_t FrameNum);
    void ForgetPictures();
    // Owner thread: cancels the channel's requests and drops the queued frames.
    void DropQueuedWork();
    void AbandonPrefetch();
    // Owner thread: after backward play answered Index, starts decoding the group before the
    // one being shown when it fits (see the contract).
    void PrefetchPreviousGroup(std::int64_t Index);
    // Owner thread: after Index was answered playing forward, starts decoding the frame after it
    // into the ahead bitmap when it may (contract 9).
    void DecodeNextFrameAhead(std::int64_t Index);
    void AbandonNextAhead();
    // Owner thread: answers the request for the frame decoded ahead with its result.
    void AnswerFromAhead(const TStoredResult& Result);
    // Owner thread: draws the cached picture of Index into the output bitmap.
    void DrawCached(std::int64_t Index);

    TDynamicVideoDecoder videoDecoder_; // pool thread
    TDynamicAudioDecoder audioDecoder_; // pool thread
    TPCMAudioData audioOutput_;
    std::unique_ptr<TWorkerThread> decodeJob_;
    TPlaybackSequencedChannel* channel_ = nullptr; // owned by the sequenced stage
    TPlaybackDecodedBuffer decodedBuffer_;
    // Taken under the lock of decodedBuffer_, always after it.
    TPlaybackDecodedBuffer aheadPictures_;
    std::atomic<TLockableFastDIB*> outputBitmap_{nullptr};
    std::atomic<TLockableFastDIB*> aheadBitmap_{nullptr};
    // Owner thread only.
    QByteArray frameData_;
    std::uint8_t metadataFrameType_ = 0;
    QByteArray metadataFrameData_;
    std::int64_t pendingFrameIndex_ = -1;
    // The last frame of the group decoded ahead of backward play, while nobody asked for it or
    // after it was asked for; -1 when none is.
    std::int64_t prefetchIndex_ = -1;
    // The next frame being decoded ahead, or waiting decoded (its result in nextAheadResult_);
    // -1 when none is. Each round has its own serial, so that a result of a
    // round given up is never taken for one of a later round.
    std::int64_t nextAheadIndex_ = -1;
    std::optional<TStoredResult> nextAheadResult_;
    std::uint32_t aheadSerial_ = 0;
    // Whether the decoder may hold pictures back; written by the decode job after each frame.
    std::atomic<bool> decoderHoldsBack_{true};
    // The frame backward play answered last; -1 after a session change.
    std::int64_t lastBackwardAnswer_ = -1;
    // The frame queued for the decoder last; -1 when the decoder starts again from a key frame
    // (after a drain, dropped frames or a session change).
    std::int64_t queuedUpTo_ = -1;
    // The frame the decoder started from last (a key frame), the key frame queued last, and the
    // frame whose run was made to start at the key frame before runStart_ (contract 10).
    std::int64_t runStart_ = -1;
    std::int64_t lastKeyQueued_ = -1;
    std::int64_t earlierGroupFor_ = -1;
    std::uint32_t decodeResultMsg_ = 0;
    // Written on the owner thread, read by the decode job.
    std::atomic<TPlaybackDirection> pendingDirection_{pdForward};
    std::atomic<TMediaKind> mediaKind_{mkVideo};
    // Pool thread only: the tag of the last frame handed to the decoder, and the picture a drain
    // gives once the requested frame's picture is in the output.
    std::int64_t lastTag_ = 0;
    TFastDIB drainPicture_;
    // The group decoded ahead is decoded into this picture.
    TLockableFastDIB asidePicture_;
    // Counts the times the cached pictures were forgotten (a session change), so that a picture
    // decoded meanwhile for the session before is not cached; changed under the cache's lock.
    std::atomic<std::uint32_t> pictureEpoch_{0};
    // Protected by the lock of decodedBuffer_.
    std::deque<THeldFrame> heldFrames_;

    // The following fields are protected by queueLock_.
    std::mutex queueLock_;
    std::deque<TQueuedFrame> decodeQueue_;
    // Set by the job when a result is stored for the owner thread, cleared by the owner thread
    // after it handled the result; resultPosted_ tells whether the message went out.
    bool resultPending_ = false;
    bool resultPosted_ = false;
    TStoredResult result_;
};
