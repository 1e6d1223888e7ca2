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
//  5. Outputs, valid on the owner thread after DoFrameDecoded reported peNone: OutputBitmap (video;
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
    };

    void ChannelFrameReceived(TPlaybackSequencedChannel* Sender, TPlaybackErrorCode ErrorCode,
                              const TPlaybackMetadata& Metadata, const QByteArray& Data);
    void DecodeNext(TObject* Sender);
    // Pool thread: hands the result to the owner thread.
    void PostDecodeResult(bool Success, const TPlaybackMetadata& Metadata, const QByteArray& FrameData);
    // Pool thread: posts the stored result; false when the owner thread refused the post.
    bool PostStoredResult();
    void DecodeResultMessage();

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
    // Written by the decode job after every frame: the pictures the decoder held back then. The
    // owner thread must not ask the decoder itself, which belongs to the job while it decodes.
    std::atomic<std::int32_t> decodingLatency_{0};

    // The following fields are protected by queueLock_.
    std::mutex queueLock_;
    std::deque<TPlaybackData> decodeQueue_;
    // Set by the job when a result is stored for the owner thread, cleared by the owner thread
    // after it handled the result; resultPosted_ tells whether the message went out.
    bool resultPending_ = false;
    bool resultPosted_ = false;
    TStoredResult result_;
};
