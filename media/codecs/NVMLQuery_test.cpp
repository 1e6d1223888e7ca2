#include "media/codecs/NVMLQuery.h"

#include "media/codecs/FakeHardwareLibraries.h"

#include <gtest/gtest.h>

namespace {

class NVMLQueryTest : public ::testing::Test {
protected:
    void SetUp() override { TFakeNvml::Reset(); }
    void TearDown() override { Restore(); }
};

} // namespace

// How far the session gets decides what every read answers, and a session is closed exactly when
// it was opened.
TEST_F(NVMLQueryTest, ReadsFailUntilTheLibraryHasASessionAndACard) {
    struct Case {
        const char* name;
        bool library;
        TNvmlReturn init;
        TNvmlReturn count;
        size_t cards;
        TNVMLQueryResult expected;
        int shutdowns; // while the query lives and after it is destroyed
    };
    const Case cases[] = {
        {"no library", false, 0, 0, 1, qrErrorOpeningLibrary, 0},
        {"init fails", true, 3, 0, 1, qrErrorOpeningLibrary, 0},
        {"count fails", true, 0, 999, 1, qrErrorOpeningLibrary, 1},
        {"no card", true, 0, 0, 0, qrErrorNoNVidiaGPUFound, 1},
        {"one card", true, 0, 0, 1, qrOK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeNvml::Reset();
        TFakeNvml::InitAnswer = c.init;
        TFakeNvml::CountAnswer = c.count;
        TFakeNvml::Cards.resize(c.cards);
        BindWith(c.library ? flNvml : 0);
        EXPECT_EQ(IsNVMLLibraryLoaded(), c.library);
        {
            TNVMLQuery query;
            TNVMLData data;
            EXPECT_EQ(query.GetUsage(data), c.expected);
            EXPECT_EQ(TFakeNvml::Shutdowns, c.shutdowns == 1 && !query.Initialized() ? 1 : 0);
        }
        EXPECT_EQ(TFakeNvml::Shutdowns, c.shutdowns);
    }
}

TEST_F(NVMLQueryTest, ReadsEveryCardsUsage) {
    TFakeNvml::Cards = {{.Processor = 12, .Decoder = 34, .Total = 3, .Free = 2, .Used = 1},
                        {.Processor = 56, .Decoder = 78, .Total = 8000, .Free = 1000, .Used = 7000}};
    BindWith(flNvml);
    TNVMLQuery query;
    TNVMLData data;
    ASSERT_EQ(query.GetUsage(data), qrOK);
    ASSERT_EQ(data.GPUs.size(), 2u);
    const TNVMLUsageData& first = data.GPUs[0];
    EXPECT_EQ(first.ProcessorUsage, 12);
    EXPECT_EQ(first.DecoderUsage, 34);
    EXPECT_EQ(first.MemoryUsage, 33);
    EXPECT_EQ(first.TotalMemory, 3);
    EXPECT_EQ(first.FreeMemory, 2);
    EXPECT_EQ(first.UsedMemory, 1);
    EXPECT_EQ(data.GPUs[1].MemoryUsage, 88); // 87.5 rounds to even
    EXPECT_EQ(data.GPUs[1].DecoderUsage, 78);
}

// A failing call ends the read; the cards read before it keep their values, the rest are zero,
// also when the data held an earlier read.
TEST_F(NVMLQueryTest, AFailingCallLeavesTheCardsReadBeforeIt) {
    TFakeNvml::Cards = {{.Decoder = 10, .Used = 20}, {.Decoder = 30, .Used = 40}, {.Decoder = 50}};
    TFakeNvml::FailingCard = 1;
    BindWith(flNvml);
    TNVMLQuery query;
    TNVMLData data;
    data.GPUs.assign(5, TNVMLUsageData{.ProcessorUsage = 1, .MemoryUsage = 2, .DecoderUsage = 3});
    EXPECT_EQ(query.GetUsage(data), qrErrorUnknown);
    ASSERT_EQ(data.GPUs.size(), 3u);
    EXPECT_EQ(data.GPUs[0].DecoderUsage, 10);
    EXPECT_EQ(data.GPUs[0].MemoryUsage, 20);
    EXPECT_EQ(data.GPUs[1].DecoderUsage, 0);
    EXPECT_EQ(data.GPUs[2].ProcessorUsage, 0);
}

TEST(NVMLMemoryUsage, RoundsToTheNearestPercentTiesToEven) {
    struct Case {
        uint64_t used;
        uint64_t total;
        int32_t expected;
    };
    for (const Case& c : {Case{1, 3, 33}, Case{2, 3, 67}, Case{1, 8, 12}, Case{3, 8, 38}, Case{5, 200, 2},
                          Case{0, 5, 0}, Case{5, 5, 100}, Case{uint64_t(24) << 30, uint64_t(24) << 30, 100},
                          // A card that reports no memory counts as full: nothing is placed on it.
                          Case{0, 0, 100}})
        EXPECT_EQ(MemoryUsagePercent(c.used, c.total), c.expected) << c.used << " of " << c.total;
}
