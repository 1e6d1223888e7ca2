// Process-wide values that decide which hardware the video decoders may use and how many threads
// the software decoders take.
//
// Contract:
//  1. The start form writes them before any decoder exists; decoders and the hardware decoding
//     manager read them at each use, on their own threads. Each value is an atomic so that a
//     reader on any thread sees a whole value.
//  2. The initial values are the defaults below; nothing here reads settings storage.
#pragma once

#include <atomic>
#include <cstdint>

// Threads of the software decoders: 2 when multi-thread software decoding is chosen, else 1.
extern std::atomic<int32_t> SoftwareDecodingThreads;
// NVIDIA hardware decoding at all; switched on only when the graphics-card usage query succeeds.
extern std::atomic<bool> CudaDecodingEnabled;
extern std::atomic<bool> CudaH264Enabled;
extern std::atomic<bool> CudaH265Enabled;
// Parallel decoding of the hardware codecs.
extern std::atomic<bool> CudaParallelDecoding;
// Applies the decoder usage limit and the rebalancing of decoders between cards.
extern std::atomic<bool> CudaLoadBalancing;
// Average decoder usage, in percent, at which a card counts as overloaded.
extern std::atomic<int32_t> CudaDecoderUsageLimit;
// Memory usage, in percent, at which a card takes no more decoders.
extern std::atomic<int32_t> CudaMemoryUsageLimit;
// Intel QuickSync decoding; nothing in the player switches it on.
extern std::atomic<bool> QuickSyncEnabled;
extern std::atomic<bool> QuickSyncH264Enabled;
extern std::atomic<bool> QuickSyncH265Enabled;
