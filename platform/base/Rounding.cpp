#include "platform/base/Rounding.h"

#include "platform/base/Exception.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// The range of values that an int64 holds exactly: [-2^63, 2^63).
constexpr double kInt64Low = -9223372036854775808.0;
constexpr double kInt64High = 9223372036854775808.0;

// `integral` is already a whole number; this checks its range and converts it.
std::int64_t ToInt64(double integral) {
    if (!(integral >= kInt64Low && integral < kInt64High))
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    return static_cast<std::int64_t>(integral);
}

} // namespace

std::int64_t Round(double value) {
    // std::nearbyint would follow the thread's rounding mode; ties to even is computed here so
    // the result never depends on it.
    const double floor = std::floor(value);
    const double diff = value - floor;
    double result = floor;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0))
        result = floor + 1.0;
    return ToInt64(result);
}

std::int64_t Trunc(double value) {
    return ToInt64(std::trunc(value));
}

std::int64_t Floor(double value) {
    return ToInt64(std::floor(value));
}

std::int64_t Ceil(double value) {
    return ToInt64(std::ceil(value));
}

double Frac(double value) {
    return value - std::trunc(value);
}

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0)
        return -1;
    const std::int64_t product = std::int64_t(a) * b;
    const std::int64_t magnitude = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
    const std::int64_t result = (product < 0) != (c < 0) ? -magnitude : magnitude;
    if (result < INT32_MIN || result > INT32_MAX)
        return -1;
    return std::int32_t(result);
}
