// Traffic counters: the process-wide totals of bytes sent and received by the sockets and of
// frames stored per media kind by the recording store.
//
// Contract:
//  1. One global TTrafego, reached through `TrafficCounters()`: created by `CreateTrafficCounters`
//     and freed by `FreeTrafficCounters`, which this component registers on the library start
//     and stop lists. Outside that span `TrafficCounters()` is null and callers count nothing.
//     The stop list frees it after the sockets and the recording store have stopped.
//  2. TTrafego may be used from any thread: it serialises every change and every read with its
//     own lock. TTrafficCounter and TMediaFrameCountInfoList have no lock of their own.
//  3. Nothing here raises, except std::bad_alloc when a new media kind cannot be appended.
#pragma once

#include "foundation/params/SimpleDataList.h"
#include "foundation/util/MediaKind.h"

#include <cstdint>
#include <mutex>
#include <vector>

class TTrafficCounter {
public:
    void AddTraffic(std::uint32_t amount) { total_ += amount; }
    std::uint64_t Total() const { return total_; }

private:
    std::uint64_t total_ = 0;
};

struct TMediaFrameCountInfo {
    TMediaKind MediaKind = mkVideo;
    std::int64_t Received = 0;
    std::int64_t Stored = 0;
};

class TMediaFrameCountInfoList : public TSimpleDataList<TMediaFrameCountInfo> {
public:
    // The index of the entry of that kind (linear search), or -1.
    int IndexOfKind(TMediaKind kind) const;
    // Adds `frames` to the kind's Stored count, appending the entry when the kind is new.
    void IncStored(TMediaKind kind, std::int64_t frames);
};

class TTrafego {
public:
    // A negative amount is ignored.
    void IncInputTraffic(std::int32_t amount);
    void IncOutputTraffic(std::int32_t amount);
    void IncStoredMediaFrames(TMediaKind kind, std::int64_t frames);

    std::uint64_t InputTraffic() const;
    std::uint64_t OutputTraffic() const;
    // A copy of the per-kind counts, in the order the kinds were first seen.
    std::vector<TMediaFrameCountInfo> MediaFrameCounts() const;

private:
    mutable std::mutex mutex_;
    TTrafficCounter input_;
    TTrafficCounter output_;
    TMediaFrameCountInfoList mediaFrames_;
};

TTrafego* TrafficCounters();
void CreateTrafficCounters();
void FreeTrafficCounters();
