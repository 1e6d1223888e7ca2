#include "media/codecs/HardwareDecodingManager.h"

#include "foundation/threads/FakeClock.h"
#include "foundation/threads/ThreadTimer.h"
#include "media/codecs/DecodingSettings.h"
#include "media/codecs/FFmpegVideoDecoders.h"
#include "media/codecs/FakeHardwareLibraries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Cards whose usage a test sets, and a switch that makes every read fail.
class TFakeUsageQuery final : public IGPUUsageQuery {
public:
    struct TState {
        std::mutex Lock;
        TNVMLData Usage;
        TNVMLQueryResult Answer = qrOK;
        int Reads = 0;
    };
    explicit TFakeUsageQuery(TState& state) : state_(state) {}
    TNVMLQueryResult GetUsage(TNVMLData& data) override {
        const std::lock_guard hold(state_.Lock);
        ++state_.Reads;
        data = state_.Usage;
        return state_.Answer;
    }

private:
    TState& state_;
};

// A decoder of hardware codecs that makes no codec of its own; its pixel rate runs on the test's
// clock.
class TTestHardwareDecoder final : public TVideoDecoderFFMPEG {
public:
    TTestHardwareDecoder(TClock& clock, int32_t gpu) : TVideoDecoderFFMPEG(clock) { GetCodecParameters(gpu); }
    const TVideoDecoderClass& GetClass() const override { return *GetVideoDecoderClass(vdH264Cuda); }
    TVideoCodecType GetVideoCodecType() const override { return TVideoCodecType::vcH264Cuda; }

protected:
    TDecodeResult DecodeData(uint16_t, const uint8_t*, int32_t, TFastDIB&) override { return drFailed; }
};

TNVMLUsageData Card(int32_t decoder, int32_t memory) {
    TNVMLUsageData card;
    card.DecoderUsage = decoder;
    card.MemoryUsage = memory;
    return card;
}

class HardwareDecodingManagerTest : public ::testing::Test {
protected:
    void TearDown() override {
        CudaLoadBalancing = true;
        Restore();
    }
    std::unique_ptr<TVideoDecoderFFMPEGCudaManager>
    MakeManager(TCudaManagerSampling sampling = msDrivenByCaller) {
        return std::make_unique<TVideoDecoderFFMPEGCudaManager>(std::make_unique<TFakeUsageQuery>(state),
                                                                sampling, clock);
    }
    void SetCards(std::vector<TNVMLUsageData> cards) {
        const std::lock_guard hold(state.Lock);
        state.Usage.GPUs = std::move(cards);
    }
    // Five ticks 200 ms apart: the averages then hold the cards' decoder usage alone.
    void FillAverages(TVideoDecoderFFMPEGCudaManager& manager) {
        for (int i = 0; i < 5; ++i) {
            clock.Advance(200ms);
            manager.Tick();
        }
    }

    TFakeClock clock;
    TFakeUsageQuery::TState state;
};

} // namespace

TEST(AverageGPUUsage, IsTheMeanOfTheLastFiveSamplesCountingMissingOnesAsZero) {
    TAverageGPUUsage average;
    for (int32_t sample : {10, 20, 30, 41})
        average.Add(sample);
    EXPECT_EQ(average.GetMean(), 20); // 101 div 5
    average.Add(50);
    EXPECT_EQ(average.GetMean(), 30);
    average.Add(100); // replaces the 10
    EXPECT_EQ(average.GetMean(), 48);
    average.Reset();
    EXPECT_EQ(average.GetMean(), 0);

    TAverageGPUsUsage cards;
    cards.Add(2, 50);
    ASSERT_EQ(cards.GPUs.size(), 3u);
    EXPECT_EQ(cards.GetMean(2), 10);
    EXPECT_EQ(cards.GetMean(0), 0);
    EXPECT_EQ(cards.GetMean(3), 0);
    EXPECT_EQ(cards.GetMean(-1), 0);
}

TEST(PixelRateMeter, GivesThePixelsPerSecondOfEachWindowOfAtLeastOneSecond) {
    TFakeClock clock;
    TPixelRateMeter meter(clock);
    meter.AddPicture(1920, 1080);
    clock.Advance(999ms);
    meter.AddPicture(1920, 1080);
    EXPECT_EQ(meter.GetRate(), 0); // the window is not a second long yet
    clock.Advance(1ms);
    meter.AddPicture(1920, 1080);
    EXPECT_EQ(meter.GetRate(), 3 * 1920 * 1080);
    // The next window starts empty and may run longer than a second.
    clock.Advance(1500ms);
    meter.AddPicture(1000, 3);
    EXPECT_EQ(meter.GetRate(), 2000);
    meter.Reset();
    EXPECT_EQ(meter.GetRate(), 0);
}

