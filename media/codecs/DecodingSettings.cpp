/*
 * Defines the process-wide decoding values with their start state: one software thread, CUDA and
 * QuickSync off, while their per-codec switches are already on.
 */
#include "media/codecs/DecodingSettings.h"

std::atomic<int32_t> SoftwareDecodingThreads{1};
std::atomic<bool> CudaDecodingEnabled{false};
std::atomic<bool> CudaH264Enabled{true};
std::atomic<bool> CudaH265Enabled{true};
std::atomic<bool> CudaParallelDecoding{false};
std::atomic<bool> CudaLoadBalancing{true};
std::atomic<int32_t> CudaDecoderUsageLimit{80};
std::atomic<int32_t> CudaMemoryUsageLimit{80};
std::atomic<bool> QuickSyncEnabled{false};
std::atomic<bool> QuickSyncH264Enabled{true};
std::atomic<bool> QuickSyncH265Enabled{true};
