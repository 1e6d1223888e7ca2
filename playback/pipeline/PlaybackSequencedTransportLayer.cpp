/*
 * Walks a decoder from a key frame to a requested frame, one driver request at a time.
 * GetSequencedFrame sends either a direct frame request or a key frame lookup; the lookup's answer
 * requests the key frame, and each delivered frame requests its successor until the target
 * arrives. The layer offers every answer to its channels in turn and hands unclaimed ones to the
 * buffering base. Request IDs decide who owns an answer, while a serial number tells a running
 * walk that its target has been replaced.
 */
#include "playback/pipeline/PlaybackSequencedTransportLayer.h"

#include <algorithm>

TPlaybackSequencedChannel::TPlaybackSequencedChannel(TPlaybackSequencedTransportLayer* SequencedLayer)
    : layer_(SequencedLayer) {
    if (!SequencedLayer)
        throw Exception(QStringLiteral("Sequenced layer not assigned"));
}

std::int32_t TPlaybackSequencedChannel::NewRequestID() {
    const std::int32_t id = layer_->GetNewRequestID();
    // Recorded before the caller issues the request, so even an answer that arrives during that
    // call is recognised.
    requests_.AddRequest(id);
    return id;
}

void TPlaybackSequencedChannel::GetSequencedFrame(std::int64_t Index, TPlaybackDirection Direction,
                                                  std::int64_t StartBefore) {
    CancelCurrentRequests();
    // Tells a DeliverFrame still on the call stack that its walk has been replaced.
    ++targetSerial_;
    TargetIndex = Index;
    TargetDirection = Direction;
    // A start at or after the target is dropped: for target 15, 11 is kept but 15 becomes -1.
    startBefore_ = StartBefore >= 0 && StartBefore < Index ? StartBefore : -1;
    // After 10 was delivered forward, 11 forward is asked for directly. After 12 backward, 11 is
    // not 13, so it goes through the lookup.
    if (startBefore_ < 0 && Index == LastIndex + 1 && Direction == LastDirection) {
        layer_->GetFrame(NewRequestID(), Index);
        return;
    }
    layer_->GetNextKeyFrameIndex(NewRequestID(), startBefore_ >= 0 ? startBefore_ : Index, rlmPrior);
}

void TPlaybackSequencedChannel::CancelCurrentRequests() {
    requests_.CancelRequests();
}

TPlaybackSequencedChannel::TClaim TPlaybackSequencedChannel::Claim(std::int32_t RequestID) {
    TProcessRequestResult result = prOK;
    // ProcessRequest forgets the ID, so each claim must be made once per answer and its result
    // kept.
    if (!requests_.ProcessRequest(RequestID, result))
        return clOthers;
    return result == prCancelled ? clCancelled : clMine;
}

bool TPlaybackSequencedChannel::ProcessKeyFrameIndex(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                                     std::int64_t KeyFrameIndex) {
    const TClaim claim = Claim(RequestID);
    // True for a cancelled ID ends the layer's search and swallows the answer; false lets the next
    // channel try.
    if (claim != clMine)
        return claim == clCancelled;
    // No key frame before the one the target hangs off: the target's own is all there is.
    if (startBefore_ >= 0 && (KeyFrameIndex < 0 || ClassifyPlaybackErrorCode(ErrorCode) == 1)) {
        // Cleared before the second lookup, so that a second failure falls through to FailTarget
        // instead of looking up again.
        startBefore_ = -1;
        layer_->GetNextKeyFrameIndex(NewRequestID(), TargetIndex, rlmPrior);
        return true;
    }
    if (ClassifyPlaybackErrorCode(ErrorCode) == 1) {
        FailTarget(ErrorCode);
        return true;
    }
    // No key frame at or before the target: there is nothing a decoder could start from, which
    // is a read error for the target (asking the driver for frame -1 would only say so later).
    if (KeyFrameIndex < 0) {
        FailTarget(peErrorReadingFrame);
        return true;
    }
    // Starts the walk; DeliverFrame requests the frames after this one.
    layer_->GetFrame(NewRequestID(), KeyFrameIndex);
    return true;
}

bool TPlaybackSequencedChannel::ProcessFrame(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                             const TPlaybackMetadata& Metadata, const QByteArray& Data) {
    const TClaim claim = Claim(RequestID);
    if (claim != clMine)
        return claim == clCancelled;
    if (ClassifyPlaybackErrorCode(ErrorCode) == 1) {
        // The walk ends here, as no further frame is requested. Both indexes are reset before
        // DoFrame, so a target started by the handler is not overwritten.
        LastIndex = -1;
        TargetIndex = -1;
        DoFrame(ErrorCode, Metadata, QByteArray());
        return true;
    }
    DeliverFrame(ErrorCode, Metadata, Data);
    return true;
}