// The card a new decoder goes to, by the cards' decoder averages and memory usage.
TEST_F(HardwareDecodingManagerTest, PlacesOnTheLeastUsedCardAndRefusesFullOnes) {
    struct Case {
        const char* name;
        std::vector<TNVMLUsageData> cards;
        bool balancing;
        int32_t leastUsed;
        int32_t selected;
    };
    const Case cases[] = {
        {"equal costs keep the lower card", {Card(40, 40), Card(40, 40)}, true, 0, 0},
        {"lower cost wins", {Card(40, 40), Card(30, 40)}, true, 1, 1},
        {"memory at the limit counts 100", {Card(0, 80), Card(70, 79)}, true, 1, 1},
        {"every card full: card 0, refused",
         {Card(0, 80), Card(0, 95)},
         true,
         0,
         TVideoDecoderFFMPEGCudaManager::NoGPU},
        {"decoders at the limit count 100", {Card(80, 0), Card(60, 70)}, true, 1, 1},
        {"decoders over the limit everywhere", {Card(90, 0)}, true, 0, TVideoDecoderFFMPEGCudaManager::NoGPU},
        {"without load balancing only memory refuses", {Card(90, 0)}, false, 0, 0},
        {"without load balancing decoders still cost", {Card(90, 10), Card(0, 70)}, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CudaLoadBalancing = c.balancing;
        SetCards(c.cards);
        const auto manager = MakeManager();
        FillAverages(*manager);
        EXPECT_EQ(manager->GetLeastUsedGPUIndex(state.Usage), c.leastUsed);
        EXPECT_EQ(manager->SelectGPU(), c.selected);
    }
    state.Answer = qrErrorNoNVidiaGPUFound;
    EXPECT_EQ(MakeManager()->SelectGPU(), TVideoDecoderFFMPEGCudaManager::NoGPU);
}

// A codec is created only on a card that may take it, with the decoder's parameters fixed for
// that card, and the decoder is registered until its codec is released.
TEST_F(HardwareDecodingManagerTest, CreatesCodecsOnTheChosenCardAndRegistersTheirDecoders) {
    TFakeCodecs::Reset();
    BindWith(flCodecs);
    CudaParallelDecoding = true;
    SetCards({Card(0, 90), Card(10, 10)});
    const auto manager = MakeManager();
    TTestHardwareDecoder refused(clock, TVideoDecoderFFMPEGCudaManager::NoGPU);
    // The test decoder fixes its parameters at construction; this one shows the card chosen.
    class TUnfixed final : public TVideoDecoderFFMPEG {
    public:
        const TVideoDecoderClass& GetClass() const override { return *GetVideoDecoderClass(vdH265Cuda); }
        TVideoCodecType GetVideoCodecType() const override { return TVideoCodecType::vcH265Cuda; }

    protected:
        TDecodeResult DecodeData(uint16_t, const uint8_t*, int32_t, TFastDIB&) override { return drFailed; }
    } decoder;
    void* codec = manager->CreateAVCodec(decoder, TVideoCodecType::vcH265Cuda);
    CudaParallelDecoding = false;
    ASSERT_NE(codec, nullptr);
    ASSERT_EQ(TFakeCodecs::Creations.size(), 1u);
    EXPECT_EQ(TFakeCodecs::Creations[0].Codec, int32_t(TVideoCodecType::vcH265Cuda));
    EXPECT_EQ(TFakeCodecs::Creations[0].Parameters.GPUIndex, 1);
    EXPECT_EQ(TFakeCodecs::Creations[0].Parameters.ParallelDecoding, 1);
    EXPECT_EQ(decoder.GetCodecParameters(0).GPUIndex, 1);
    EXPECT_EQ(manager->Decoders().Count(), 1);

    SetCards({Card(0, 90)});
    EXPECT_EQ(manager->CreateAVCodec(refused, TVideoCodecType::vcH264Cuda), nullptr);
    EXPECT_EQ(TFakeCodecs::Creations.size(), 1u);
    EXPECT_EQ(manager->Decoders().Count(), 1);

    manager->ReleaseAVCodec(decoder, codec);
    EXPECT_EQ(TFakeCodecs::Frees, 1);
    EXPECT_EQ(manager->Decoders().Count(), 0);
}

TEST_F(HardwareDecodingManagerTest, LowestDemandingDecoderIsTheSlowestThatDeliversOnTheCard) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> decoders; // card, pixels in the first second
        int32_t expected;                                  // index into decoders, -1 for none
    };
    const Case cases[] = {
        {"rates 0, 500, 300", {{0, 0}, {0, 500}, {0, 300}}, 2},
        {"rates 0, 0", {{0, 0}, {0, 0}}, -1},
        {"other cards do not count", {{1, 100}, {0, 500}, {1, 50}}, 1},
        {"a tie keeps the first registered", {{0, 400}, {0, 400}}, 0},
        {"no decoder", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVideoDecoderFFMPEGList list;
        std::vector<std::unique_ptr<TTestHardwareDecoder>> decoders;
        for (const auto& [gpu, pixels] : c.decoders) {
            decoders.push_back(std::make_unique<TTestHardwareDecoder>(clock, gpu));
            list.Add(decoders.back().get());
        }
        clock.Advance(1000ms);
        for (size_t i = 0; i < decoders.size(); ++i)
            decoders[i]->PixelRate.AddPicture(c.decoders[i].second, 1);
        const TVideoDecoderFFMPEGList::TLock hold = list.Lock();
        EXPECT_EQ(list.GetLowestDemandingDecoder(hold, 0),
                  c.expected < 0 ? nullptr : decoders[size_t(c.expected)].get());
    }
}

