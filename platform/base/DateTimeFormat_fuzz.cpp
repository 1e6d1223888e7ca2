// Fuzz target: any date-time pattern formats every kind of value without failing, and the text
// stays within a bound set by the pattern's length.
#include "platform/base/DateTimeFormat.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>

// The first byte picks the value, so that each input formats once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr TDateTime Values[] = {44079.297326, -1.25, 0.0, -693594.5, 2958465.999};
    if (size == 0)
        return 0;
    const QString pattern =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    // The longest token output is a long date of about 40 characters, nested two levels deep.
    if (FormatDateTime(pattern, Values[data[0] % std::size(Values)]).size() > 200 * (pattern.size() + 1))
        std::abort();
    return 0;
}
