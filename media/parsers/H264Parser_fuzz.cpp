#include "media/parsers/H264Parser.h"

#include <cstddef>
#include <cstdint>

// The parser's pending bytes are kept in a buffer that grows to exactly what it holds, so an input
// of many small units reallocates it once per unit. Under AddressSanitizer each freed block then
// waits in the quarantine, 256 MB by default, before its memory serves again: almost every
// reallocation lands on memory untouched for a long time, and the page faults and cache misses
// cost more than the parsing. 16 MB still holds every block one input frees (an input as long as
// the longest seed, 7 KB, frees at most about 7 MB: a unit every 4 bytes, each growing the buffer
// once), so a use after free within an input is caught as before.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

// Feeds the input either as a stream in two chunks or as one access unit, as the lowest bit of its
// last byte says (the bytes fed are the whole input either way): each input takes one of the two
// entries, and the search reaches both. Nothing may raise: a damaged unit is rejected by status,
// and a slice cut short before its field parity ends the call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TH264StreamParser parser;
    std::size_t frames = 0;
    parser.OnFrame = [&](TH264StreamParser*, const TVideoFrame& frame) { frames += frame.Len > 0 ? 1 : 0; };
    if (size != 0 && (data[size - 1] & 1) != 0) {
        parser.AddH264Frame(data, static_cast<std::uint32_t>(size), 3.0, 0);
        return frames > size ? 1 : 0;
    }
    const std::size_t half = size / 2;
    parser.AddH264Data(data, static_cast<std::uint32_t>(half), 1.0);
    parser.AddH264Data(data + half, static_cast<std::uint32_t>(size - half), 2.0);
    return frames > size ? 1 : 0;
}
