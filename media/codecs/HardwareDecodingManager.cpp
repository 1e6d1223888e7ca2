/*
 * Keeps a rolling decoder load for each graphics card and uses it both to place new hardware
 * decoders and to move one off an overloaded card. Tick writes the averages; CreateAVCodec reads
 * them through SelectGPU and PlacementCost, together with a memory figure queried on the spot. A
 * decoder whose codec was created joins the list, where a later tick may flag it for re-creation.
 * Placement takes the averages lock while holding CudaManagerLock, so the reverse order would risk
 * a deadlock.
 */
#include "media/codecs/HardwareDecodingManager.h"

#include "foundation/threads/ThreadTimer.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/DecodingSettings.h"
#include "media/codecs/FFmpegVideoDecoders.h"

#include <algorithm>

void TAverageGPUUsage::Reset() {
    *this = TAverageGPUUsage();
}

// The array is a ring: Position goes from 4 back to 0, so the sixth sample overwrites the first.
void TAverageGPUUsage::Add(int32_t value) {
    Samples[size_t(Position)] = value;
    Position = (Position + 1) % int32_t(Samples.size());
}

// The divisor stays 5 even before five samples exist, so a single sample of 50 gives 10 and a card
// looks lightly loaded at first. The division truncates: 101 gives 20.
int32_t TAverageGPUUsage::GetMean() const {
    int64_t sum = 0;
    for (int32_t sample : Samples)
        sum += sample;
    return int32_t(sum / int64_t(Samples.size()));
}

void TAverageGPUsUsage::Add(int32_t gpu, int32_t value) {
    if (gpu < 0)
        return;
    // Cards skipped by the growth get zeroed averages: a first sample for card 2 makes three
    // entries.
    if (size_t(gpu) >= GPUs.size())
        GPUs.resize(size_t(gpu) + 1);
    GPUs[size_t(gpu)].Add(value);
}

int32_t TAverageGPUsUsage::GetMean(int32_t gpu) const {
    return gpu < 0 || size_t(gpu) >= GPUs.size() ? 0 : GPUs[size_t(gpu)].GetMean();
}

// Add, Remove and Count take the lock themselves, and the mutex is not recursive, so a caller
// already holding Lock() must not call them.
void TVideoDecoderFFMPEGList::Add(TVideoDecoderFFMPEG* decoder) {
    const TLock hold = Lock();
    items_.push_back(decoder);
}

void TVideoDecoderFFMPEGList::Remove(TVideoDecoderFFMPEG* decoder) {
    const TLock hold = Lock();
    items_.erase(std::remove(items_.begin(), items_.end(), decoder), items_.end());
}

int32_t TVideoDecoderFFMPEGList::Count() const {
    const TLock hold = Lock();
    return int32_t(items_.size());
}

// The unnamed parameter only shows that the caller holds the lock. The result is not owned, so
// keep the lock while using it; Remove has to wait until then.
TVideoDecoderFFMPEG* TVideoDecoderFFMPEGList::GetLowestDemandingDecoder(const TLock&, int32_t gpu) const {
    TVideoDecoderFFMPEG* candidate = nullptr;
    int64_t candidateRate = 0;
    for (TVideoDecoderFFMPEG* decoder : items_) {
        // Registered decoders have their parameters fixed, so this only reads them.
        if (decoder->GetCodecParameters(gpu).GPUIndex != gpu)
            continue;
        const int64_t rate = decoder->PixelRate.GetRate();
        // The null test is needed because candidateRate starts at 0, which no positive rate can
        // undercut. Rates 0, 500, 300 select 500 first and then 300.
        if (rate > 0 && (!candidate || rate < candidateRate)) {
            candidate = decoder;
            candidateRate = rate;
        }
    }
    return candidate;
}

