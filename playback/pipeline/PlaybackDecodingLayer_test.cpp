#include "playback/pipeline/PlaybackDecodingLayer.h"

#include "foundation/config/Config.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/DecodingSettings.h"
#include "media/codecs/DisplayOrderTestSupport.h"
#include "media/codecs/FakeHardwareLibraries.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <numeric>
#include <set>
#include <thread>

namespace {

struct TReport {
    TPlaybackErrorCode ErrorCode;
    std::int64_t FrameNum;
    int Picture; // the number the output bitmap showed when the result was reported
};

class TReportLog : public TObject {
public:
    void FrameDecoded(TObject*, TPlaybackErrorCode errorCode, const TPlaybackMetadata& metadata) {
        TLockableFastDIB* bitmap = Layer ? Layer->OutputBitmap() : Bitmap;
        int picture = -1;
        if (bitmap) {
            // Under the picture's lock, as the renderer reads it: the job may decode the next frame.
            TLockableFastDIB::TGuard guard(*bitmap);
            picture = Read ? Read(*bitmap) : PictureNumber(*bitmap);
        }
        Reports.push_back({errorCode, metadata.FrameNum, picture});
    }
    TLockableFastDIB* Bitmap = nullptr;
    // When set, the picture is read from the layer's output bitmap of the moment.
    TPlaybackDecodingLayer* Layer = nullptr;
    // Reads the number a picture shows; PictureNumber's squares when not set.
    int (*Read)(const TFastDIB&) = nullptr;
    std::vector<TReport> Reports;
};

// A stage above that plays forward one frame at a time, or (Wants false) stands still: paused,
// stepping or seeking.
class TAheadLayer : public TPlaybackDecodingLayer {
public:
    bool Wants = true;

protected:
    bool WantsNextFrame() const override { return Wants; }
};

// Streams of 96x64 pictures: 40 frames with a key frame every 10, under a stage that plays.
class PlaybackDecodingLayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RebindCodecLibraries();
        folder_ = new QTemporaryDir;
        stream_ = new std::vector<TFakePlaybackCommDriver::TFrame>(NumberedStream(*folder_, 96, 64, 40, 10));
    }
    static void TearDownTestSuite() {
        delete stream_;
        delete folder_;
    }

    void SetUp() override {
        ASSERT_EQ(stream_->size(), 40u) << "the ffmpeg command could not encode the stream";
        Open(*stream_);
    }

    void Open(std::vector<TFakePlaybackCommDriver::TFrame> frames, TMediaKind kind = mkVideo) {
        pipeline_ = NewFakePipeline<TAheadLayer>(std::move(frames), kind);
        // Without the read-ahead window every frame the driver is asked for is one decoded.
        pipeline_.Layer->BufferingEnabled = false;
        pipeline_.Layer->SetOutputBitmap(&bitmap_);
        log_.Bitmap = &bitmap_;
        pipeline_.Layer->OnFrameDecoded = TPlaybackFrameDecodedEvent::Of<&TReportLog::FrameDecoded>(&log_);
    }

    // Asks for a frame and waits for its report; the frames the driver was asked for meanwhile.
    std::vector<std::int64_t> Request(TPlaybackDirection direction, std::int64_t index) {
        const std::size_t asked = pipeline_.Driver->RequestedFrames().size();
        const std::size_t reports = log_.Reports.size();
        pipeline_.Layer->RequestFrame(direction, index);
        EXPECT_TRUE(SettleUntil([&] { return log_.Reports.size() > reports; })) << "frame " << index;
        const std::vector<std::int64_t> all = pipeline_.Driver->RequestedFrames();
        return {all.begin() + std::ptrdiff_t(asked), all.end()};
    }

    const TReport& Last() const { return log_.Reports.back(); }

    static inline QTemporaryDir* folder_ = nullptr;
    static inline std::vector<TFakePlaybackCommDriver::TFrame>* stream_ = nullptr;
    TLockableFastDIB bitmap_;
    TReportLog log_;
    TFakePipeline<TAheadLayer> pipeline_;
};

std::vector<std::int64_t> Range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> values;
    for (std::int64_t i = from; i <= to; ++i)
        values.push_back(i);
    return values;
}

TEST_F(PlaybackDecodingLayerTest, PlaysBackwardFromTheCacheAfterOneRunFromTheKeyFrame) {
    EXPECT_EQ(Request(pdBackward, 25), Range(20, 25));
    EXPECT_EQ(Last().ErrorCode, peNone);
    EXPECT_EQ(Last().FrameNum, 25);
    EXPECT_EQ(Last().Picture, 25);
    for (const std::int64_t index : {24, 23, 22, 21, 20}) {
        const std::size_t reports = log_.Reports.size();
        pipeline_.Layer->RequestFrame(pdBackward, index);
        ASSERT_EQ(log_.Reports.size(), reports + 1) << "served from the cache at once";
        EXPECT_EQ(Last().FrameNum, index);
        EXPECT_EQ(Last().Picture, index);
    }
    // Meanwhile the group before was decoded ahead, so frame 19 is served from the cache too.
    ASSERT_TRUE(SettleUntil([&] { return !pipeline_.Layer->DecodingAhead(); }));
    std::vector<std::int64_t> asked = Range(20, 25);
    for (const std::int64_t index : Range(10, 19))
        asked.push_back(index);
    EXPECT_EQ(pipeline_.Driver->RequestedFrames(), asked) << "each frame asked for once";
    EXPECT_EQ(Request(pdBackward, 19), std::vector<std::int64_t>{});
    EXPECT_EQ(Last().Picture, 19);

    // Forward play empties the cache; backward play decodes again.
    EXPECT_EQ(Request(pdForward, 20), std::vector<std::int64_t>{20});
    EXPECT_EQ(Last().Picture, 20);
    EXPECT_EQ(pipeline_.Layer->DecodedBuffer().GetCount(), 0);
    EXPECT_EQ(Request(pdBackward, 18), Range(10, 18));
    EXPECT_EQ(Last().Picture, 18);
}

// The cache holds frames From..To, each with its own picture.
void ExpectCachedPictures(TPlaybackDecodedBuffer& buffer, std::int64_t From, std::int64_t To) {
    TPlaybackDecodedBuffer::TGuard guard(buffer);
    for (std::int64_t index = From; index <= To; ++index) {
        const PPlaybackDecodingRecord record = buffer.Locate(index);
        ASSERT_NE(record, nullptr) << index;
        EXPECT_EQ(record->Data.FrameNum, index);
        EXPECT_EQ(PictureNumber(record->Bitmap), index);
    }
}

TEST_F(PlaybackDecodingLayerTest, StartsBackwardFromAPausedPictureInTheMiddleOfAGroupFromTheCache) {
    struct TCase {
        const char* Name;
        std::int64_t Index;
    };
    const TCase cases[] = {
        {"play backward at 1x: the frame before", 24},
        {"play backward at 8x: the key frame a skip reaches", 20},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(*stream_);
        log_.Reports.clear();
        pipeline_.Layer->Wants = false;
        // Paused, a seek lands on frame 25: the frames from its key frame are decoded on the way
        // once, and kept.
        EXPECT_EQ(Request(pdForward, 25), Range(20, 25));
        EXPECT_EQ(Last().Picture, 25);
        ExpectCachedPictures(pipeline_.Layer->DecodedBuffer(), 20, 25);
        EXPECT_FALSE(pipeline_.Layer->DecodingAhead()) << "nothing left to decode";
        const std::size_t reports = log_.Reports.size();
        pipeline_.Layer->RequestFrame(pdBackward, c.Index);
        ASSERT_EQ(log_.Reports.size(), reports + 1) << "answered from the cache at once";
        EXPECT_EQ(Last().ErrorCode, peNone);
        EXPECT_EQ(Last().FrameNum, c.Index);
        EXPECT_EQ(Last().Picture, c.Index);
        Settle();
        EXPECT_EQ(pipeline_.Driver->RequestedFrames(), Range(20, 25)) << "the group is not read again";
    }
}

TEST_F(PlaybackDecodingLayerTest, PlayingForwardKeepsNothingButAStepForwardExtendsTheCache) {
    pipeline_.Layer->Wants = false;
    Request(pdForward, 25);
    // A step to the frame after: decoded alone and kept.
    EXPECT_EQ(Request(pdForward, 26), std::vector<std::int64_t>{26});
    EXPECT_EQ(Last().Picture, 26);
    ExpectCachedPictures(pipeline_.Layer->DecodedBuffer(), 20, 26);
    EXPECT_FALSE(pipeline_.Layer->DecodingAhead());
    // Playing forward gives the cache up and keeps nothing of what it decodes.
    pipeline_.Layer->Wants = true;
    EXPECT_EQ(Request(pdForward, 27), std::vector<std::int64_t>{27});
    EXPECT_EQ(Request(pdForward, 28), std::vector<std::int64_t>{28});
    Settle();
    EXPECT_EQ(pipeline_.Layer->DecodedBuffer().GetCount(), 0);
    EXPECT_FALSE(pipeline_.Layer->DecodingAhead());
}

