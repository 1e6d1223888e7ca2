// Fuzz target: decoding and re-encoding arbitrary ANSI bytes must give the same bytes.
#include "platform/base/AnsiText.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const AnsiString bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (ToAnsi(FromAnsi(bytes)) != bytes)
        std::abort();
    return 0;
}
