/*
 * Turns a date-time value into text by walking a pattern once from left to right and writing each
 * token as it is met. The value is split into calendar parts and a weekday up front, so a value
 * that cannot be decoded raises before any text is built. Formats named in the settings go through
 * the same walk one level deeper and append to the same buffer. Each call builds its own
 * short-lived formatter, and the shared default settings are built once and then only read.
 */
#include "platform/base/DateTimeFormat.h"

#include <charconv>

namespace {

// How deep formats named inside formats ("ddddd", "t", "c") are expanded.
constexpr int kMaxNesting = 2;

// Serves one value and one Run: out_ is not cleared, so a second Run would return the first text
// with the second joined to it.
class DateTimeFormatter {
public:
    // Both calls round the value to whole milliseconds before splitting it, so the weekday and the
    // date agree near midnight: 23:59:59.9996 gives the next day in both.
    DateTimeFormatter(TDateTime value, const TFormatSettings& settings)
        : settings_(settings), parts_(DecodeDateTime(value)), dayOfWeek_(DayOfWeek(value)) {}

    QString Run(const QString& format) {
        // Most tokens write about as many characters as they take; named formats write more.
        out_.reserve(format.size() * 2 + 32);
        Append(format.isEmpty() ? QStringLiteral("c") : format, 0);
        return out_;
    }

private:
    // Written in place: timeline and list texts format many values, and a temporary string per
    // number made formatting cost several allocations per token.
    void Number(int value, int digits) {
        // Room for any int, as the longest, -2147483648, takes 11 characters. to_chars writes no
        // terminator, so the length comes from its end pointer.
        char text[16];
        const int length = static_cast<int>(std::to_chars(text, text + sizeof text, value).ptr - text);
        // Pads but never cuts: 45 with three digits becomes 045, while 987 with one digit stays
        // 987.
        for (int pad = length; pad < digits; ++pad)
            out_.append(u'0');
        out_.append(QLatin1StringView(text, length));
    }

    bool HasTime() const {
        return parts_.Hour != 0 || parts_.Minute != 0 || parts_.Second != 0 || parts_.MilliSecond != 0;
    }

    // Whether an am/pm marker follows before the next hour token, outside quoted text.
    static bool Uses12HourClock(QStringView rest) {
        // Only the pattern at hand is searched. In "t am/pm" at 19:05 the nested "hh:nn" sees no
        // marker, so the default settings give "19:05 pm".
        bool quoted = false;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            const QChar c = rest[i];
            if (c == u'\'' || c == u'"')
                quoted = !quoted;
            else if (!quoted && (c == u'h' || c == u'H'))
                return false;
            else if (!quoted && (c == u'a' || c == u'A') && AmPmMarkerLength(rest.mid(i)) > 0)
                return true;
        }
        return false;
    }

    // The length of the am/pm marker at the start of `text`, or 0.
    static qsizetype AmPmMarkerLength(QStringView text) {
        // No marker is a prefix of another, so their order does not matter. Their lengths differ,
        // and AppendAmPm tells them apart by length alone.
        for (QStringView marker : {u"am/pm", u"a/p", u"ampm"}) {
            if (text.startsWith(marker, Qt::CaseInsensitive))
                return marker.size();
        }
        return 0;
    }

    void AppendAmPm(QStringView marker) {
        const bool pm = parts_.Hour >= 12;
        if (marker.size() == 5) // "am/pm" in the pattern's own case
            out_.append(pm ? marker.mid(3, 2) : marker.left(2));
        else if (marker.size() == 3) // "a/p"
            out_.append(pm ? marker[2] : marker[0]);
        else
            out_.append(pm ? settings_.TimePMString : settings_.TimeAMString);
    }