TEST_F(PlaybackDecodingLayerTest, DecodesTheGroupOfAPausedPictureAsideWithoutTouchingThePictureShown) {
    struct TCase {
        const char* Name;
        bool Step; // the last frame is reached by a step, not by play and a pause
    };
    for (const TCase c : {TCase{"paused after forward play", false}, TCase{"a step forward", true}}) {
        SCOPED_TRACE(c.Name);
        Open(*stream_);
        log_.Reports.clear();
        for (const std::int64_t index : Range(20, 22))
            Request(pdForward, index);
        pipeline_.Layer->Wants = !c.Step;
        Request(pdForward, 23);
        EXPECT_EQ(pipeline_.Layer->DecodedBuffer().GetCount(), 0) << "nothing kept";
        const std::size_t reports = log_.Reports.size();
        pipeline_.Layer->Wants = false;
        if (!c.Step) {
            EXPECT_FALSE(pipeline_.Layer->DecodingAhead());
            pipeline_.Layer->StandStill();
        }
        EXPECT_TRUE(pipeline_.Layer->DecodingAhead());
        ASSERT_TRUE(SettleUntil([&] { return !pipeline_.Layer->DecodingAhead(); }));
        EXPECT_EQ(log_.Reports.size(), reports) << "nothing reported";
        {
            TLockableFastDIB::TGuard guard(bitmap_);
            EXPECT_EQ(PictureNumber(bitmap_), 23) << "the picture shown stays";
        }
        ExpectCachedPictures(pipeline_.Layer->DecodedBuffer(), 20, 23);
        // Play backward starts from the cache; forward play goes on from the frame the decoder
        // stood on, without its key frame.
        pipeline_.Layer->RequestFrame(pdBackward, 22);
        ASSERT_EQ(log_.Reports.size(), reports + 1) << "answered from the cache at once";
        EXPECT_EQ(Last().Picture, 22);
        pipeline_.Layer->Wants = true;
        EXPECT_EQ(Request(pdForward, 24), std::vector<std::int64_t>{24});
        EXPECT_EQ(Last().Picture, 24);
        std::vector<std::int64_t> expected = Range(20, 23);
        for (const std::int64_t index : Range(20, 24))
            expected.push_back(index);
        EXPECT_EQ(pipeline_.Driver->RequestedFrames(), expected) << "the group read once more, aside";
    }
}

TEST_F(PlaybackDecodingLayerTest, PlayPressedWhileTheGroupIsDecodedAsideWaitsForItInsteadOfDecodingAgain) {
    struct TCase {
        const char* Name;
        TPlaybackDirection Direction;
        std::int64_t Index;
        bool Plays; // the stage above plays forward one frame at a time
    };
    const TCase cases[] = {
        {"backward: answered from the cache once its picture is there", pdBackward, 22, false},
        {"forward: follows the group without its key frame", pdForward, 24, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(*stream_);
        log_.Reports.clear();
        for (const std::int64_t index : Range(20, 22))
            Request(pdForward, index);
        pipeline_.Layer->Wants = false;
        Request(pdForward, 23);
        ASSERT_TRUE(pipeline_.Layer->DecodingAhead());
        // The job waits for the cache with the key frame taken; the rest of the group waits queued.
        pipeline_.Layer->DecodedBuffer().Lock();
        ASSERT_TRUE(SettleUntil([&] { return pipeline_.Layer->QueuedFrameCount() == 3; }));
        const std::size_t reports = log_.Reports.size();
        pipeline_.Layer->Wants = c.Plays;
        pipeline_.Layer->ClearPendingRequest();
        pipeline_.Layer->RequestFrame(c.Direction, c.Index);
        EXPECT_EQ(log_.Reports.size(), reports) << "answered later";
        EXPECT_EQ(pipeline_.Layer->QueuedFrameCount(), 3) << "the group goes on";
        pipeline_.Layer->DecodedBuffer().Unlock();
        ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() > reports; }));
        Settle();
        EXPECT_EQ(log_.Reports.size(), reports + 1);
        EXPECT_EQ(Last().ErrorCode, peNone);
        EXPECT_EQ(Last().FrameNum, c.Index);
        EXPECT_EQ(Last().Picture, c.Index);
        std::vector<std::int64_t> expected = Range(20, 23);
        for (const std::int64_t index : Range(20, 23))
            expected.push_back(index);
        if (c.Direction == pdForward)
            expected.push_back(24);
        EXPECT_EQ(pipeline_.Driver->RequestedFrames(), expected) << "the group decoded once";
    }
}

TEST_F(PlaybackDecodingLayerTest, DecodesThePreviousGroupAheadWithoutTouchingThePictureShown) {
    Request(pdBackward, 29);
    const std::size_t asked = pipeline_.Driver->RequestedFrames().size();
    // One step back from the cache starts the group before; the output keeps showing each step.
    for (const std::int64_t index : {28, 27}) {
        pipeline_.Layer->RequestFrame(pdBackward, index);
        EXPECT_EQ(Last().FrameNum, index);
        EXPECT_EQ(Last().Picture, index);
    }
    EXPECT_TRUE(pipeline_.Layer->DecodingAhead());
    ASSERT_TRUE(SettleUntil([&] { return !pipeline_.Layer->DecodingAhead(); }));
    EXPECT_NE(pipeline_.Layer->DecodedBuffer().Locate(19), nullptr);
    {
        TLockableFastDIB::TGuard guard(bitmap_);
        EXPECT_EQ(PictureNumber(bitmap_), 27) << "the group decoded ahead never reaches the output";
    }
    EXPECT_EQ(log_.Reports.size(), 3u) << "nothing reported for it";
    const std::vector<std::int64_t> all = pipeline_.Driver->RequestedFrames();
    EXPECT_EQ(std::vector<std::int64_t>(all.begin() + std::ptrdiff_t(asked), all.end()), Range(10, 19));
    // Every frame down to 10 is served at once with its own picture; at 19 the next group starts.
    for (std::int64_t index = 26; index >= 10; --index) {
        const std::size_t reports = log_.Reports.size();
        pipeline_.Layer->RequestFrame(pdBackward, index);
        ASSERT_EQ(log_.Reports.size(), reports + 1) << index;
        EXPECT_EQ(Last().Picture, index);
    }
    EXPECT_TRUE(pipeline_.Layer->DecodingAhead());
    ASSERT_TRUE(SettleUntil([&] { return !pipeline_.Layer->DecodingAhead(); }));
    EXPECT_EQ(Request(pdBackward, 9), std::vector<std::int64_t>{});
    EXPECT_EQ(Last().Picture, 9);
}

TEST_F(PlaybackDecodingLayerTest, TheGroupDecodedAheadAnswersItsLastFrameOrIsAbandoned) {
    struct TCase {
        const char* Name;
        TPlaybackDirection Direction;
        std::int64_t Index;
        bool TakenOver;
    };
    const TCase cases[] = {
        {"its last frame takes it over", pdBackward, 19, true},
        {"a backward jump elsewhere", pdBackward, 5, false},
        {"forward play", pdForward, 30, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(*stream_);
        log_.Reports.clear();
        Request(pdBackward, 29);
        const std::size_t asked = pipeline_.Driver->RequestedFrames().size();
        // With the cache held the decode job stops at the first frame of the group before, and
        // the others wait in its queue.
        pipeline_.Layer->DecodedBuffer().Lock();
        pipeline_.Layer->RequestFrame(pdBackward, 28);
        ASSERT_TRUE(SettleUntil([&] { return pipeline_.Layer->QueuedFrameCount() == 9; }));
        const std::size_t reports = log_.Reports.size();
        pipeline_.Layer->ClearPendingRequest(); // as the control stage does before each request
        pipeline_.Layer->RequestFrame(c.Direction, c.Index);
        EXPECT_EQ(pipeline_.Layer->QueuedFrameCount(), c.TakenOver ? 9 : 0);
        EXPECT_EQ(log_.Reports.size(), reports) << "answered later";
        pipeline_.Layer->DecodedBuffer().Unlock();
        ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() > reports; }));
        Settle();
        EXPECT_EQ(log_.Reports.size(), reports + 1);
        EXPECT_EQ(Last().ErrorCode, peNone);
        EXPECT_EQ(Last().FrameNum, c.Index);
        EXPECT_EQ(Last().Picture, c.Index);
        if (c.TakenOver) {
            const std::vector<std::int64_t> all = pipeline_.Driver->RequestedFrames();
            EXPECT_EQ(std::vector<std::int64_t>(all.begin() + std::ptrdiff_t(asked), all.end()),
                      Range(10, 19))
                << "decoded once";
        }
    }
}

