#include "media/parsers/H265Parser.h"

#include <cstddef>
#include <cstdint>

// Feeds the input in two chunks. Nothing may raise: a damaged or cut-short unit ends the pass.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TH265Parser parser;
    std::size_t bytes = 0;
    parser.OnFrame = [&](TH265Parser*, const TVideoFrame& frame) {
        bytes += static_cast<std::size_t>(frame.Len);
    };
    const std::size_t half = size / 2;
    parser.AddH265Data(data, static_cast<std::uint32_t>(half), 1.0, true);
    parser.AddH265Data(data + half, static_cast<std::uint32_t>(size - half), 2.0, true);
    return parser.GetWidth() < 0 ? 1 : 0;
}
