// TPlaybackSequencedTransportLayer: the stage that turns a request for frame N into the frames a
// decoder needs. When N follows the target delivered last in the same direction it asks for N
// alone; otherwise (a jump, and every step of backward play) it asks for the key frame at or
// before N and then for every frame from that key frame up to N. It serves any number of
// independent requesters, each a TPlaybackSequencedChannel that the layer owns.
//
// Contract:
//  1. Main thread only, like every stage (see TPlaybackTransportLayer).
//  2. A channel's OnFrame receives, for a jump, the key frame, every frame after it and finally the
//     target; the owner tells the target by its frame number. At most one target is in progress
//     per channel: a new GetSequencedFrame abandons the previous one, and nothing of it reaches
//     OnFrame afterwards.
//  3. When no frame can be given (no key frame before the target, a read error) OnFrame receives
//     the error with a cleared metadata whose FrameNum is the target and no data, and the channel
//     forgets its last frame, so its next request goes through a key frame again. Opening or
//     closing a session makes every channel forget its last frame too.
//  4. Creating a channel without a layer raises Exception "Sequenced layer not assigned".
//  5. GetSequencedFrame with a StartBefore of 0 or more starts from the key frame at or before
//     StartBefore instead (a frame that refers to the group before its own key frame needs it),
//     and from the target's own key frame when there is none.
#pragma once

#include "playback/pipeline/PlaybackBufferingLayer.h"

#include <functional>
#include <memory>
#include <vector>

class TPlaybackSequencedTransportLayer;

class TPlaybackSequencedChannel {
public:
    using TFrameEvent = std::function<void(TPlaybackSequencedChannel* Sender, TPlaybackErrorCode ErrorCode,
                                           const TPlaybackMetadata& Metadata, const QByteArray& Data)>;

    explicit TPlaybackSequencedChannel(TPlaybackSequencedTransportLayer* SequencedLayer);
    TPlaybackSequencedChannel(const TPlaybackSequencedChannel&) = delete;
    TPlaybackSequencedChannel& operator=(const TPlaybackSequencedChannel&) = delete;

    void GetSequencedFrame(std::int64_t Index, TPlaybackDirection Direction, std::int64_t StartBefore = -1);
    // Abandons the requests in flight; their answers are swallowed.
    void CancelCurrentRequests();
    // Makes the next request go through a key frame (the decoder lost the frames before it).
    void ForgetLastFrame() { LastIndex = -1; }
    // True when the answer was this channel's.
    bool ProcessFrame(TPlaybackErrorCode ErrorCode, std::int32_t RequestID, const TPlaybackMetadata& Metadata,
                      const QByteArray& Data);
    bool ProcessKeyFrameIndex(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                              std::int64_t KeyFrameIndex);

    std::int64_t LastIndex = -1;
    TPlaybackDirection LastDirection = pdForward;
    std::int64_t TargetIndex = -1;
    TPlaybackDirection TargetDirection = pdForward;
    TFrameEvent OnFrame;

private:
    // Whose answer a request ID brings: another requester's, one this channel gave up, or one it
    // waits for (forgotten once claimed).
    enum TClaim { clOthers, clCancelled, clMine };
    TClaim Claim(std::int32_t RequestID);
    std::int32_t NewRequestID();
    void DeliverFrame(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata,
                      const QByteArray& Data);
    // Ends the target with an error that carries no frame.
    void FailTarget(TPlaybackErrorCode ErrorCode);
    void DoFrame(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata, const QByteArray& Data);

    TPlaybackSequencedTransportLayer* layer_;
    TPlaybackRequestList requests_;
    std::uint64_t targetSerial_ = 0; // counts GetSequencedFrame calls
    // The key frame looked up for the target lies at or before this frame; -1 for the target's.
    std::int64_t startBefore_ = -1;
};

class TPlaybackSequencedTransportLayer : public TPlaybackBufferingLayer {
public:
    ~TPlaybackSequencedTransportLayer() override;

    // A channel bound to this layer; the layer owns it until ReleaseChannel or its destruction.
    TPlaybackSequencedChannel* NewChannel();
    void ReleaseChannel(TPlaybackSequencedChannel* Channel);

protected:
    void DoPlaybackFrameReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                 const TPlaybackMetadata& Metadata, const QByteArray& Data) override;
    void DoPlaybackKeyFrameIndexReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                         std::int64_t KeyFrameIndex) override;
    void DoPlaybackSessionOpened() override;
    void DoPlaybackSessionClosed() override;

private:
    friend class TPlaybackSequencedChannel;
    void FreeChannels();
    void ForgetChannelFrames();

    std::vector<std::unique_ptr<TPlaybackSequencedChannel>> channels_;
};
