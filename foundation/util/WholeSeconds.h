// Whole-second counts of date-time values: the one way the program cuts time into seconds wherever
// per-second data (motion levels) is built or checked, so that a producer and the timeline that
// draws its data always agree on which second a moment belongs to and on how many levels a span
// holds.
//
// Contract: pure functions, callable from any thread; nothing raises (WholeSecond raises what
// DateTimeToMilliseconds raises for a value that is not a number).
#pragma once

#include "platform/base/DateTime.h"

#include <cstdint>

// The whole second count of a date-time (milliseconds dropped), and the date-time of a count.
std::int64_t WholeSecond(TDateTime Value);
TDateTime SecondToDateTime(std::int64_t Second);
// Quotient rounded towards minus infinity (B > 0).
std::int64_t FloorDiv(std::int64_t A, std::int64_t B);
// The number of per-second levels a motion graph holds from its start second to its end second,
// both included; motion levels are counted this way wherever they are checked.
std::int64_t SecondsInclusive(std::int64_t StartSecond, std::int64_t EndSecond);
