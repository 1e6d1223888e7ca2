#include "platform/base/DateTime.h"

#include "platform/base/Exception.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// Sets TZ for one test and puts the previous value back, so the rest of the run keeps the zone
// the test runner chose.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

} // namespace

TEST(DateTime, EncodesAndDecodesCalendarDates) {
    struct Case {
        int year, month, day;
        double value;
    };
    const Case cases[] = {
        {1899, 12, 30, 0.0},  {1899, 12, 31, 1.0},       {1899, 12, 29, -1.0},     {1900, 1, 1, 2.0},
        {1900, 3, 1, 61.0},   {1970, 1, 1, 25569.0},     {2000, 2, 29, 36585.0},   {2020, 9, 15, 44089.0},
        {1, 1, 1, -693593.0}, {9999, 12, 31, 2958465.0}, {1600, 2, 29, -109512.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.value) << c.year << '-' << c.month << '-' << c.day;
        const TDateTimeParts p = DecodeDateTime(c.value);
        EXPECT_EQ(p.Year, c.year) << c.value;
        EXPECT_EQ(p.Month, c.month) << c.value;
        EXPECT_EQ(p.Day, c.day) << c.value;
    }
}

TEST(DateTime, InvalidDatesAndTimesRaiseAndTheTryFormsLeaveTheOutputAlone) {
    const int badDates[][3] = {{2019, 2, 29}, {1900, 2, 29}, {2020, 4, 31}, {2020, 13, 1},
                               {2020, 0, 1},  {2020, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& d : badDates) {
        TDateTime out = 7.0;
        EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], out));
        EXPECT_EQ(out, 7.0);
        try {
            EncodeDate(d[0], d[1], d[2]);
            ADD_FAILURE() << d[0] << '-' << d[1] << '-' << d[2];
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid argument to date encode"));
        }
    }
    const int badTimes[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& t : badTimes) {
        TDateTime out = 7.0;
        EXPECT_FALSE(TryEncodeTime(t[0], t[1], t[2], t[3], out));
        EXPECT_EQ(out, 7.0);
        try {
            EncodeTime(t[0], t[1], t[2], t[3]);
            ADD_FAILURE() << t[0] << ':' << t[1] << ':' << t[2] << '.' << t[3];
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid argument to time encode"));
        }
    }
    EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000.0);
}

TEST(DateTime, DecodesNegativeValuesWithTheTimeInTheAbsoluteFraction) {
    struct Case {
        double value;
        int year, month, day, hour, minute, second, ms;
    };
    const Case cases[] = {
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},
        {-0.5, 1899, 12, 30, 12, 0, 0, 0},
        {0.5, 1899, 12, 30, 12, 0, 0, 0},
        {-2.75, 1899, 12, 28, 18, 0, 0, 0},
        // Read to the nearest millisecond first: the last half millisecond belongs to the next day.
        {1.0 - 0.4 / 86400000.0, 1899, 12, 31, 0, 0, 0, 0},
        {1.0 - 0.6 / 86400000.0 - 1e-12, 1899, 12, 30, 23, 59, 59, 999},
        {44089.0 + EncodeTime(10, 30, 15, 123), 2020, 9, 15, 10, 30, 15, 123},
        // Days before 0001-01-01 have no calendar date; the time of day is still read.
        {-693594.25, 0, 0, 0, 6, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TDateTimeParts p = DecodeDateTime(c.value);
        EXPECT_EQ(p.Year, c.year) << c.value;
        EXPECT_EQ(p.Month, c.month) << c.value;
        EXPECT_EQ(p.Day, c.day) << c.value;
        EXPECT_EQ(p.Hour, c.hour) << c.value;
        EXPECT_EQ(p.Minute, c.minute) << c.value;
        EXPECT_EQ(p.Second, c.second) << c.value;
        EXPECT_EQ(p.MilliSecond, c.ms) << c.value;
    }
    EXPECT_THROW(DecodeDateTime(std::nan("")), EInvalidOp);
    EXPECT_THROW(DecodeDateTime(1e15), EInvalidOp);
    EXPECT_THROW(IncMilliSecond(At(2020, 1, 1), std::numeric_limits<std::int64_t>::max()), EInvalidOp);
    EXPECT_THROW(UnixMillisecondsToDateTime(std::numeric_limits<std::int64_t>::max()), EInvalidOp);
}

