/*
 * Checks schedules from the single day plan up to the whole schedule. Small builders write the
 * stored forms from plain ranges and dates; the tests load them and then ask for values at chosen
 * slots or moments. They cover range handling in a unit text, the limit on distinct values, the
 * choice between dated plans and the week, input that is damaged or claims too much, and
 * conversion of the older text.
 */
#include "domain/base/Schedule.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"
#include "platform/base/DateTime.h"

#include <gtest/gtest.h>

namespace {

// The bounds are text, not numbers, so that a case can hold one that does not parse.
struct Range {
    QString first;
    QString last;
    QString value;
};

// A unit text of the given ranges ("CO" and "R0" ...).
QString UnitText(const QList<Range>& ranges) {
    QStringList items{QStringLiteral("CO:%1").arg(ranges.size())};
    for (int i = 0; i < ranges.size(); ++i) {
        const Range& r = ranges[i];
        // Packing is nested: each range is packed first and then becomes the value of one item in
        // the outer list.
        items << QStringLiteral("R%1:").arg(i) +
                     PackStringList({"I:" + r.first, "F:" + r.last, "S:" + r.value});
    }
    return PackStringList(items);
}

QByteArray DayBlob(const QString& unit, TDateTime start, TDateTime end) {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("Schedule"), unit);
    params.CreateDateTimeParam(QStringLiteral("StartDate"), start);
    params.CreateDateTimeParam(QStringLiteral("EndDate"), end);
    return params.Serialize();
}

QByteArray ScheduleBlob(const QString& everyDay, const QList<QByteArray>& days) {
    TCommParams custom;
    custom.CreateIntegerParam(QStringLiteral("Count"), int32_t(days.size()));
    for (int i = 0; i < days.size(); ++i)
        custom.CreateBytesParam(QStringLiteral("Rec%1").arg(i), days[i]);
    TCommParams params;
    for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
        params.CreateStringParam(QString::fromLatin1(day), everyDay);
    params.CreateBytesParam(QStringLiteral("Custom"), custom.Serialize());
    return params.Serialize();
}

} // namespace

