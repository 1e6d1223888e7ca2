#include "player/audio/AudioOutput.h"

#include "player/audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

namespace {

class AudioOutputTest : public testing::Test {
protected:
    TAudioSinkFactory FakeFactory() {
        return [this] { return std::make_unique<TFakeAudioSink>(records, FakeClock()); };
    }
    TAudioClock FakeClock() {
        return [this] { return nowUs.load(); };
    }
    void AdvanceMs(int ms) { nowUs += std::int64_t(ms) * 1000; }

    // Bytes of a counting pattern, so that the order of the bytes written can be checked.
    std::vector<std::uint8_t> Samples(int len) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(len));
        for (auto& byte : bytes)
            byte = std::uint8_t(next_++);
        return bytes;
    }
    TPCMAudioData Block(const std::vector<std::uint8_t>& bytes, TPCMAudioInfo info = {1, 8000, 16}) {
        return PCMBlock(bytes, info);
    }
    std::vector<std::uint8_t> Written() {
        std::lock_guard guard(records->Lock);
        std::vector<std::uint8_t> all;
        for (const auto& write : records->Writes)
            all.insert(all.end(), write.Data.begin(), write.Data.end());
        return all;
    }
    std::size_t WriteCount() {
        std::lock_guard guard(records->Lock);
        return records->Writes.size();
    }

    std::shared_ptr<TFakeAudioSink::TRecords> records = std::make_shared<TFakeAudioSink::TRecords>();
    std::atomic<std::int64_t> nowUs{1'000'000};
    int next_ = 0;
};

TEST_F(AudioOutputTest, BlockSizeAndStartThresholdAreWholeSampleFrames) {
    struct TCase {
        TPCMAudioInfo info;
        std::int32_t bufferTime;
        std::int32_t threshold;
        std::int32_t block;
    };
    const TCase cases[] = {
        {{1, 8000, 16}, 100, 1600, 160},  // the plain case: 100 ms and 10 ms
        {{1, 22050, 16}, 100, 4410, 440}, // 441 bytes would end inside a sample
        {{2, 11025, 16}, 100, 4408, 440}, // 4410 and 441 are no multiples of 4
        {{2, 11025, 8}, 100, 2204, 220},  // 8-bit stereo: frames of 2 bytes
        {{1, 8000, 16}, 15, 240, 16},     // 10 to 19 ms: blocks of 1 ms
        {{1, 500, 8}, 10, 5, 1},          // a block never falls below one frame
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.info.SamplesPerSecond << " Hz " << c.info.Channels << " ch "
                                        << c.info.BitsPerSample << " bits " << c.bufferTime << " ms");
        TAudioOutputEngine engine(FakeFactory(), c.bufferTime, edCaller);
        const auto bytes = Samples(4);
        engine.InputPCMData(Block(bytes, c.info));
        ASSERT_TRUE(engine.Active());
        EXPECT_EQ(engine.StartThreshold(), c.threshold);
        EXPECT_EQ(engine.BlockSize(), c.block);
        std::lock_guard guard(records->Lock);
        EXPECT_EQ(records->Opens.back().PeriodBytes, c.block);
        EXPECT_EQ(records->Opens.back().Periods, 10);
    }
}

TEST_F(AudioOutputTest, BufferTimeIsClampedAndOnlyAChangeReopensTheDevice) {
    TAudioOutput output(FakeFactory(), edCaller);
    const struct {
        std::int32_t set;
        std::int32_t expected;
        int opens;
    } steps[] = {{100, 100, 1}, {5, 10, 2}, {10, 10, 2}, {5000, 2000, 3}, {2000, 2000, 3}};
    const auto bytes = Samples(320);
    output.InputPCMData(Block(bytes));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.set);
        output.SetBufferTime(step.set);
        EXPECT_EQ(output.BufferTime(), step.expected);
        EXPECT_EQ(output.Engine()->BufferTime(), step.expected);
        std::lock_guard guard(records->Lock);
        EXPECT_EQ(int(records->Opens.size()), step.opens);
    }
    // A reopen starts again from an empty buffer.
    EXPECT_EQ(output.Engine()->BufferedBytes(), 0);
    EXPECT_EQ(output.Engine()->PlaybackState(), apsBuffering);
}

