#include "media/parsers/MPEG4Parser.h"

#include <cstddef>
#include <cstdint>

// Reads the input as a VOL header, feeds it as a stream in two chunks and as one frame; every
// frame handed out must be readable whole.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int len = static_cast<int>(size);
    TMPEG4VOL vol;
    vol.Parse(data, len);
    TMPEG4StreamParser parser;
    unsigned sum = 0;
    parser.OnFrame = [&](TMPEG4StreamParser*, const TVideoFrame& frame) {
        for (int i = 0; i < frame.Len; ++i)
            sum += frame.Data[i];
    };
    const int half = len / 2;
    parser.AddMPEG4Data(data, half, 1.0);
    parser.AddMPEG4Data(data + half, len - half, 2.0);
    parser.AddMPEG4Frame(data, len, 3.0);
    static volatile unsigned sink;
    sink = sum;
    return 0;
}