// The same stage showing its answers as the player's pane does: the shown picture is the output at
// the answer, and the output then moves to the picture that is neither shown nor the one decoded
// into ahead.
class PlaybackDecodingLayerAheadTest : public PlaybackDecodingLayerTest {
protected:
    void SetUp() override {
        ASSERT_EQ(stream_->size(), 40u) << "the ffmpeg command could not encode the stream";
        OpenAhead(true);
    }

    void OpenAhead(bool wants) {
        ahead_ = NewFakePipeline<TAheadLayer>(*stream_, mkVideo);
        ahead_.Layer->BufferingEnabled = false;
        ahead_.Layer->Wants = wants;
        ahead_.Layer->SetOutputBitmap(&pictures_[0]);
        ahead_.Layer->SetAheadBitmap(&pictures_[2]);
        log_.Reports.clear();
        log_.Layer = ahead_.Layer.get();
        ahead_.Layer->OnFrameDecoded = TPlaybackFrameDecodedEvent::Of<&TReportLog::FrameDecoded>(&log_);
    }

    // Shows the last answer and points the output elsewhere, as the pane does.
    void Show() {
        shown_ = ahead_.Layer->OutputBitmap();
        for (TLockableFastDIB& picture : pictures_) {
            if (&picture != shown_ && &picture != ahead_.Layer->AheadBitmap()) {
                ahead_.Layer->SetOutputBitmap(&picture);
                break;
            }
        }
    }

    int ShownNumber() {
        TLockableFastDIB::TGuard guard(*shown_);
        return PictureNumber(*shown_);
    }

    std::array<TLockableFastDIB, 3> pictures_;
    TLockableFastDIB* shown_ = nullptr;
    TFakePipeline<TAheadLayer> ahead_;
};

TEST_F(PlaybackDecodingLayerAheadTest, DecodesTheNextFrameAheadAndAnswersWithItsPictureUncopied) {
    ahead_.Layer->RequestFrame(pdForward, 0);
    ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() == 1; }));
    Show();
    for (std::int64_t index = 1; index <= 14; ++index) {
        ASSERT_TRUE(ahead_.Layer->DecodingNextAhead()) << index;
        ASSERT_TRUE(SettleUntil([&] { return ahead_.Layer->NextAheadReady(); })) << index;
        // Decoding ahead never touches the picture shown.
        EXPECT_EQ(ShownNumber(), index - 1);
        TLockableFastDIB* decodedInto = ahead_.Layer->AheadBitmap();
        ahead_.Layer->RequestFrame(pdForward, index);
        ASSERT_EQ(log_.Reports.size(), std::size_t(index + 1)) << "answered at once";
        EXPECT_EQ(Last().ErrorCode, peNone);
        EXPECT_EQ(Last().FrameNum, index);
        EXPECT_EQ(Last().Picture, index);
        EXPECT_EQ(ahead_.Layer->OutputBitmap(), decodedInto);
        Show();
    }
    // Each frame read once, in order, across the key frame at 10.
    EXPECT_EQ(ahead_.Driver->RequestedFrames(), Range(0, 15));
}

TEST_F(PlaybackDecodingLayerAheadTest, PausedWithTheNextFrameDecodedAheadBackwardPlayWaitsForTheGroup) {
    // Played forward to frame 22 with 23 decoded ahead, then paused: the group up to 23 is decoded
    // aside. Play backward gives the frame decoded ahead up, never the group it waits for.
    ahead_.Layer->RequestFrame(pdForward, 20);
    ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() == 1; }));
    Show();
    for (const std::int64_t index : {21, 22}) {
        ASSERT_TRUE(SettleUntil([&] { return ahead_.Layer->NextAheadReady(); })) << index;
        ahead_.Layer->RequestFrame(pdForward, index);
        Show();
    }
    ASSERT_TRUE(SettleUntil([&] { return ahead_.Layer->NextAheadReady(); }));
    ahead_.Layer->Wants = false;
    ahead_.Layer->DecodedBuffer().Lock();
    ahead_.Layer->StandStill();
    ASSERT_TRUE(ahead_.Layer->DecodingAhead());
    ASSERT_TRUE(SettleUntil([&] { return ahead_.Layer->QueuedFrameCount() == 3; }));
    const std::size_t reports = log_.Reports.size();
    ahead_.Layer->ClearPendingRequest();
    ahead_.Layer->RequestFrame(pdBackward, 21);
    EXPECT_FALSE(ahead_.Layer->DecodingNextAhead());
    EXPECT_EQ(ahead_.Layer->QueuedFrameCount(), 3) << "the group goes on";
    ahead_.Layer->DecodedBuffer().Unlock();
    ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() > reports; }));
    EXPECT_EQ(Last().FrameNum, 21);
    EXPECT_EQ(Last().Picture, 21);
    std::vector<std::int64_t> expected = Range(20, 23);
    for (const std::int64_t index : Range(20, 23))
        expected.push_back(index);
    EXPECT_EQ(ahead_.Driver->RequestedFrames(), expected);
}

TEST_F(PlaybackDecodingLayerAheadTest, TheNextFrameDecodedAheadIsTakenOverOrGivenUp) {
    struct TCase {
        const char* Name;
        bool Wants;
        TPlaybackDirection Direction;
        std::int64_t Index;
        bool TakenOver;
    };
    const TCase cases[] = {
        {"asked for while it is decoded", true, pdForward, 4, true},
        {"a forward jump", true, pdForward, 25, false},
        {"a backward step", true, pdBackward, 2, false},
        {"a stage that will not ask for it", false, pdForward, 4, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenAhead(c.Wants);
        for (std::int64_t index = 0; index <= 3; ++index) {
            // From the request for 3 on, the driver holds its answers: the read of the frame
            // decoded ahead after it waits, so its decoding has not ended when the next request
            // comes.
            if (index == 3) {
                if (c.Wants) {
                    ASSERT_TRUE(SettleUntil([&] { return ahead_.Layer->NextAheadReady(); }));
                }
                ahead_.Driver->HoldAnswers = true;
            }
            ahead_.Layer->RequestFrame(pdForward, index);
            if (index == 3 && !c.Wants) {
                ASSERT_TRUE(SettleUntil([&] { return !ahead_.Driver->Held.empty(); }));
                ahead_.Driver->AnswerAll();
            }
            ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() == std::size_t(index + 1); }));
            Show();
        }
        EXPECT_EQ(ahead_.Layer->DecodingNextAhead(), c.Wants);
        if (c.Wants) {
            ASSERT_TRUE(SettleUntil([&] { return !ahead_.Driver->Held.empty(); }));
        }
        EXPECT_FALSE(ahead_.Layer->NextAheadReady());
        ahead_.Layer->ClearPendingRequest(); // as the control stage does before each request
        ahead_.Layer->RequestFrame(c.Direction, c.Index);
        EXPECT_EQ(log_.Reports.size(), 4u) << "answered later";
        EXPECT_EQ(ahead_.Layer->DecodingNextAhead(), c.TakenOver);
        ahead_.Driver->HoldAnswers = false;
        ahead_.Driver->AnswerAll();
        ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() > 4; }));
        Settle();
        ahead_.Driver->AnswerAll();
        Settle();
        ASSERT_EQ(log_.Reports.size(), 5u);
        EXPECT_EQ(Last().ErrorCode, peNone);
        EXPECT_EQ(Last().FrameNum, c.Index);
        EXPECT_EQ(Last().Picture, c.Index);
        // The shown picture stays whatever happened to the frame decoded ahead.
        EXPECT_EQ(ShownNumber(), 3);
        if (c.TakenOver) {
            const std::vector<std::int64_t> frames = ahead_.Driver->RequestedFrames();
            EXPECT_EQ(std::count(frames.begin(), frames.end(), 4), 1) << "read once";
        }
    }
}