TEST_F(AudioOutputTest, FormatChangeReopensTheDeviceAndDropsWhatWasGathered) {
    TAudioOutputEngine engine(FakeFactory(), 100, edCaller);
    const auto first = Samples(800);
    engine.InputPCMData(Block(first, {1, 8000, 16}));
    engine.InputPCMData(Block(first, {1, 8000, 16}));
    EXPECT_EQ(engine.BufferedBytes(), 1600);
    const auto second = Samples(400);
    engine.InputPCMData(Block(second, {1, 16000, 16}));
    EXPECT_EQ(engine.BufferedBytes(), 400);
    engine.InputPCMData(Block(second, {2, 16000, 16}));
    engine.InputPCMData(Block(second, {2, 16000, 8}));
    std::lock_guard guard(records->Lock);
    ASSERT_EQ(records->Opens.size(), 4u);
    EXPECT_EQ(records->Closes, 3);
    EXPECT_EQ(records->Opens[1].Format, (TAudioSinkFormat{1, 16000, 16}));
    EXPECT_EQ(records->Opens[3].Format, (TAudioSinkFormat{2, 16000, 8}));
}

TEST_F(AudioOutputTest, PlaysAfterTheBufferTimeAndWaitsForItAgainAfterAnUnderrun) {
    TAudioOutputEngine engine(FakeFactory(), 100, edCaller);
    std::vector<std::uint8_t> fed;
    auto feed = [&](int len) {
        const auto bytes = Samples(len);
        fed.insert(fed.end(), bytes.begin(), bytes.end());
        engine.InputPCMData(Block(bytes));
    };
    // 8 kHz mono 16-bit: 1600 bytes gathered start playing, in blocks of 160.
    feed(1500);
    engine.Pass();
    engine.Pass();
    EXPECT_EQ(engine.PlaybackState(), apsBuffering);
    EXPECT_EQ(WriteCount(), 0u);
    feed(100);
    engine.Pass();
    EXPECT_EQ(engine.PlaybackState(), apsStarting);
    engine.Pass();
    EXPECT_EQ(engine.PlaybackState(), apsPlaying);
    EXPECT_EQ(WriteCount(), 9u) << "one block of the ring stays free";
    feed(50);
    AdvanceMs(10);
    engine.Pass();
    EXPECT_EQ(WriteCount(), 10u);
    AdvanceMs(10);
    engine.Pass();
    EXPECT_EQ(engine.BufferedBytes(), 0) << "the remainder waits in the block being filled";

    AdvanceMs(500);
    engine.Pass();
    EXPECT_EQ(engine.PlaybackState(), apsBuffering);
    feed(1500);
    engine.Pass();
    EXPECT_EQ(engine.PlaybackState(), apsBuffering);
    feed(160);
    engine.Pass();
    engine.Pass();
    EXPECT_EQ(engine.PlaybackState(), apsPlaying);
    {
        std::lock_guard guard(records->Lock);
        EXPECT_EQ(records->Underruns, 1);
        // The first block after the underrun starts a new play-out at the time it was written.
        EXPECT_EQ(records->Writes[10].PlayTimeUs, records->Writes[10].TimeUs);
        for (const auto& write : records->Writes)
            EXPECT_EQ(write.Len, 160);
    }
    const auto written = Written();
    ASSERT_LE(written.size(), fed.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), fed.begin())) << "no byte lost, repeated or moved";
}

