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
//     picture served from the cache, which is reported before RequestFrame returns. Only the
//     answer for the frame last asked for is reported: frames decoded on the way from a key frame
//     and results of superseded or cancelled requests are dropped. At most one result per layer
//     waits on the owner thread; the next frame is decoded only after it was taken, so a slow owner
//     throttles decoding instead of queueing pictures.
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
//     never as that of the frame just decoded. When the requested frame's picture is still held
//     once the frame is decoded, or playing backward the decoder still holds pictures, the
//     decoder is drained; a drain empties its references, so the next request goes through its
//     key frame again. A requested frame whose picture does not come out even then is reported as
//     peDecodingError. A decoder that holds nothing back costs nothing of this.
//  6. Outputs, valid on the owner thread after DoFrameDecoded reported peNone: OutputBitmap (video;
//     the decode job and the cache hold its lock while writing it, and every reader takes it too),
//     AudioOutput (audio, until the next result), MetadataFrameType and MetadataFrameData
//     (metadata), FrameData (any kind).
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
    void ClearPendingRequest();

    // Not owned; set on the video pipeline before it plays, and must outlive the layer.
    void SetOutputBitmap(TLockableFastDIB* Bitmap) { outputBitmap_.store(Bitmap); }
    TLockableFastDIB* OutputBitmap() const { return outputBitmap_.load(); }
    const TPCMAudioData& AudioOutput() const { return audioOutput_; }
    std::uint8_t MetadataFrameType() const { return metadataFrameType_; }
    const QByteArray& MetadataFrameData() const { return metadataFrameData_; }
    const QByteArray& FrameData() const { return frameData_; }
    std::int64_t PendingFrameIndex() const { return pendingFrameIndex_; }
    TPlaybackDecodedBuffer& DecodedBuffer() { return decodedBuffer_; }
    // Compressed frames waiting for the decode job (any thread).
    int QueuedFrameCount();

    TPlaybackFrameDecodedEvent OnFrameDecoded;

protected:
    virtual void DoFrameDecoded(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata);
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
    };
    struct TQueuedFrame {
        TPlaybackMetadata Metadata;
        QByteArray Data;
        // The frame requested, not one on the way to it.
        bool Target = false;
    };
    // A frame the decoder took whose picture has not come out yet.
    struct THeldFrame {
        std::int64_t Tag = 0;
        TPlaybackMetadata Metadata;
        QByteArray Data;
    };
    // More than any decoder holds back; frames whose pictures never come out (a B-frame without
    // its references) drop out beyond it.
    static constexpr std::size_t MaxHeldFrames = 64;

    void ChannelFrameReceived(TPlaybackSequencedChannel* Sender, TPlaybackErrorCode ErrorCode,
                              const TPlaybackMetadata& Metadata, const QByteArray& Data);
    void DecodeNext(TObject* Sender);
    // Pool thread: decodes one video frame into Output (see the contract); false when the
    // requested frame gave no picture of its own. Drained tells that the decoder was drained.
    bool DecodeVideo(const TQueuedFrame& Item, TLockableFastDIB& Output, bool& Drained);
    // Pool thread: a picture of an earlier frame came out; cached under that frame when playing
    // backward.
    void TakeHeldPicture(std::int64_t Tag, const TFastDIB& Picture, bool Backward);
    // Pool thread: hands the result to the owner thread.
    void PostDecodeResult(bool Success, const TPlaybackMetadata& Metadata, const QByteArray& FrameData,
                          bool Drained);
    // Pool thread: posts the stored result; false when the owner thread refused the post.
    bool PostStoredResult();
    void DecodeResultMessage();
    // Owner thread: the decoder was drained at frame FrameNum.
    void DecoderDrained(std::int64_t FrameNum);
    void ForgetPictures();

    TDynamicVideoDecoder videoDecoder_; // pool thread
    TDynamicAudioDecoder audioDecoder_; // pool thread
    TPCMAudioData audioOutput_;
    std::unique_ptr<TWorkerThread> decodeJob_;
    TPlaybackSequencedChannel* channel_ = nullptr; // owned by the sequenced stage
    TPlaybackDecodedBuffer decodedBuffer_;
    std::atomic<TLockableFastDIB*> outputBitmap_{nullptr};
    // Owner thread only.
    QByteArray frameData_;
    std::uint8_t metadataFrameType_ = 0;
    QByteArray metadataFrameData_;
    std::int64_t pendingFrameIndex_ = -1;
    std::uint32_t decodeResultMsg_ = 0;
    // Written on the owner thread, read by the decode job.
    std::atomic<TPlaybackDirection> pendingDirection_{pdForward};
    std::atomic<TMediaKind> mediaKind_{mkVideo};
    // Pool thread only: the tag of the last frame handed to the decoder, and the picture a drain
    // gives once the requested frame's picture is in the output.
    std::int64_t lastTag_ = 0;
    TFastDIB drainPicture_;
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
