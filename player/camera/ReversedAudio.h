// The sound of a block played backward: its sample frames in reverse order.
//
// A sample frame is one sample of every channel (channels x bytes per sample). Reversing the
// block's bytes instead would also swap the bytes inside each sample and the order of the
// channels, which turns 16-bit sound into noise and swaps left and right.
#pragma once

#include <QByteArray>

struct TPCMAudioData;

// The block's whole sample frames, last first, each frame's bytes unchanged. Bytes after the last
// whole frame (a block cut inside a frame) are left out; a block without a usable format (no
// channels or no sample size) gives an empty result. Any thread.
QByteArray ReversePCMSampleFrames(const TPCMAudioData& pcm);
// The same for raw bytes: frameBytes is channels x bytes per sample; below 1 gives an empty block.
QByteArray ReverseSampleFrames(const QByteArray& pcm, int frameBytes);