// A flush (pause, seek, mute) drops what was gathered, the part of a block being filled and what
// the device held; what comes next plays after a buffer time's worth again, on a fresh start.
TEST_F(AudioOutputTest, FlushDropsEverythingQueuedAndGathersAnew) {
    TAudioOutput output(FakeFactory(), edCaller);
    output.Flush(); // nothing yet: no engine
    output.InputPCMData(Block(Samples(1650)));
    output.Engine()->Pass();
    output.Engine()->Pass();
    ASSERT_EQ(WriteCount(), 9u);
    AdvanceMs(20);
    output.Engine()->Pass(); // 50 bytes wait in the block being filled

    output.Flush();
    EXPECT_EQ(output.Engine()->PlaybackState(), apsBuffering);
    EXPECT_EQ(output.Engine()->BufferedBytes(), 0);
    {
        std::lock_guard guard(records->Lock);
        EXPECT_EQ(records->Drops, 1);
        EXPECT_EQ(records->Closes, 0) << "the device stays open";
    }
    const std::size_t before = WriteCount();
    const auto fresh = Samples(1500);
    output.InputPCMData(Block(fresh));
    output.Engine()->Pass();
    output.Engine()->Pass();
    EXPECT_EQ(WriteCount(), before) << "a buffer time's worth first";
    output.InputPCMData(Block(Samples(100)));
    output.Engine()->Pass();
    output.Engine()->Pass();
    ASSERT_GT(WriteCount(), before);
    std::lock_guard guard(records->Lock);
    const auto& first = records->Writes[before];
    EXPECT_EQ(first.PlayTimeUs, first.TimeUs);
    EXPECT_TRUE(std::equal(first.Data.begin(), first.Data.end(), fresh.begin())) << "nothing of before";
}

// Sound handed over the output's latency ahead of its time, as the player's synchronisation
// releases it (the first blocks at once), is heard on its time: a click at every whole second
// sounds within one device block (10 ms) of the second, on the fake device's clock.
TEST_F(AudioOutputTest, SoundHandedOverItsLatencyAheadIsHeardOnItsTime) {
    constexpr int kBlockMs = 40;
    constexpr std::int16_t kClick = 30000;
    TAudioOutput output(FakeFactory(), edCaller);
    output.SetBufferTime(100);
    const std::int64_t startUs = nowUs;
    const int latency = output.Latency();
    ASSERT_EQ(latency, 100);
    std::vector<std::int16_t> samples(8000 * kBlockMs / 1000);
    int block = 0;
    for (int ms = 0; ms < 3000; ++ms) {
        while (block * kBlockMs - latency <= ms && block * kBlockMs < 2500) {
            std::fill(samples.begin(), samples.end(), std::int16_t(0));
            if (block * kBlockMs % 1000 == 0)
                samples[0] = kClick;
            output.InputPCMData(PCMBlock(samples));
            ++block;
        }
        output.Engine()->Pass();
        AdvanceMs(1);
    }
    std::vector<std::int64_t> clicksMs;
    std::lock_guard guard(records->Lock);
    EXPECT_EQ(records->Underruns, 1) << "only at the end";
    for (const auto& write : records->Writes) {
        for (std::size_t i = 0; i + 1 < write.Data.size(); i += 2) {
            if (std::int16_t(write.Data[i] | (write.Data[i + 1] << 8)) == kClick)
                clicksMs.push_back((write.PlayTimeUs + std::int64_t(i / 2) * 1000000 / 8000 - startUs) /
                                   1000);
        }
    }
    ASSERT_EQ(clicksMs.size(), 3u);
    for (std::size_t n = 0; n < clicksMs.size(); ++n) {
        EXPECT_GE(clicksMs[n], std::int64_t(n) * 1000) << n;
        EXPECT_LE(clicksMs[n], std::int64_t(n) * 1000 + 10) << n;
    }
}

