// DateTime: the program's date-time value and the calendar arithmetic on it.
//
// A `TDateTime` is a double counting days since 1899-12-30 00:00 in local wall-clock time; its
// whole part is the day and its fraction the time of day. Stored files and the wire carry this
// form, so every conversion here keeps its rules exactly:
//  - Values below zero keep the day in the whole part and the time of day in the absolute value of
//    the fraction: -1.25 is 1899-12-29 06:00, and -0.5 is 1899-12-30 12:00 like 0.5.
//  - A value is read to the nearest millisecond, halves to even, before it is split, so 23:59:59.9996
//    decodes as 00:00:00.000 of the next day.
//
// Contract:
//  1. `EncodeDate` and `EncodeTime` raise EConvertError with the texts "Invalid argument to date
//     encode" and "Invalid argument to time encode" for a date outside 0001-01-01..9999-12-31 or a
//     day the month does not have, and for a time outside 00:00:00.000..23:59:59.999. The Try forms
//     report the same cases by result and leave the output untouched.
//  2. Decoding a value whose day lies before 0001-01-01 gives year, month and day 0 (the time of day
//     is still decoded). Values that are not a number or beyond the 64-bit millisecond range raise
//     EInvalidOp with the text "Invalid floating point operation".
//  3. Conversions to and from Unix time and QDateTime go through the process's local time zone (the
//     TZ variable): a local time that a daylight-saving change skips is taken as the same distance
//     after the change (02:30 in a gap from 02:00 to 03:00 is 03:30); a local time that happens twice
//     is taken at its first occurrence (the daylight-saving one). An invalid QDateTime raises
//     EConvertError with the text "Invalid argument to date encode".
//  4. `Now` and `Date` read the system clock; every other function is pure. All are callable from
//     any thread.
#pragma once

#include <cstdint>
#include <optional>

class QDateTime;

using TDateTime = double;

inline constexpr std::int64_t MSecsPerSec = 1000;
inline constexpr std::int64_t SecsPerDay = 86400;
inline constexpr std::int64_t MSecsPerDay = SecsPerDay * MSecsPerSec;

// The parts of a date-time, as `DecodeDateTime` gives them: Month 1..12, Day 1..31, Hour 0..23,
// Minute and Second 0..59, MilliSecond 0..999.
struct TDateTimeParts {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MilliSecond = 0;
};

bool IsLeapYear(int year);
// Days of the month (28..31); 0 when the month is not 1..12.
int DaysInAMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& value);
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int milliSecond, TDateTime& value);
TDateTime EncodeTime(int hour, int minute, int second, int milliSecond);
// The date plus the time of day in the form above (subtracted below date-time 0); raises as
// `EncodeDate` and `EncodeTime` do for the part at fault.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int milliSecond);

TDateTimeParts DecodeDateTime(TDateTime value);
// 1 for Sunday to 7 for Saturday.
int DayOfWeek(TDateTime value);

// Milliseconds since 0001-01-01 00:00 (which is day 1), the exact integer form behind the
// arithmetic below, and back.
std::int64_t DateTimeToMilliseconds(TDateTime value);
// The same without raising: none for a value DateTimeToMilliseconds refuses.
std::optional<std::int64_t> TryDateTimeToMilliseconds(TDateTime value);
TDateTime MillisecondsToDateTime(std::int64_t milliseconds);

TDateTime IncMilliSecond(TDateTime value, std::int64_t milliSeconds);
// The same date-time with its milliseconds replaced; raises EConvertError ("Invalid argument to
// time encode") when milliSecond is not 0..999.
TDateTime RecodeMilliSecond(TDateTime value, int milliSecond);
// Whole milliseconds and whole seconds between two date-times, never negative.
std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b);
std::int64_t SecondsBetween(TDateTime a, TDateTime b);
// Negative, 0 or positive as a is before, at or after b; values less than half a millisecond
// apart are equal, so that whole milliseconds apart never compare equal through rounding.
int CompareDateTime(TDateTime a, TDateTime b);

// The current local date-time, to the millisecond, and today at 00:00.
TDateTime Now();
TDateTime Date();

// Unix time (milliseconds since 1970-01-01 00:00 UTC) and the local date-time of that instant.
TDateTime UnixMillisecondsToDateTime(std::int64_t unixMilliseconds);
std::int64_t DateTimeToUnixMilliseconds(TDateTime value);
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