TEST_F(PlaybackDecodingLayerAheadTest, AFrameDecodedAheadThenGivenUpNeverAnswersALaterRequestForIt) {
    for (std::int64_t index = 0; index <= 3; ++index) {
        ahead_.Layer->RequestFrame(pdForward, index);
        ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() == std::size_t(index + 1); }));
        Show();
        ASSERT_TRUE(SettleUntil([&] { return ahead_.Layer->NextAheadReady(); }));
    }
    // Once 4 is answered, frame 5 is being decoded ahead (the decode job waits for the cache) when
    // a jump gives it up and the stage above comes back to it at once.
    ahead_.Layer->DecodedBuffer().Lock();
    ahead_.Layer->RequestFrame(pdForward, 4);
    ASSERT_EQ(log_.Reports.size(), 5u);
    Show();
    ASSERT_TRUE(SettleUntil([&] {
        const std::vector<std::int64_t> frames = ahead_.Driver->RequestedFrames();
        return std::count(frames.begin(), frames.end(), 5) == 1;
    }));
    Settle();
    ASSERT_TRUE(SettleUntil([&] { return ahead_.Layer->QueuedFrameCount() == 0; }));
    ahead_.Layer->ClearPendingRequest();
    ahead_.Layer->RequestFrame(pdForward, 25);
    ahead_.Layer->ClearPendingRequest();
    ahead_.Layer->RequestFrame(pdForward, 5);
    ahead_.Layer->DecodedBuffer().Unlock();
    ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() > 5; }));
    Settle();
    ASSERT_EQ(log_.Reports.size(), 6u);
    EXPECT_EQ(Last().FrameNum, 5);
    EXPECT_EQ(Last().Picture, 5) << "the answer's picture is in the output";
    EXPECT_EQ(ShownNumber(), 4);
}

TEST_F(PlaybackDecodingLayerAheadTest, AnUnreadableNextFrameAnswersItsRequestWithTheError) {
    ahead_.Driver->FrameErrors[1] = peErrorReadingFrame;
    ahead_.Layer->RequestFrame(pdForward, 0);
    ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() == 1; }));
    Show();
    ASSERT_TRUE(SettleUntil([&] { return ahead_.Layer->NextAheadReady(); }));
    TLockableFastDIB* output = ahead_.Layer->OutputBitmap();
    ahead_.Layer->RequestFrame(pdForward, 1);
    ASSERT_EQ(log_.Reports.size(), 2u);
    EXPECT_EQ(Last().ErrorCode, peErrorReadingFrame);
    EXPECT_EQ(ahead_.Layer->OutputBitmap(), output) << "no picture changes places";
    EXPECT_FALSE(ahead_.Layer->DecodingNextAhead());
    EXPECT_EQ(ShownNumber(), 0);
}

TEST_F(PlaybackDecodingLayerTest, ReportsAFrameThatNeedsMoreDataWithoutCachingIt) {
    // A codec library whose decoders hold nothing back but take every frame without a picture
    // yet: no failure, nothing drawn and nothing cached.
    struct TFakeLibraryScope {
        explicit TFakeLibraryScope(TFakePipeline<TAheadLayer>& pipeline) : pipeline_(pipeline) {
            TFakeCodecs::Reset();
            BindWith(flCodecs);
        }
        // The decoder goes before the library that made it.
        ~TFakeLibraryScope() {
            pipeline_.Layer.reset();
            Restore();
        }
        TFakePipeline<TAheadLayer>& pipeline_;
    } const fake(pipeline_);
    Open(*stream_);
    bitmap_.SetSize(16, 16, 24);
    bitmap_.Line(0)[0] = 77;
    EXPECT_EQ(Request(pdBackward, 2), Range(0, 2));
    EXPECT_EQ(Last().ErrorCode, peNone);
    EXPECT_EQ(Last().FrameNum, 2);
    EXPECT_EQ(bitmap_.Line(0)[0], 77) << "nothing drawn";
    TPlaybackDecodedBuffer::TGuard guard(pipeline_.Layer->DecodedBuffer());
    EXPECT_EQ(pipeline_.Layer->DecodedBuffer().GetCount(), 0);
}

TEST_F(PlaybackDecodingLayerTest, DropsTheQueuedFramesOfACancelledRequest) {
    // The test holds the picture cache, which the decode job locks first (before the output
    // bitmap, in the layer's one order): the job stops at the first frame and the others wait
    // in its queue.
    pipeline_.Layer->DecodedBuffer().Lock();
    pipeline_.Layer->RequestFrame(pdForward, 5);
    // Frame 0 is in the job's hands, frames 1 to 5 wait.
    ASSERT_TRUE(SettleUntil([&] { return pipeline_.Layer->QueuedFrameCount() == 5; }));
    pipeline_.Layer->ClearPendingRequest();
    EXPECT_EQ(pipeline_.Layer->QueuedFrameCount(), 0);
    pipeline_.Layer->DecodedBuffer().Unlock();
    // The frame in progress is decoded, and nothing after it.
    EXPECT_TRUE(SettleUntil([&] {
        TLockableFastDIB::TGuard guard(bitmap_);
        return PictureNumber(bitmap_) == 0;
    }));
    Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Settle();
    EXPECT_TRUE(log_.Reports.empty()) << "a cancelled request reports nothing";
    {
        TLockableFastDIB::TGuard guard(bitmap_);
        EXPECT_EQ(PictureNumber(bitmap_), 0) << "the frames after the one in progress were not decoded";
    }
    // The decoder missed frames 1 to 5, so the next frame comes through its key frame.
    EXPECT_EQ(Request(pdForward, 6), Range(0, 6));
    EXPECT_EQ(Last().Picture, 6);
    ASSERT_EQ(log_.Reports.size(), 1u);
}

TEST_F(PlaybackDecodingLayerTest, AFrameThatDoesNotFollowTheDecodersLastOneGoesThroughItsKeyFrame) {
    Request(pdForward, 10);
    // A jump to frame 35 gets as far as frame 33 from key frame 30 before it is cancelled and
    // frame 11 is asked for, which the channel takes for the next frame after 10.
    pipeline_.Driver->HoldAnswers = true;
    pipeline_.Layer->RequestFrame(pdForward, 35);
    for (const std::int64_t index : {30, 31, 32, 33}) {
        ASSERT_TRUE(SettleUntil([&] {
            pipeline_.Driver->AnswerAll();
            QCoreApplication::processEvents();
            return !pipeline_.Driver->RequestedFrames().empty() &&
                   pipeline_.Driver->RequestedFrames().back() > index;
        })) << index;
    }
    // The decoder has taken them: cancelling drops nothing from its queue.
    ASSERT_TRUE(SettleUntil([&] { return pipeline_.Layer->QueuedFrameCount() == 0; }));
    const std::size_t asked = pipeline_.Driver->RequestedFrames().size();
    const std::size_t reports = log_.Reports.size();
    pipeline_.Layer->ClearPendingRequest();
    pipeline_.Layer->RequestFrame(pdForward, 11);
    pipeline_.Driver->HoldAnswers = false;
    ASSERT_TRUE(SettleUntil([&] {
        pipeline_.Driver->AnswerAll();
        return log_.Reports.size() > reports;
    }));
    // Decoded after frame 33, frame 11 would refer to pictures the decoder no longer has.
    EXPECT_EQ(Last().FrameNum, 11);
    EXPECT_EQ(Last().ErrorCode, peNone);
    EXPECT_EQ(Last().Picture, 11);
    const std::vector<std::int64_t> all = pipeline_.Driver->RequestedFrames();
    EXPECT_EQ(std::vector<std::int64_t>(all.begin() + std::ptrdiff_t(asked), all.end()),
              (std::vector<std::int64_t>{11, 10, 11}));
}

TEST_F(PlaybackDecodingLayerTest, ReportsADecodingErrorWithoutOutputBitmap) {
    pipeline_.Layer->SetOutputBitmap(nullptr);
    log_.Bitmap = nullptr;
    Request(pdForward, 2);
    EXPECT_EQ(Last().ErrorCode, peDecodingError);
    EXPECT_EQ(Last().FrameNum, 2);
    // And keeps going once a bitmap is there.
    pipeline_.Layer->SetOutputBitmap(&bitmap_);
    log_.Bitmap = &bitmap_;
    Request(pdBackward, 12);
    EXPECT_EQ(Last().ErrorCode, peNone);
    EXPECT_EQ(Last().Picture, 12);
}

TEST_F(PlaybackDecodingLayerTest, PassesChannelErrorsUpUnchanged) {
    pipeline_.Driver->FrameErrors[7] = peErrorReadingFrame;
    Request(pdForward, 7);
    EXPECT_EQ(Last().ErrorCode, peErrorReadingFrame);
    EXPECT_EQ(pipeline_.Layer->PendingFrameIndex(), -1);
}

