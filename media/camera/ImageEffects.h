// The colour and geometry effects the filters engine applies to decoded frames, in place.
//
// Contract:
//  1. Bitmaps of 24 bits (B, G, R) and 32 bits (B, G, R and a fourth byte) are changed pixel by
//     pixel; the colour effects leave the fourth byte as it is, `InvertImage` inverts every byte.
//     An 8-bit bitmap has its palette changed by the colour effects and its indexes moved by the
//     geometry effects; sharpening leaves it as it is (its indexes have no order).
//  2. Per-channel effects are 256-entry tables; `TChannelTables` composes the colour balance,
//     contrast and brightness steps into one table per channel, built once per settings change.
//  3. Stateless apart from the caller's scratch buffer; any thread may call them on bitmaps it
//     may touch. Buffers that cannot be allocated raise std::bad_alloc.
#pragma once

#include "foundation/graphics/FastDIB.h"

#include <array>
#include <cstdint>
#include <vector>

// One table per channel, in the bitmap's byte order B, G, R.
using TChannelTables = std::array<std::array<std::uint8_t, 256>, 3>;

const TChannelTables& IdentityChannelTables();
// Adds each offset to its channel, clamped to 0..255; offsets beyond +-255 act as +-255.
void ComposeColorBalance(TChannelTables& tables, int red, int green, int blue);
// Above 0: levels up to c become 0, from 255 - c up 255, stretched between; below 0 the range is
// compressed onto -c..255 + c.
void ComposeContrast(TChannelTables& tables, int amount);
// Above 0 the range is mapped onto b..255; below 0 onto 0..255 + b.
void ComposeBrightness(TChannelTables& tables, int amount);
void ApplyChannelTables(TFastDIB& dib, const TChannelTables& tables);

// Beyond this saturation, either way, every channel apart from the grey is at 0 or 255 already:
// larger values change nothing more and are taken as this one.
constexpr int kSaturationLimit = 255 * 256;

// Each channel becomes the mix of the pixel's grey (the mean of its channels) and itself, the
// channel weighing s / 256: 0 gives grey, above 256 the colours are strengthened.
void AdjustSaturation(TFastDIB& dib, int saturation);
void InvertImage(TFastDIB& dib);
// Left and right exchanged.
void MirrorImage(TFastDIB& dib);
// Top and bottom exchanged.
void FlipImageVertically(TFastDIB& dib);
// The pixel steps of the filters engine, in its order: the tables, the saturation (255: none),
// greyscale (the saturation 0), invert and mirror. Each memory row passes through all of them
// while it is in the cache; the picture ends as the functions above, run one by one, leave it.
struct TPixelSteps {
    const TChannelTables* Tables = nullptr; // null: no table step
    int Saturation = 255;
    bool Grayscale = false;
    bool Invert = false;
    bool Mirror = false;
};
void ApplyPixelSteps(TFastDIB& dib, const TPixelSteps& steps);

// Each channel becomes (10 x the pixel - the four diagonal neighbours `distance` pixels away) / 6,
// clamped to 0..255; neighbours beyond the border are taken from the nearest edge pixel. A
// negative distance counts as its magnitude; any int is safe.
void SharpenImage(TFastDIB& dib, int distance, std::vector<std::uint8_t>& scratch);
