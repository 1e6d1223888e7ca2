/*
 * Runs sequenced channels against a fake driver and compares the frames that reach OnFrame with
 * the expected walk. Each test builds a pipeline, attaches a TChannelLog to a new channel,
 * requests targets and calls Settle before it looks at the log. Where timing matters the driver
 * holds its answers, so that a target can be replaced halfway through its walk.
 */
#include "playback/pipeline/PlaybackSequencedTransportLayer.h"

#include "playback/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TDelivered {
    TPlaybackErrorCode ErrorCode;
    std::int64_t FrameNum;
    QByteArray Data;
    // Lets EXPECT_EQ compare error, number and data in one step.
    bool operator==(const TDelivered&) const = default;
};

struct TChannelLog {
    explicit TChannelLog(TPlaybackSequencedChannel* channel) : Channel(channel) {
        // The handler captures this log's address, so the log must stay in place for as long as
        // the channel can deliver to it.
        channel->OnFrame = [this](TPlaybackSequencedChannel*, TPlaybackErrorCode errorCode,
                                  const TPlaybackMetadata& metadata, const QByteArray& data) {
            Frames.push_back({errorCode, metadata.FrameNum, data});
        };
    }
    std::vector<std::int64_t> Numbers() const {
        std::vector<std::int64_t> numbers;
        for (const TDelivered& frame : Frames)
            numbers.push_back(frame.FrameNum);
        return numbers;
    }
    TPlaybackSequencedChannel* Channel;
    std::vector<TDelivered> Frames;
};

// Records 0..29 with key frames at 0, 8, 16 and 24.
std::vector<TFakePlaybackCommDriver::TFrame> Gops() {
    return NumberedFrames(30, 8);
}

TEST(PlaybackSequencedTransportLayerTest, StepsForwardDirectlyAndJumpsThroughTheKeyFrame) {
    for (const bool buffering : {false, true}) {
        auto pipeline = NewFakePipeline<TPlaybackSequencedTransportLayer>(Gops());
        pipeline.Layer->BufferingEnabled = buffering;
        TChannelLog log(pipeline.Layer->NewChannel());
        // Each target is settled before the next is requested; otherwise the new request would
        // abandon the old one. Target 10 looks up key frame 8 and walks 8, 9, 10, after which 11
        // and 12 each follow the last target and are fetched alone.
        for (const std::int64_t index : {10, 11, 12}) {
            log.Channel->GetSequencedFrame(index, pdForward);
            Settle();
        }
        EXPECT_EQ(log.Numbers(), (std::vector<std::int64_t>{8, 9, 10, 11, 12})) << "buffering " << buffering;
        EXPECT_EQ(log.Frames.back(), (TDelivered{peNone, 12, "frame 12"}));
        int lookups = 0;
        for (const auto& request : pipeline.Driver->Log)
            lookups += request.Kind == TFakePlaybackCommDriver::rkKeyFrameIndex ? 1 : 0;
        EXPECT_EQ(lookups, 1) << "only the first request looks the key frame up";
        // The exact driver requests are checked only with buffering off; with it on, the test pins
        // the delivered frames and the number of lookups.
        if (!buffering) {
            EXPECT_EQ(pipeline.Driver->RequestedFrames(), (std::vector<std::int64_t>{8, 9, 10, 11, 12}));
        }
    }
}

TEST(PlaybackSequencedTransportLayerTest, StepsBackwardFromTheKeyFrameEveryTime) {
    auto pipeline = NewFakePipeline<TPlaybackSequencedTransportLayer>(Gops());
    TChannelLog log(pipeline.Layer->NewChannel());
    log.Channel->GetSequencedFrame(12, pdBackward);
    Settle();
    // Drops the first walk, 8 to 12, so that only the frames of the backward step are compared.
    log.Frames.clear();
    log.Channel->GetSequencedFrame(11, pdBackward);
    Settle();
    // 11 does not follow 12, so the walk restarts at key frame 8 although 9 to 11 were delivered
    // just before.
    EXPECT_EQ(log.Numbers(), (std::vector<std::int64_t>{8, 9, 10, 11}));
    EXPECT_EQ(log.Channel->LastIndex, 11);
    EXPECT_EQ(log.Channel->TargetIndex, -1);
}