TEST_F(PlaybackDecodingLayerTest, HandsMetadataFramesUpWithoutDecodingThemOrCachingThem) {
    Open(NumberedFrames(5, 1), mkMetadata);
    for (const std::int64_t index : {3, 2}) {
        const std::size_t reports = log_.Reports.size();
        pipeline_.Layer->RequestFrame(pdBackward, index);
        EXPECT_EQ(log_.Reports.size(), reports) << "reported later, not inside the request";
        ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() == reports + 1; }));
        EXPECT_EQ(Last().ErrorCode, peNone);
        EXPECT_EQ(Last().FrameNum, index);
        EXPECT_EQ(pipeline_.Layer->MetadataFrameData(), QByteArray("frame ") + QByteArray::number(index));
    }
    EXPECT_EQ(pipeline_.Layer->DecodedBuffer().GetCount(), 0);
}

TEST_F(PlaybackDecodingLayerTest, ForgetsCachedPicturesWhenASessionOpens) {
    Request(pdBackward, 25);
    ASSERT_GT(pipeline_.Layer->DecodedBuffer().GetCount(), 0);
    pipeline_.Layer->ClosePlaybackSession();
    pipeline_.Layer->OpenPlaybackSession({});
    Settle();
    EXPECT_EQ(pipeline_.Layer->DecodedBuffer().GetCount(), 0);
}

TEST_F(PlaybackDecodingLayerTest, PicturesDecodedForTheSessionBeforeAreNotCached) {
    // With the cache held the decode job stops at frame 20 of a backward run; the session is
    // opened anew meanwhile, where frame numbers name other frames.
    pipeline_.Layer->DecodedBuffer().Lock();
    pipeline_.Layer->RequestFrame(pdBackward, 25);
    ASSERT_TRUE(SettleUntil([&] { return pipeline_.Layer->QueuedFrameCount() == 5; }));
    pipeline_.Layer->ClosePlaybackSession();
    pipeline_.Layer->OpenPlaybackSession({});
    pipeline_.Layer->DecodedBuffer().Unlock();
    ASSERT_TRUE(SettleUntil([&] { return pipeline_.Layer->QueuedFrameCount() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Settle();
    EXPECT_EQ(pipeline_.Layer->DecodedBuffer().GetCount(), 0);
}

TEST_F(PlaybackDecodingLayerTest, KeepsTheCachesMemoryAcrossForwardPlayAndSessionsUntilTheLayerGoes) {
    TPlaybackDecodedBuffer& buffer = pipeline_.Layer->DecodedBuffer();
    const std::int64_t picture = 96 * 64 * 3;
    Request(pdBackward, 25);
    ASSERT_EQ(buffer.GetCount(), 6);
    EXPECT_EQ(buffer.SpareCount(), 0);
    // Forward play empties the cache: two bitmaps stay with the buffer, the other four in the
    // process's pool (beside those written ahead for the cache's growth), none counted as cached
    // pictures.
    Request(pdForward, 26);
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_EQ(buffer.SpareCount(), TPlaybackDecodedBuffer::SpareCapacity);
    EXPECT_GE(PooledPicturesBytes(), 4 * picture);
    EXPECT_EQ(DecodedPicturesBytes(), 0) << "spares are not counted as cached pictures";
    // The next backward run takes the buffer's own first and shows the right pictures.
    EXPECT_EQ(Request(pdBackward, 24), Range(20, 24));
    EXPECT_EQ(buffer.SpareCount(), 0);
    EXPECT_GE(PooledPicturesBytes(), 1 * picture);
    for (const std::int64_t index : {23, 22}) {
        Request(pdBackward, index);
        EXPECT_EQ(Last().Picture, index);
    }
    // Closing the session, or opening another one, leaves nothing in the buffer: its memory
    // waits in the pool for the next backward run.
    for (const bool close : {false, true}) {
        Request(pdBackward, 24);
        Request(pdForward, 25);
        ASSERT_EQ(buffer.SpareCount(), TPlaybackDecodedBuffer::SpareCapacity);
        pipeline_.Layer->ClosePlaybackSession();
        if (!close)
            pipeline_.Layer->OpenPlaybackSession({});
        Settle();
        EXPECT_EQ(buffer.SpareCount(), 0) << (close ? "closed" : "reopened");
        EXPECT_EQ(buffer.GetCount(), 0);
        EXPECT_GE(PooledPicturesBytes(), 6 * picture);
        EXPECT_LE(PooledPicturesBytes(), DecodedPicturesBudget());
    }
    // No layer is left to take it: the pool goes with the last one.
    pipeline_.Layer.reset();
    EXPECT_EQ(PooledPicturesBytes(), 0);
}

TEST_F(PlaybackDecodingLayerTest, BackwardPlayCopiesEachGroupIntoTheMemoryOfPicturesShownBefore) {
    // Once a group was shown, the group decoded ahead takes its pictures' memory: the cache holds
    // the group being shown and the one decoded ahead, never the whole recording played.
    TPlaybackDecodedBuffer& buffer = pipeline_.Layer->DecodedBuffer();
    int most = 0;
    for (std::int64_t index = 39; index >= 0; --index) {
        Request(pdBackward, index);
        ASSERT_EQ(Last().ErrorCode, peNone) << index;
        ASSERT_EQ(Last().Picture, index);
        most = std::max(most, buffer.GetCount());
        // The group decoded ahead settles first, so that its memory counts at every step.
        ASSERT_TRUE(SettleUntil([&] { return !pipeline_.Layer->DecodingAhead(); }));
        most = std::max(most, buffer.GetCount());
    }
    EXPECT_LE(most, 20) << "two groups of ten";
    EXPECT_EQ(pipeline_.Driver->RequestedFrames().size(), 40u) << "each frame decoded once";
}

TEST_F(PlaybackDecodingLayerTest, APictureInReusedMemoryNeverShowsThePixelsOfThePictureBefore) {
    // Two recordings of another size one after the other (the camera's resolution changed), the
    // first black under its number, the second a moving pattern: no picture of the first is shown
    // in memory of the second or the other way round, neither in the larger memory of a larger
    // picture nor in the smaller memory of a smaller one.
    struct TSize {
        int Width, Height;
    };
    const std::pair<TSize, TSize> cases[] = {{{96, 64}, {64, 48}}, {{64, 48}, {96, 64}}};
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(testing::Message() << first.Width << "x" << first.Height << " then " << second.Width
                                        << "x" << second.Height);
        std::vector<TFakePlaybackCommDriver::TFrame> frames =
            NumberedStream(*folder_, first.Width, first.Height, 20, 10);
        const std::vector<TFakePlaybackCommDriver::TFrame> after =
            NumberedStream(*folder_, second.Width, second.Height, 20, 10, true);
        ASSERT_EQ(frames.size() + after.size(), 40u) << "the ffmpeg command could not encode the streams";
        frames.insert(frames.end(), after.begin(), after.end());
        Open(frames);
        for (std::int64_t index = 39; index >= 0; --index) {
            Request(pdBackward, index);
            ASSERT_EQ(Last().ErrorCode, peNone) << index;
            EXPECT_EQ(Last().Picture, index % 20) << index;
            const TSize shown = index < 20 ? first : second;
            TLockableFastDIB::TGuard guard(bitmap_);
            EXPECT_EQ(bitmap_.Width(), shown.Width) << index;
            EXPECT_EQ(bitmap_.AbsHeight(), shown.Height) << index;
            if (index >= 20)
                continue;
            // Below the number squares the first recording is black: no pixel of the second.
            int lit = 0;
            for (int y = NumberSquare(shown.Width) + 2; y < shown.Height; ++y)
                for (int x = 0; x < shown.Width * 3; ++x)
                    lit += bitmap_.Line(y)[x] > 64 ? 1 : 0;
            EXPECT_EQ(lit, 0) << index;
        }
    }
}

// MPEG-4 with one B-frame between reference frames: 20 frames with a key frame every 10. The
// decoder shows a reference frame's picture only after the next reference frame, and a frame's
// number in the recording (decode order) is not the number its picture shows (display order).
// The leading B-frame of the second group (frame 10) refers to the last picture of the first
// group, so decoded from its own key frame it has no picture at all.
class PlaybackDecodingLayerBFramesTest : public PlaybackDecodingLayerTest {
protected:
    static void SetUpTestSuite() {
        PlaybackDecodingLayerTest::SetUpTestSuite();
        bStream_ = new std::vector<TFakePlaybackCommDriver::TFrame>(
            NumberedStream(*folder_, 96, 64, 20, 10, false, 1));
        std::vector<QByteArray> bytes;
        for (const TFakePlaybackCommDriver::TFrame& frame : *bStream_)
            bytes.push_back(frame.Data);
        shown_ = new std::vector<int>(MPEG4DisplayPositions(bytes));
    }
    static void TearDownTestSuite() {
        delete shown_;
        delete bStream_;
        PlaybackDecodingLayerTest::TearDownTestSuite();
    }
    void SetUp() override {
        ASSERT_EQ(bStream_->size(), 20u) << "the ffmpeg command could not encode the stream";
        ASSERT_EQ(MPEG4PictureType((*bStream_)[10].Data), 'B');
        ASSERT_TRUE((*bStream_)[9].KeyFrame);
        Open(*bStream_);
    }

    // The last report is frame `index` with its own picture, or (frame 10 from its key frame) a
    // decoding error: never success with another frame's picture.
    void ExpectOwnPicture(std::int64_t index, bool fromKeyFrame = true) {
        SCOPED_TRACE(index);
        ASSERT_FALSE(log_.Reports.empty());
        EXPECT_EQ(Last().FrameNum, index);
        if (index == 10 && fromKeyFrame) {
            EXPECT_EQ(Last().ErrorCode, peDecodingError);
            return;
        }
        EXPECT_EQ(Last().ErrorCode, peNone);
        EXPECT_EQ(Last().Picture, (*shown_)[std::size_t(index)]);
    }

    static inline std::vector<TFakePlaybackCommDriver::TFrame>* bStream_ = nullptr;
    static inline std::vector<int>* shown_ = nullptr;
};

TEST_F(PlaybackDecodingLayerBFramesTest, ForwardPlayReadsEachFrameOnceAndShowsItsOwnPicture) {
    // Each reference frame's picture comes out only with the frames after it: the stage reads
    // them ahead instead of draining the decoder and decoding the group again for the next frame.
    // Frame 10 follows frame 8 in the decoder, so it has its picture.
    for (std::int64_t index = 0; index < 20; ++index) {
        Request(pdForward, index);
        ExpectOwnPicture(index, false);
    }
    EXPECT_EQ(pipeline_.Driver->RequestedFrames(), Range(0, 19));
}

TEST_F(PlaybackDecodingLayerBFramesTest, BackwardPlayCachesEachPictureUnderItsOwnFrame) {
    EXPECT_EQ(Request(pdBackward, 19), std::vector<std::int64_t>{19});
    ExpectOwnPicture(19);
    // One run from key frame 9 caches the pictures of frames 11 to 18 (the last reference frame's
    // by draining the decoder) and frame 9's.
    EXPECT_EQ(Request(pdBackward, 18), Range(9, 18));
    ExpectOwnPicture(18);
    for (std::int64_t index = 17; index >= 11; --index) {
        const std::size_t reports = log_.Reports.size();
        pipeline_.Layer->RequestFrame(pdBackward, index);
        ASSERT_EQ(log_.Reports.size(), reports + 1) << "frame " << index << " served from the cache";
        ExpectOwnPicture(index);
    }
    EXPECT_EQ(Request(pdBackward, 10), Range(9, 10));
    ExpectOwnPicture(10);
    for (std::int64_t index = 9; index >= 0; --index) {
        Request(pdBackward, index);
        ExpectOwnPicture(index);
    }
}

TEST_F(PlaybackDecodingLayerBFramesTest, AFrameDecodedAsideForAGroupGivenUpNeverAnswersItsRequest) {
    // Played forward to frame 3, the stage stands still: the group up to the frame the decoder
    // took last is decoded aside. A request for frame 0 gives that up while the job holds its
    // first frame; that frame's picture stays in the decoder, so only the request's own decoding
    // may answer it.
    Request(pdForward, 3);
    ExpectOwnPicture(3, false);
    const std::vector<std::int64_t> asked = pipeline_.Driver->RequestedFrames();
    const std::int64_t upTo = *std::max_element(asked.begin(), asked.end());
    pipeline_.Layer->Wants = false;
    pipeline_.Layer->DecodedBuffer().Lock();
    pipeline_.Layer->StandStill();
    ASSERT_TRUE(pipeline_.Layer->DecodingAhead());
    // The job waits for the cache with frame 0 taken; the others wait in its queue.
    ASSERT_TRUE(SettleUntil([&] { return pipeline_.Layer->QueuedFrameCount() == int(upTo); }));
    const std::size_t reports = log_.Reports.size();
    pipeline_.Layer->ClearPendingRequest();
    pipeline_.Layer->RequestFrame(pdForward, 0);
    EXPECT_FALSE(pipeline_.Layer->DecodingAhead());
    pipeline_.Layer->DecodedBuffer().Unlock();
    ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() > reports; }));
    Settle();
    EXPECT_EQ(log_.Reports.size(), reports + 1);
    ExpectOwnPicture(0, false);
}

