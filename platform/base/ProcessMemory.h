// ProcessMemory: how much freed memory the C library's allocator keeps from the system.
//
// Decoding, composing and reading run on pools of threads that allocate and free pictures of
// several MiB. Left to itself, the C library gives threads arenas of their own (up to eight per
// core) and, once the first such picture is freed, takes later ones from those arenas instead of
// from the system; freed pictures then stay in the arenas, scattered among small blocks, and the
// process's resident memory creeps up over hours of playing and stays up when the window closes.
// The reuse of pictures is the playback pipeline's own (its decoded-picture pool, within its
// budget); what it frees goes back to the system.
//
// Contract:
//  1. `TuneAllocator` is called once at the start of `main`, before any thread starts: the
//     allocator makes at most `AllocatorArenas` arenas (the main one among them), and every block
//     of `AllocatorMapThreshold` bytes or more (a picture of 640x360 or larger) comes from the
//     system and goes back to it when freed. A setting the environment makes ("MALLOC_ARENA_MAX",
//     "MALLOC_MMAP_THRESHOLD_") stays as it is.
//  2. `ReturnFreedMemory` hands the free pages of every arena back to the system. It walks every
//     arena under its lock (up to a few hundred ms after much was freed), so it is called where
//     nothing plays: when the main window has closed.
//  3. Both are hints: neither fails nor raises, and where the C library has no such control (or a
//     sanitizer replaces the allocator) they change nothing.
#pragma once

constexpr int AllocatorArenas = 2;
constexpr int AllocatorMapThreshold = 512 * 1024;

void TuneAllocator();
void ReturnFreedMemory();
