// Fuzz target: the metadata block parser takes any bytes a recording may hold. It must never read
// outside them, and a block it accepts must fit in the data.
#include "media/frames/VideoFrameMetadata.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TVideoFrameMetadataList list;
    const int32_t len = static_cast<int32_t>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
    const int32_t result = ParseVideoFrameMetadata(data, len, &list);
    if (result > len || result < -1 || (result <= 0 && list.GetCount() != 0))
        std::abort();
    for (int i = 0; i < list.GetCount(); ++i)
        list.GetItem(i)->SaveToBytes();
    return 0;
}
