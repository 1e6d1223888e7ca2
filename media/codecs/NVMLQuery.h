// The usage of the graphics cards, read through the graphics-card management library ("nvml.dll"
// of the codec library bindings; on this system NVIDIA's libnvidia-ml.so.1 when it is installed).
//
// Contract:
//  1. A `TNVMLQuery` is owned by its creator. Its constructor starts the library session when the
//     library is bound ("nvmlInit", then "nvmlDeviceGetCount"); a failure in either leaves the
//     query uninitialised, and the session is closed again when the count fails. The destructor
//     closes a session it opened. Both must run while the library stays bound.
//  2. `GetUsage` may be called from any thread (the library is thread-safe, and the query keeps no
//     state beyond what its constructor fixed). It never raises; it reports failures by its result:
//     `qrErrorOpeningLibrary` without a session, `qrErrorNoNVidiaGPUFound` without a card,
//     `qrErrorUnknown` when a call of the library fails or is not exported (the entries filled up
//     to then stay).
//  3. `MemoryUsage` is used bytes x 100 / total bytes rounded to the nearest integer, ties to even.
//     A card that reports no total memory counts as fully used (100): nothing can be placed on
//     memory that cannot be measured.
//  4. The calls and record layouts are the library's published ones, declared here for the few
//     this program makes.
#pragma once

#include <cstdint>
#include <vector>

// The published interface of the graphics-card management library, as far as it is called here.
using TNvmlReturn = int32_t; // 0 is success
using TNvmlDevice = struct TNvmlDeviceOpaque*;
struct TNvmlUtilization {
    uint32_t Gpu;    // percent of time the processor was busy
    uint32_t Memory; // percent of time the memory controller was busy
};
struct TNvmlMemory {
    uint64_t Total;
    uint64_t Free;
    uint64_t Used;
};
using TNvmlInitProc = TNvmlReturn (*)();
using TNvmlShutdownProc = TNvmlReturn (*)();
using TNvmlDeviceGetCountProc = TNvmlReturn (*)(uint32_t* count);
using TNvmlDeviceGetHandleByIndexProc = TNvmlReturn (*)(uint32_t index, TNvmlDevice* device);
using TNvmlDeviceGetUtilizationRatesProc = TNvmlReturn (*)(TNvmlDevice device, TNvmlUtilization* utilization);
using TNvmlDeviceGetMemoryInfoProc = TNvmlReturn (*)(TNvmlDevice device, TNvmlMemory* memory);
using TNvmlDeviceGetDecoderUtilizationProc = TNvmlReturn (*)(TNvmlDevice device, uint32_t* utilization,
                                                             uint32_t* samplingPeriodUs);

// The usage of one card.
struct TNVMLUsageData {
    int32_t ProcessorUsage = 0; // percent
    int32_t MemoryUsage = 0;    // percent
    int32_t DecoderUsage = 0;   // percent
    int64_t TotalMemory = 0;    // bytes
    int64_t FreeMemory = 0;
    int64_t UsedMemory = 0;
};

struct TNVMLData {
    std::vector<TNVMLUsageData> GPUs; // indexed by card
    // Zeroes every entry; the array keeps its length.
    void Clear();
};

enum TNVMLQueryResult : uint8_t { qrOK, qrErrorOpeningLibrary, qrErrorNoNVidiaGPUFound, qrErrorUnknown };

// The memory percentage of a card (see contract 3).
int32_t MemoryUsagePercent(uint64_t used, uint64_t total);

// Where the hardware decoding manager reads the cards' usage; tests give it a fake one.
class IGPUUsageQuery {
public:
    virtual ~IGPUUsageQuery() = default;
    virtual TNVMLQueryResult GetUsage(TNVMLData& data) = 0;
};

class TNVMLQuery final : public IGPUUsageQuery {
public:
    TNVMLQuery();
    ~TNVMLQuery() override;
    TNVMLQuery(const TNVMLQuery&) = delete;
    TNVMLQuery& operator=(const TNVMLQuery&) = delete;

    TNVMLQueryResult GetUsage(TNVMLData& data) override;
    bool Initialized() const { return initialized_; }
    uint32_t GPUCount() const { return gpuCount_; }

private:
    bool initialized_ = false;
    uint32_t gpuCount_ = 0;
};
