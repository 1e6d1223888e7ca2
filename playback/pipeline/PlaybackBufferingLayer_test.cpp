/*
 * Drives the buffering stage against a fake driver and checks which frames it asks for, when
 * callers are answered, and what survives a change of session. The test plays the caller: a
 * derived layer catches answers to its own requests and lets the rest through to the read-ahead
 * logic. Holding answers at the driver freezes requests in flight, and Settle lets the read-ahead
 * run on before the checks.
 */
#include "playback/pipeline/PlaybackBufferingLayer.h"

#include "foundation/config/Config.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "playback/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct TAnswer {
    TPlaybackErrorCode ErrorCode;
    std::int32_t RequestID;
    std::int64_t FrameNum;
    QByteArray Data;
};

// A buffering stage whose callers are the test: answers to the test's own requests stop here.
class TCallerBufferingLayer : public TPlaybackBufferingLayer {
public:
    std::int32_t Ask(std::int64_t index) {
        const std::int32_t id = GetNewRequestID();
        // The ID is noted before the request, because a buffered frame is answered inside GetFrame
        // and would otherwise not be recognised as the test's own.
        mine_.insert(id);
        GetFrame(id, index);
        return id;
    }
    std::vector<TAnswer> Answers;

protected:
    void DoPlaybackFrameReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                 const TPlaybackMetadata& Metadata, const QByteArray& Data) override {
        // Other IDs belong to the read-ahead. The base must process them, or the window would stay
        // empty; it then answers waiting callers through this same override with an ID from mine_.
        if (mine_.count(RequestID) == 0) {
            TPlaybackBufferingLayer::DoPlaybackFrameReceived(ErrorCode, RequestID, Metadata, Data);
            return;
        }
        Answers.push_back({ErrorCode, RequestID, Metadata.FrameNum, Data});
    }

private:
    std::set<std::int32_t> mine_;
};

// The window size is shared by the whole process, so the destructor puts back 100 for the tests
// that follow.
class TBufferSizeScope {
public:
    explicit TBufferSizeScope(std::int32_t size) { SetBufferSize(size); }
    ~TBufferSizeScope() { SetBufferSize(100); }
};

