/*
 * Adds up byte totals and per-kind stored frames under one mutex per instance, and publishes a
 * shared instance through an atomic pointer. Static initialization only registers the create and
 * free procedures; the pointer stays null until creation runs. Callers then fetch the pointer and
 * count through it, so they must check it for null.
 */
#include "foundation/net/TrafficCounters.h"

#include "foundation/util/LibraryProcs.h"

#include <atomic>

namespace {

std::atomic<TTrafego*> trafficCounters{nullptr};

// The bool exists only so that its initializer runs the two registrations during static
// initialization.
const bool kTrafficCountersRegistered = [] {
    RegisterLibraryInitProc(&CreateTrafficCounters);
    RegisterLibraryFinalizeProc(&FreeTrafficCounters);
    return true;
}();

} // namespace

int TMediaFrameCountInfoList::IndexOfKind(TMediaKind kind) const {
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i).MediaKind == kind)
            return i;
    return -1;
}

void TMediaFrameCountInfoList::IncStored(TMediaKind kind, std::int64_t frames) {
    const int index = IndexOfKind(kind);
    if (index < 0) {
        Add(TMediaFrameCountInfo{kind, 0, frames});
        return;
    }
    // The entry is changed in a local copy, so the count moves only once SetItem writes it back.
    TMediaFrameCountInfo info = GetItem(index);
    info.Stored += frames;
    SetItem(index, info);
}

void TTrafego::IncInputTraffic(std::int32_t amount) {
    // Tested before the cast, since -1 would become 4,294,967,295 as an unsigned amount.
    if (amount < 0)
        return;
    std::lock_guard lock(mutex_);
    input_.AddTraffic(std::uint32_t(amount));
}

void TTrafego::IncOutputTraffic(std::int32_t amount) {
    if (amount < 0)
        return;
    std::lock_guard lock(mutex_);
    output_.AddTraffic(std::uint32_t(amount));
}

void TTrafego::IncStoredMediaFrames(TMediaKind kind, std::int64_t frames) {
    std::lock_guard lock(mutex_);
    mediaFrames_.IncStored(kind, frames);
}

std::uint64_t TTrafego::InputTraffic() const {
    std::lock_guard lock(mutex_);
    return input_.Total();
}

std::uint64_t TTrafego::OutputTraffic() const {
    std::lock_guard lock(mutex_);
    return output_.Total();
}

std::vector<TMediaFrameCountInfo> TTrafego::MediaFrameCounts() const {
    std::lock_guard lock(mutex_);
    std::vector<TMediaFrameCountInfo> counts;
    for (int i = 0; i < mediaFrames_.Count(); ++i)
        counts.push_back(mediaFrames_.GetItem(i));
    return counts;
}

TTrafego* TrafficCounters() {
    return trafficCounters.load(std::memory_order_acquire);
}

void CreateTrafficCounters() {
    if (!trafficCounters.load(std::memory_order_acquire))
        trafficCounters.store(new TTrafego, std::memory_order_release);
}

void FreeTrafficCounters() {
    // The pointer is cleared before the delete, so a repeated call deletes null and does nothing.
    delete trafficCounters.exchange(nullptr, std::memory_order_acq_rel);
}