    void Append(QStringView format, int level) {
        // The caller's pattern is level 0 and a format it names is level 1; a format named in turn
        // by that one arrives here at level 2 and writes nothing.
        if (level >= kMaxNesting)
            return;
        // Local to each call, so an hour inside a nested format does not affect the outer pattern:
        // the mm in "tt mm" is the month.
        char16_t lastToken = 0;
        qsizetype i = 0;
        while (i < format.size()) {
            const QChar starter = format[i];
            qsizetype count = 1;
            // Compares exact characters, so "Dd" is two one-letter tokens rather than "dd".
            while (i + count < format.size() && format[i + count] == starter)
                ++count;
            char16_t token = starter.toUpper().unicode();
            if (token >= u'A' && token <= u'Z') {
                // lastToken then becomes N, so just the first run of m after an hour is the
                // minute: "hh:mm mm" at 07:08 in September gives "07:08 09".
                if (token == u'M' && lastToken == u'H')
                    token = u'N';
                lastToken = token;
            }
            // Each case consumes `count` characters unless it sets `consumed`.
            qsizetype consumed = count;
            switch (token) {
            case u'Y':
                count <= 2 ? Number(parts_.Year % 100, 2) : Number(parts_.Year, 4);
                break;
            case u'M':
                // Month is 0 for days before 0001-01-01. The numeric forms write that 0; the name
                // forms write nothing, as the index would be -1.
                if (count <= 2)
                    Number(parts_.Month, static_cast<int>(count));
                else if (parts_.Month >= 1)
                    out_.append((count == 3 ? settings_.ShortMonthNames
                                            : settings_.LongMonthNames)[parts_.Month - 1]);
                break;
            case u'D':
                // dayOfWeek_ is 1 to 7 even when the calendar parts are 0, so the name lookups
                // stay in range.
                if (count <= 2)
                    Number(parts_.Day, static_cast<int>(count));
                else if (count == 3)
                    out_.append(settings_.ShortDayNames[dayOfWeek_ - 1]);
                else if (count == 4)
                    out_.append(settings_.LongDayNames[dayOfWeek_ - 1]);
                else
                    Append(count == 5 ? settings_.ShortDateFormat : settings_.LongDateFormat, level + 1);
                break;
            case u'H': {
                int hour = parts_.Hour;
                // Hour 0 becomes 12, 12 stays 12 and 19 becomes 7.
                if (Uses12HourClock(format.mid(i + count)))
                    hour = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
                Number(hour, count >= 2 ? 2 : 1);
                break;
            }
            case u'N':
                Number(parts_.Minute, count >= 2 ? 2 : 1);
                break;
            case u'S':
                Number(parts_.Second, count >= 2 ? 2 : 1);
                break;
            case u'Z':
                Number(parts_.MilliSecond, static_cast<int>(std::min<qsizetype>(count, 3)));
                break;
            case u'T':
                Append(count == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat, level + 1);
                break;
            case u'C':
                Append(settings_.ShortDateFormat, level + 1);
                // Tests the decoded parts, so a time that rounds to 00:00:00.000 counts as none
                // and leaves no trailing space.
                if (HasTime()) {
                    out_.append(u' ');
                    Append(settings_.LongTimeFormat, level + 1);
                }
                break;
            case u'A': {
                // A marker spans different letters, so its own length replaces count. Without one,
                // a single character is taken, so that in "aam/pm" the second a can still start a
                // marker.
                const qsizetype marker = AmPmMarkerLength(format.mid(i));
                if (marker > 0) {
                    AppendAmPm(format.mid(i, marker));
                    consumed = marker;
                } else {
                    out_.append(starter);
                    consumed = 1;
                }
                break;
            }
            case u'/':
            case u':':
                for (qsizetype k = 0; k < count; ++k)
                    out_.append(token == u'/' ? settings_.DateSeparator : settings_.TimeSeparator);
                break;
            case u'\'':
            case u'"': {
                // Quoted text runs to the same quote character, or to the end of the pattern.
                const qsizetype close = format.indexOf(starter, i + 1);
                const qsizetype end = close < 0 ? format.size() : close;
                out_.append(format.mid(i + 1, end - i - 1));
                consumed = (close < 0 ? end : end + 1) - i;
                break;
            }
            // Letters without a meaning also land here, after setting lastToken: in "hhxmm" the mm
            // is the month, while in "hh'x'mm" it stays the minute.
            default:
                out_.append(format.mid(i, count));
                break;
            }
            i += consumed;
        }
    }

    // Held by reference, so the settings must outlive the formatter.
    const TFormatSettings& settings_;
    const TDateTimeParts parts_;
    const int dayOfWeek_;
    QString out_;
};

TFormatSettings MakeDefaultSettings() {
    TFormatSettings s;
    s.DateSeparator = u'/';
    s.TimeSeparator = u':';
    s.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.TimeAMString = QStringLiteral("AM");
    s.TimePMString = QStringLiteral("PM");
    s.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    s.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Short names are the first three letters of the long ones, so the long names must be filled
    // in first: "September" gives "Sep".
    for (std::size_t m = 0; m < s.LongMonthNames.size(); ++m)
        s.ShortMonthNames[m] = s.LongMonthNames[m].left(3);
    for (std::size_t d = 0; d < s.LongDayNames.size(); ++d)
        s.ShortDayNames[d] = s.LongDayNames[d].left(3);
    return s;
}

} // namespace

const TFormatSettings& DefaultFormatSettings() {
    // Built on first use; the language makes this initialization safe when several threads arrive
    // at once.
    static const TFormatSettings settings = MakeDefaultSettings();
    return settings;
}

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings) {
    return DateTimeFormatter(value, settings).Run(format);
}

QString DateToStr(TDateTime value) {
    return FormatDateTime(DefaultFormatSettings().ShortDateFormat, value);
}

QString TimeToStr(TDateTime value) {
    return FormatDateTime(DefaultFormatSettings().LongTimeFormat, value);
}

QString DateTimeToStr(TDateTime value) {
    return FormatDateTime(QString(), value);
}