// Both ends are included and the range may run down: 0 to 49 gives fifty values, 9 to 0 gives ten,
// starting at 9.
std::vector<std::int64_t> FrameRange(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> values;
    for (std::int64_t i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
        values.push_back(i);
    return values;
}

TEST(PlaybackBufferingLayerTest, ReadsAheadWithinTheSessionInTheDirectionOfPlay) {
    struct TCase {
        const char* Name;
        std::int32_t BufferSize;
        std::vector<std::int64_t> Asks;
        // The frames the driver is asked for from the last ask on.
        std::vector<std::int64_t> Requested;
    };
    // In the backward case, asking for 10 loads 10 to 49. Frame 9 is then a miss that turns the
    // direction; on its arrival the later frames are dropped and 8 down to 0 are requested. In the
    // last case 20 to 24 are stored, so the step to 21 leaves four frames and only 25 is asked
    // for.
    const TCase cases[] = {
        {"window of one reads nothing ahead", 1, {0, 1}, {1}},
        {"forward stops before the record count", 100, {0}, FrameRange(0, 49)},
        {"backward stops at frame 0", 100, {10, 9}, FrameRange(9, 0)},
        {"a window of five tops up one frame per step", 5, {20, 21}, {25}},
    };
    for (const TCase& c : cases) {
        TBufferSizeScope size(c.BufferSize);
        auto pipeline = NewFakePipeline<TCallerBufferingLayer>(NumberedFrames(50, 1));
        std::size_t before = 0;
        for (const std::int64_t index : c.Asks) {
            // Taken anew before each ask, so after the loop it marks where the requests of the
            // last ask begin.
            before = pipeline.Driver->RequestedFrames().size();
            pipeline.Layer->Ask(index);
            Settle();
        }
        const std::vector<std::int64_t> requested = pipeline.Driver->RequestedFrames();
        EXPECT_EQ(std::vector<std::int64_t>(requested.begin() + std::ptrdiff_t(before), requested.end()),
                  c.Requested)
            << c.Name;
        // One answer per ask, although the driver may have delivered many more frames: read-ahead
        // frames must not reach the caller.
        ASSERT_EQ(pipeline.Layer->Answers.size(), c.Asks.size()) << c.Name;
        for (std::size_t i = 0; i < c.Asks.size(); ++i)
            EXPECT_EQ(pipeline.Layer->Answers[i].FrameNum, c.Asks[i]) << c.Name;
    }
}

TEST(PlaybackBufferingLayerTest, AnswersABufferedFrameBeforeGetFrameReturns) {
    auto pipeline = NewFakePipeline<TCallerBufferingLayer>(NumberedFrames(50, 1));
    pipeline.Layer->Ask(0);
    Settle();
    ASSERT_EQ(pipeline.Layer->Answers.size(), 1u);
    // Frame 3 came in through the read-ahead that followed frame 0. No Settle stands between this
    // ask and the next check, so the answer must come from within the call.
    const std::int32_t id = pipeline.Layer->Ask(3);
    ASSERT_EQ(pipeline.Layer->Answers.size(), 2u) << "answered inside the call";
    EXPECT_EQ(pipeline.Layer->Answers[1].RequestID, id);
    EXPECT_EQ(pipeline.Layer->Answers[1].Data, QByteArray("frame 3"));
    EXPECT_FALSE(pipeline.Driver->IsRequestPending(id));
    Settle();
    EXPECT_EQ(pipeline.Layer->Answers.size(), 2u) << "and only once";
}

TEST(PlaybackBufferingLayerTest, AnswersEveryWaiterOfAFrameAtItsArrivalLaterFirst) {
    auto pipeline = NewFakePipeline<TCallerBufferingLayer>(NumberedFrames(50, 1));
    // While frame 7 is held it stays in flight, so both asks have to wait and the second finds the
    // frame already requested.
    pipeline.Driver->HoldAnswers = true;
    const std::int32_t first = pipeline.Layer->Ask(7);
    const std::int32_t second = pipeline.Layer->Ask(7);
    ASSERT_EQ(pipeline.Driver->HeldFor(TFakePlaybackCommDriver::rkFrame, 7).size(), 1u) << "asked once";
    pipeline.Driver->Answer(pipeline.Driver->HeldFor(TFakePlaybackCommDriver::rkFrame, 7)[0]);
    Settle();
    ASSERT_EQ(pipeline.Layer->Answers.size(), 2u);
    EXPECT_EQ(pipeline.Layer->Answers[0].RequestID, second);
    EXPECT_EQ(pipeline.Layer->Answers[1].RequestID, first);
    EXPECT_EQ(pipeline.Layer->Answers[1].FrameNum, 7);
}

TEST(PlaybackBufferingLayerTest, GivesAReadErrorToTheWaiterAndStoresNothing) {
    // With three places, a successful ask for frame 4 reads ahead to 5 and 6 only, which is enough
    // to bring in the frame that cannot be decrypted.
    TBufferSizeScope size(3);
    auto pipeline = NewFakePipeline<TCallerBufferingLayer>(NumberedFrames(50, 1));
    pipeline.Driver->FrameErrors[4] = peErrorReadingFrame;
    pipeline.Driver->FrameErrors[5] = peDecryptionError; // a frame, only unreadable
    pipeline.Layer->Ask(4);
    Settle();
    ASSERT_EQ(pipeline.Layer->Answers.size(), 1u);
    EXPECT_EQ(pipeline.Layer->Answers[0].ErrorCode, peErrorReadingFrame);
    EXPECT_EQ(pipeline.Layer->Answers[0].FrameNum, 4);
    EXPECT_EQ(pipeline.Layer->Buffer().Locate(4), -1);
    // Answers that hold a frame are stored, errors and all.
    pipeline.Driver->FrameErrors.erase(4);
    // Nothing was stored for frame 4, so this ask goes to the driver again. This time it succeeds,
    // and the refill behind it fetches frame 5 with its error code.
    pipeline.Layer->Ask(4);
    Settle();
    const int stored = pipeline.Layer->Buffer().Locate(5);
    ASSERT_GE(stored, 0);
    EXPECT_EQ(pipeline.Layer->Buffer().GetItem(stored).ErrorCode, peDecryptionError);
}

TEST(PlaybackBufferingLayerTest, ForgetsTheWindowWhenASessionOpensOrClosesButNotWhenExtended) {
    auto pipeline = NewFakePipeline<TCallerBufferingLayer>(NumberedFrames(200, 1));
    pipeline.Layer->Ask(0);
    Settle();
    ASSERT_GT(pipeline.Layer->Buffer().Count(), 10);

    pipeline.Layer->ExtendPlaybackSession(true, 0);
    Settle();
    EXPECT_GT(pipeline.Layer->Buffer().Count(), 10) << "an extension keeps the window";

    // Frames in flight and a waiting caller when the session closes.
    pipeline.Driver->HoldAnswers = true;
    // The window covers frames 0 to 99 at this point, so frame 150 is a miss and its caller is
    // left waiting while answers are held.
    const std::int32_t waiting = pipeline.Layer->Ask(150);
    Settle();
    pipeline.Layer->ClosePlaybackSession();
    Settle();
    EXPECT_EQ(pipeline.Layer->Buffer().Count(), 0);
    // The second answer is the one the reset gives the waiting caller; the driver has released
    // nothing.
    ASSERT_EQ(pipeline.Layer->Answers.size(), 2u);
    EXPECT_EQ(pipeline.Layer->Answers[1].RequestID, waiting);
    EXPECT_EQ(pipeline.Layer->Answers[1].ErrorCode, peSessionNotOpened);
    EXPECT_EQ(pipeline.Driver->PendingRequestCount(), 0) << "the read-ahead requests are cancelled";

    // A new session whose records differ: old answers still on their way are swallowed, and the
    // frames are asked for again.
    pipeline.Driver->Frames = NumberedFrames(60, 1);
    // The prefix tells the new session's frames from those of the old one, which carry the same
    // numbers.
    for (auto& frame : pipeline.Driver->Frames)
        frame.Data.prepend("new ");
    pipeline.Layer->OpenPlaybackSession({});
    // The session is opened before the held answers are released, so they arrive when a new
    // session is already in place and must be turned away by their cancelled IDs.
    pipeline.Driver->HoldAnswers = false;
    pipeline.Driver->AnswerAll();
    Settle();
    EXPECT_EQ(pipeline.Layer->Buffer().Count(), 0);
    pipeline.Layer->Ask(50);
    Settle();
    ASSERT_EQ(pipeline.Layer->Answers.size(), 3u);
    EXPECT_EQ(pipeline.Layer->Answers[2].Data, QByteArray("new frame 50"));
}

TEST(PlaybackBufferingLayerTest, PassesRequestsThroughWhenSwitchedOff) {
    auto pipeline = NewFakePipeline<TCallerBufferingLayer>(NumberedFrames(50, 1));
    pipeline.Layer->BufferingEnabled = false;
    pipeline.Layer->Ask(5);
    Settle();
    // Exactly one request shows that nothing is read ahead: with buffering on, frames 6 and up
    // would follow.
    EXPECT_EQ(pipeline.Driver->RequestedFrames(), std::vector<std::int64_t>{5});
    ASSERT_EQ(pipeline.Layer->Answers.size(), 1u);
    EXPECT_EQ(pipeline.Layer->Answers[0].FrameNum, 5);
}

TEST(PlaybackBufferingLayerTest, ReadsTheWindowSizeSettingWithinItsBounds) {
    TScopedSettingsStores stores;
    const QString key = QStringLiteral("Software\\Kestrova\\Playback");
    // Each pair holds the stored setting and the size expected from it: values below 1 become 1,
    // values above 1000 become 1000, and 250 passes unchanged.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 1}, {-5, 1}, {5000, 1000}, {250, 250}};
    for (const auto& [stored, used] : cases) {
        WriteRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("BufferSize"), stored);
        // BufferSize returns the value last set and does not look at the registry, so the setting
        // has to be read again after each write.
        ReadBufferSize();
        EXPECT_EQ(BufferSize(), used) << stored;
    }
    // No TBufferSizeScope is used here, so the default is put back by hand.
    SetBufferSize(100);
}

} // namespace