TEST_F(PlaybackDecodingLayerBFramesTest, JumpsGoThroughTheKeyFrameWithAnEmptiedDecoder) {
    // A jump into the middle of a group: the frames from key frame 9 on, then the ones read ahead.
    const std::vector<std::int64_t> asked = Request(pdForward, 15);
    ASSERT_GE(asked.size(), 7u);
    EXPECT_EQ(std::vector<std::int64_t>(asked.begin(), asked.begin() + 7), Range(9, 15));
    EXPECT_EQ(asked, Range(9, asked.back()));
    ExpectOwnPicture(15);
    // The following frames are read on from there, never from the key frame again.
    for (std::int64_t index = 16; index < 20; ++index) {
        const std::int64_t last = pipeline_.Driver->RequestedFrames().back();
        const std::vector<std::int64_t> more = Request(pdForward, index);
        if (!more.empty()) {
            EXPECT_EQ(more, Range(last + 1, more.back())) << "frame " << index;
        }
        ExpectOwnPicture(index);
    }
    // A jump back, with the decoder holding the pictures of the second group.
    EXPECT_EQ(Request(pdForward, 3).front(), 0);
    ExpectOwnPicture(3);
    // Frame 10 refers to frame 8, which the decoder does not have after a jump: it is no picture
    // at all, never one made of the references of frames 0 to 5 the decoder took last.
    EXPECT_EQ(Request(pdForward, 10).front(), 9);
    ExpectOwnPicture(10);

    // A request made while the decoder reads ahead for the one before it (frame 2 is a B-frame,
    // so frame 3 follows on in the channel): whichever way the two meet, frame 4 shows its own
    // picture.
    Request(pdForward, 2);
    ASSERT_EQ(MPEG4PictureType((*bStream_)[2].Data), 'B');
    const std::size_t reports = log_.Reports.size();
    pipeline_.Layer->RequestFrame(pdForward, 3);
    ASSERT_TRUE(SettleUntil([&] { return pipeline_.Driver->RequestedFrames().back() == 3; }));
    pipeline_.Layer->RequestFrame(pdForward, 4);
    ASSERT_TRUE(SettleUntil([&] { return log_.Reports.size() > reports && Last().FrameNum == 4; }));
    ExpectOwnPicture(4);
}

TEST_F(PlaybackDecodingLayerBFramesTest, AFrameThatCannotBeReadAheadLeavesTheRequestedFramesOwnPicture) {
    // The first reference frame followed by a B-frame: its picture needs the B-frame read ahead.
    std::int64_t reference = 1;
    while (MPEG4PictureType((*bStream_)[std::size_t(reference)].Data) != 'P' ||
           MPEG4PictureType((*bStream_)[std::size_t(reference + 1)].Data) != 'B')
        ++reference;
    ASSERT_LT(reference, 9);
    pipeline_.Driver->FrameErrors[reference + 1] = peErrorReadingFrame;
    for (std::int64_t index = 0; index <= reference; ++index) {
        Request(pdForward, index);
        ExpectOwnPicture(index);
    }
    // The error is the unreadable frame's own, reported when it is asked for.
    Request(pdForward, reference + 1);
    EXPECT_EQ(Last().FrameNum, reference + 1);
    EXPECT_EQ(Last().ErrorCode, peErrorReadingFrame);
}

// An H.265 recording of 30 frames in open groups of 10 (see NumberedOpenGroupFrames): the four
// B-frames recorded after each key frame but the first are shown before it and refer to the group
// before, which a decoder that starts at that key frame never had.
class PlaybackDecodingLayerOpenGroupsTest : public PlaybackDecodingLayerTest {
protected:
    static void SetUpTestSuite() {
        PlaybackDecodingLayerTest::SetUpTestSuite();
        openStream_ = new std::vector<TFakePlaybackCommDriver::TFrame>;
        for (const TTestFrame& frame : NumberedOpenGroupFrames(folder_->path(), 96, 32, 30, 10))
            openStream_->push_back(
                {frame.Bytes, frame.FrameType, IsVideoKeyFrame(std::uint16_t(frame.FrameType))});
    }
    static void TearDownTestSuite() {
        delete openStream_;
        PlaybackDecodingLayerTest::TearDownTestSuite();
    }
    void SetUp() override {
        ASSERT_EQ(openStream_->size(), 30u) << "the ffmpeg command could not encode the stream";
        Open(*openStream_);
        log_.Read = [](const TFastDIB& picture) { return ReadFrameNumber(picture, picture.AbsHeight() / 2); };
    }
    void TearDown() override { SoftwareDecodingThreads = saved_; }

