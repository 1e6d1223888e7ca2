#include "media/parsers/AACFraming.h"

#include <cstddef>
#include <cstdint>

// Reads the input as a packaged AAC frame, an ADTS frame and a packaged PCM frame; whatever is
// found must lie inside the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TAudioFrame frame;
    frame.Data = data;
    frame.Len = static_cast<std::int32_t>(size);
    const auto inside = [&](const std::uint8_t* p, std::int32_t len) {
        return !p || (p >= data && len >= 0 && p + len <= data + size);
    };
    bool fault = false;
    for (const std::uint16_t code : {800, 801}) {
        frame.FrameType = code;
        TAACFrameData aac;
        ExtractAACFrameData(frame, aac);
        fault = fault || !inside(aac.Data, aac.Len);
    }
    frame.FrameType = 1;
    TPackagedPCMInfo pcm;
    ReadPackagedPCMFrame(frame, pcm);
    fault = fault || !inside(pcm.Data, pcm.Len);
    ADTSFrameLength(data, static_cast<int>(size));
    if (fault)
        __builtin_trap();
    return 0;
}
