#include "platform/base/DateTime.h"

#include "platform/base/Exception.h"
#include "platform/base/Rounding.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

// Day numbers count 0001-01-01 as day 1; 1899-12-30 (date-time 0) and 1970-01-01 (Unix 0) are:
constexpr std::int64_t kDateDelta = 693594;
constexpr std::int64_t kUnixDateDelta = 719163;
constexpr std::int64_t kUnixEpochMs = kUnixDateDelta * MSecsPerDay;

// Millisecond sums beyond the 64-bit range are refused like any other out-of-range value.
std::optional<std::int64_t> TryAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::nullopt;
    return sum;
}

std::int64_t CheckedAdd(std::int64_t a, std::int64_t b) {
    const std::optional<std::int64_t> sum = TryAdd(a, b);
    if (!sum)
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    return *sum;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Day number of a proleptic Gregorian date (the month and day already checked).
std::int64_t DayNumber(int year, int month, int day) {
    // Counting years from March puts the leap day at the end of the year.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 306 + 1;
}

// The date of a day number of at least 1.
void SplitDayNumber(std::int64_t dayNumber, TDateTimeParts& parts) {
    const std::int64_t z = dayNumber - 1 + 306;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    parts.Day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    parts.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    parts.Year = static_cast<int>(yearOfEra + era * 400 + (parts.Month <= 2 ? 1 : 0));
}

// The UTC offset of local time at a Unix instant, in seconds.
std::int64_t LocalOffsetAt(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    return local.tm_gmtoff;
}

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
    if (year < 1 || year > 9999 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    value = static_cast<double>(DayNumber(year, month, day) - kDateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime value = 0;
    if (!TryEncodeDate(year, month, day, value))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return value;
}

bool TryEncodeTime(int hour, int minute, int second, int milliSecond, TDateTime& value) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || milliSecond < 0 ||
        milliSecond > 999)
        return false;
    const std::int64_t ms = ((hour * 60 + minute) * 60 + second) * MSecsPerSec + milliSecond;
    value = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int milliSecond) {
    TDateTime value = 0;
    if (!TryEncodeTime(hour, minute, second, milliSecond, value))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return value;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int milliSecond) {
    const TDateTime date = EncodeDate(year, month, day);
    const TDateTime time = EncodeTime(hour, minute, second, milliSecond);
    return date < 0 ? date - time : date + time;
}

std::optional<std::int64_t> TryDateTimeToMilliseconds(TDateTime value) {
    const std::optional<std::int64_t> total = TryRound(value * static_cast<double>(MSecsPerDay));
    if (!total)
        return std::nullopt;
    // The day is the whole part and the time of day the absolute fraction, so a negative value
    // splits by truncation, not by floor.
    const std::int64_t days = *total / MSecsPerDay;
    const std::int64_t time = (*total < 0 ? -*total : *total) % MSecsPerDay;
    return TryAdd(days * MSecsPerDay + time, kDateDelta * MSecsPerDay);
}

std::int64_t DateTimeToMilliseconds(TDateTime value) {
    const std::optional<std::int64_t> milliseconds = TryDateTimeToMilliseconds(value);
    if (!milliseconds)
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    return *milliseconds;
}

TDateTime MillisecondsToDateTime(std::int64_t milliseconds) {
    const std::int64_t dayNumber = FloorDiv(milliseconds, MSecsPerDay);
    const double time = static_cast<double>(milliseconds - dayNumber * MSecsPerDay) / MSecsPerDay;
    const double day = static_cast<double>(dayNumber - kDateDelta);
    return day < 0 ? day - time : day + time;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    const std::int64_t ms = DateTimeToMilliseconds(value);
    const std::int64_t dayNumber = FloorDiv(ms, MSecsPerDay);
    std::int64_t time = ms - dayNumber * MSecsPerDay;
    TDateTimeParts parts;
    if (dayNumber > 0)
        SplitDayNumber(dayNumber, parts);
    parts.MilliSecond = static_cast<int>(time % MSecsPerSec);
    time /= MSecsPerSec;
    parts.Second = static_cast<int>(time % 60);
    time /= 60;
    parts.Minute = static_cast<int>(time % 60);
    parts.Hour = static_cast<int>(time / 60);
    return parts;
}