// A card whose average stays above the limit loses its least demanding decoder at the first tick
// more than a second after the last rebalancing, and at most one per second.
TEST_F(HardwareDecodingManagerTest, RebalancesOverloadedCardsAtMostOncePerSecond) {
    SetCards({Card(90, 10), Card(80, 10)});
    const auto manager = MakeManager();
    TTestHardwareDecoder fast(clock, 0);
    TTestHardwareDecoder slow(clock, 0);
    TTestHardwareDecoder onTheOtherCard(clock, 1);
    for (TVideoDecoderFFMPEG* decoder :
         std::initializer_list<TVideoDecoderFFMPEG*>{&fast, &slow, &onTheOtherCard})
        manager->Decoders().Add(decoder);

    // Five ticks reach exactly 1000 ms since the manager began: not more than a second yet.
    FillAverages(*manager);
    EXPECT_EQ(manager->AverageDecoderUsage(0), 90);
    EXPECT_EQ(manager->AverageDecoderUsage(1), 80);
    for (TTestHardwareDecoder* decoder : {&fast, &slow, &onTheOtherCard}) {
        decoder->PixelRate.AddPicture(decoder == &fast ? 2000 : 1000, 1);
        EXPECT_FALSE(decoder->RecreationRequested());
    }

    clock.Advance(200ms);
    manager->Tick();
    EXPECT_TRUE(slow.RecreationRequested());
    EXPECT_FALSE(fast.RecreationRequested());
    EXPECT_FALSE(onTheOtherCard.RecreationRequested()); // mean 80 is not above the limit

    // The next decoder on the card waits for the next second.
    manager->Decoders().Remove(&slow);
    clock.Advance(200ms);
    manager->Tick();
    EXPECT_FALSE(fast.RecreationRequested());
    clock.Advance(1000ms);
    manager->Tick();
    EXPECT_TRUE(fast.RecreationRequested());

    CudaLoadBalancing = false;
    TTestHardwareDecoder late(clock, 0);
    manager->Decoders().Add(&late);
    clock.Advance(1000ms);
    late.PixelRate.AddPicture(10, 1);
    clock.Advance(1200ms);
    manager->Tick();
    manager->MarkLowestDemandingDecoder(0);
    EXPECT_FALSE(late.RecreationRequested());
    manager->Decoders().Remove(&late);
}

TEST_F(HardwareDecodingManagerTest, AFailingReadStopsTheSamplingForGood) {
    SetCards({Card(50, 0)});
    const auto manager = MakeManager();
    manager->Tick();
    EXPECT_EQ(manager->AverageDecoderUsage(0), 10);
    state.Answer = qrErrorUnknown;
    manager->Tick();
    EXPECT_FALSE(manager->IsSampling());
    state.Answer = qrOK;
    const int reads = state.Reads;
    manager->Tick();
    EXPECT_EQ(state.Reads, reads);
    EXPECT_EQ(manager->AverageDecoderUsage(0), 10);
}

// The timer thread samples every 200 ms of its clock and switches itself off when a read fails.
TEST_F(HardwareDecodingManagerTest, TimerThreadSamplesUntilAReadFails) {
    SetCards({Card(50, 0)});
    const auto manager = MakeManager(msTimerThread);
    ASSERT_NE(manager->Timer(), nullptr);
    EXPECT_EQ(manager->Timer()->DebugName(), QStringLiteral("Cuda Manager"));
    EXPECT_EQ(manager->Timer()->Interval(), 200u);
    EXPECT_TRUE(manager->Timer()->Enabled());
    clock.AwaitWaits(2);
    EXPECT_EQ(state.Reads, 0);
    clock.Advance(200ms);
    clock.AwaitWaits(2);
    EXPECT_EQ(manager->AverageDecoderUsage(0), 10);
    {
        const std::lock_guard hold(state.Lock);
        state.Answer = qrErrorOpeningLibrary;
    }
    clock.Advance(200ms);
    clock.AwaitWaits(2);
    EXPECT_FALSE(manager->IsSampling());
    EXPECT_FALSE(manager->Timer()->Enabled());
}
