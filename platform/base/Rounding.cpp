#include "platform/base/Rounding.h"

#include "platform/base/Exception.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// The range of values that an int64 holds exactly: [-2^63, 2^63).
constexpr double kInt64Low = -9223372036854775808.0;
constexpr double kInt64High = 9223372036854775808.0;

// `integral` is already a whole number; this checks its range and converts it.
std::optional<std::int64_t> TryInt64(double integral) {
    if (!(integral >= kInt64Low && integral < kInt64High))
        return std::nullopt;
    return static_cast<std::int64_t>(integral);
}

std::int64_t ToInt64(double integral) {
    const std::optional<std::int64_t> result = TryInt64(integral);
    if (!result)
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    return *result;
}

// std::nearbyint would follow the thread's rounding mode; ties to even is computed here so the
// result never depends on it.
double RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0))
        return floor + 1.0;
    return floor;
}

} // namespace

std::int64_t Round(double value) {
    return ToInt64(RoundHalfEven(value));
}

std::optional<std::int64_t> TryRound(double value) {
    return TryInt64(RoundHalfEven(value));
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
