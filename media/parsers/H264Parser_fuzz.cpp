#include "media/parsers/BitstreamReader.h"
#include "media/parsers/H264Parser.h"

#include <cstddef>
#include <cstdint>

// Feeds the input as a stream in two chunks and as one access unit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TH264StreamParser parser;
    std::size_t frames = 0;
    parser.OnFrame = [&](TH264StreamParser*, const TVideoFrame& frame) { frames += frame.Len > 0 ? 1 : 0; };
    try {
        const std::size_t half = size / 2;
        parser.AddH264Data(data, static_cast<std::uint32_t>(half), 1.0);
        parser.AddH264Data(data + half, static_cast<std::uint32_t>(size - half), 2.0);
        parser.AddH264Frame(data, static_cast<std::uint32_t>(size), 3.0, 0);
    } catch (const EBitstreamNotEnoughData&) {
    } catch (const EBitstreamInvalidRange&) {
    }
    return frames > size ? 1 : 0;
}