int DayOfWeek(TDateTime value) {
    const std::int64_t dayNumber = FloorDiv(DateTimeToMilliseconds(value), MSecsPerDay);
    // Day 1 (0001-01-01) was a Monday.
    return static_cast<int>(((dayNumber % 7) + 7) % 7) + 1;
}

TDateTime IncMilliSecond(TDateTime value, std::int64_t milliSeconds) {
    return MillisecondsToDateTime(CheckedAdd(DateTimeToMilliseconds(value), milliSeconds));
}

TDateTime RecodeMilliSecond(TDateTime value, int milliSecond) {
    if (milliSecond < 0 || milliSecond > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    const std::int64_t ms = DateTimeToMilliseconds(value);
    return MillisecondsToDateTime(ms - (ms - FloorDiv(ms, MSecsPerSec) * MSecsPerSec) + milliSecond);
}

std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
    const std::int64_t diff = CheckedAdd(DateTimeToMilliseconds(a), -DateTimeToMilliseconds(b));
    return diff < 0 ? -diff : diff;
}

std::int64_t SecondsBetween(TDateTime a, TDateTime b) {
    return MilliSecondsBetween(a, b) / MSecsPerSec;
}

int CompareDateTime(TDateTime a, TDateTime b) {
    // Compared as values rather than through milliseconds, so that no value (an unset -1.0, a
    // value read from a damaged file) can make a comparison raise.
    if (std::fabs(a - b) < 0.5 / double(MSecsPerDay))
        return 0;
    return a < b ? -1 : 1;
}

TDateTime Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return UnixMillisecondsToDateTime(static_cast<std::int64_t>(now.tv_sec) * MSecsPerSec +
                                      now.tv_nsec / 1000000);
}

TDateTime Date() {
    return static_cast<double>(Trunc(Now()));
}

TDateTime UnixMillisecondsToDateTime(std::int64_t unixMilliseconds) {
    const std::int64_t offset = LocalOffsetAt(FloorDiv(unixMilliseconds, MSecsPerSec));
    return MillisecondsToDateTime(
        CheckedAdd(CheckedAdd(kUnixEpochMs, unixMilliseconds), offset * MSecsPerSec));
}

std::int64_t DateTimeToUnixMilliseconds(TDateTime value) {
    // The wall-clock milliseconds since 1970-01-01 as if local time were UTC.
    const std::int64_t wall = CheckedAdd(DateTimeToMilliseconds(value), -kUnixEpochMs);
    const std::int64_t wallSeconds = FloorDiv(wall, MSecsPerSec);
    // A zone changes its offset at most once within two days, so the offsets a day before and a
    // day after are the only candidates; an offset is right when the instant it gives shows this
    // wall-clock time.
    const std::int64_t before = LocalOffsetAt(wallSeconds - SecsPerDay);
    const std::int64_t after = LocalOffsetAt(wallSeconds + SecsPerDay);
    const bool beforeFits = LocalOffsetAt(wallSeconds - before) == before;
    const bool afterFits = LocalOffsetAt(wallSeconds - after) == after;
    std::int64_t offset = before;
    if (beforeFits && afterFits)
        offset = std::max(before, after); // Repeated hour: the first occurrence is the earlier instant.
    else if (afterFits)
        offset = after;
    // Neither fits in a skipped hour: the offset before the change moves the time past the gap.
    return CheckedAdd(wall, -offset * MSecsPerSec);
}

QDateTime DateTimeToQDateTime(TDateTime value) {
    return QDateTime::fromMSecsSinceEpoch(DateTimeToUnixMilliseconds(value));
}

TDateTime QDateTimeToDateTime(const QDateTime& value) {
    if (!value.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return UnixMillisecondsToDateTime(value.toMSecsSinceEpoch());
}