TEST(Schedule, UnitTextSetsTheSlotsOfItsRanges) {
    TScheduleUnit unit;
    // Slot 96 starts at 96 * 5 = 480 minutes, 08:00, and slot 203 is the last one before 17:00,
    // running from 16:55 to 16:59.
    unit.Load(UnitText({{"96", "203", "Ronda"}}), QString());
    const struct {
        int hour, minute;
        const char* value;
    } times[] = {{7, 59, ""}, {8, 0, "Ronda"}, {16, 59, "Ronda"}, {17, 0, ""}};
    for (const auto& t : times) {
        const TDateTime time = EncodeDateTime(2026, 12, 13, t.hour, t.minute, 30, 0);
        EXPECT_EQ(unit.GetValueAt(time), QString::fromUtf8(t.value)) << t.hour << ":" << t.minute;
    }

    // Expected values are given as positions in the list, 0 being the default "d". In the second
    // case -5 to 2 becomes slots 0 to 2 and 280 to 400 becomes 280 to 287, so slot 3 keeps the
    // default.
    const struct {
        const char* what;
        QList<Range> ranges;
        QStringList values; // distinct values in order
        int set[3];         // slots 0, 2 and 287 as indexes into values
        int slot3;
    } cases[] = {
        {"same value in another case shares its entry",
         {{"0", "1", "ab"}, {"2", "3", "AB"}},
         {"d", "ab"},
         {1, 1, 0},
         1},
        {"ranges past either end are cut",
         {{"-5", "2", "x"}, {"280", "400", "y"}},
         {"d", "x", "y"},
         {1, 1, 2},
         0},
        {"a non-numeric bound ends the walk",
         {{"0", "0", "x"}, {"a", "3", "y"}, {"3", "3", "z"}},
         {"d", "x"},
         {1, 0, 0},
         0},
        {"a reversed range sets nothing", {{"3", "1", "x"}}, {"d"}, {0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        // One unit serves all cases, so each Load must also drop the values and slots left by the
        // one before.
        unit.Load(UnitText(c.ranges), QStringLiteral("d"));
        EXPECT_EQ(unit.Values, c.values) << c.what;
        EXPECT_EQ(unit.GetValue(0), c.values.value(c.set[0])) << c.what;
        EXPECT_EQ(unit.GetValue(2), c.values.value(c.set[1])) << c.what;
        EXPECT_EQ(unit.GetValue(287), c.values.value(c.set[2])) << c.what;
        EXPECT_EQ(unit.GetValue(3), c.values.value(c.slot3)) << c.what;
    }
    EXPECT_EQ(unit.GetValue(-1), QString());
    EXPECT_EQ(unit.GetValue(288), QString());
}

TEST(Schedule, UnitRefusesAValueBeyondWhatASlotCanIndex) {
    TScheduleUnit unit;
    unit.Clear(QStringLiteral("v0"));
    // Clear has stored v0, so 255 more values fill the list; i stays below 288, which gives each
    // value a slot of its own, v5 in slot 5.
    for (int i = 1; i < TScheduleUnit::kMaxValues; ++i)
        ASSERT_TRUE(unit.SetValue(i % TScheduleUnit::kSlotCount, QStringLiteral("v%1").arg(i)));
    ASSERT_EQ(unit.Values.size(), 256);
    const QString before = unit.GetValue(5);
    // A 257th value would wrap to slot entry 0 and read back as the default.
    EXPECT_FALSE(unit.SetValue(5, QStringLiteral("one too many")));
    EXPECT_EQ(unit.GetValue(5), before);
    // A full list still accepts a value it already holds: V200 matches v200 without regard to
    // case, and the stored spelling comes back.
    EXPECT_TRUE(unit.SetValue(5, QStringLiteral("V200")));
    EXPECT_EQ(unit.GetValue(5), QStringLiteral("v200"));
    EXPECT_FALSE(unit.SetValue(288, QStringLiteral("v1")));
}

TEST(Schedule, DatedPlansOverrideTheWeekOnTheirDays) {
    const TDateTime today = EncodeDateTime(2026, 12, 13, 10, 0, 0, 0); // a Sunday
    const QString week = UnitText({{"0", "287", "week"}});
    const QString first = UnitText({{"0", "287", "first"}});
    const QString second = UnitText({{"0", "287", "second"}});
    // The whole number of the day, so adding or subtracting 1 moves by a day and 1.0 / 24 by an
    // hour.
    const TDateTime midnight = EncodeDate(2026, 12, 13);
    const struct {
        const char* what;
        QList<QByteArray> days;
        const char* value;
    } cases[] = {
        {"no dated plan", {}, "week"},
        {"yesterday 23:00 to today 00:00 covers all of today",
         {DayBlob(first, midnight - 1.0 / 24, midnight)},
         "first"},
        {"a missing end never applies",
         {[&] {
             TCommParams p;
             p.CreateStringParam(QStringLiteral("Schedule"), first);
             p.CreateDateTimeParam(QStringLiteral("StartDate"), midnight - 5);
             return p.Serialize();
         }()},
         "week"},
        {"the later of two plans decides",
         {DayBlob(first, midnight, midnight), DayBlob(second, midnight - 2, midnight + 2)},
         "second"},
        {"a plan of other days", {DayBlob(first, midnight + 1, midnight + 3)}, "week"},
    };
    for (const auto& c : cases) {
        TSchedule schedule;
        schedule.Load(ScheduleBlob(week, c.days), QStringLiteral("default"));
        EXPECT_EQ(schedule.GetValueAt(today), QString::fromLatin1(c.value)) << c.what;
    }

    // Each weekday reads its own plan; Monday is the first.
    TCommParams params;
    // Only two of the seven days are given and no "Custom", so Tuesday has to fall back to the
    // default.
    params.CreateStringParam(QStringLiteral("Monday"), UnitText({{"0", "287", "segunda"}}));
    params.CreateStringParam(QStringLiteral("Sunday"), UnitText({{"0", "287", "domingo"}}));
    TSchedule schedule;
    schedule.Load(params.Serialize(), QStringLiteral("nada"));
    EXPECT_EQ(schedule.GetValueAt(today), QStringLiteral("domingo"));
    EXPECT_EQ(schedule.GetValueAt(today + 1), QStringLiteral("segunda"));
    EXPECT_EQ(schedule.GetValueAt(today + 2), QStringLiteral("nada"));
    EXPECT_TRUE(schedule.Custom.isEmpty());

    // A forged count makes no more plans than the blob holds.
    TCommParams forged;
    TCommParams custom;
    // The custom blob holds a single parameter, "Count" itself, so the cap allows one plan at
    // most.
    custom.CreateIntegerParam(QStringLiteral("Count"), 2000000000);
    forged.CreateBytesParam(QStringLiteral("Custom"), custom.Serialize());
    schedule.Load(forged.Serialize(), QString());
    EXPECT_LE(schedule.Custom.size(), 1);

    // The schedule still carries what the previous load left, and loading bytes that are no blob
    // must replace it with the default.
    schedule.Load(QByteArray("no blob"), QStringLiteral("d"));
    EXPECT_EQ(schedule.GetValueAt(today), QStringLiteral("d"));
}

TEST(Schedule, OlderTextBecomesTheSevenDays) {
    const QString monday = UnitText({{"0", "10", "ATV"}});
    // Sunday is put before Monday and five days are left out, so the result shows lookup by code,
    // not by position.
    const QString text = PackStringList({"DM:" + UnitText({{"0", "1", "x"}}), "SG:" + monday});
    for (bool compressed : {false, true}) {
        const QByteArray blob =
            TSchedule::ConvertOldData(compressed ? CompressTextToBase64(text) : text, compressed);
        TCommParams params;
        ASSERT_TRUE(params.Deserialize(blob));
        // Missing days still get a parameter each, with empty text, in Monday-first order.
        ASSERT_EQ(params.Count(), 7);
        const char* days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(params.Param(i).Name(), QString::fromLatin1(days[i]));
            EXPECT_EQ(params.Param(i).ParamType(), ptString);
        }
        // The unit text is copied across unparsed, so it must come back character for character.
        EXPECT_EQ(params.ReadStringParam(u"Monday", rmStrict, {}), monday);
        EXPECT_EQ(params.ReadStringParam(u"Tuesday", rmStrict, {}), QString());
        EXPECT_FALSE(params.ParamExists(QStringLiteral("Custom")));
    }
}
