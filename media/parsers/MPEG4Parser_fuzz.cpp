#include "media/parsers/MPEG4Parser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads the input as a VOL header, then feeds it either as a stream in two chunks or as two frames,
// as the lowest bit of its last byte says (the bytes fed are the whole input either way): each input
// takes one of the two entries, and the search reaches both. The second frame gets the VOL header
// that the first one stored. Every frame handed out must be readable whole.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int len = static_cast<int>(size);
    TMPEG4VOL vol;
    vol.Parse(data, len);
    TMPEG4StreamParser parser;
    std::uint64_t sum = 0;
    // Every byte is read, eight at a time: a byte-wise loop costs the fuzzer a traced comparison
    // per byte of every frame.
    parser.OnFrame = [&](TMPEG4StreamParser*, const TVideoFrame& frame) {
        const auto len = static_cast<std::size_t>(frame.Len);
        std::size_t i = 0;
        for (; i + 8 <= len; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, frame.Data + i, sizeof word);
            sum += word;
        }
        for (; i < len; ++i)
            sum += frame.Data[i];
    };
    const int half = len / 2;
    if (len != 0 && (data[len - 1] & 1) != 0) {
        parser.AddMPEG4Frame(data, half, 3.0);
        parser.AddMPEG4Frame(data + half, len - half, 4.0);
    } else {
        parser.AddMPEG4Data(data, half, 1.0);
        parser.AddMPEG4Data(data + half, len - half, 2.0);
    }
    static volatile std::uint64_t sink;
    sink = sum;
    return 0;
}
