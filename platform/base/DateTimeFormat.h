// DateTimeFormat: date-time values as text, by format patterns such as "yyyymmdd hhmmsszzz".
//
// Pattern letters (either case; a run of the same letter is one token):
//   d dd          day without / with a leading zero     ddd dddd  short / long day name
//   ddddd dddddd  the short / long date format          m mm      month without / with a zero
//   mmm mmmm      short / long month name               yy yyyy   two / four-digit year
//   h hh          hour without / with a zero            n nn      minute without / with a zero
//   s ss          second without / with a zero          z zzz     millisecond without / with zeros
//   t tt          the short / long time format          c         short date, then " " and the
//                                                                 long time unless it is 00:00:00.000
//   am/pm a/p     12-hour clock for the h before it, written in the pattern's own letter case
//   ampm          12-hour clock, written as TimeAMString or TimePMString
//   / :           the date and time separators of the settings
//   "x" 'x'       quoted text, copied as it is
// "m" or "mm" right after an hour token (other letters reset that; separators and quoted text do
// not) is the minute, so "hh:mm:ss" reads as hours, minutes and seconds. Any other character is
// copied. An empty pattern means "c".
//
// The default settings (`DefaultFormatSettings`) are fixed rather than taken from the host locale,
// so texts drawn on exported frames and shown beside them do not change from machine to machine:
// the date separator "/", the time separator ":", the short date "dd/mm/yyyy", the long date
// "dddd, d mmmm yyyy", the short time "hh:nn", the long time "hh:nn:ss", "AM" and "PM", and English
// day and month names.
//
// Contract:
//  1. Formatting fails only for the values that DecodeDateTime refuses (not a number, or beyond the
//     millisecond range: EInvalidOp, see DateTime.h); a day before 0001-01-01 shows year, month and
//     day 0.
//  2. Formats named inside formats ("ddddd", "t", "c") are expanded two levels deep at most, so
//     settings that name themselves cannot recurse without end.
//  3. Pure functions over immutable settings: callable from any thread.
#pragma once

#include "platform/base/DateTime.h"

#include <QString>

#include <array>

struct TFormatSettings {
    QChar DateSeparator;
    QChar TimeSeparator;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    // Sunday first, as DayOfWeek counts.
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
};

const TFormatSettings& DefaultFormatSettings();

QString FormatDateTime(const QString& format, TDateTime value,
                       const TFormatSettings& settings = DefaultFormatSettings());
// The date in the short date format, the time in the long time format, and both as "c" gives them.
QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value);