    static inline std::vector<TFakePlaybackCommDriver::TFrame>* openStream_ = nullptr;
    const std::int32_t saved_ = SoftwareDecodingThreads;
};

// Every frame shows the picture it shows in a recording decoded from its start: stepping back over
// every group, and jumping forward onto each frame, with one decoding thread or several.
TEST_F(PlaybackDecodingLayerOpenGroupsTest, EveryFrameShowsItsOwnPictureSteppedBackOrJumpedTo) {
    for (const std::int32_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        SoftwareDecodingThreads = threads;
        Open(*openStream_);
        std::vector<int> played;
        for (std::int64_t index = 0; index < 30; ++index) {
            Request(pdForward, index);
            ASSERT_EQ(Last().ErrorCode, peNone) << index;
            played.push_back(Last().Picture);
        }
        std::vector<int> sorted = played;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> every(30);
        std::iota(every.begin(), every.end(), 0);
        ASSERT_EQ(sorted, every) << "each picture once";
        ASSERT_NE(played, sorted) << "the recording holds pictures shown out of their order";

        // Stepping back while playing backward, and while the stage above plays forward.
        for (const TPlaybackDirection direction : {pdBackward, pdForward}) {
            for (std::int64_t index = 29; index >= 0; --index) {
                Request(direction, index);
                EXPECT_EQ(int(Last().ErrorCode), int(peNone))
                    << "back to " << index << ", " << int(direction);
                EXPECT_EQ(Last().Picture, played[std::size_t(index)])
                    << "back to " << index << ", " << int(direction);
            }
        }
        for (std::int64_t index = 1; index < 30; ++index) {
            // From the other end of the recording, so that each frame is a jump.
            Request(pdForward, index < 15 ? 29 : 0);
            Request(pdForward, index);
            EXPECT_EQ(int(Last().ErrorCode), int(peNone)) << "onto " << index;
            EXPECT_EQ(Last().Picture, played[std::size_t(index)]) << "onto " << index;
        }
    }
}

// Pictures of 16x16 pixels at 24 bits (48 bytes a row, 768 bytes) with a key frame every 5.
void AddPictures(TPlaybackDecodedBuffer& buffer, int from, int to) {
    TFastDIB picture(16, 16, 24);
    for (int i = from; i <= to; ++i) {
        TPlaybackMetadata metadata;
        metadata.FrameNum = i;
        metadata.FrameType = i % 5 == 0 ? 300 : 301;
        picture.Line(0)[0] = std::uint8_t(i);
        buffer.Add(picture, QByteArray(), metadata);
    }
}

std::vector<std::int64_t> Held(TPlaybackDecodedBuffer& buffer, int upTo) {
    std::vector<std::int64_t> held;
    for (int i = 0; i <= upTo; ++i) {
        if (buffer.Locate(i))
            held.push_back(i);
    }
    return held;
}

class TBudgetScope {
public:
    explicit TBudgetScope(std::int64_t bytes) : saved_(DecodedPicturesBudget()) {
        SetDecodedPicturesBudget(bytes);
    }
    ~TBudgetScope() { SetDecodedPicturesBudget(saved_); }

private:
    std::int64_t saved_;
};

TEST(PlaybackDecodedBufferTest, DropsTheOldestPictureBeyondNinety) {
    TPlaybackDecodedBuffer buffer;
    AddPictures(buffer, 0, 90);
    EXPECT_EQ(buffer.GetCount(), 90);
    EXPECT_EQ(buffer.Locate(0), nullptr);
    ASSERT_NE(buffer.Locate(1), nullptr);
    EXPECT_EQ(buffer.Locate(90)->Bitmap.Line(0)[0], 90);
    // A picture decoded again replaces the old one in place.
    AddPictures(buffer, 1, 1);
    EXPECT_EQ(buffer.GetCount(), 90);
    EXPECT_EQ(DecodedPicturesBytes(), 90 * 768);
    buffer.Clear();
    EXPECT_EQ(DecodedPicturesBytes(), 0);
}

TEST(PlaybackDecodedBufferTest, TheByteBudgetDropsOldPicturesBeforeTheCountDoesButKeepsTheNewestGroup) {
    {
        TBudgetScope budget(10 * 768);
        TPlaybackDecodedBuffer buffer;
        AddPictures(buffer, 0, 29);
        EXPECT_EQ(Held(buffer, 29), Range(20, 29));
    }
    {
        // The budget is shared: a second buffer's pictures take the memory of the first one's,
        // but never below the group from its newest key frame.
        TBudgetScope budget(10 * 768);
        TPlaybackDecodedBuffer first;
        TPlaybackDecodedBuffer second;
        AddPictures(first, 0, 7);
        AddPictures(second, 100, 109);
        AddPictures(first, 8, 8);
        EXPECT_EQ(Held(first, 8), Range(5, 8));
        EXPECT_EQ(Held(second, 109), Range(104, 109));
        EXPECT_EQ(DecodedPicturesBytes(), 10 * 768);
    }
    {
        TBudgetScope budget(1);
        TPlaybackDecodedBuffer buffer;
        AddPictures(buffer, 0, 13);
        EXPECT_EQ(Held(buffer, 13), Range(10, 13));
    }
    EXPECT_EQ(DecodedPicturesBytes(), 0);
}

TEST(PlaybackDecodedBufferTest, GivesADroppedPicturesMemoryToTheNextPicture) {
    TPlaybackDecodedBuffer buffer;
    AddPictures(buffer, 0, 89);
    const std::uint8_t* oldest = buffer.Locate(0)->Bitmap.Bits();
    // The 91st picture drops the oldest only after it was copied: it needs memory of its own.
    AddPictures(buffer, 90, 90);
    EXPECT_NE(buffer.Locate(90)->Bitmap.Bits(), oldest);
    EXPECT_EQ(buffer.SpareCount(), 1);
    AddPictures(buffer, 91, 95);
    EXPECT_EQ(buffer.Locate(91)->Bitmap.Bits(), oldest);
    EXPECT_EQ(buffer.SpareCount(), 1);
    EXPECT_EQ(DecodedPicturesBytes(), 90 * 768);

    // Every picture kept is its own, in memory no other picture uses.
    std::set<const std::uint8_t*> memory;
    for (int i = 6; i <= 95; ++i) {
        const PPlaybackDecodingRecord record = buffer.Locate(i);
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(record->Bitmap.Line(0)[0], std::uint8_t(i));
        EXPECT_TRUE(memory.insert(record->Bitmap.Bits()).second) << i;
    }
    buffer.Release();
    EXPECT_EQ(buffer.SpareCount(), 0);
    EXPECT_EQ(DecodedPicturesBytes(), 0);
}

TEST(PlaybackDecodedBufferTest, NeverGivesASpareToAPictureOfAnotherSizeOrDepth) {
    TPlaybackDecodedBuffer buffer;
    AddPictures(buffer, 0, 0);
    const std::uint8_t* spare = buffer.Locate(0)->Bitmap.Bits();
    buffer.Clear();
    ASSERT_EQ(buffer.SpareCount(), 1);
    struct TCase {
        int Width, Height, Bpp;
    };
    // Same bytes upside down, a smaller picture the memory would hold, and two larger ones.
    const TCase cases[] = {{16, -16, 24}, {8, 16, 24}, {32, 8, 24}, {16, 16, 32}};
    std::int64_t frame = 100;
    for (const TCase& c : cases) {
        TFastDIB other(c.Width, c.Height, c.Bpp);
        other.Line(0)[0] = 7;
        TPlaybackMetadata metadata;
        metadata.FrameNum = frame;
        metadata.FrameType = 300;
        buffer.Add(other, QByteArray(), metadata);
        const TFastDIB& kept = buffer.Locate(frame++)->Bitmap;
        EXPECT_NE(kept.Bits(), spare) << c.Width << "x" << c.Height << "x" << c.Bpp;
        EXPECT_EQ(buffer.SpareCount(), 1);
        EXPECT_EQ(kept.Height(), c.Height);
        EXPECT_EQ(kept.Bpp(), c.Bpp);
        EXPECT_EQ(kept.Line(0)[0], 7);
    }
    AddPictures(buffer, 5, 5);
    EXPECT_EQ(buffer.Locate(5)->Bitmap.Bits(), spare);
    EXPECT_EQ(buffer.SpareCount(), 0);
}