// A target that needs the group before its key frame runs from the key frame before the one given,
// also when it follows the frame delivered last; without a key frame there, from its own.
TEST(PlaybackSequencedTransportLayerTest, StartsFromTheKeyFrameBeforeTheOneAFrameNeeds) {
    // Records 0..3 are no key frames: the first key frame is 4, the next 12.
    std::vector<TFakePlaybackCommDriver::TFrame> frames = NumberedFrames(20, 8);
    // Moves the key frames from 0, 8 and 16 to 4 and 12, which leaves a stretch at the start
    // without one.
    frames[0].KeyFrame = false;
    frames[4].KeyFrame = true;
    frames[8].KeyFrame = false;
    frames[12].KeyFrame = true;
    frames[16].KeyFrame = false;
    for (const bool followsLast : {false, true}) {
        auto pipeline = NewFakePipeline<TPlaybackSequencedTransportLayer>(frames);
        pipeline.Layer->BufferingEnabled = false;
        TChannelLog log(pipeline.Layer->NewChannel());
        const auto delivered = [&](std::int64_t target, std::int64_t startBefore) {
            log.Frames.clear();
            log.Channel->GetSequencedFrame(target, pdForward, startBefore);
            Settle();
            return log.Numbers();
        };
        // Delivering 14 first makes 15 the direct successor, which proves that a start bound
        // overrides the direct path.
        if (followsLast)
            delivered(14, -1);
        // The lookup from 11 finds 4 rather than the target's own key frame 12, so the walk covers
        // both groups.
        EXPECT_EQ(delivered(15, 11), (std::vector<std::int64_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}))
            << "follows " << followsLast;
        // The lookup from 3 finds nothing, and the second one, from 6, gives 4.
        EXPECT_EQ(delivered(6, 3), (std::vector<std::int64_t>{4, 5, 6}))
            << "none before 3: from its own key frame 4";
        EXPECT_EQ(log.Frames.back(), (TDelivered{peNone, 6, "frame 6"}));
    }
}

TEST(PlaybackSequencedTransportLayerTest, SwallowsTheAnswersOfASupersededTarget) {
    auto pipeline = NewFakePipeline<TPlaybackSequencedTransportLayer>(Gops());
    pipeline.Layer->BufferingEnabled = false;
    // Answers wait for AnswerAll, so the test decides which request is still open when the target
    // changes.
    pipeline.Driver->HoldAnswers = true;
    TChannelLog log(pipeline.Layer->NewChannel());
    log.Channel->GetSequencedFrame(20, pdForward);
    pipeline.Driver->AnswerAll(); // the key frame 16
    Settle();
    pipeline.Driver->AnswerAll(); // frame 16, then the request for 17 is held
    Settle();
    ASSERT_EQ(log.Numbers(), std::vector<std::int64_t>{16});
    // The request for 17 is still open here. Its ID moves to the cancelled list, so its answer
    // must not show up in the log.
    log.Channel->GetSequencedFrame(3, pdForward);
    // One round answers what is held and lets the next request go out. Target 3 takes five rounds,
    // the lookup and then frames 0 to 3, so ten are enough.
    for (int i = 0; i < 10; ++i) {
        pipeline.Driver->AnswerAll();
        Settle();
    }
    EXPECT_EQ(log.Numbers(), (std::vector<std::int64_t>{16, 0, 1, 2, 3}));
    // A target started from inside the handler of an intermediate frame abandons the old walk too.
    log.Frames.clear();
    // Replaces the handler that TChannelLog installed, so this one has to record the frames
    // itself.
    log.Channel->OnFrame = [&log](TPlaybackSequencedChannel* channel, TPlaybackErrorCode errorCode,
                                  const TPlaybackMetadata& metadata, const QByteArray& data) {
        log.Frames.push_back({errorCode, metadata.FrameNum, data});
        // The new target is set while DeliverFrame is still handling 25. The changed serial keeps
        // it from requesting 26, and the walk goes on from key frame 8 to 9.
        if (metadata.FrameNum == 25)
            channel->GetSequencedFrame(9, pdForward);
    };
    log.Channel->GetSequencedFrame(27, pdForward);
    for (int i = 0; i < 10; ++i) {
        pipeline.Driver->AnswerAll();
        Settle();
    }
    EXPECT_EQ(log.Numbers(), (std::vector<std::int64_t>{24, 25, 8, 9}));
}

