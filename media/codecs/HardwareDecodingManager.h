// The hardware decoding manager: chooses the graphics card for every new CUDA decoder, refuses one
// when the cards are loaded, samples the cards' decoder load every 200 ms on its "Cuda Manager"
// timer thread, and, when a card stays overloaded, asks the least demanding decoder on it to be
// re-created so that the decoder selection can move it elsewhere.
//
// Contract:
//  1. One manager per process (`GetCudaManager`), created on first use under `CudaManagerLock`
//     and freed by `FreeCudaManager`, which the library finalisation list runs before the codec
//     libraries are released. Every CUDA decoder is gone by then; a decoder registered with a
//     manager hands its codec back to that same manager.
//  2. Threads: decoding workers create and release codecs (`CreateAVCodec`, `ReleaseAVCodec`) and
//     write their own pixel rates; the timer thread samples and rebalances. `CudaManagerLock`
//     serialises the card choice and codec creation; creation takes the codec library's
//     `CodecsLock` inside it (order: `CudaManagerLock`, then `CodecsLock`). The decoder list is
//     changed and walked only under its own lock, never held together with `CudaManagerLock`.
//     The averages have a lock of their own that is held around nothing else.
//  3. A failing usage read stops the sampling for good; decoders already placed keep running.
//     Without the graphics-card library, or without a card, every read fails: no CUDA codec is
//     created and the timer stops at its first tick.
//  4. Tests construct a manager of their own with a fake usage query and a fake clock, and either
//     run the timer thread on that clock or drive the ticks themselves (`Tick`).
//  5. Nothing here raises.
#pragma once

#include "foundation/threads/Clock.h"
#include "media/codecs/NVMLQuery.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TObject;
class TThreadTimer;
class TVideoDecoderFFMPEG;
enum class TVideoCodecType : int32_t;

// The decoder usage of one card over its last five samples.
struct TAverageGPUUsage {
    std::array<int32_t, 5> Samples{};
    int32_t Position = 0; // 0 to 4: where the next sample goes

    void Reset();
    void Add(int32_t value);
    // The sum of the five samples div 5; samples never taken count as 0.
    int32_t GetMean() const;
};

// The averages of every card seen, indexed by card; grown on demand, never trimmed.
struct TAverageGPUsUsage {
    std::vector<TAverageGPUUsage> GPUs;

    void Add(int32_t gpu, int32_t value);
    // 0 for a card never seen (or a negative index).
    int32_t GetMean(int32_t gpu) const;
};

// The decoders that hold a hardware codec, in registration order; the list does not own them.
class TVideoDecoderFFMPEGList {
public:
    using TLock = std::unique_lock<std::mutex>;

    TLock Lock() const { return TLock(lock_); }
    void Add(TVideoDecoderFFMPEG* decoder);
    void Remove(TVideoDecoderFFMPEG* decoder);
    int32_t Count() const;
    // Among the decoders on card `gpu`, the one with the lowest positive pixel rate (the first
    // such in registration order on a tie); none when no decoder there has a positive rate.
    // Takes the caller's hold of the list's lock.
    TVideoDecoderFFMPEG* GetLowestDemandingDecoder(const TLock& held, int32_t gpu) const;

private:
    mutable std::mutex lock_;
    std::vector<TVideoDecoderFFMPEG*> items_; // guarded by lock_
};

// Whether the manager samples on its own timer thread or only when the caller ticks it.
enum TCudaManagerSampling : uint8_t { msTimerThread, msDrivenByCaller };

class TVideoDecoderFFMPEGCudaManager {
public:
    static constexpr uint32_t SamplingIntervalMs = 200;
    static constexpr int64_t RebalancingIntervalMs = 1000;
    static constexpr int32_t NoGPU = -1;

    TVideoDecoderFFMPEGCudaManager(std::unique_ptr<IGPUUsageQuery> query, TCudaManagerSampling sampling,
                                   TClock& clock = MonotonicClock());
    ~TVideoDecoderFFMPEGCudaManager();
    TVideoDecoderFFMPEGCudaManager(const TVideoDecoderFFMPEGCudaManager&) = delete;
    TVideoDecoderFFMPEGCudaManager& operator=(const TVideoDecoderFFMPEGCudaManager&) = delete;

    // A codec of type `codec` on the least used card, with the decoder's parameters fixed for
    // that card, and the decoder registered; none when no card may take it.
    void* CreateAVCodec(TVideoDecoderFFMPEG& decoder, TVideoCodecType codec);
    // Frees the codec (none is allowed) and forgets the decoder.
    void ReleaseAVCodec(TVideoDecoderFFMPEG& decoder, void* codec);

    // The card of lowest placement cost in `usage`; ties keep the lower index, so with every card
    // at cost 100 the answer is card 0.
    int32_t GetLeastUsedGPUIndex(const TNVMLData& usage) const;
    // Reads the usage and answers the least used card when it may take one more decoder, else
    // `NoGPU`.
    int32_t SelectGPU();
    // Asks the least demanding decoder on `gpu` to be re-created (only with load balancing on).
    void MarkLowestDemandingDecoder(int32_t gpu);

    // One sampling step of the timer: read the usage (a failure stops the sampling for good), add
    // each card's decoder usage to its average and, with load balancing on, at most once per
    // second mark a decoder on every card whose average is above the limit.
    void Tick();
    bool IsSampling() const { return sampling_.load(); }
    const TThreadTimer* Timer() const { return timer_.get(); }
    TVideoDecoderFFMPEGList& Decoders() { return decoders_; }
    int32_t AverageDecoderUsage(int32_t gpu) const;

private:
    void OnTimer(TObject* sender);
    // None for a card that may take no more decoders: outside the usage, full of memory or (with
    // load balancing) of decoders; otherwise the mean of its average decoder usage and its memory
    // usage.
    std::optional<int32_t> PlacementCost(const TNVMLData& usage, int32_t gpu) const;

    const std::unique_ptr<IGPUUsageQuery> query_;
    TClock& clock_;
    mutable std::mutex averagesLock_;
    TAverageGPUsUsage averages_; // guarded by averagesLock_
    TClockTime lastRebalancing_; // timer thread only
    std::atomic<bool> sampling_{true};
    TVideoDecoderFFMPEGList decoders_;
    std::unique_ptr<TThreadTimer> timer_; // last: destroyed (and joined) first
};

// Serialises the creation of the manager and of hardware codecs.
std::mutex& CudaManagerLock();
// The process-wide manager over the graphics-card library, created on first use.
TVideoDecoderFFMPEGCudaManager& GetCudaManager();
// Frees the process-wide manager; the next `GetCudaManager` makes a new one.
void FreeCudaManager();
