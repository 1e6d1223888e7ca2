// Fuzz target: crop areas from stored camera settings. Any blob must cut only inside the picture,
// in both modes and orientations, and leave a bitmap whose size matches its memory.
#include "foundation/graphics/CropArea.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096)
        return 0;
    const QByteArray blob(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const int height = (data[0] & 1) ? 24 : -24;
    const TCropMode mode = TCropMode(data[0] >> 1 & 3);
    TFastDIB dib(32, height, (data[0] & 8) ? 32 : 24);
    ApplyCropArea(dib, blob, (data[0] & 16) ? TResampleMode::rmSmooth : TResampleMode::rmNearest, mode);
    if (dib.Width() < 0 || dib.Width() > 32 || dib.AbsHeight() > 24 || (dib.Height() < 0) != (height < 0))
        std::abort();
    return 0;
}