TVideoDecoderFFMPEGCudaManager::TVideoDecoderFFMPEGCudaManager(std::unique_ptr<IGPUUsageQuery> query,
                                                               TCudaManagerSampling sampling, TClock& clock)
    : query_(std::move(query)), clock_(clock), lastRebalancing_(clock.Now()) {
    if (sampling != msTimerThread)
        return;
    // Interval and handler are set before enabling, since from then on ticks can arrive on the
    // timer's thread.
    timer_ = std::make_unique<TThreadTimer>(pcMedium, QStringLiteral("Cuda Manager"), clock_);
    timer_->SetInterval(SamplingIntervalMs);
    timer_->OnTimer = TNotifyEvent::Of<&TVideoDecoderFFMPEGCudaManager::OnTimer>(this);
    timer_->SetEnabled(true);
}

TVideoDecoderFFMPEGCudaManager::~TVideoDecoderFFMPEGCudaManager() {
    // The timer thread calls back into this object and reads timer_: it must end before anything
    // else goes, the pointer included.
    if (timer_)
        timer_->Stop();
    timer_.reset();
}

void TVideoDecoderFFMPEGCudaManager::OnTimer(TObject*) {
    Tick();
}

int32_t TVideoDecoderFFMPEGCudaManager::AverageDecoderUsage(int32_t gpu) const {
    const std::lock_guard hold(averagesLock_);
    return averages_.GetMean(gpu);
}

// Memory is the current reading while decoder load is the average. Without load balancing, decoder
// load no longer refuses a card but still counts: decoder 90 with memory 10 costs 50, and loses to
// 0 with 70, which costs 35.
std::optional<int32_t> TVideoDecoderFFMPEGCudaManager::PlacementCost(const TNVMLData& usage,
                                                                     int32_t gpu) const {
    if (gpu < 0 || size_t(gpu) >= usage.GPUs.size())
        return std::nullopt;
    const int32_t memory = usage.GPUs[size_t(gpu)].MemoryUsage;
    if (memory >= CudaMemoryUsageLimit.load())
        return std::nullopt;
    const int32_t decoder = AverageDecoderUsage(gpu);
    if (CudaLoadBalancing.load() && decoder >= CudaDecoderUsageLimit.load())
        return std::nullopt;
    return (decoder + memory) / 2;
}

int32_t TVideoDecoderFFMPEGCudaManager::GetLeastUsedGPUIndex(const TNVMLData& usage) const {
    // A card that may take no more decoders costs 100.
    const auto costOf = [&](int32_t gpu) { return PlacementCost(usage, gpu).value_or(100); };
    int32_t best = 0;
    // With no cards in the usage, index 0 is out of range and costs 100, so the answer is still 0.
    int32_t bestCost = costOf(0);
    for (int32_t gpu = 1; size_t(gpu) < usage.GPUs.size(); ++gpu) {
        const int32_t cost = costOf(gpu);
        if (cost < bestCost) {
            best = gpu;
            bestCost = cost;
        }
    }
    return best;
}

int32_t TVideoDecoderFFMPEGCudaManager::SelectGPU() {
    TNVMLData usage;
    if (query_->GetUsage(usage) != qrOK)
        return NoGPU;
    const int32_t gpu = GetLeastUsedGPUIndex(usage);
    // The index alone cannot tell a free card 0 from the fallback when nothing fits, so its cost
    // is asked for again.
    return PlacementCost(usage, gpu) ? gpu : NoGPU;
}

void* TVideoDecoderFFMPEGCudaManager::CreateAVCodec(TVideoDecoderFFMPEG& decoder, TVideoCodecType codec) {
    void* created = nullptr;
    {
        // Held across both choice and creation, so the next worker reads the memory usage after
        // this codec has been created.
        const std::lock_guard hold(CudaManagerLock());
        // The decoder's parameters are requested only once a card is chosen, because that request
        // fixes them for the card.
        const int32_t gpu = SelectGPU();
        if (gpu != NoGPU)
            created = CodecsCreateVideoDecoder(codec, decoder.GetCodecParameters(gpu));
    }
    // The list's lock is never taken while CudaManagerLock is held.
    if (created)
        decoders_.Add(&decoder);
    return created;
}

