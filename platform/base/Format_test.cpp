/*
 * Checks Format by comparing its output with literal UTF-16 text, and its refusals with the exact
 * message of EConvertError. The tests of valid patterns each build a table of rows and pass it to
 * one helper, which prints the pattern of a row that fails. The test of bad patterns has its own
 * row type and loop, because it must tell two messages apart. Argument types that must be refused
 * are checked by static assertions, so a mistake there stops the build before a test can run.
 */
#include "platform/base/Format.h"

#include "platform/base/Exception.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

// The args list does not own its elements: it refers to an array that lives as long as the row it
// was written in. Rows are therefore declared in a local table and passed by reference; a copy of
// a row that outlived its table would dangle.
struct FormatCase {
    const char16_t* pattern;
    std::initializer_list<FormatArg> args;
    const char16_t* expected;
};

template <std::size_t N>
void ExpectFormats(const FormatCase (&cases)[N]) {
    for (const FormatCase& c : cases)
        EXPECT_EQ(Format(QString::fromUtf16(c.pattern), c.args), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.pattern).toStdString();
}

// Arguments whose meaning would be a guess do not compile.
static_assert(!std::is_constructible_v<FormatArg, bool>);
static_assert(!std::is_constructible_v<FormatArg, char>);
static_assert(!std::is_constructible_v<FormatArg, char32_t>);
static_assert(!std::is_constructible_v<FormatArg, const int*>);
static_assert(!std::is_constructible_v<FormatArg, std::nullptr_t>);

} // namespace

// Precision on an integer is a minimum number of digits, filled with zeros: 9 under %.2d gives 09.
// Hexadecimal digits come out in upper case even for a small x, so 0x1A2B under %.8x gives
// 00001A2B. A doubled percent sign gives one sign and takes no argument, as the row with an empty
// list shows.
TEST(Format, FillsThePatternsTheProgramUses) {
    const FormatCase cases[] = {
        {u"%.4d%.2d%.2d_%.2d_%.2d_%.2d%s", {2020, 9, 5, 21, 0, 3, u".dar"}, u"20200905_21_00_03.dar"},
        {u"%d.%.2d.%.2d.%.2d.%.2d.%.2d - %d.%.2d.%.2d.%.2d.%.2d.%.2d",
         {2020, 9, 15, 10, 30, 0, 2020, 9, 15, 11, 0, 0},
         u"2020.09.15.10.30.00 - 2020.09.15.11.00.00"},
        {u"IMG_%.4d-%.2d-%.2d_%.2d-%.2d-%.2d-%.3d.jpg",
         {2020, 9, 15, 10, 30, 0, 7},
         u"IMG_2020-09-15_10-30-00-007.jpg"},
        {u"%.8x-%.4x-%.4x-%.2x%.2x", {0x1A2Bu, 0xC, 0xFFFF, 0, 0xAB}, u"00001A2B-000C-FFFF-00AB"},
        {u"Sensibilidade (%d%%)", {75}, u"Sensibilidade (75%)"},
        {u"Frame: %d/%d", {12, 300}, u"Frame: 12/300"},
        {u"Câmera %s não encontrada", {u"Entrada \u00e7"}, u"Câmera Entrada ç não encontrada"},
        {u"100%%", {}, u"100%"},
    };
    ExpectFormats(cases);
}

