// Rounding: the integer conversions of floating-point values that stored formats and layout
// arithmetic depend on.
//
// Contract:
//  1. `Round` rounds to the nearest integer and a half to the even neighbour (Round(2.5) = 2,
//     Round(3.5) = 4, Round(-2.5) = -2), whatever the floating-point rounding mode of the thread.
//  2. `Trunc` drops the fraction (towards zero), `Floor` rounds towards minus infinity, `Ceil`
//     towards plus infinity.
//  3. Each of the four raises EInvalidOp with the text "Invalid floating point operation" when the
//     value is not a number, infinite, or its result lies outside the 64-bit signed range.
//  4. `Frac` is the value minus its `Trunc` and keeps the sign (Frac(-1.25) = -0.25); it never
//     raises (not a number and infinities give not a number).
//  5. `MulDiv` computes a * b / c in 64 bits and rounds half away from zero (MulDiv(1, 3, 2) = 2,
//     MulDiv(-1, 3, 2) = -2); it gives -1 when c is 0 or the result does not fit in 32 bits.
//  6. `TryRound` is `Round` without raising: none where `Round` raises.
//  7. Pure functions: callable from any thread.
#pragma once

#include <cstdint>
#include <optional>

std::int64_t Round(double value);
std::optional<std::int64_t> TryRound(double value);
std::int64_t Trunc(double value);
std::int64_t Floor(double value);
std::int64_t Ceil(double value);
double Frac(double value);
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);
