/*
 * Checks formatted text against tables of pattern, value and expected result, all run through one
 * helper. The tables cover the default settings first, then a changed copy that shows separators
 * and nested formats being taken from the settings passed in. The values are fixed wall-clock
 * times, so the results do not depend on the time zone or the current time.
 */
#include "platform/base/DateTimeFormat.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char16_t* format;
    TDateTime value;
    const char16_t* expected;
};

// Taking the array by reference lets the compiler deduce N. EXPECT_EQ does not stop the loop, so
// one run reports each failing row with its pattern and value.
template <std::size_t N>
void ExpectTexts(const Case (&cases)[N], const TFormatSettings& settings = DefaultFormatSettings()) {
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf16(c.format), c.value, settings),
                  QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.format).toStdString() << " of " << c.value;
}

// Saturday 2020-09-05 07:08:09.045, an evening time of the same day, and midnight.
const TDateTime kMorning = EncodeDateTime(2020, 9, 5, 7, 8, 9, 45);
// Hour 19 tells the 12-hour clock from the 24-hour one, and minute 5 shows the zero padding.
const TDateTime kEvening = EncodeDateTime(2020, 9, 5, 19, 5, 0, 0);
// Has no time of day, so "c" leaves the time out and a 12-hour clock has to show 12 for hour 0.
const TDateTime kMidnight = EncodeDate(2020, 9, 5);

} // namespace

TEST(DateTimeFormat, WritesThePatternsTheProgramUses) {
    // The last row has a negative value: -1.25 is one day before 1899-12-30, with the fraction .25
    // read forward as 06:00.
    const Case cases[] = {
        {u"yyyymmdd hhmmsszzz", kMorning, u"20200905 070809045"},
        {u"hh:mm:ss", kMorning, u"07:08:09"},
        {u"ddddd", kMorning, u"05/09/2020"},
        {u"dddddd", kMorning, u"Saturday, 5 September 2020"},
        {u"t", kMorning, u"07:08"},
        {u"tt", kMorning, u"07:08:09"},
        {u"ddddd tt", -1.25, u"29/12/1899 06:00:00"},
    };
    ExpectTexts(cases);
    EXPECT_EQ(DateToStr(kMorning), QStringLiteral("05/09/2020"));
    EXPECT_EQ(TimeToStr(kEvening), QStringLiteral("19:05:00"));
    EXPECT_EQ(DateTimeToStr(kMorning), QStringLiteral("05/09/2020 07:08:09"));
    // At midnight the date stands alone, without a space or 00:00:00 after it.
    EXPECT_EQ(DateTimeToStr(kMidnight), QStringLiteral("05/09/2020"));
}

TEST(DateTimeFormat, ReadsEveryTokenAndTellsMinutesFromMonths) {
    const Case cases[] = {
        {u"d dd ddd dddd", kMorning, u"5 05 Sat Saturday"},
        {u"m mm mmm mmmm", kMorning, u"9 09 Sep September"},
        {u"yy yyyy YYYY", kMorning, u"20 2020 2020"},
        {u"h hh n nn s ss", kMorning, u"7 07 8 08 9 09"},
        {u"z zz zzz", kMorning, u"45 45 045"},
        // "m" is the minute only right after an hour token; other letters end that.
        {u"mm hh mm", kMorning, u"09 07 08"},
        {u"hh'h'mm", kMorning, u"07h08"},
        {u"h:m", kMorning, u"7:8"},
        {u"hh dd mm", kMorning, u"07 05 09"},
        {u"HH:MM", kMorning, u"07:08"},
        // 12-hour clock markers keep the pattern's letter case.
        {u"h:nn am/pm", kEvening, u"7:05 pm"},
        {u"hh AM/PM", kMidnight, u"12 AM"},
        {u"h A/P", kEvening, u"7 P"},
        {u"hh ampm", kEvening, u"07 PM"},
        {u"hh 'am/pm'", kEvening, u"19 am/pm"}, // quoted, so not a marker
        {u"\"Day\" d 'of' mmmm", kMorning, u"Day 5 of September"},
        {u"'unclosed", kMorning, u"unclosed"},
        {u"dd-mm_yyyy [x]", kMorning, u"05-09_2020 [x]"},
        {u"c", kEvening, u"05/09/2020 19:05:00"},
        {u"", kMidnight, u"05/09/2020"},
    };
    ExpectTexts(cases);
}

TEST(DateTimeFormat, TakesSeparatorsAndNestedFormatsFromTheSettings) {
    // A copy, as the default settings are shared and const.
    TFormatSettings settings = DefaultFormatSettings();
    settings.DateSeparator = u'.';
    // A separator that is also a pattern letter shows that written text is not read again as a
    // token.
    settings.TimeSeparator = u'h';
    settings.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    settings.LongTimeFormat = QStringLiteral("hh:nn");
    const Case cases[] = {
        {u"dd/mm/yyyy hh:nn", kMorning, u"05.09.2020 07h08"},
        {u"ddddd tt", kMorning, u"2020.09.05 07h08"},
        {u"c", kMorning, u"2020.09.05 07h08"},
    };
    ExpectTexts(cases, settings);

    // Settings that name themselves stop after two levels instead of recursing.
    settings.ShortDateFormat = QStringLiteral("[ddddd]");
    // In "tt" the level 1 text "<c>" writes "<". Its c then expands to nothing at level 2, but
    // still writes the space between date and time because kMorning has a time, and ">" follows:
    // "< >". In the same way "[ddddd]" leaves just its brackets.
    settings.LongTimeFormat = QStringLiteral("<c>");
    const Case nested[] = {
        {u"ddddd", kMorning, u"[]"},
        {u"tt", kMorning, u"< >"},
    };
    ExpectTexts(nested, settings);
}