// Sound handed over its latency ahead stays within one device block (10 ms) of its time after
// whatever made it late: the engine thread passing first 30 ms after the first block, or held up
// 150 ms while playing (the device runs dry once, and playing waits for a buffer time again).
// The late part is dropped at the next block handed over, without another underrun.
TEST_F(AudioOutputTest, SoundIsBackOnItsTimeAfterALateStartOrAHeldUpEngine) {
    constexpr int kBlockMs = 40;
    constexpr int kEndMs = 4000;
    constexpr std::int16_t kClick = 30000;
    struct TCase {
        const char* Name;
        int FirstPassMs;
        int HeldFromMs, HeldMs;
        int Underruns; // while the sound plays
    };
    const TCase cases[] = {
        {"on time", 0, 0, 0, 0},
        {"late start", 30, 0, 0, 0},
        {"held up", 0, 1500, 150, 1},
        {"held up twice as long as the latency", 0, 2300, 200, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        records = std::make_shared<TFakeAudioSink::TRecords>();
        const std::int64_t startUs = nowUs;
        TAudioOutput output(FakeFactory(), edCaller, FakeClock());
        const int latency = output.Latency();
        std::vector<std::int16_t> samples(8000 * kBlockMs / 1000);
        int block = 0;
        int underruns = -1;
        for (int ms = 0; ms < kEndMs + 500; ++ms) {
            // Released as the synchronisation does: once the clock reaches its time less the latency.
            while (block * kBlockMs - latency <= ms && block * kBlockMs < kEndMs) {
                std::fill(samples.begin(), samples.end(), std::int16_t(0));
                if (block * kBlockMs % 1000 == 0)
                    samples[0] = kClick;
                output.InputPCMData(PCMBlock(samples));
                ++block;
            }
            if (ms >= c.FirstPassMs && (ms < c.HeldFromMs || ms >= c.HeldFromMs + c.HeldMs))
                output.Engine()->Pass();
            if (ms == kEndMs - kBlockMs / 2) {
                std::lock_guard guard(records->Lock);
                underruns = records->Underruns;
            }
            AdvanceMs(1);
        }
        EXPECT_EQ(underruns, c.Underruns);
        std::vector<std::int64_t> clicksMs;
        std::lock_guard guard(records->Lock);
        for (const auto& write : records->Writes) {
            for (std::size_t i = 0; i + 1 < write.Data.size(); i += 2) {
                if (std::int16_t(write.Data[i] | (write.Data[i + 1] << 8)) == kClick)
                    clicksMs.push_back((write.PlayTimeUs + std::int64_t(i / 2) * 1000000 / 8000 - startUs) /
                                       1000);
            }
        }
        // The click of the first second may be late or dropped (the first blocks come at once);
        // every later one sounds within a block of its second.
        for (int second = 1; second * 1000 < kEndMs; ++second) {
            const auto heard = std::find_if(clicksMs.begin(), clicksMs.end(), [&](std::int64_t ms) {
                return ms >= second * 1000 - 10 && ms <= second * 1000 + 10;
            });
            if (heard == clicksMs.end()) {
                ADD_FAILURE() << "second " << second << " not heard within a block of its time";
                continue;
            }
            EXPECT_GE(*heard, second * 1000 - 1) << "never ahead of its picture";
        }
    }
}

TEST_F(AudioOutputTest, ShortBufferTimesWriteEveryFittingBlockInOnePass) {
    // At 10 ms a block holds 1 ms of audio; one block per pass could not keep up with the device.
    TAudioOutputEngine engine(FakeFactory(), 10, edCaller);
    const auto bytes = Samples(1600);
    engine.InputPCMData(Block(bytes));
    engine.Pass();
    engine.Pass();
    EXPECT_EQ(WriteCount(), 9u);
    AdvanceMs(5);
    engine.Pass();
    EXPECT_EQ(WriteCount(), 14u);
}

TEST_F(AudioOutputTest, AudioGatheredBeyondFiveSecondsIsDroppedInOnePiece) {
    TAudioOutputEngine engine(FakeFactory(), 100, edCaller);
    const auto second = Samples(16000); // 1 s at 8 kHz mono 16-bit
    const int expected[] = {16000, 32000, 48000, 64000, 80000, 96000, 16000, 32000};
    for (int bufferedAfter : expected) {
        engine.InputPCMData(Block(second));
        EXPECT_EQ(engine.BufferedBytes(), bufferedAfter);
    }
}

TEST_F(AudioOutputTest, ADeviceThatDoesNotOpenLeavesTheEngineSilentAndIsTriedAgain) {
    records->FailOpen = true;
    TAudioOutput output(FakeFactory(), edCaller);
    QStringList errors;
    const auto bytes = Samples(1600);
    output.InputPCMData(Block(bytes));
    output.Engine()->OnError = [&](TObject*, const QString& text) { errors << text; };
    for (int i = 0; i < 3; ++i) {
        output.InputPCMData(Block(bytes));
        output.Engine()->Pass();
    }
    EXPECT_FALSE(output.Engine()->Active());
    EXPECT_EQ(output.Engine()->PlaybackState(), apsClosed);
    EXPECT_EQ(errors.size(), 3);
    EXPECT_EQ(WriteCount(), 0u);

    records->FailOpen = false;
    output.InputPCMData(Block(bytes));
    EXPECT_TRUE(output.Engine()->Active());
    std::lock_guard guard(records->Lock);
    EXPECT_EQ(records->OpenAttempts, 5);
}

TEST_F(AudioOutputTest, TheEngineThreadFeedsTheDeviceAndStopsWithTheOutput) {
    TAudioOutput output(FakeFactory());
    const auto bytes = Samples(3200);
    output.InputPCMData(Block(bytes));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (WriteCount() < 9 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(WriteCount(), 9u);
    EXPECT_EQ(output.Engine()->PlaybackState(), apsPlaying);
}

TEST(AlsaAudioSinkTest, PlaysThroughTheNullDevice) {
    TAudioOutput output([] { return CreateAlsaAudioSink(QStringLiteral("null")); }, edCaller);
    const std::vector<std::uint8_t> silence(3200, 0);
    output.InputPCMData(PCMBlock(silence));
    QStringList errors;
    output.Engine()->OnError = [&](TObject*, const QString& text) { errors << text; };
    ASSERT_TRUE(output.Engine()->Active());
    for (int i = 0; i < 40; ++i)
        output.Engine()->Pass();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(", ").toStdString();
    EXPECT_LT(output.Engine()->BufferedBytes(), 3200);
    // Dropped and started again.
    output.Flush();
    EXPECT_EQ(output.Engine()->BufferedBytes(), 0);
    output.InputPCMData(PCMBlock(silence));
    for (int i = 0; i < 40; ++i)
        output.Engine()->Pass();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(", ").toStdString();
    EXPECT_LT(output.Engine()->BufferedBytes(), 3200);
}

TEST(AlsaAudioSinkTest, AMissingDeviceFailsAtOnceWithItsReason) {
    QStringList errors;
    TAudioOutputEngine engine([] { return CreateAlsaAudioSink(QStringLiteral("no_such_device_here")); }, 100,
                              edCaller);
    engine.OnError = [&](TObject*, const QString& text) { errors << text; };
    const std::vector<std::uint8_t> silence(320, 0);
    engine.InputPCMData(PCMBlock(silence));
    EXPECT_FALSE(engine.Active());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].isEmpty());
}

TEST(AlsaAudioSinkTest, RefusesSampleSizesItCannotPlay) {
    auto sink = CreateAlsaAudioSink(QStringLiteral("null"));
    QString error;
    EXPECT_FALSE(sink->Open({1, 8000, 24}, 240, 10, error));
    EXPECT_FALSE(sink->IsOpen());
    EXPECT_TRUE(sink->Open({2, 8000, 16}, 320, 10, error)) << error.toStdString();
}

} // namespace
