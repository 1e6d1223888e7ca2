/*
 * Checks the counting rules on local instances, then the lifetime of the shared one. The last test
 * calls the create and free procedures directly, after finding them in the library lists. It needs
 * the shared pointer to be null at its start and leaves it null again.
 */
#include "foundation/net/TrafficCounters.h"

#include "foundation/util/LibraryProcs.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

TEST(TrafficCounters, IgnoresNegativeAmountsAndAddsTheOthers) {
    TTrafego counters;
    counters.IncInputTraffic(-5);
    EXPECT_EQ(counters.InputTraffic(), 0u);
    counters.IncInputTraffic(10);
    counters.IncInputTraffic(10);
    // Two INT32_MAX amounts make 4,294,967,294, past the signed 32-bit range; the -1 that follows
    // must leave that total unchanged.
    counters.IncOutputTraffic(INT32_MAX);
    counters.IncOutputTraffic(INT32_MAX);
    counters.IncOutputTraffic(-1);
    EXPECT_EQ(counters.InputTraffic(), 20u);
    EXPECT_EQ(counters.OutputTraffic(), 2ull * INT32_MAX) << "the total is 64-bit";
}

TEST(TrafficCounters, StoredFramesAppendANewKindOnceAndAddToIt) {
    TTrafego counters;
    counters.IncStoredMediaFrames(mkAudio, 3);
    counters.IncStoredMediaFrames(mkVideo, 1);
    // Audio comes back after video, so its entry at index 0 must grow to 3 + 4 = 7 without a third
    // entry appearing.
    counters.IncStoredMediaFrames(mkAudio, 4);
    const auto counts = counters.MediaFrameCounts();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].MediaKind, mkAudio);
    EXPECT_EQ(counts[0].Stored, 7);
    EXPECT_EQ(counts[0].Received, 0);
    EXPECT_EQ(counts[1].MediaKind, mkVideo);
    EXPECT_EQ(counts[1].Stored, 1);
}

TEST(TrafficCounters, CountsFromManyThreadsWithoutLosingAny) {
    TTrafego counters;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                counters.IncInputTraffic(1);
                counters.IncStoredMediaFrames(mkMetadata, 1);
            }
        });
    // Joining first makes the totals final: 4 threads times 10,000 rounds give 40,000. A lost
    // update would lower either figure, and a second mkMetadata entry would split the frame count.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counters.InputTraffic(), 40000u);
    EXPECT_EQ(counters.MediaFrameCounts().at(0).Stored, 40000);
}

TEST(TrafficCounters, TheGlobalLivesFromTheLibraryStartToItsStop) {
    auto& init = GetLibraryInitList();
    auto& finalize = GetLibraryFinalizeList();
    EXPECT_NE(std::find(init.begin(), init.end(), &CreateTrafficCounters), init.end());
    EXPECT_NE(std::find(finalize.begin(), finalize.end(), &FreeTrafficCounters), finalize.end());
    EXPECT_EQ(TrafficCounters(), nullptr);
    CreateTrafficCounters();
    ASSERT_NE(TrafficCounters(), nullptr);
    TrafficCounters()->IncInputTraffic(1);
    FreeTrafficCounters();
    EXPECT_EQ(TrafficCounters(), nullptr);
}
