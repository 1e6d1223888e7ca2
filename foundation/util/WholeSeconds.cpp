/*
 * Converts between date-times and whole seconds by way of milliseconds.
 */
#include "foundation/util/WholeSeconds.h"

// Division in C++ truncates towards zero, so -1500 / 1000 gives -1 with a remainder; the signs
// differ, and the result becomes -2.
std::int64_t FloorDiv(std::int64_t A, std::int64_t B) {
    std::int64_t q = A / B;
    if ((A % B != 0) && ((A < 0) != (B < 0))) {
        --q;
    }
    return q;
}

std::int64_t WholeSecond(TDateTime Value) {
    return FloorDiv(DateTimeToMilliseconds(Value), MSecsPerSec);
}

TDateTime SecondToDateTime(std::int64_t Second) {
    return MillisecondsToDateTime(Second * MSecsPerSec);
}

std::int64_t SecondsInclusive(std::int64_t StartSecond, std::int64_t EndSecond) {
    return EndSecond - StartSecond + 1;
}