TEST(PlaybackDecodedBufferTest, TheMemoryOfACacheServesAnyBufferAndThePoolStaysWithinTheBudget) {
    std::set<const std::uint8_t*> first;
    {
        TBudgetScope budget(12 * 768);
        TPlaybackDecodedBuffer one;
        TPlaybackDecodedBuffer other;
        AddPictures(one, 0, 9);
        for (int i = 0; i <= 9; ++i)
            first.insert(one.Locate(i)->Bitmap.Bits());
        one.Clear();
        EXPECT_EQ(one.SpareCount(), 2);
        EXPECT_EQ(PooledPicturesBytes(), 8 * 768);
        // Another buffer's pictures of the same size take the pooled memory before any new.
        AddPictures(other, 100, 109);
        int reused = 0;
        for (int i = 100; i <= 109; ++i)
            reused += first.count(other.Locate(i)->Bitmap.Bits()) ? 1 : 0;
        EXPECT_EQ(reused, 8);
        EXPECT_EQ(PooledPicturesBytes(), 0);
        // Pictures of another size need new memory: the pool gives way so that it and every
        // buffer's pictures stay within the budget.
        other.Clear();
        EXPECT_EQ(PooledPicturesBytes(), 8 * 768);
        TFastDIB larger(16, 16, 32);
        for (int i = 0; i < 6; ++i) {
            TPlaybackMetadata metadata;
            metadata.FrameNum = 200 + i;
            metadata.FrameType = 300;
            one.Add(larger, QByteArray(), metadata);
            EXPECT_LE(PooledPicturesBytes() + DecodedPicturesBytes(), 12 * 768) << i;
        }
        EXPECT_EQ(DecodedPicturesBytes(), 6 * 1024);
        EXPECT_EQ(PooledPicturesBytes(), 4 * 768);
    }
    EXPECT_EQ(PooledPicturesBytes(), 0) << "freed with the last buffer";
}

TEST(PlaybackDecodedBufferTest, ShownPicturesGoFirstAndTheRunStillToBeShownStays) {
    struct TCase {
        const char* Name;
        std::int64_t Budget; // pictures
        int From, To;        // held, then the position set
        std::int64_t Position;
        int AddFrom, AddTo; // the group decoded ahead
        std::vector<std::int64_t> Held;
    };
    std::vector<std::int64_t> oldestGone = Range(15, 19);
    for (const std::int64_t index : Range(25, 39))
        oldestGone.push_back(index);
    const TCase cases[] = {
        // Oldest first would drop 20 to 24, still to be shown.
        {"budget", 20, 20, 39, 30, 15, 19, Range(15, 34)},
        {"count", 1000, 10, 99, 50, 5, 9, Range(5, 94)},
        {"no position: the oldest", 20, 20, 39, -1, 15, 19, oldestGone},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBudgetScope budget(c.Budget * 768);
        TPlaybackDecodedBuffer buffer;
        AddPictures(buffer, c.From, c.To);
        buffer.SetPosition(c.Position);
        AddPictures(buffer, c.AddFrom, c.AddTo);
        const std::vector<std::int64_t> held = Held(buffer, 100);
        EXPECT_EQ(held, c.Held);
        for (const std::int64_t index : held)
            EXPECT_EQ(buffer.Locate(index)->Bitmap.Line(0)[0], std::uint8_t(index));
    }
}

TEST(PlaybackDecodedBufferTest, ANewPictureTakesTheMemoryOfAShownPictureBeforeAnyOther) {
    struct TCase {
        const char* Name;
        std::int64_t Position;
        int AddFrom, AddTo;
        int Width; // of the pictures added
        std::vector<std::int64_t> Held;
        std::vector<std::int64_t> Reused; // the frames whose memory the added pictures took, in order
    };
    std::vector<std::int64_t> allKept = Range(10, 14);
    for (const std::int64_t index : Range(20, 39))
        allKept.push_back(index);
    std::vector<std::int64_t> shownGone = Range(10, 14);
    for (const std::int64_t index : Range(20, 34))
        shownGone.push_back(index);
    const TCase cases[] = {
        {"the farthest shown first", 30, 10, 14, 16, shownGone, {39, 38, 37, 36, 35}},
        {"nothing shown without a position", -1, 10, 14, 16, allKept, {}},
        // Frames above the position but below the picture added belong to the run being decoded.
        {"a run above the position keeps its own pictures", 5, 40, 44, 16, Range(20, 44), {}},
        {"never a shown picture of another size", 30, 10, 14, 8, allKept, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlaybackDecodedBuffer buffer;
        AddPictures(buffer, 20, 39);
        std::map<const std::uint8_t*, std::int64_t> memory;
        for (int i = 20; i <= 39; ++i)
            memory[buffer.Locate(i)->Bitmap.Bits()] = i;
        buffer.SetPosition(c.Position);
        TFastDIB picture(c.Width, 16, 24);
        std::vector<std::int64_t> reused;
        for (int i = c.AddFrom; i <= c.AddTo; ++i) {
            TPlaybackMetadata metadata;
            metadata.FrameNum = i;
            metadata.FrameType = 301;
            picture.Line(0)[0] = std::uint8_t(i);
            buffer.Add(picture, QByteArray(), metadata);
            const PPlaybackDecodingRecord record = buffer.Locate(i);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->Bitmap.Width(), c.Width);
            EXPECT_EQ(record->Bitmap.Line(0)[0], std::uint8_t(i));
            if (const auto found = memory.find(record->Bitmap.Bits()); found != memory.end())
                reused.push_back(found->second);
        }
        EXPECT_EQ(Held(buffer, 100), c.Held);
        EXPECT_EQ(reused, c.Reused);
    }
}

TEST(PlaybackDecodedBufferTest, APictureAtTheBudgetTakesTheMemoryOfAnotherBuffersShownPicture) {
    TBudgetScope budget(10 * 768);
    TPlaybackDecodedBuffer shown;
    TPlaybackDecodedBuffer growing;
    AddPictures(shown, 0, 9);
    shown.SetPosition(2);
    const std::uint8_t* farthest = shown.Locate(9)->Bitmap.Bits();
    AddPictures(growing, 100, 100);
    EXPECT_EQ(growing.Locate(100)->Bitmap.Bits(), farthest) << "no new memory";
    EXPECT_EQ(growing.Locate(100)->Bitmap.Line(0)[0], 100);
    EXPECT_EQ(shown.Locate(9), nullptr);
    EXPECT_EQ(Held(shown, 8), Range(0, 8));
    EXPECT_EQ(DecodedPicturesBytes(), 10 * 768);

    // A buffer in use by another thread is passed over, not waited for.
    std::atomic<bool> locked{false}, done{false};
    std::thread user([&] {
        TPlaybackDecodedBuffer::TGuard guard(shown);
        locked = true;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    AddPictures(growing, 101, 101);
    done = true;
    user.join();
    EXPECT_EQ(Held(shown, 8), Range(0, 8));
    EXPECT_EQ(growing.Locate(101)->Bitmap.Line(0)[0], 101);
}

TEST(PlaybackDecodedBufferTest,
     TheMemoryOfThePictureAfterEachOneTheCacheGrowsByIsPreparedAheadWithinTheBudget) {
    TBudgetScope budget(4 * 768);
    TPlaybackDecodedBuffer buffer;
    TFastDIB picture(16, 16, 24);
    // Each time the cache grows, a job on the playback pool writes one bitmap into the process's
    // pool for the picture after it, which the next growth takes: one ahead, never more, since
    // later groups of backward play take the memory of pictures shown. At the budget (four
    // pictures held) nothing more is written.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        buffer.Reserve(picture, i);
        const std::int64_t ahead = i < 4 ? 768 : 0;
        ASSERT_TRUE(SettleUntil([&] { return PooledPicturesBytes() == ahead; }))
            << PooledPicturesBytes() << " pooled, " << DecodedPicturesBytes() << " held";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(PooledPicturesBytes(), ahead);
        AddPictures(buffer, i, i);
    }
    EXPECT_EQ(Held(buffer, 4), Range(0, 4));
}

TEST(PlaybackDecodedBufferTest, ReadsTheBudgetSettingInMebibytes) {
    TScopedSettingsStores stores;
    TBudgetScope saved(DecodedPicturesBudget());
    const QString key = QStringLiteral("Software\\Kestrova\\Playback");
    ReadDecodedPicturesBudget();
    EXPECT_EQ(DecodedPicturesBudget(), std::int64_t(1024) << 20);
    const std::pair<std::int32_t, std::int64_t> cases[] = {{0, 1}, {-3, 1}, {4096, 4096}};
    for (const auto& [stored, used] : cases) {
        WriteRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("DecodedPicturesBudget"), stored);
        ReadDecodedPicturesBudget();
        EXPECT_EQ(DecodedPicturesBudget(), used << 20) << stored;
    }
}

} // namespace
