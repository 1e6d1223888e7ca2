// Audio against video: a generated camera plays at 1x (ten seconds by default;
// KESTROVA_AUDIO_BENCH_SECONDS changes it) with a click in its audio and a flash in its video at
// every whole second. Audio blocks of 40 ms reach the audio output the
// output's latency before their time, as the player's synchronisation releases sound (the first
// ones at once, as after a seek); each flash is shown on its second.
// The fake device plays at the sample rate on the real clock and tells when each click sounds;
// the offset is that time minus the flash's. The reference is the goal: within one audio period
// (the device's block, a tenth of the buffer time), with no underrun while the camera plays (the
// device running dry after the last block is the end of the sound, not an underrun).
#include "player/audio/AudioOutput.h"
#include "player/audio/AudioTestSupport.h"
#include "tools/bench/BenchSummary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kBlockMs = 40;
constexpr std::int16_t kClick = 30000;

int Seconds() {
    const char* value = std::getenv("KESTROVA_AUDIO_BENCH_SECONDS");
    const int seconds = value ? std::atoi(value) : 10;
    return seconds > 0 ? seconds : 10;
}

void AudioVideoOffset(benchmark::State& state) {
    const int kSeconds = Seconds();
    for (auto _ : state) {
        const auto origin = std::chrono::steady_clock::now();
        auto nowUs = [origin] {
            return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                         origin)
                .count();
        };
        auto records = std::make_shared<TFakeAudioSink::TRecords>();
        std::vector<std::int64_t> flashes;
        int underruns = 0;
        {
            TAudioOutput output(
                [records, nowUs] { return std::make_unique<TFakeAudioSink>(records, nowUs); });
            output.SetBufferTime(100);
            const std::int64_t leadUs = std::int64_t(output.Latency()) * 1000;
            const int samplesPerBlock = kRate * kBlockMs / 1000;
            std::vector<std::int16_t> samples(static_cast<std::size_t>(samplesPerBlock));
            for (int block = 0; block * kBlockMs < kSeconds * 1000; ++block) {
                const std::int64_t mediaUs = std::int64_t(block) * kBlockMs * 1000;
                std::this_thread::sleep_until(
                    origin + std::chrono::microseconds(std::max<std::int64_t>(0, mediaUs - leadUs)));
                if (mediaUs % 1'000'000 == 0)
                    flashes.push_back(mediaUs);
                std::fill(samples.begin(), samples.end(), 0);
                if (mediaUs % 1'000'000 == 0)
                    samples[0] = kClick;
                output.InputPCMData(PCMBlock(samples, {1, kRate, 16}));
            }
            // Underruns while the camera plays: until the middle of its last block.
            std::this_thread::sleep_until(origin + std::chrono::milliseconds(kSeconds * 1000 - kBlockMs / 2));
            {
                std::lock_guard guard(records->Lock);
                underruns = records->Underruns;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            state.counters["period_ms"] = output.Engine()->BlockSize() * 1000.0 / (kRate * 2);
        }
        std::vector<std::int64_t> clicks;
        std::lock_guard guard(records->Lock);
        for (const auto& write : records->Writes) {
            for (std::size_t i = 0; i + 1 < write.Data.size(); i += 2) {
                const auto sample = std::int16_t(write.Data[i] | (write.Data[i + 1] << 8));
                if (sample == kClick)
                    clicks.push_back(write.PlayTimeUs + std::int64_t(i / 2) * 1'000'000 / kRate);
            }
        }
        std::vector<double> offsets;
        for (std::size_t n = 0; n < std::min(clicks.size(), flashes.size()); ++n)
            offsets.push_back(double(clicks[n] - flashes[n]) / 1000.0);
        if (offsets.empty()) {
            state.SkipWithError("no click was played");
            return;
        }
        const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
        double sum = 0;
        for (double offset : offsets)
            sum += offset;
        const double period = state.counters["period_ms"];
        state.counters["offset_mean_ms"] = sum / double(offsets.size());
        state.counters["offset_min_ms"] = *low;
        state.counters["offset_max_ms"] = *high;
        state.counters["underruns"] = underruns;
        std::printf(
            "clicks %zu of %d  offset mean %.1f ms  min %.1f  max %.1f  spread %.1f ms  underruns %d  "
            "(goal: within one audio period, %.1f ms)\n",
            offsets.size(), kSeconds, sum / double(offsets.size()), *low, *high, *high - *low, underruns,
            period);
        PrintBenchLimit("largest offset of a click from its flash", std::max(std::abs(*low), std::abs(*high)),
                        "ms", TBenchGoal::Max(period));
    }
}

} // namespace

BENCHMARK(AudioVideoOffset)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