void TPlaybackSequencedChannel::DeliverFrame(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata,
                                             const QByteArray& Data) {
    if (Metadata.FrameNum == TargetIndex) {
        // The state is settled before the handler runs: a handler that asks for the next frame in
        // the same direction then takes the direct path, and the target it sets survives.
        LastIndex = TargetIndex;
        LastDirection = TargetDirection;
        TargetIndex = -1;
        DoFrame(ErrorCode, Metadata, Data);
        return;
    }
    // A frame between the key frame and the target: the owner feeds it to its decoder; then the
    // next one, unless the handler has started another target, which abandons this one.
    const std::uint64_t serial = targetSerial_;
    DoFrame(ErrorCode, Metadata, Data);
    // With target 10 and key frame 8, the answer for 8 requests 9 and that for 9 requests 10, each
    // under a new ID.
    if (serial == targetSerial_)
        layer_->GetFrame(NewRequestID(), Metadata.FrameNum + 1);
}

void TPlaybackSequencedChannel::FailTarget(TPlaybackErrorCode ErrorCode) {
    TPlaybackMetadata metadata;
    metadata.Clear();
    // The target number has to be copied before TargetIndex is reset below.
    metadata.FrameNum = TargetIndex;
    LastIndex = -1;
    TargetIndex = -1;
    DoFrame(ErrorCode, metadata, QByteArray());
}

void TPlaybackSequencedChannel::DoFrame(TPlaybackErrorCode ErrorCode, const TPlaybackMetadata& Metadata,
                                        const QByteArray& Data) {
    // Without a handler the frames are dropped, but the walk still runs to its target.
    if (OnFrame)
        OnFrame(this, ErrorCode, Metadata, Data);
}

TPlaybackSequencedTransportLayer::~TPlaybackSequencedTransportLayer() {
    FreeChannels();
}

TPlaybackSequencedChannel* TPlaybackSequencedTransportLayer::NewChannel() {
    // Held by pointer, so the address given to the caller stays valid when the vector grows.
    channels_.push_back(std::make_unique<TPlaybackSequencedChannel>(this));
    return channels_.back().get();
}

void TPlaybackSequencedTransportLayer::ReleaseChannel(TPlaybackSequencedChannel* Channel) {
    // A pointer that is not in the list, null included, leaves the channels unchanged.
    const auto it = std::find_if(channels_.begin(), channels_.end(),
                                 [Channel](const auto& owned) { return owned.get() == Channel; });
    if (it != channels_.end())
        channels_.erase(it);
}

void TPlaybackSequencedTransportLayer::FreeChannels() {
    channels_.clear();
}

void TPlaybackSequencedTransportLayer::DoPlaybackFrameReceived(TPlaybackErrorCode ErrorCode,
                                                               std::int32_t RequestID,
                                                               const TPlaybackMetadata& Metadata,
                                                               const QByteArray& Data) {
    // By index: a handler may add or release channels while the answer travels.
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (channels_[i]->ProcessFrame(ErrorCode, RequestID, Metadata, Data))
            return;
    }
    TPlaybackBufferingLayer::DoPlaybackFrameReceived(ErrorCode, RequestID, Metadata, Data);
}

void TPlaybackSequencedTransportLayer::DoPlaybackKeyFrameIndexReceived(TPlaybackErrorCode ErrorCode,
                                                                       std::int32_t RequestID,
                                                                       std::int64_t KeyFrameIndex) {
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (channels_[i]->ProcessKeyFrameIndex(ErrorCode, RequestID, KeyFrameIndex))
            return;
    }
    TPlaybackBufferingLayer::DoPlaybackKeyFrameIndexReceived(ErrorCode, RequestID, KeyFrameIndex);
}

void TPlaybackSequencedTransportLayer::ForgetChannelFrames() {
    for (const auto& channel : channels_)
        channel->ForgetLastFrame();
}

void TPlaybackSequencedTransportLayer::DoPlaybackSessionOpened() {
    // Done before the base handler, so that a request made during it no longer counts as following
    // a frame of the earlier session.
    ForgetChannelFrames();
    TPlaybackBufferingLayer::DoPlaybackSessionOpened();
}

void TPlaybackSequencedTransportLayer::DoPlaybackSessionClosed() {
    ForgetChannelFrames();
    TPlaybackBufferingLayer::DoPlaybackSessionClosed();
}
