// Command frames: how one command (a name and a parameter set) crosses a TCP connection.
//
// Layout (the frame's own integers are big-endian; the parameter blob inside keeps its own
// little-endian layout):
//   offset 0      4 bytes  magic D1 51 F0 27
//   offset 4      4 bytes  length of everything after the first 8 bytes: N + B + 6
//   offset 8      1 byte   frame version, 1
//   offset 9      1 byte   name length N (0 to 255)
//   offset 10     N bytes  command name, Windows-1252, no terminator
//   offset 10+N   4 bytes  blob length B
//   offset 14+N   B bytes  parameter blob; absent (B = 0) for a command sent without parameters
// A whole frame is N + B + 14 bytes.
//
// Contract:
//  1. Free functions without shared state: callable from any thread, on buffers the caller owns.
//     Nothing here raises.
//  2. A frame from a peer is bounded: a declared length, or a name and blob, beyond
//     kMaxCommandFrameLength makes the frame invalid (-1) as soon as the header shows it, before
//     anything is allocated for it and without waiting for its bytes.
//  3. A frame is taken whole or not at all: on any result but a positive one the parameter set
//     is empty and the name is left as it was.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class TCommParams;

// Largest value accepted in the length field (the bytes after the first 8): 64 MiB. A frame of
// that size already holds far more than the largest command the protocol sends (a key frame of a
// high-resolution camera, a list of objects), and a reader must not buffer unbounded amounts on a
// peer's word.
inline constexpr uint32_t kMaxCommandFrameLength = 64u * 1024u * 1024u;

// Bytes of a frame before its name.
inline constexpr int32_t kCommandFrameHeaderSize = 10;

// The frame of a command. The name is converted to Windows-1252 and cut to its first 255 bytes;
// without a parameter set (nullptr) the frame carries no blob.
QByteArray EncodeCommandFrame(const QString& command, const TCommParams* params);

// Reads one frame from the first `length` bytes at `data`. Returns 0 when more bytes are needed,
// -1 when the bytes are not a valid frame (bad magic, bad version byte, a length beyond the
// bound, a blob that does not read), otherwise the number of bytes the frame occupies, which the
// caller removes before decoding again. `params` is emptied first and holds the frame's
// parameters only on a positive result; `command` is set only then. On 0, a given `needed` is set
// to the length (more than `length`) below which the same bytes, however many are added behind
// them, still give 0: a reader that gathers a stream may wait for that many before it decodes again.
int32_t DecodeCommandFrame(const uint8_t* data, int32_t length, QString& command, TCommParams& params,
                           int32_t* needed = nullptr);