TEST(PlaybackSequencedTransportLayerTest, EndsTheTargetWithAnErrorWhenNoFrameCanBeGiven) {
    struct TCase {
        const char* Name;
        // Maps the frame a lookup starts from to the key frame index the driver answers, so {5,
        // -1} means that none exists for target 5.
        std::map<std::int64_t, std::int64_t> KeyFrameAnswers;
        // Maps a frame number to the error the driver answers for it.
        std::map<std::int64_t, TPlaybackErrorCode> FrameErrors;
        TPlaybackErrorCode Expected;
        // The target when no frame was asked for, otherwise the frame that failed.
        std::int64_t FrameNum;
    };
    const TCase cases[] = {
        {"no key frame before the target", {{5, -1}}, {}, peErrorReadingFrame, 5},
        {"the key frame cannot be read", {}, {{0, peErrorReadingFrame}}, peErrorReadingFrame, 0},
        {"a frame on the way cannot be read", {}, {{3, peInternalDatabaseError}}, peInternalDatabaseError, 3},
    };
    for (const TCase& c : cases) {
        auto pipeline = NewFakePipeline<TPlaybackSequencedTransportLayer>(Gops());
        pipeline.Driver->KeyFrameAnswers = c.KeyFrameAnswers;
        pipeline.Driver->FrameErrors = c.FrameErrors;
        pipeline.Layer->BufferingEnabled = false;
        TChannelLog log(pipeline.Layer->NewChannel());
        log.Channel->GetSequencedFrame(5, pdForward);
        Settle();
        ASSERT_FALSE(log.Frames.empty()) << c.Name;
        // Only the last entry is compared, because frames before the failing one may have been
        // delivered: 0, 1 and 2 precede the error at 3.
        EXPECT_EQ(log.Frames.back(), (TDelivered{c.Expected, c.FrameNum, QByteArray()})) << c.Name;
        const auto requested = pipeline.Driver->RequestedFrames();
        // A failed lookup must end the target without its -1 being passed on as a frame number.
        EXPECT_TRUE(std::find(requested.begin(), requested.end(), -1) == requested.end()) << c.Name;
        // A failure leaves no last frame, so a later request for 6 would start from a key frame
        // again.
        EXPECT_EQ(log.Channel->LastIndex, -1) << c.Name;
    }
}

TEST(PlaybackSequencedTransportLayerTest, GoesThroughTheKeyFrameAgainInANewSession) {
    auto pipeline = NewFakePipeline<TPlaybackSequencedTransportLayer>(Gops());
    TChannelLog log(pipeline.Layer->NewChannel());
    log.Channel->GetSequencedFrame(10, pdForward);
    Settle();
    // Without the reset on closing and opening, 11 would follow 10 and be fetched alone, and the
    // log would hold just that frame.
    pipeline.Layer->ClosePlaybackSession();
    pipeline.Layer->OpenPlaybackSession({});
    Settle();
    log.Frames.clear();
    log.Channel->GetSequencedFrame(11, pdForward);
    Settle();
    EXPECT_EQ(log.Numbers(), (std::vector<std::int64_t>{8, 9, 10, 11}));
}

TEST(PlaybackSequencedTransportLayerTest, RefusesAChannelWithoutLayer) {
    // The constructor itself throws, so no channel object comes into being.
    EXPECT_THROW(TPlaybackSequencedChannel(nullptr), Exception);
}

} // namespace