TEST(DateTime, MillisecondArithmeticIsExactAcrossDaysAndBelowZero) {
    // One millisecond before midnight plus two lands on the next day at 00:00:00.001.
    const TDateTime late = At(2020, 12, 31, 23, 59, 59, 999);
    const TDateTimeParts p = DecodeDateTime(IncMilliSecond(late, 2));
    EXPECT_EQ(p.Year, 2021);
    EXPECT_EQ(p.Day, 1);
    EXPECT_EQ(p.MilliSecond, 1);
    // Stepping back over date-time 0 moves into the negative form, where the time is subtracted.
    EXPECT_DOUBLE_EQ(IncMilliSecond(0.25, -MSecsPerDay), -1.25);
    EXPECT_DOUBLE_EQ(IncMilliSecond(-1.25, MSecsPerDay / 2), -1.75);
    EXPECT_EQ(MillisecondsToDateTime(DateTimeToMilliseconds(-3.5)), -3.5);
    // The form without raising refuses exactly what raises: around the end of the 64-bit range of
    // the rounded milliseconds and of their sum with the days before 1899-12-30.
    const double edge = 9223372036854775808.0 / double(MSecsPerDay);
    for (const double value :
         {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e15, -1e15, edge, std::nextafter(edge, 0.0),
          std::nextafter(-edge, 0.0), 1.06e11, -1.06e11, -3.5}) {
        const std::optional<std::int64_t> tried = TryDateTimeToMilliseconds(value);
        try {
            EXPECT_EQ(tried, DateTimeToMilliseconds(value)) << value;
        } catch (const EInvalidOp&) {
            EXPECT_EQ(tried, std::nullopt) << value;
        }
    }
    EXPECT_EQ(TryDateTimeToMilliseconds(std::nextafter(edge, 0.0)), std::nullopt);
    EXPECT_EQ(TryDateTimeToMilliseconds(0.0), 693594 * MSecsPerDay);

    EXPECT_EQ(RecodeMilliSecond(At(2020, 9, 15, 10, 0, 1, 987), 0), At(2020, 9, 15, 10, 0, 1));
    EXPECT_THROW(RecodeMilliSecond(1.0, 1000), EConvertError);

    // Whole seconds come from exact milliseconds, so a span of exactly 3 s is never read as 2.
    const TDateTime a = At(2020, 9, 15, 10, 0, 0, 100);
    EXPECT_EQ(SecondsBetween(a, IncMilliSecond(a, 3000)), 3);
    EXPECT_EQ(SecondsBetween(IncMilliSecond(a, 2999), a), 2);
    EXPECT_EQ(MilliSecondsBetween(At(2020, 1, 1), At(2019, 12, 31, 23, 59, 59, 900)), 100);
}

TEST(DateTime, TimesAWholeMillisecondApartNeverCompareEqual) {
    // Every millisecond of a second, each reached by stepping a millisecond from the one before
    // (as the playback does), compares after it and equal to itself built afresh.
    TDateTime t = At(2026, 12, 18, 12, 0, 0, 950);
    for (int ms = 1; ms <= 1000; ++ms) {
        const TDateTime before = IncMilliSecond(t, -1);
        ASSERT_EQ(CompareDateTime(t, before), 1) << ms;
        ASSERT_EQ(CompareDateTime(IncMilliSecond(before, -1), before), -1) << ms;
        ASSERT_EQ(CompareDateTime(before, IncMilliSecond(t, -1)), 0) << ms;
        t = before;
    }
    // Less than half a millisecond apart is equal.
    EXPECT_EQ(CompareDateTime(t, t + 0.4 / double(MSecsPerDay)), 0);
}

TEST(DateTime, DayOfWeekStartsOnSunday) {
    EXPECT_EQ(DayOfWeek(At(2020, 9, 13)), 1); // Sunday
    EXPECT_EQ(DayOfWeek(At(2020, 9, 15, 23)), 3);
    EXPECT_EQ(DayOfWeek(0.0), 7);  // 1899-12-30 was a Saturday.
    EXPECT_EQ(DayOfWeek(-1.5), 6); // 1899-12-29, a Friday.
}

