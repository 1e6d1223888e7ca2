/*
 * Reads load and memory figures of the graphics cards through NVML entries looked up by name. The
 * constructor opens the session and fixes the card count, which `GetUsage` then uses to size the
 * result and to walk the cards one by one. The destructor shuts the library down only for a query
 * that got both a session and a count.
 */
#include "media/codecs/NVMLQuery.h"

#include "media/codecs/CodecLibraries.h"

#include <cmath>

namespace {

// The entries are looked up at each use instead of being kept: the bindings may be released and
// made again while a query lives (the library stop, tests), and a kept entry would then dangle.
template <typename Fn>
Fn Nvml(const char* name) {
    return CodecLibraries().Library(clNVML).Proc<Fn>(name);
}

} // namespace

void TNVMLData::Clear() {
    for (TNVMLUsageData& gpu : GPUs)
        gpu = TNVMLUsageData();
}

int32_t MemoryUsagePercent(uint64_t used, uint64_t total) {
    if (total == 0)
        return 100;
    // The default rounding mode of the floating-point unit rounds ties to even.
    return static_cast<int32_t>(std::nearbyint(double(used) * 100.0 / double(total)));
}

TNVMLQuery::TNVMLQuery() {
    if (!IsNVMLLibraryLoaded())
        return;
    const auto init = Nvml<TNvmlInitProc>("nvmlInit");
    if (!init || init() != 0)
        return;
    const auto getCount = Nvml<TNvmlDeviceGetCountProc>("nvmlDeviceGetCount");
    uint32_t count = 0;
    if (getCount && getCount(&count) == 0) {
        gpuCount_ = count;
        initialized_ = true;
        return;
    }
    // `initialized_` is still false here, so the destructor will skip its shutdown; the successful
    // init has to be balanced now.
    if (const auto shutdown = Nvml<TNvmlShutdownProc>("nvmlShutdown"))
        shutdown();
}

TNVMLQuery::~TNVMLQuery() {
    if (!initialized_)
        return;
    if (const auto shutdown = Nvml<TNvmlShutdownProc>("nvmlShutdown"))
        shutdown();
}

TNVMLQueryResult TNVMLQuery::GetUsage(TNVMLData& data) {
    if (!initialized_)
        return qrErrorOpeningLibrary;
    if (gpuCount_ == 0)
        return qrErrorNoNVidiaGPUFound;
    data.GPUs.resize(gpuCount_);
    // `resize` keeps entries of an earlier read, so they are zeroed before any call can fail and
    // leave old figures behind.
    data.Clear();
    const auto getHandle = Nvml<TNvmlDeviceGetHandleByIndexProc>("nvmlDeviceGetHandleByIndex");
    const auto getUtilization = Nvml<TNvmlDeviceGetUtilizationRatesProc>("nvmlDeviceGetUtilizationRates");
    const auto getMemory = Nvml<TNvmlDeviceGetMemoryInfoProc>("nvmlDeviceGetMemoryInfo");
    const auto getDecoder = Nvml<TNvmlDeviceGetDecoderUtilizationProc>("nvmlDeviceGetDecoderUtilization");
    if (!getHandle || !getUtilization || !getMemory || !getDecoder)
        return qrErrorUnknown;
    for (uint32_t i = 0; i < gpuCount_; ++i) {
        TNvmlDevice device = nullptr;
        TNvmlUtilization utilization{};
        TNvmlMemory memory{};
        uint32_t decoder = 0;
        uint32_t samplingPeriod = 0;
        // The order matters: the handle must be filled before the other calls use it. A failure
        // returns before card i is written, so with three cards and card 1 failing, card 0 is
        // filled and cards 1 and 2 stay zero.
        if (getHandle(i, &device) != 0 || getUtilization(device, &utilization) != 0 ||
            getMemory(device, &memory) != 0 || getDecoder(device, &decoder, &samplingPeriod) != 0)
            return qrErrorUnknown;
        TNVMLUsageData& gpu = data.GPUs[i];
        gpu.ProcessorUsage = static_cast<int32_t>(utilization.Gpu);
        gpu.MemoryUsage = MemoryUsagePercent(memory.Used, memory.Total);
        gpu.DecoderUsage = static_cast<int32_t>(decoder);
        gpu.TotalMemory = static_cast<int64_t>(memory.Total);
        gpu.FreeMemory = static_cast<int64_t>(memory.Free);
        gpu.UsedMemory = static_cast<int64_t>(memory.Used);
    }
    return qrOK;
}