// A tick can still find the decoder in the list until Remove returns, so the decoder must outlive
// this call.
void TVideoDecoderFFMPEGCudaManager::ReleaseAVCodec(TVideoDecoderFFMPEG& decoder, void* codec) {
    CodecsFreeCodec(codec);
    decoders_.Remove(&decoder);
}

void TVideoDecoderFFMPEGCudaManager::MarkLowestDemandingDecoder(int32_t gpu) {
    if (!CudaLoadBalancing.load())
        return;
    // Held through the request, so the chosen decoder cannot leave the list in between.
    const TVideoDecoderFFMPEGList::TLock hold = decoders_.Lock();
    if (TVideoDecoderFFMPEG* decoder = decoders_.GetLowestDemandingDecoder(hold, gpu))
        decoder->RequestRecreation();
}

void TVideoDecoderFFMPEGCudaManager::Tick() {
    if (!sampling_.load())
        return;
    TNVMLData usage;
    if (query_->GetUsage(usage) != qrOK) {
        // Nothing sets this back to true. The averages keep their last values, and SelectGPU goes
        // on querying for itself.
        sampling_.store(false);
        if (timer_)
            timer_->SetEnabled(false);
        return;
    }
    {
        const std::lock_guard hold(averagesLock_);
        for (size_t gpu = 0; gpu < usage.GPUs.size(); ++gpu)
            averages_.Add(int32_t(gpu), usage.GPUs[gpu].DecoderUsage);
    }
    // The comparison is strict: with ticks 200 ms apart, the one at 1000 ms does nothing and the
    // one at 1200 ms rebalances.
    if (!CudaLoadBalancing.load() || clock_.ElapsedMs(lastRebalancing_) <= RebalancingIntervalMs)
        return;
    // A card exactly at the limit loses no decoder here, although PlacementCost already refuses it
    // new ones.
    for (size_t gpu = 0; gpu < usage.GPUs.size(); ++gpu)
        if (AverageDecoderUsage(int32_t(gpu)) > CudaDecoderUsageLimit.load())
            MarkLowestDemandingDecoder(int32_t(gpu));
    // Restarts the interval even when no card was over the limit.
    lastRebalancing_ = clock_.Now();
}

namespace {

// Created on first use and freed by the library finalisation list (see CodecLibraries.cpp, which
// orders that before the libraries are released).
std::unique_ptr<TVideoDecoderFFMPEGCudaManager>& Manager() {
    // A manager still alive when the process ends is destroyed with the static objects; the clock
    // its timer thread reads is made first, so that it is destroyed after the manager.
    [[maybe_unused]] static TClock& clock = MonotonicClock();
    static std::unique_ptr<TVideoDecoderFFMPEGCudaManager> manager;
    return manager;
}

} // namespace

std::mutex& CudaManagerLock() {
    static std::mutex lock;
    return lock;
}

// The lock is released on return, which CreateAVCodec needs because it takes the same mutex. The
// reference is valid until FreeCudaManager runs.
TVideoDecoderFFMPEGCudaManager& GetCudaManager() {
    const std::lock_guard hold(CudaManagerLock());
    std::unique_ptr<TVideoDecoderFFMPEGCudaManager>& manager = Manager();
    if (!manager)
        manager =
            std::make_unique<TVideoDecoderFFMPEGCudaManager>(std::make_unique<TNVMLQuery>(), msTimerThread);
    return *manager;
}

void FreeCudaManager() {
    std::unique_ptr<TVideoDecoderFFMPEGCudaManager> manager;
    {
        const std::lock_guard hold(CudaManagerLock());
        manager = std::move(Manager());
    }
    // Destroyed outside the lock: ending its timer thread may take a sampling period.
}
