// Schedules: which value is in force at a given moment. A week of day plans, each a value per
// five-minute slot, plus dated plans that override the week for a range of calendar days. The
// values are short texts whose meaning belongs to the schedule's user (patrol scheme names of a
// PTZ patrol, "ATV" for an action that applies).
//
// Stored forms:
//  - unit text (one day plan): a packed list of named values, "CO" the number of ranges and
//    "R0", "R1" ... each a packed list of "I" (first slot), "F" (last slot) and "S" (the value);
//    slots no range covers hold the default value;
//  - schedule blob: String "Monday" .. "Sunday" (unit texts) and Bytes "Custom", the dated plans
//    as Integer "Count" and Bytes "Rec0", "Rec1" ... (lower-case "ec"), each a day blob of String
//    "Schedule", DateTime "StartDate" and DateTime "EndDate";
//  - the older schedule text: a packed list of the seven unit texts under the day codes "SG",
//    "TE", "QU", "QT", "SX", "SB", "DM" (Monday to Sunday), optionally Base64 of a zlib stream.
//
// Contract: value types without thread affinity; nothing here raises. Loads keep what they read
// up to a fault; counts read from data never size anything beyond what the data holds.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

using TDateTime = double;

// One day plan.
struct TScheduleUnit {
    static constexpr int kSlotCount = 288;
    // A slot holds one byte, so a plan refers to at most this many distinct values.
    static constexpr int kMaxValues = 256;

    // Slot i covers the five minutes from i * 5 minutes after midnight; it holds an index into
    // `Values`.
    std::array<uint8_t, kSlotCount> Schedule{};
    // The distinct values of the day; the first is the default that `Clear` sets.
    QStringList Values;

    // Every slot to the default `value`.
    void Clear(const QString& value);
    // `Clear(defaultValue)`, then the ranges of a unit text. A range whose "I" or "F" is no
    // integer ends the reading; slots outside the day are skipped and later ranges overwrite
    // earlier ones.
    void Load(const QString& data, const QString& defaultValue);
    // Sets slot `index` to `value`, which joins `Values` unless a value equal to it without
    // regard to case is there already (the first stored spelling stays). False, changing
    // nothing, for an index outside the day or a 257th distinct value.
    bool SetValue(int index, const QString& value);
    // The value of slot `index`; empty outside the day.
    QString GetValue(int index) const;
    // The slot of a time of day; seconds are ignored.
    static int GetIndex(TDateTime time);
    // The value of the slot that `now` falls in.
    QString GetValueAt(TDateTime now) const;
};

// A plan for every calendar day from `StartDate` to `EndDate`, both included, compared by date
// only. A date that was never set holds -1.0, so an entry without an end never applies.
struct TScheduleDay {
    TScheduleUnit Schedule;
    TDateTime StartDate = -1.0;
    TDateTime EndDate = -1.0;

    // Bytes that are no blob give a plan at the default with both dates -1.0.
    void Load(const QByteArray& data, const QString& defaultValue);
    bool AppliesOn(TDateTime now) const;
};

using TScheduleDays = QList<TScheduleDay>;

struct TScheduleWeek {
    TScheduleUnit Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday;

    // The plan of `now`'s weekday, and its value at `now`.
    const TScheduleUnit& UnitOf(TDateTime now) const;
    QString GetValueAt(TDateTime now) const { return UnitOf(now).GetValueAt(now); }
};

struct TSchedule {
    TScheduleWeek Weekly;
    TScheduleDays Custom;

    // Reads a schedule blob; a missing day plan loads at the default.
    void Load(const QByteArray& data, const QString& defaultValue);
    // The value in force at `now`: the last dated plan that covers `now`'s date, else the
    // weekday's plan. `now` is a local date-time (the program's TDateTime).
    QString GetValueAt(TDateTime now) const;
    // The same for the current local date-time of the system clock.
    QString GetCurrentValue() const;

    // Turns an older schedule text into a schedule blob of the seven day plans (missing days
    // empty, no dated plans). `Decompress` first undoes Base64 and zlib; a text that does not
    // decompress gives seven empty days.
    static QByteArray ConvertOldData(const QString& data, bool decompress);
};