TEST(DateTime, ConvertsUnixTimeInTheLocalZone) {
    // UTC-3 without daylight saving since 2019.
    ScopedTimeZone zone("America/Sao_Paulo");
    const std::int64_t unix = 1600176615123; // 2020-09-15 13:30:15.123 UTC
    const TDateTime local = UnixMillisecondsToDateTime(unix);
    const TDateTimeParts p = DecodeDateTime(local);
    EXPECT_EQ(p.Hour, 10);
    EXPECT_EQ(p.Minute, 30);
    EXPECT_EQ(p.MilliSecond, 123);
    EXPECT_EQ(DateTimeToUnixMilliseconds(local), unix);

    const QDateTime q = DateTimeToQDateTime(local);
    EXPECT_EQ(q.toMSecsSinceEpoch(), unix);
    EXPECT_EQ(q.time().hour(), 10);
    EXPECT_EQ(QDateTimeToDateTime(QDateTime(QDate(2020, 9, 15), QTime(10, 30, 15, 123))), local);
    EXPECT_THROW(QDateTimeToDateTime(QDateTime()), EConvertError);

    // Before 1899-12-30 the negative form still round-trips.
    const TDateTime old = At(1899, 12, 29, 6);
    EXPECT_EQ(old, -1.25);
    EXPECT_EQ(UnixMillisecondsToDateTime(DateTimeToUnixMilliseconds(old)), old);
}

TEST(DateTime, DaylightSavingGapsAndRepeatsResolveToOneInstant) {
    struct Case {
        const char* zone;
        TDateTime local;
        const char* utc; // ISO text of the expected instant
    };
    const Case cases[] = {
        // Berlin, spring: 02:00 to 03:00 does not exist; 02:30 is taken as 03:30 CEST.
        {"Europe/Berlin", At(2024, 3, 31, 2, 30), "2024-03-31T01:30:00Z"},
        {"Europe/Berlin", At(2024, 3, 31, 1, 59, 59), "2024-03-31T00:59:59Z"},
        {"Europe/Berlin", At(2024, 3, 31, 3, 0), "2024-03-31T01:00:00Z"},
        // Berlin, autumn: 02:30 happens twice; the first (CEST) is chosen.
        {"Europe/Berlin", At(2024, 10, 27, 2, 30), "2024-10-27T00:30:00Z"},
        {"Europe/Berlin", At(2024, 10, 27, 3, 0), "2024-10-27T02:00:00Z"},
        // New York: the gap at 02:00 and the repeated 01:00 hour.
        {"America/New_York", At(2024, 3, 10, 2, 15), "2024-03-10T07:15:00Z"},
        {"America/New_York", At(2024, 11, 3, 1, 30), "2024-11-03T05:30:00Z"},
        // Sao Paulo still changed its clocks in 2018: midnight of 4 November did not exist.
        {"America/Sao_Paulo", At(2018, 11, 4, 0, 30), "2018-11-04T03:30:00Z"},
    };
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        const std::int64_t expected =
            QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODate).toMSecsSinceEpoch();
        EXPECT_EQ(DateTimeToUnixMilliseconds(c.local), expected) << c.zone << ' ' << c.utc;
    }
    // Each instant of a repeated hour reads back as the wall-clock time it showed.
    ScopedTimeZone zone("Europe/Berlin");
    const std::int64_t first = 1729989000000;        // 2024-10-27 00:30 UTC
    const std::int64_t second = first + 3600 * 1000; // 2024-10-27 01:30 UTC
    EXPECT_EQ(UnixMillisecondsToDateTime(first), At(2024, 10, 27, 2, 30));
    EXPECT_EQ(UnixMillisecondsToDateTime(second), At(2024, 10, 27, 2, 30));
}

TEST(DateTime, NowIsTheLocalWallClock) {
    const TDateTime before = UnixMillisecondsToDateTime(QDateTime::currentMSecsSinceEpoch());
    const TDateTime now = Now();
    const TDateTime after = UnixMillisecondsToDateTime(QDateTime::currentMSecsSinceEpoch());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_EQ(Date(), static_cast<double>(static_cast<std::int64_t>(now)));
}
