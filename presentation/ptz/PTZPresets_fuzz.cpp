// Fuzz target: the preset texts that camera records carry, through the packed-string reader and
// the PTZ pane's preset reader. Reading must never crash, leak, or make more presets than the
// text holds items.
#include "foundation/util/PackedStrings.h"
#include "presentation/ptz/VisualPTZControl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TListaPresets presets = ReadPTZPresets(text);
    if (presets.Presets.size() > std::size_t(CountPackedStrings(text)))
        std::abort();
    return 0;
}
