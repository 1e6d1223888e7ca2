/*
 * Parses stored schedules into day plans and answers which value holds at a moment. A plan is a
 * row of one-byte slots that index a short list of distinct values, so a lookup turns the time
 * into a slot number, the slot into a list position and that into text. Loading replaces what was
 * there: the default value first, then the stored ranges over it. A schedule asks its dated plans
 * before its weekly ones. Three tables in the same Monday-first order tie parameter names, older
 * day codes and weekly plans together.
 */
#include "domain/base/Schedule.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"
#include "platform/base/DateTime.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kWeekdayNames[7] = {
    QStringLiteral("Monday"),   QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
    QStringLiteral("Thursday"), QStringLiteral("Friday"),  QStringLiteral("Saturday"),
    QStringLiteral("Sunday"),
};

// The older text's day codes, Monday to Sunday.
const QString kOldDayCodes[7] = {
    QStringLiteral("SG"), QStringLiteral("TE"), QStringLiteral("QU"), QStringLiteral("QT"),
    QStringLiteral("SX"), QStringLiteral("SB"), QStringLiteral("DM"),
};

TScheduleUnit TScheduleWeek::*const kWeekdayUnits[7] = {
    &TScheduleWeek::Monday, &TScheduleWeek::Tuesday,  &TScheduleWeek::Wednesday, &TScheduleWeek::Thursday,
    &TScheduleWeek::Friday, &TScheduleWeek::Saturday, &TScheduleWeek::Sunday,
};

bool ToInt(const QString& text, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// The calendar day of a date-time: its whole part, also below zero.
double DayOf(TDateTime value) {
    // Truncation goes toward zero, so -1.25 gives -1 as 1.25 gives 1; rounding down would give -2.
    return std::trunc(value);
}

} // namespace

void TScheduleUnit::Clear(const QString& value) {
    Schedule.fill(0);
    Values = QStringList{value};
}

void TScheduleUnit::Load(const QString& data, const QString& defaultValue) {
    Clear(defaultValue);
    if (data.isEmpty())
        return;
    QStringList items;
    UnpackWholeStringList(data, items);
    int count = 0;
    // A "CO" that is no integer ends the load here, with every slot at the default.
    if (!ToInt(FindNamedValue(items, QStringLiteral("CO")), count))
        return;
    // A range lacking its item has no integer bounds and ends the walk, so the count costs
    // nothing beyond the ranges that are there.
    for (int range = 0; range < count; ++range) {
        QStringList fields;
        UnpackWholeStringList(FindNamedValue(items, QStringLiteral("R%1").arg(range)), fields);
        int first = 0;
        int last = 0;
        if (!ToInt(FindNamedValue(fields, QStringLiteral("I")), first) ||
            !ToInt(FindNamedValue(fields, QStringLiteral("F")), last))
            return;
        const QString value = FindNamedValue(fields, QStringLiteral("S"));
        // Bounds are cut to 0 to 287 before the loop: -5 to 2 sets slots 0, 1 and 2, while a
        // reversed 3 to 1 sets none.
        for (int slot = std::max(first, 0); slot <= std::min(last, kSlotCount - 1); ++slot)
            SetValue(slot, value);
    }
}

bool TScheduleUnit::SetValue(int index, const QString& value) {
    if (index < 0 || index >= kSlotCount)
        return false;
    qsizetype position = -1;
    for (qsizetype i = 0; i < Values.size() && position < 0; ++i) {
        if (SameTextNoCase(Values[i], value))
            position = i;
    }
    if (position < 0) {
        if (Values.size() >= kMaxValues)
            return false;
        Values << value;
        position = Values.size() - 1;
    }
    // A value added here lands at position 255 at most, which still fits the slot's byte.
    Schedule[size_t(index)] = uint8_t(position);
    return true;
}

QString TScheduleUnit::GetValue(int index) const {
    if (index < 0 || index >= kSlotCount)
        return {};
    const qsizetype position = Schedule[size_t(index)];
    // A plan never cleared or loaded has no values while its slots read 0, so the bound turns that
    // into empty text.
    return position < Values.size() ? Values[position] : QString();
}

int TScheduleUnit::GetIndex(TDateTime time) {
    const TDateTimeParts parts = DecodeDateTime(time);
    // Integer division drops the remainder: 08:04 is 484 minutes and gives slot 96, 23:59 is 1439
    // and gives 287.
    return (parts.Hour * 60 + parts.Minute) / 5;
}

QString TScheduleUnit::GetValueAt(TDateTime now) const {
    return GetValue(GetIndex(now));
}

void TScheduleDay::Load(const QByteArray& data, const QString& defaultValue) {
    TCommParams params;
    params.Deserialize(data);
    Schedule.Load(params.ReadStringParam(u"Schedule", rmUseDefaultOnException, {}), defaultValue);
    StartDate = params.ReadDateTimeParam(u"StartDate", rmUseDefaultOnException, -1.0);
    EndDate = params.ReadDateTimeParam(u"EndDate", rmUseDefaultOnException, -1.0);
}

bool TScheduleDay::AppliesOn(TDateTime now) const {
    const double today = DayOf(now);
    return today >= DayOf(StartDate) && today <= DayOf(EndDate);
}

const TScheduleUnit& TScheduleWeek::UnitOf(TDateTime now) const {
    // DayOfWeek counts from Sunday (1); the week of a schedule starts on Monday.
    const int mondayFirst = (DayOfWeek(now) + 5) % 7;
    // Sunday, 1, gives 6 % 7 = 6 and Monday, 2, gives 7 % 7 = 0, matching the table.
    return this->*kWeekdayUnits[mondayFirst];
}

void TSchedule::Load(const QByteArray& data, const QString& defaultValue) {
    TCommParams params;
    params.Deserialize(data);
    for (int day = 0; day < 7; ++day)
        (Weekly.*kWeekdayUnits[day])
            .Load(params.ReadStringParam(kWeekdayNames[day], rmUseDefaultOnException, {}), defaultValue);

    // The weekly plans reset themselves in their own Load; this list must be emptied here, or a
    // second Load would append to the first one's plans.
    Custom.clear();
    TCommParams custom;
    custom.Deserialize(params.ReadBytesParam(u"Custom", rmUseDefaultOnException, {}));
    // Each dated plan has a parameter of its own, so the count is capped by what the blob holds.
    const int count = std::min(custom.ReadIntegerParam(u"Count", rmUseDefaultOnException, 0), custom.Count());
    // "Count" is itself one of the counted parameters, so a forged blob holding nothing else runs
    // the loop once and adds a plan with both dates -1.0.
    for (int i = 0; i < count; ++i) {
        TScheduleDay day;
        day.Load(custom.ReadBytesParam(QStringLiteral("Rec%1").arg(i), rmUseDefaultOnException, {}),
                 defaultValue);
        Custom << day;
    }
}

QString TSchedule::GetValueAt(TDateTime now) const {
    for (qsizetype i = Custom.size() - 1; i >= 0; --i) {
        if (Custom[i].AppliesOn(now))
            return Custom[i].Schedule.GetValueAt(now);
    }
    return Weekly.GetValueAt(now);
}

QString TSchedule::GetCurrentValue() const {
    return GetValueAt(Now());
}

QByteArray TSchedule::ConvertOldData(const QString& data, bool decompress) {
    QStringList items;
    UnpackWholeStringList(decompress ? DecompressTextFromBase64(data) : data, items);
    TCommParams params;
    for (int day = 0; day < 7; ++day)
        params.CreateStringParam(kWeekdayNames[day], FindNamedValue(items, kOldDayCodes[day]));
    return params.Serialize();
}