// Precision applies before width: -5 under %6.3d becomes -005, the sign not counted as a digit,
// and two spaces fill it to six. A star takes its number from the arguments ahead of the value, so
// {6, 3, 7} means width 6, precision 3, value 7. An explicit index also moves the position for
// what follows: after %0:s a plain %s takes argument 1.
TEST(Format, AppliesWidthPrecisionJustificationAndIndexes) {
    const FormatCase cases[] = {
        {u"[%5d]", {42}, u"[   42]"},
        {u"[%-5d]", {42}, u"[42   ]"},
        {u"[%05d]", {42}, u"[   42]"}, // "0" is part of the width, not a fill flag.
        {u"[%6.3d]", {-5}, u"[  -005]"},
        {u"[%*d]", {4, 7}, u"[   7]"},
        {u"[%-*.*d]", {6, 3, 7}, u"[007   ]"},
        {u"[%.3s]", {u"abcdef"}, u"[abc]"},
        {u"[%8.3s]", {u"abcdef"}, u"[     abc]"},
        {u"%1:s %0:s %s", {u"a", u"b"}, u"b a b"},
        {u"%1:s-%s-%0:s", {u"a", u"b", u"c"}, u"b-c-a"},
        {u"%x %X %.4x", {255, 255, 10}, u"FF FF 000A"},
        // Negative integers in %u and %x are their 32- or 64-bit patterns.
        {u"%u %x", {-1, -1}, u"4294967295 FFFFFFFF"},
        {u"%u %x", {std::int64_t{-1}, std::int64_t{-2}}, u"18446744073709551615 FFFFFFFFFFFFFFFE"},
        {u"%d %d",
         {4294967295u, std::numeric_limits<std::int64_t>::min()},
         u"4294967295 -9223372036854775808"},
        {u"%s%s%s", {QChar(u'x'), u'y', "z\xc3\xa7"}, u"xyzç"},
    };
    ExpectFormats(cases);
}

// Without a precision, %f writes two decimals. The value as stored decides a half: 0.125 is exact
// and goes up to 0.13. A carry may lengthen the number, as 99.96 becomes 100.0, and a negative
// value that rounds to zero loses its sign.
TEST(Format, WritesFixedDecimalsWithHalvesAwayFromZero) {
    const FormatCase cases[] = {
        {u"%f", {1.0}, u"1.00"},
        {u"%.0f", {2.5}, u"3"},
        {u"%.0f", {-2.5}, u"-3"},
        {u"%.2f", {0.125}, u"0.13"},
        {u"%.1f", {0.25}, u"0.3"},
        {u"%.1f", {9.95}, u"9.9"}, // 9.95 is stored as 9.9499999...
        {u"%.1f", {99.96}, u"100.0"},
        {u"%.3f", {-0.0001}, u"0.000"},
        {u"%.2f", {1e20}, u"100000000000000000000.00"},
        {u"%8.2f|%-8.1f|", {3.14159, 2.0f}, u"    3.14|2.0     |"},
        {u"%f %f",
         {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()},
         u"NAN -INF"},
    };
    ExpectFormats(cases);
}

TEST(Format, RaisesOnBadPatternsWrongArgumentsAndMissingArguments) {
    struct ErrorCase {
        const char16_t* pattern;
        std::initializer_list<FormatArg> args;
        // Chooses the expected message: true when the pattern is well formed but runs out of
        // arguments. In the last row the star uses up the 3 as width, which leaves no value for
        // the d.
        bool missing;
    };
    const ErrorCase cases[] = {
        {u"%d", {u"text"}, false}, {u"%s", {5}, false},           {u"%f", {5}, false},
        {u"%d", {2.5}, false},     {u"%x", {1.5}, false},         {u"%*d", {u"w", 1}, false},
        {u"%k", {1}, false},       {u"%n", {1.0}, false},         {u"abc%", {}, false},
        {u"%5", {1}, false},       {u"%99999d", {1}, false},      {u"%d %d", {1}, true},
        {u"%s", {}, true},         {u"%2:s", {u"a", u"b"}, true}, {u"%*d", {3}, true},
    };
    for (const ErrorCase& c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        try {
            // Returning from this call at all fails the row, but the loop goes on to the next one.
            // An exception of another type is not caught here and ends the whole test.
            Format(pattern, c.args);
            ADD_FAILURE() << pattern.toStdString();
        } catch (const EConvertError& e) {
            const QString expected = c.missing
                                         ? "No argument for format '" + pattern + "'"
                                         : "Format '" + pattern + "' invalid or incompatible with argument";
            EXPECT_EQ(e.Message(), expected);
        }
    }
    // Arguments the pattern does not use are ignored.
    EXPECT_EQ(Format(QStringLiteral("%s"), {u"a", u"b"}), QStringLiteral("a"));
}
