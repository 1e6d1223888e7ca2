// Helpers of this folder's tests and benchmark: PCM blocks over samples the caller keeps.
#pragma once

#include "media/codecs/AudioLibrary.h"

#include <cstdint>
#include <vector>

// A block referencing the caller's samples (8 kHz mono 16-bit unless told otherwise).
template <typename TSample>
TPCMAudioData PCMBlock(const std::vector<TSample>& Samples, TPCMAudioInfo Info = {1, 8000, 16}) {
    TPCMAudioData data;
    data.Info = Info;
    data.Data = reinterpret_cast<const std::uint8_t*>(Samples.data());
    data.Len = std::int32_t(Samples.size() * sizeof(TSample));
    return data;
}
